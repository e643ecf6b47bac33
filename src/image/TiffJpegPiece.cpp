#include "TiffJpegPiece.h"

#include "JpegRules.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The file's layout as the library's JPEG codec reads it, and one
// decompressor for all pieces, holding the file's tables.
struct TiffJpegPiece::State
{
    TIFF* tif = nullptr;
    uint64_t fileSize = 0;
    bool usable = false;
    bool tiled = false;
    bool ycbcr = false; // YCbCr of three interleaved samples: decoded to RGB
    uint16_t samples = 1, planeComponents = 1, across = 1, down = 1;
    uint32_t width = 0, height = 0;        // of the picture
    uint32_t pieceWidth = 0, pieceRows = 0; // of a strip or tile
    uint32_t frameRowsMost = 0;             // of a last strip's frame
    uint32_t pieces = 0, piecesPerPlane = 0;
    const unsigned char* tables = nullptr;
    uint32_t tablesSize = 0;

    jpeg_decompress_struct info;
    JpegRules rules;
    bool created = false;
    // Whether every piece was walked, and passed.
    bool walked = false, admitted = false;
    // The piece begun: its stored bytes, and its rows still to read.
    std::vector<unsigned char> raw;
    uint32_t rows = 0, rowsLeft = 0;
    bool started = false;
};

// A frame's tallest MCU: four blocks of eight rows.
static const uint32_t MostMcuRows = 4 * DCTSIZE;

// A piece's stored bytes into raw (what the read does not reach is
// dropped), never more than the file holds.
static bool ReadStored(TIFF* tif, bool tiled, uint32_t piece, uint64_t fileSize, std::vector<unsigned char>& raw)
{
    const uint64_t count = TIFFGetStrileByteCount(tif, piece);
    if (count == 0 || count > fileSize)
        return false;
    raw.resize(size_t(count));
    const tmsize_t got = tiled ? TIFFReadRawTile(tif, piece, raw.data(), tmsize_t(count))
                               : TIFFReadRawStrip(tif, piece, raw.data(), tmsize_t(count));
    if (got <= 0)
        return false;
    raw.resize(size_t(got));
    return true;
}

// Kept free of objects with destructors: the rules jump out of these on an
// error, or a warning that is damage.
static bool JpegPieceCreate(TiffJpegPiece::State* s)
{
    std::memset(&s->info, 0, sizeof(s->info));
    s->rules.Install((j_common_ptr)&s->info);
    if (setjmp(s->rules.m_Jump))
        return false;
    jpeg_create_decompress(&s->info);
    s->created = true;
    if (!s->tables)
        return true;
    // The tables come as a stream of their own, before any piece's.
    s->rules.StartStream(&s->info);
    jpeg_mem_src(&s->info, s->tables, s->tablesSize);
    return jpeg_read_header(&s->info, FALSE) == JPEG_HEADER_TABLES_ONLY;
}

// The frame of a piece's stream as the library's codec takes it: the
// piece's width, its rows, the samples of its plane, 8 bits; component 0
// sampled as the file says, the others once. A frame smaller than its piece
// would leave rows undecoded, one larger would give more than the piece
// holds; checked before decoding starts, which makes a progressive frame's
// coefficients whole. Only a last strip's frame may be taller than its
// rows, padded as some writers pad it (frameRowsMost).
static bool JpegPieceFrameFits(const TiffJpegPiece::State* s, bool lastStrip)
{
    const jpeg_decompress_struct& info = s->info;
    if (info.image_width != s->pieceWidth || info.num_components != s->planeComponents || info.data_precision != 8)
        return false;
    if (info.image_height < s->rows || info.image_height > (lastStrip ? s->frameRowsMost : s->rows))
        return false;
    for (int c = 0; c < info.num_components; c++) {
        const int across = c == 0 && s->ycbcr ? s->across : 1, down = c == 0 && s->ycbcr ? s->down : 1;
        if (info.comp_info[c].h_samp_factor != across || info.comp_info[c].v_samp_factor != down)
            return false;
    }
    return true;
}

static bool JpegPieceStart(TiffJpegPiece::State* s, bool lastStrip)
{
    if (setjmp(s->rules.m_Jump))
        return false;
    jpeg_abort_decompress(&s->info);
    s->rules.StartStream(&s->info);
    jpeg_mem_src(&s->info, s->raw.data(), (unsigned long)s->raw.size());
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK || !JpegPieceFrameFits(s, lastStrip))
        return false;
    // The colours as the library's codec decodes them in its RGB mode.
    s->info.jpeg_color_space = s->ycbcr ? JCS_YCbCr : JCS_UNKNOWN;
    s->info.out_color_space = s->ycbcr ? JCS_RGB : JCS_UNKNOWN;
    jpeg_start_decompress(&s->info);
    return s->info.output_components == (s->ycbcr ? 3 : (int)s->planeComponents);
}

// After damage the decompressor is made anew for the next piece, from the
// tables on: libjpeg's state is whatever the jump left.
static void JpegPieceDrop(TiffJpegPiece::State* s)
{
    if (s->created)
        jpeg_destroy_decompress(&s->info);
    s->created = false;
    s->started = false;
    s->rowsLeft = 0;
}

static bool JpegPieceRow(TiffJpegPiece::State* s, unsigned char* out)
{
    if (setjmp(s->rules.m_Jump))
        return false;
    JSAMPROW row = out;
    return jpeg_read_scanlines(&s->info, &row, 1) == 1;
}

TiffJpegPiece::TiffJpegPiece(TIFF* tif, uint64_t fileSize) : m_p_State(new State)
{
    State& s = *m_p_State;
    s.tif = tif;
    if (!Handles(tif))
        return;
    s.fileSize = fileSize ? fileSize : uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    s.planeComponents = separate ? 1 : s.samples;
    s.ycbcr = photometric == PHOTOMETRIC_YCBCR;
    if (s.ycbcr)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &s.across, &s.down);
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height))
        return;
    s.tiled = TIFFIsTiled(tif);
    s.pieces = s.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (s.tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &s.pieceWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &s.pieceRows))
            return;
    } else {
        uint32_t perStrip = s.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        s.pieceWidth = s.width;
        s.pieceRows = std::clamp(perStrip, 1u, std::max(s.height, 1u));
        s.frameRowsMost = LastFrameRowsMost(tif);
    }
    const uint32_t planes = separate ? s.samples : 1;
    s.piecesPerPlane = s.pieces / planes;
    uint32_t tablesSize = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tables && tablesSize > 0) {
        s.tables = static_cast<const unsigned char*>(tables);
        s.tablesSize = tablesSize;
    }
    s.usable = s.width > 0 && s.height > 0 && s.pieceWidth > 0 && s.pieceRows > 0 && s.piecesPerPlane > 0
               && s.pieces % planes == 0;
}

TiffJpegPiece::~TiffJpegPiece()
{
    if (m_p_State->created)
        jpeg_destroy_decompress(&m_p_State->info);
}

bool TiffJpegPiece::Handles(TIFF* tif)
{
    uint16_t compression = 0, bits = 0, photometric = 0, samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (compression != COMPRESSION_JPEG || bits != 8 || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    const int components = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    if (components < 1 || components > MAX_COMPONENTS)
        return false;
    // YCbCr is turned into RGB from three interleaved samples only.
    if (photometric != PHOTOMETRIC_YCBCR)
        return true;
    uint16_t across = 0, down = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    const auto valid = [](uint16_t f) { return f == 1 || f == 2 || f == 4; };
    return planar == PLANARCONFIG_CONTIG && samples == 3 && valid(across) && valid(down);
}

bool TiffJpegPiece::Begin(uint32_t piece)
{
    State& s = *m_p_State;
    s.started = false;
    s.rowsLeft = 0;
    if (!s.usable || piece >= s.pieces)
        return false;
    if (!s.walked) {
        s.walked = true;
        s.admitted = WalkPieces(s.tif, s.fileSize, s.rules);
    }
    uint32_t first = 0;
    s.rows = PieceRows(s.tif, s.tiled, piece, &first);
    const bool lastStrip = !s.tiled && uint64_t(first) + s.rows == s.height;
    if (!s.admitted || !ReadStored(s.tif, s.tiled, piece, s.fileSize, s.raw))
        return false;
    if (!s.created && !JpegPieceCreate(&s)) {
        JpegPieceDrop(&s);
        return false;
    }
    if (!JpegPieceStart(&s, lastStrip)) {
        JpegPieceDrop(&s);
        return false;
    }
    s.started = true;
    s.rowsLeft = s.rows;
    return true;
}

bool TiffJpegPiece::ReadRow(unsigned char* out)
{
    State& s = *m_p_State;
    if (!s.started || s.rowsLeft == 0 || !out)
        return false;
    std::memset(out, 0, GetRowBytes());
    if (!JpegPieceRow(&s, out)) {
        JpegPieceDrop(&s);
        return false;
    }
    s.rowsLeft--;
    return true;
}

bool TiffJpegPiece::ReadPiece(uint32_t piece, unsigned char* out, size_t rowBytes)
{
    if (!Begin(piece) || rowBytes < GetRowBytes())
        return false;
    for (uint32_t y = 0; y < m_p_State->rows; y++)
        if (!ReadRow(out + size_t(y) * rowBytes))
            return false;
    return true;
}

bool TiffJpegPiece::WalkPieces(TIFF* tif, uint64_t fileSize, JpegRules& rules)
{
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, tiled ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<unsigned char> raw;
    std::vector<uint32_t> followed;
    for (uint32_t k = 0; k < pieces; k++) {
        uint32_t first = 0;
        const uint32_t rows = PieceRows(tif, tiled, k, &first);
        const bool lastStrip = !tiled && uint64_t(first) + rows == height;
        bool follow = false;
        if (!ReadStored(tif, tiled, k, fileSize, raw)
            || !rules.AdmitPiece(raw.data(), raw.size(), width, lastStrip ? LastFrameRowsMost(tif) : rows, follow))
            return false;
        if (follow)
            followed.push_back(k);
    }
    // Following arithmetic-coded data costs a pass of decoding: only once
    // the whole file is within the budget.
    for (uint32_t k : followed)
        if (!ReadStored(tif, tiled, k, fileSize, raw) || !rules.FollowPiece(raw.data(), raw.size()))
            return false;
    return true;
}

uint32_t TiffJpegPiece::LastFrameRowsMost(TIFF* tif)
{
    uint32_t height = 0, perStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    // One strip holds the picture's rows whatever it declares (by default,
    // rows without end): its frame is held to those, rounded up to whole
    // MCUs, so that no frame costs more than the picture's own rows.
    const uint64_t padded = (uint64_t(height) + MostMcuRows - 1) / MostMcuRows * MostMcuRows;
    return uint32_t(std::min<uint64_t>(perStrip, padded));
}

uint32_t TiffJpegPiece::PieceRows(TIFF* tif, bool tile, uint32_t piece, uint32_t* firstRow)
{
    uint32_t width = 0, height = 0, rows = 0, across = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint64_t first = 0;
    if (tile) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &across);
        if (rows > 0 && across > 0) {
            const uint64_t perRow = (uint64_t(width) + across - 1) / across;
            const uint64_t perPlane = perRow * ((uint64_t(height) + rows - 1) / rows);
            first = piece % perPlane / perRow * rows;
        }
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        if (rows == 0 || rows >= height) {
            rows = height;
        } else {
            const uint32_t perPlane = (height - 1) / rows + 1;
            first = uint64_t(piece % perPlane) * rows;
            rows = uint32_t(std::min<uint64_t>(rows, height - first));
        }
    }
    if (firstRow)
        *firstRow = uint32_t(std::min<uint64_t>(first, height));
    return rows;
}

uint32_t TiffJpegPiece::GetWidth() const
{
    return m_p_State->pieceWidth;
}

int TiffJpegPiece::GetSamples() const
{
    return m_p_State->ycbcr ? 3 : m_p_State->planeComponents;
}

size_t TiffJpegPiece::GetRowBytes() const
{
    return size_t(GetWidth()) * size_t(GetSamples());
}

uint32_t TiffJpegPiece::GetRows() const
{
    return m_p_State->rows;
}

bool TiffJpegPiece::IsScanRefusal() const
{
    return m_p_State->rules.GetRefusal() == JpegRules::TooManyScans;
}
