// TIFF reading (plain files and document entries) and writing.
#include "FileLoader.h"

#include "CodecBuffer.h"
#include "Deflate.h"
#include "JpegRules.h"
#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "PixelRow.h"
#include "SafeFileSave.h"
#include "TiffJpegPiece.h"
#include "WorkerPool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

namespace {

// A TIFF in memory: written, the library writes the strips in order and
// then comes back for the header's directory offset; or read as a file.
struct MemoryTiff
{
    QByteArray& data;
    qint64 size = 0;
    qint64 position = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryTiff* m = static_cast<MemoryTiff*>(handle);
    if (count < 0 || m->position < 0 || m->position > m->size)
        return -1;
    const qint64 n = std::min<qint64>(count, m->size - m->position);
    std::memcpy(buffer, m->data.constData() + m->position, size_t(n));
    m->position += n;
    return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryTiff* m = static_cast<MemoryTiff*>(handle);
    const qint64 end = m->position + count;
    if (count < 0 || end > qint64(std::numeric_limits<qsizetype>::max() / 2))
        return -1;
    if (end > m->data.size())
        m->data.resize(qsizetype(std::max(end, qint64(m->data.size()) * 3 / 2)));
    if (m->position > m->size)
        std::memset(m->data.data() + m->size, 0, size_t(m->position - m->size));
    std::memcpy(m->data.data() + m->position, buffer, size_t(count));
    m->position = end;
    m->size = std::max(m->size, end);
    return count;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryTiff* m = static_cast<MemoryTiff*>(handle);
    qint64 base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
    m->position = base + qint64(offset);
    return toff_t(m->position);
}

int MemoryClose(thandle_t)
{
    return 0;
}

toff_t MemorySize(thandle_t handle)
{
    return toff_t(static_cast<MemoryTiff*>(handle)->size);
}

int MemoryMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

// Stores colour words into row y of the target from column x0, at its
// depth: 32 bits take the word, 8 bits the red component (the grey value of
// our own entries), 1 bit whether red is non-zero. Columns beyond the target
// are dropped.
void StoreRow(PixelBuffer* target, int y, const Pixel* row, int count, int x0 = 0)
{
    if (y < 0 || y >= target->GetHeight() || x0 < 0 || x0 >= target->GetWidth())
        return;
    if (count > target->GetWidth() - x0)
        count = target->GetWidth() - x0;
    FileLoader::WillFill(target, x0, y, count);
    switch (target->GetDepth()) {
    case 32: {
        Pixel* out = FileLoader::RowWords(target, y) + x0;
        for (int x = 0; x < count; x++)
            out[x] = row[x];
        break;
    }
    case 8: {
        unsigned char* out = static_cast<unsigned char*>(static_cast<void*>(target->GetPixelAddress(x0, y)));
        for (int x = 0; x < count; x++)
            out[x] = (unsigned char)(row[x] >> 16);
        break;
    }
    case 1:
        for (int x = 0; x < count; x++)
            target->SetRaw(x0 + x, y, (row[x] >> 16) & 0xFF ? 1 : 0);
        break;
    }
}

// What the library reported while it read one file.
struct TiffNotes
{
    // A codec made up data the file does not hold: a JPEG stream that ended
    // or met a marker early, fax rows beyond the data.
    bool madeUp = false;
    // Where a read of a whole strip or tile goes at once once data is made
    // up, rather than after the codec has made up the rest of the piece.
    std::jmp_buf* stop = nullptr;
};

// Whether a row of a piece, counted from its first, is the page's last.
bool PagesLastRow(TIFF* tif, bool tile, uint32_t piece, uint32_t line)
{
    uint32_t height = 0, first = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TiffJpegPiece::PieceRows(tif, tile, piece, &first);
    return uint64_t(first) + line + 1 == height;
}

// Whether a warning says the codec filled in what the data lacks. libjpeg
// (inside the JPEG codecs, for what the program's own JPEG reading leaves to
// them: old-style JPEG, YCbCr in separate planes) pads a stream that ends or
// meets a marker early with grey, as the plain JPEG reader refuses; but the
// library's codecs pass on only the first warning of each stream, so after
// any other one (a scan header it corrects) that end would go unseen. Only
// bytes skipped before the end marker come once the scan is whole. The fax
// codecs say "premature" for a row whose data ends before its width: on the
// page's last row that is a page whose last line lacks its end code, as
// received faxes have; on any other row, also a strip's last, every row
// after it in its piece is made up (the fax and scanner writers end every
// strip's rows whole).
bool MadeUp(TIFF* tif, const char* module, const char* text)
{
    if (!module || !text)
        return false;
    if (!std::strcmp(module, "JPEGLib") || !std::strcmp(module, "LibJpeg")) {
        unsigned skipped = 0, marker = 0;
        return !(std::sscanf(text, "Corrupt JPEG data: %u extraneous bytes before marker 0x%x", &skipped, &marker) == 2
                 && marker == 0xd9);
    }
    // A frame smaller than its strip or tile fills only its own part of it;
    // the library takes a last strip's frame of any height, and a
    // progressive one's coefficients are made whole before a row comes.
    if (!std::strcmp(module, "JPEGPreDecode")) {
        unsigned width = 0, height = 0;
        if (std::sscanf(text, "JPEG strip size exceeds expected dimensions, expected %*ux%*u, got %ux%u", &width,
                        &height)
            == 2)
            return height > TiffJpegPiece::LastFrameRowsMost(tif);
        return !std::strncmp(text, "Improper JPEG strip/tile size", 29);
    }
    // The JBIG codec leaves what a strip's data does not reach as it was.
    if (!std::strcmp(module, "JBIG"))
        return !std::strncmp(text, "Only decoded", 12);
    if (!std::strncmp(module, "Fax", 3)) {
        unsigned line = 0, piece = 0;
        char kind[8] = {};
        if (std::sscanf(text, "Premature EO%*1[FL] at line %u of %7s %u", &line, kind, &piece) != 3)
            return false;
        return !PagesLastRow(tif, !std::strcmp(kind, "tile"), piece, line);
    }
    return false;
}

int NoteWarning(TIFF* tif, void* user, const char* module, const char* format, va_list ap)
{
    char text[512];
    va_list copy;
    va_copy(copy, ap);
    std::vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    TiffNotes* notes = static_cast<TiffNotes*>(user);
    if (MadeUp(tif, module, text)) {
        notes->madeUp = true;
        // libjpeg goes on making up the rest of its piece, or decoding a
        // frame that does not fit it, in memory it frees when the handle is
        // closed; the other codecs warn once they are done (and jbigkit
        // would keep what it holds).
        const bool jpeg = !std::strcmp(module, "JPEGLib") || !std::strcmp(module, "LibJpeg")
                          || !std::strcmp(module, "JPEGPreDecode");
        if (jpeg && notes->stop) {
            std::fprintf(stderr, "%s: Warning, %s.\n", module ? module : "", text);
            std::longjmp(*notes->stop, 1);
        }
    }
    // The message still goes to standard error as before.
    return 0;
}

// Options for opening one TIFF whose warnings are noted in notes.
TIFFOpenOptions* NotingOptions(TiffNotes* notes)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options)
        TIFFOpenOptionsSetWarningHandlerExtR(options, NoteWarning, notes);
    return options;
}

// A TIFF being read, with what the library said about it.
struct TiffHandle
{
    TIFF* tif = nullptr;
    TiffNotes notes;
    TiffHandle() = default;
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// The JBIG codec decodes a strip whole or not at all: no scanlines.
bool WholeStripsOnly(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_JBIG;
}

// The rows that come only together: those of one block of a picture whose
// chroma is subsampled in height (YCbCr that is not JPEG's, which the codec
// turns into RGB itself), else one.
uint32_t RowGroup(TIFF* tif)
{
    uint16_t photometric = 0, compression = COMPRESSION_NONE, across = 1, down = 1;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (photometric != PHOTOMETRIC_YCBCR || compression == COMPRESSION_JPEG)
        return 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return std::max<uint32_t>(down, 1);
}

enum TiffLayout { LayoutOther, LayoutRgb8, LayoutGrey8, LayoutBilevel };

// The layouts that can be read scanline by scanline with exactly the result
// of the library's RGBA interface: what this program writes, and the plain
// strip files most programs write.
TiffLayout DirectLayout(TIFF* tif)
{
    if (TIFFIsTiled(tif) || WholeStripsOnly(tif))
        return LayoutOther;
    uint16_t photometric = 0, samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG,
             orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return LayoutOther;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT)
        return LayoutOther;
    if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8 && planar == PLANARCONFIG_CONTIG)
        return LayoutRgb8;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 8)
        return LayoutGrey8;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 1)
        return LayoutBilevel;
    return LayoutOther;
}

// No row, nor strip or tile read whole, of a picture this program reads is
// larger than the picture buffer at the size cap: one that large would take
// thousands of samples a pixel, which only a header made to claim it has.
const tmsize_t MaxRowBytes = tmsize_t(1) << 30;

// Runs read, a read of the library's (a row, or a whole strip or tile), and
// stops it at the first warning of data made up: old-style JPEG meeting a
// marker early makes up every row after it, 383 MB for a strip of
// 16384 x 16384 over 910 bytes, before the read returns; a JPEG frame taller
// than its strip is decoded whole first. The handle is only closed after a
// stop. Kept free of objects with destructors: the warning jumps back into
// it.
template <typename Read> tmsize_t ReadStopping(TiffNotes* notes, const Read& read)
{
    std::jmp_buf stop;
    if (setjmp(stop)) {
        notes->stop = nullptr;
        return -1;
    }
    notes->stop = &stop;
    const tmsize_t got = read();
    notes->stop = nullptr;
    return got;
}

// The samples of a file's strips and tiles, each read into a buffer cleared
// for it: as the library's codecs decode them, but new-style JPEG, which the
// program's own JPEG reading decodes, seeing every warning of libjpeg (the
// library passes on only a stream's first) and checking each frame against
// its piece.
class TiffPieces
{
public:
    TiffPieces(TIFF* tif, TiffNotes& notes) : m_Tif(tif), m_Notes(notes)
    {
        if (TiffJpegPiece::Handles(tif))
            m_p_Jpeg = std::make_unique<TiffJpegPiece>(tif);
    }

    // Row y of a plane; rows are read in order.
    bool Row(unsigned char* out, uint32_t y, uint16_t plane)
    {
        if (!m_p_Jpeg)
            return ReadStopping(&m_Notes, [&] { return tmsize_t(TIFFReadScanline(m_Tif, out, y, plane)); }) >= 0
                   && !m_Notes.madeUp;
        const uint32_t strip = TIFFComputeStrip(m_Tif, y, plane);
        if (strip != m_ui_Strip) {
            uint32_t first = 0;
            TiffJpegPiece::PieceRows(m_Tif, false, strip, &first);
            // A strip is begun at its first row: the roads read in order.
            if (y != first || !m_p_Jpeg->Begin(strip))
                return false;
            m_ui_Strip = strip;
        }
        return m_p_Jpeg->ReadRow(out);
    }

    // Strip k whole: its first bytes bytes decoded (JPEG strips never come
    // whole: their rows come one at a time).
    bool Strip(uint32_t k, unsigned char* out, tmsize_t bytes)
    {
        return ReadStopping(&m_Notes, [&] { return TIFFReadEncodedStrip(m_Tif, k, out, bytes); }) == bytes
               && !m_Notes.madeUp;
    }

    bool Tile(uint32_t k, unsigned char* out, tmsize_t bytes)
    {
        if (m_p_Jpeg)
            return m_p_Jpeg->ReadPiece(k, out, (size_t)TIFFTileRowSize(m_Tif));
        return ReadStopping(&m_Notes, [&] { return TIFFReadEncodedTile(m_Tif, k, out, bytes); }) == bytes
               && !m_Notes.madeUp;
    }

private:
    TIFF* m_Tif;
    TiffNotes& m_Notes;
    std::unique_ptr<TiffJpegPiece> m_p_Jpeg;
    uint32_t m_ui_Strip = std::numeric_limits<uint32_t>::max();
};

int ReadDirect(TIFF* tif, TiffPieces& pieces, TiffLayout layout, int width, int height, PixelBuffer* target)
{
    tmsize_t size = TIFFScanlineSize(tif);
    CodecBuffer line;
    if (size <= 0 || size > MaxRowBytes || !line.Make((size_t)size))
        return -1;
    std::vector<Pixel> row((size_t)width);
    std::vector<unsigned char> bits;
    int rows = height < target->GetHeight() ? height : target->GetHeight();
    for (int y = 0; y < rows; y++) {
        unsigned char* in = line.Clear();
        if (!pieces.Row(in, (uint32_t)y, 0))
            return -1;
        if (layout == LayoutRgb8 && target->GetDepth() == 32 && target->GetWidth() == width) {
            // The common case goes straight into the image.
            PixelRow::FromRgb(in, FileLoader::RowToFill(target, y), width);
            continue;
        }
        if (layout == LayoutBilevel && target->GetDepth() == 1 && target->GetWidth() == width) {
            // A mask: the row's bits, highest first, into the buffer's run
            // of bits, lowest first.
            bits.resize((size_t)(width + 7) / 8);
            for (size_t i = 0; i < bits.size(); i++)
                bits[i] = PixelPlane::ReverseBits(in[i]);
            FileLoader::WillFill(target, 0, y, width);
            PixelPlane::CopyBits(bits.data(), 0, target->GetData(), (size_t)y * width, (size_t)width);
            continue;
        }
        if (layout == LayoutRgb8) {
            PixelRow::FromRgb(in, row.data(), width);
        } else if (layout == LayoutGrey8) {
            PixelRow::FromGrey(in, row.data(), width);
        } else {
            for (int x = 0; x < width; x++)
                row[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
        }
        StoreRow(target, y, row.data(), width);
    }
    return 0;
}

// A raster row of the RGBA interface (A, B, G, R from the high byte down)
// into the target's row y from column x0.
void StoreRaster(PixelBuffer* target, int y, const uint32_t* in, int x0, int count, std::vector<Pixel>& row)
{
    row.resize((size_t)count);
    for (int x = 0; x < count; x++)
        row[x] = ((in[x] & 0xFF) << 16) + (in[x] & 0xFF00) + ((in[x] >> 16) & 0xFF);
    StoreRow(target, y, row.data(), count, x0);
}

// How the RGBA interface shows the rows of a picture stored in an
// orientation: bottom row first, last column first; the four with rows and
// columns swapped it shows as the four of their first row and column, rows
// and columns as stored. (The library reads a value no orientation has as
// the first, top row first.)
struct Shown
{
    bool bottomUp = false, mirrored = false;
};

Shown ShownAs(TIFF* tif)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const uint16_t first = orientation >= ORIENTATION_LEFTTOP ? orientation - 4 : orientation;
    Shown shown;
    shown.bottomUp = first == ORIENTATION_BOTRIGHT || first == ORIENTATION_BOTLEFT;
    shown.mirrored = first == ORIENTATION_TOPRIGHT || first == ORIENTATION_BOTRIGHT;
    return shown;
}

// The count converted pixels of stored row y from stored column x, put
// where the picture shows them.
void StoreShown(PixelBuffer* target, const Shown& shown, int y, int x, uint32_t* raster, int count,
                std::vector<Pixel>& row)
{
    if (shown.mirrored) {
        std::reverse(raster, raster + count);
        x = target->GetWidth() - (x + count);
    }
    StoreRaster(target, shown.bottomUp ? target->GetHeight() - 1 - y : y, raster, x, count, row);
}

// The library's RGBA interface over a file, which converts rows of samples
// to pixels for every road but the direct one. A picture with unassociated
// alpha keeps its colours as stored, as a PNG's are kept: the interface
// would multiply each by its alpha, as on black, and a save would write the
// darkened colours back.
class RgbaConversion
{
public:
    explicit RgbaConversion(TIFF* tif)
    {
        char message[1024];
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0
            && kinds[0] == EXTRASAMPLE_UNASSALPHA) {
            std::vector<uint16_t> kept(kinds, kinds + count);
            kept[0] = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, kept.data());
        }
        // The interface stops at the first damaged piece.
        m_Begun = TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&m_Image, tif, 1, message);
    }
    ~RgbaConversion()
    {
        if (m_Begun)
            TIFFRGBAImageEnd(&m_Image);
    }
    RgbaConversion(const RgbaConversion&) = delete;
    RgbaConversion& operator=(const RgbaConversion&) = delete;
    bool Begun() const { return m_Begun; }
    TIFFRGBAImage& Image() { return m_Image; }
    // The planes of samples a picture of separate planes is converted from:
    // one of colour for grey and palette pictures, three for the others,
    // and an alpha after them.
    int Planes() const
    {
        const bool grey = m_Image.photometric == PHOTOMETRIC_MINISWHITE || m_Image.photometric == PHOTOMETRIC_MINISBLACK
                          || m_Image.photometric == PHOTOMETRIC_PALETTE;
        return (grey ? 1 : 3) + (m_Image.alpha ? 1 : 0);
    }
    // Converts rows of separate planes; the colours of a grey picture are
    // its one plane.
    void Separate(uint32_t* raster, uint32_t width, uint32_t rows, int32_t fromSkew, unsigned char* const* plane)
    {
        const bool grey = Planes() - (m_Image.alpha ? 1 : 0) == 1;
        unsigned char* r = plane[0];
        unsigned char* g = grey ? r : plane[1];
        unsigned char* b = grey ? r : plane[2];
        unsigned char* a = m_Image.alpha ? plane[grey ? 1 : 3] : nullptr;
        m_Image.put.separate(&m_Image, raster, 0, 0, width, rows, fromSkew, 0, r, g, b, a);
    }

private:
    TIFFRGBAImage m_Image;
    bool m_Begun = false;
};

// Strips of interleaved samples, a row at a time through the conversion:
// memory follows the rows decoded, however large the strip the file
// declares (a fax page is one strip that codes a white row in a bit).
int ReadRows(TIFF* tif, TiffPieces& pieces, TIFFRGBAImage& rgba, const Shown& shown, int width, int height,
             PixelBuffer* target)
{
    const tmsize_t size = TIFFScanlineSize(tif);
    CodecBuffer line, raster;
    if (size <= 0 || size > MaxRowBytes || !line.Make((size_t)size) || !raster.Make((size_t)width * 4))
        return -1;
    std::vector<Pixel> row;
    for (int y = 0; y < height; y++) {
        unsigned char* in = line.Clear();
        uint32_t* out = reinterpret_cast<uint32_t*>(raster.Clear());
        if (!pieces.Row(in, (uint32_t)y, 0))
            return -1;
        rgba.put.contig(&rgba, out, 0, 0, (uint32_t)width, 1, 0, 0, in);
        StoreShown(target, shown, y, 0, out, width, row);
    }
    return 0;
}

// Strips whose rows come only together, a strip at a time: JBIG, whose
// codec decodes a strip whole, and chroma subsampled in height, whose rows
// the library gives only in blocks (a strip's last block may be cut short
// by the strip's end). The strip's buffer is fresh, its pages made as it is
// filled; each block row is turned into pixels at once.
int ReadBlocks(TIFF* tif, TiffPieces& pieces, TIFFRGBAImage& rgba, const Shown& shown, int width, int height,
               PixelBuffer* target)
{
    const uint32_t group = RowGroup(tif);
    uint32_t perStrip = (uint32_t)height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    perStrip = std::clamp(perStrip, 1u, (uint32_t)height);
    // The bytes of a block row, and of a whole strip.
    const tmsize_t unit = TIFFVStripSize(tif, group), whole = TIFFVStripSize(tif, perStrip);
    CodecBuffer strip, raster;
    if (unit <= 0 || whole <= 0 || whole > MaxRowBytes || whole / unit < (tmsize_t)((perStrip + group - 1) / group)
        || !strip.Make((size_t)whole) || !raster.Make((size_t)width * group * 4))
        return -1;
    std::vector<Pixel> row;
    for (uint32_t top = 0; top < (uint32_t)height; top += perStrip) {
        const uint32_t rows = std::min(perStrip, (uint32_t)height - top);
        unsigned char* in = strip.Clear();
        if (!pieces.Strip(top / perStrip, in, TIFFVStripSize(tif, rows)))
            return -1;
        for (uint32_t r = 0; r < rows; r += group, in += unit) {
            const uint32_t n = std::min(group, rows - r);
            uint32_t* out = reinterpret_cast<uint32_t*>(raster.Clear());
            rgba.put.contig(&rgba, out, 0, 0, (uint32_t)width, n, 0, 0, in);
            for (uint32_t i = 0; i < n; i++)
                StoreShown(target, shown, int(top + r + i), 0, out + (size_t)i * width, width, row);
        }
    }
    return 0;
}

// Strips of separate planes: each plane whole, a row at a time in the
// order the file stores them, each row kept as it is decoded; then the
// rows through the conversion. Memory follows the rows decoded, where the
// library would clear a buffer for a whole strip of each plane first.
int ReadPlanes(TIFF* tif, TiffPieces& pieces, RgbaConversion& rgba, const Shown& shown, int width, int height,
               PixelBuffer* target)
{
    const tmsize_t size = TIFFScanlineSize(tif);
    const int planes = rgba.Planes();
    if (size <= 0 || size > MaxRowBytes || planes > rgba.Image().samplesperpixel)
        return -1;
    std::vector<std::vector<CodecBuffer>> rows((size_t)planes);
    for (int plane = 0; plane < planes; plane++) {
        rows[plane].resize((size_t)height);
        for (int y = 0; y < height; y++)
            if (!rows[plane][y].Make((size_t)size)
                || !pieces.Row(rows[plane][y].Clear(), (uint32_t)y, (uint16_t)plane))
                return -1;
    }
    CodecBuffer raster;
    if (!raster.Make((size_t)width * 4))
        return -1;
    std::vector<Pixel> row;
    std::vector<unsigned char*> in((size_t)planes);
    for (int y = 0; y < height; y++) {
        for (int plane = 0; plane < planes; plane++)
            in[plane] = rows[plane][y].Data();
        uint32_t* out = reinterpret_cast<uint32_t*>(raster.Clear());
        rgba.Separate(out, (uint32_t)width, 1, 0, in.data());
        StoreShown(target, shown, y, 0, out, width, row);
    }
    return 0;
}

// The most of a picture a band of tiles is told ahead for: four huge pages.
const uint64_t TileBandAhead = uint64_t(8) << 20;

// The unit in which a picture's storage becomes resident: a small page.
const uint64_t PictureStoragePage = 4096;

// Whether every tile of a band is decoded once before any is put in place.
// A tile's row narrower than a page of the picture still makes a page of
// it resident, and a tall band of such tiles reaches more of the picture
// than a tile decodes: one flat tile of 16 x 65536 made 256 MB resident
// for 4 MB of pixels, before the file's next tile turned out damaged. So
// such a band pays its tiles' decoding twice, and a damaged one costs
// what its tiles decode.
bool BandDecodedFirst(uint32_t rows, uint32_t columns, int width, const PixelBuffer* target)
{
    const uint64_t rowBytes = (uint64_t(columns) * target->GetDepth() + 7) / 8;
    return columns < (uint32_t)width && rowBytes < PictureStoragePage
           && uint64_t(rows) * PictureStoragePage > TileBandAhead;
}

// Tiles, one at a time as stored (of each plane, for separate planes), each
// decoded into a buffer cleared for it and turned into pixels a row, or a
// block of subsampled rows, at a time; each row is put where the picture
// shows it.
int ReadTiles(TIFF* tif, TiffPieces& pieces, RgbaConversion& rgba, const Shown& shown, int width, int height,
              PixelBuffer* target)
{
    uint32_t across = 0, down = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &across);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &down);
    const tmsize_t size = TIFFTileSize(tif);
    const bool contig = rgba.Image().isContig;
    const int planes = contig ? 1 : rgba.Planes();
    const uint32_t group = contig ? RowGroup(tif) : 1;
    if (across == 0 || down == 0 || size <= 0 || size > MaxRowBytes || planes > rgba.Image().samplesperpixel)
        return -1;
    std::vector<CodecBuffer> tiles((size_t)planes);
    for (CodecBuffer& tile : tiles)
        if (!tile.Make((size_t)size))
            return -1;
    CodecBuffer raster;
    const uint32_t columnsMost = std::min(across, (uint32_t)width);
    if (!raster.Make((size_t)columnsMost * group * 4))
        return -1;
    std::vector<Pixel> row;
    std::vector<unsigned char*> in((size_t)planes);
    for (uint32_t top = 0; top < (uint32_t)height; top += down) {
        const uint32_t rows = std::min(down, (uint32_t)height - top);
        // Each tile reaches every row of its band, out of order: a band
        // shown from the top down is told whole before its first tile, if
        // it is small enough that a file that stops after that tile costs
        // little more.
        if (!shown.bottomUp && (uint64_t)rows * target->GetWidth() * target->GetDepth() / 8 <= TileBandAhead)
            FileLoader::WillFill(target, 0, (int)top, (long long)rows * target->GetWidth());
        if (BandDecodedFirst(rows, columnsMost, width, target))
            for (uint32_t left = 0; left < (uint32_t)width; left += across)
                for (int plane = 0; plane < planes; plane++)
                    if (!pieces.Tile(TIFFComputeTile(tif, left, top, 0, (uint16_t)plane), tiles[plane].Clear(), size))
                        return -1;
        for (uint32_t left = 0; left < (uint32_t)width; left += across) {
            const uint32_t columns = std::min(across, (uint32_t)width - left);
            for (int plane = 0; plane < planes; plane++)
                if (!pieces.Tile(TIFFComputeTile(tif, left, top, 0, (uint16_t)plane), tiles[plane].Clear(), size))
                    return -1;
            for (uint32_t r = 0; r < rows; r += group) {
                const uint32_t n = std::min(group, rows - r);
                uint32_t* out = reinterpret_cast<uint32_t*>(raster.Clear());
                if (contig) {
                    rgba.Image().put.contig(&rgba.Image(), out, 0, 0, columns, n, (int32_t)(across - columns), 0,
                                            tiles[0].Data() + TIFFVTileSize(tif, r));
                } else {
                    for (int plane = 0; plane < planes; plane++)
                        in[plane] = tiles[plane].Data() + (size_t)r * TIFFTileRowSize(tif);
                    rgba.Separate(out, columns, n, (int32_t)(across - columns), in.data());
                }
                for (uint32_t i = 0; i < n; i++)
                    StoreShown(target, shown, int(top + r + i), (int)left, out + (size_t)i * columns, (int)columns,
                               row);
            }
        }
    }
    return 0;
}

bool TiffSize(TIFF* tif, int& width, int& height)
{
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    if (!FileLoader::IsImageSizeAllowed(w, h))
        return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// The depth of buffer a picture fills as this program writes its entries:
// one bit, eight bits of grey, or colour.
int TiffDepth(TIFF* tif)
{
    uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (samples == 1 && bits == 1)
        return 1;
    if (samples == 1 && bits == 8 && photometric != PHOTOMETRIC_PALETTE)
        return 8;
    return 32;
}

// A picture of another size or depth than its control file declares is
// refused: padded or cut to fit, a few bytes of entry would stand for a
// picture of any size.
bool EntryFits(TIFF* tif, int width, int height, int depth)
{
    int w, h;
    return (depth == 32 || depth == 8 || depth == 1) && TiffSize(tif, w, h) && w == width && h == height
           && TiffDepth(tif) == depth;
}

bool IsCmyk16(TIFF* tif)
{
    uint16_t photometric = 0, bits = 1, inkset = INKSET_CMYK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    return photometric == PHOTOMETRIC_SEPARATED && bits == 16 && inkset == INKSET_CMYK;
}

TIFF* OpenMemoryTiff(const char* mode, MemoryTiff* memory, TiffNotes* notes)
{
    TIFFOpenOptions* options = NotingOptions(notes);
    if (!options)
        return nullptr;
    TIFF* tif = TIFFClientOpenExt("cmyk", mode, memory, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                                  MemoryMap, MemoryUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

int ReadRoad(TIFF* tif, TiffNotes& notes, int width, int height, PixelBuffer* target);

// The library's RGBA road takes CMYK of 8 bits a sample only. A picture of
// 16 bits is made the same picture of 8 (each sample rounded as the library
// rounds 16-bit RGB), strip by strip or tile by tile into a TIFF in memory,
// which then takes that road with its orientation and layout.
int ReadCmyk16(TIFF* tif, TiffNotes& notes, int width, int height, PixelBuffer* target)
{
    uint16_t samples = 4, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format != SAMPLEFORMAT_UINT)
        return -1;
    const bool tiled = TIFFIsTiled(tif);
    // Strips go a row at a time, tiles a tile at a time.
    const tmsize_t pieceSize = tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (pieceSize <= 0 || pieceSize % 2 != 0)
        return -1;
    CodecBuffer wide, narrow;
    tmsize_t room = 0;
    auto makeRoom = [&](tmsize_t bytes) {
        if (room >= bytes)
            return true;
        room = wide.Make(size_t(bytes)) && narrow.Make(size_t(bytes / 2)) ? bytes : 0;
        return room > 0;
    };
    if (!tiled && !makeRoom(pieceSize))
        return -1;
    QByteArray data;
    MemoryTiff memory{data};
    TiffNotes written;
    TIFF* out = OpenMemoryTiff("w", &memory, &written);
    if (!out)
        return -1;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, (uint16_t)8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, (uint16_t)PHOTOMETRIC_SEPARATED);
    TIFFSetField(out, TIFFTAG_INKSET, (uint16_t)INKSET_CMYK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(out, TIFFTAG_ORIENTATION, orientation);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    if (tiled) {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        TIFFSetField(out, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(out, TIFFTAG_TILELENGTH, tileLength);
    } else {
        uint32_t rows = (uint32_t)height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, std::min(rows, (uint32_t)height));
    }
    auto narrowed = [&](size_t count) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(wide.Data());
        unsigned char* out = narrow.Data();
        for (size_t i = 0; i < count; i++)
            out[i] = (unsigned char)((in[i] + 128u) / 257u);
    };
    bool ok = true;
    if (tiled) {
        // A tile's first megabyte, then twice as much each time until the
        // tile is whole: its buffer follows what its data decodes to, for
        // at most twice the decoding.
        for (uint32_t k = 0; k < pieces && ok; k++) {
            tmsize_t want = std::min(pieceSize, tmsize_t(1) << 20), got = 0;
            for (;;) {
                ok = makeRoom(want);
                got = ok ? TIFFReadEncodedTile(tif, k, wide.Clear(), want) : -1;
                ok = got > 0 && got % 2 == 0 && !notes.madeUp;
                if (!ok || got < want || want == pieceSize)
                    break;
                want = std::min(pieceSize, want * 2);
            }
            if (ok) {
                narrowed(size_t(got / 2));
                ok = TIFFWriteEncodedTile(out, k, narrow.Data(), got / 2) >= 0;
            }
        }
    } else {
        const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        for (uint16_t plane = 0; plane < planes && ok; plane++)
            for (int y = 0; y < height && ok; y++) {
                ok = TIFFReadScanline(tif, wide.Clear(), (uint32_t)y, plane) >= 0 && !notes.madeUp;
                if (ok) {
                    narrowed(size_t(pieceSize / 2));
                    ok = TIFFWriteScanline(out, narrow.Data(), (uint32_t)y, plane) >= 0;
                }
            }
    }
    ok = ok && TIFFFlush(out);
    TIFFClose(out);
    if (!ok)
        return -1;
    data.truncate(qsizetype(memory.size));
    wide.Make(0);
    narrow.Make(0);
    MemoryTiff file{data, memory.size};
    TiffHandle eight;
    eight.tif = OpenMemoryTiff("r", &file, &eight.notes);
    if (!eight.tif)
        return -1;
    return ReadRoad(eight.tif, eight.notes, width, height, target);
}

// Whether the file names a place for every strip or tile. The library pads
// a table of offsets that is too short with zeros, and would read the
// file's header, at offset 0, as the pixels of every strip it lacks: a few
// hundred bytes would fill a picture of any height. An old-style JPEG file
// may name its one stream by its interchange format offset alone, which the
// library reads on purpose.
bool PiecesPlaced(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    uint64_t stream = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_OJPEG && TIFFGetField(tif, TIFFTAG_JPEGIFOFFSET, &stream) && stream > 0)
        return true;
    const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < pieces; k++)
        if (TIFFGetStrileOffset(tif, k) == 0)
            return false;
    return pieces > 0;
}

// The most bytes of samples one byte of a codec's data decodes to, above
// what any stream of it reaches whatever decoder reads it; 0 where none is
// known here. PackBits: a run of at most 128 bytes in two (129 to readers
// that take -128 as a run). LZW: a code names one entry of the table, and
// each entry is at most one byte longer than the one before it, so a
// string behind a 12-bit code is at most 3840 bytes (the library's decoder
// gives at most about 1627 a byte, over a whole table of the longest
// strings). Deflate: a match of at most 258 bytes in two bits, 1032 a
// byte (zlib's best writes about 1028), kept a little above.
uint64_t MostBytesAByte(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 65;
    case COMPRESSION_LZW:
        return 3840 * 8 / 12;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1040;
    default:
        return 0;
    }
}

// Whether every strip or tile holds bytes enough for its samples under its
// codec's best: one that does not is cut short, and fails once it is
// decoded, but only after the pieces before it cost what they reach (a tile
// of 16 x 65536 reaches a page of each of its rows of the picture: 256 MB
// for a flat tile, before 255 tiles of a byte each). Stored uncompressed,
// the library reads a short one's data and makes up nothing, but sizes its
// buffers, and ours for its rows, by what the header declares.
bool PiecesHoldTheirSamples(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t most = MostBytesAByte(compression);
    if (most == 0)
        return true;
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < pieces; k++) {
        const uint64_t size
            = tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, TiffJpegPiece::PieceRows(tif, false, k));
        // A count of more bytes than any file holds stands for any piece
        // this program reads, and keeps the product within 64 bits.
        const uint64_t bytes = std::min<uint64_t>(TIFFGetStrileByteCount(tif, k), uint64_t(1) << 40);
        if (size == 0 || bytes * most < size)
            return false;
    }
    return true;
}

// Pixels that pieces on shared bytes may repeat in one file: a few blank
// tiles that a writer points at one copy.
const uint64_t SharedFloorPixels = uint64_t(8) << 20;

// Whether strips or tiles that point at the same bytes of the file stand for
// no more than those bytes can: one decoding of them makes one piece, so
// every other piece on them repeats what the file holds once. 5 KB of one
// deflate block named by every strip of a 16384 x 16384 picture once
// opened as 1 GB of it. (Counting the file's other pieces as room for
// repeats would not do: a piece's bytes show what it decodes to only once
// it is decoded, and repeats read first would already cost their pixels.)
bool PiecesShareLittle(TIFF* tif)
{
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint32_t width = 0, across = 0, down = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &across);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &down);
    }
    struct Piece
    {
        uint64_t at, end, pixels;
    };
    std::vector<Piece> list;
    list.reserve(pieces);
    for (uint32_t k = 0; k < pieces; k++) {
        const uint64_t at = TIFFGetStrileOffset(tif, k), bytes = TIFFGetStrileByteCount(tif, k);
        const uint64_t pixels
            = tiled ? uint64_t(across) * down : uint64_t(width) * TiffJpegPiece::PieceRows(tif, false, k);
        // A piece of no bytes shares none; the library reads no picture
        // from it.
        if (bytes > 0)
            list.push_back({at, at + bytes, pixels});
    }
    std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.at < b.at; });
    uint64_t repeated = 0;
    for (size_t i = 0; i < list.size();) {
        // The pieces whose bytes overlap those of the first one, or of one
        // overlapping it: all but the largest repeat it.
        uint64_t end = list[i].end, largest = list[i].pixels, all = list[i].pixels;
        size_t j = i + 1;
        for (; j < list.size() && list[j].at < end; j++) {
            end = std::max(end, list[j].end);
            largest = std::max(largest, list[j].pixels);
            all += list[j].pixels;
        }
        repeated += all - largest;
        i = j;
    }
    return repeated <= SharedFloorPixels;
}

// Whether every JBIG strip or tile declares the size of its piece. jbigkit
// makes the picture its header declares before it decodes a bit, and the
// library tells it no bound: a header of 1024 x 16777216 pixels in a strip
// of 100 rows of 200 made it ask for 2 GB (found by fuzzing). Fewer rows
// would leave the rest of the piece as it was.
bool JbigPiecesFit(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE, order = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JBIG)
        return true;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &order);
    const bool tiled = TIFFIsTiled(tif);
    uint32_t width = 0;
    TIFFGetField(tif, tiled ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH, &width);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < pieces; k++) {
        // The header: DL, D, P, a spare byte, then XD, YD, L0 (high byte
        // first). The codec reads the bytes turned round unless the file
        // stores them lowest bit first.
        unsigned char head[20];
        if ((tiled ? TIFFReadRawTile(tif, k, head, sizeof(head)) : TIFFReadRawStrip(tif, k, head, sizeof(head)))
            != tmsize_t(sizeof(head)))
            return false;
        if (order != FILLORDER_LSB2MSB)
            TIFFReverseBits(head, sizeof(head));
        auto big = [&](int at) { return uint32_t(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
        if (head[2] != 1 || big(4) != width || big(8) != TiffJpegPiece::PieceRows(tif, tiled, k))
            return false;
    }
    return true;
}

// The roads a picture's samples take from its file to its rows. One place
// chooses, each for its reason; every road reads the pieces as they are
// stored, and its memory follows what it decodes.
enum class TiffRoad
{
    Direct, // this program's own layouts and the plain strips most programs write: rows straight into the picture
    Cmyk16, // 16-bit CMYK, which the conversion does not take: made the same picture of 8 bits first
    Tiles,  // a tile at a time
    Planes, // strips of separate planes: a row of a plane at a time
    Blocks, // strips whose rows come only together (JBIG, chroma subsampled in height): a strip at a time
    Rows,   // all other strips: a row at a time
};

TiffRoad ChooseRoad(TIFF* tif)
{
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (IsCmyk16(tif))
        return TiffRoad::Cmyk16;
    if (TIFFIsTiled(tif))
        return TiffRoad::Tiles;
    if (DirectLayout(tif) != LayoutOther)
        return TiffRoad::Direct;
    if (planar == PLANARCONFIG_SEPARATE && samples > 1)
        return TiffRoad::Planes;
    if (WholeStripsOnly(tif) || RowGroup(tif) > 1)
        return TiffRoad::Blocks;
    return TiffRoad::Rows;
}

int ReadRoad(TIFF* tif, TiffNotes& notes, int width, int height, PixelBuffer* target)
{
    const TiffRoad road = ChooseRoad(tif);
    if (road == TiffRoad::Cmyk16)
        return ReadCmyk16(tif, notes, width, height, target);
    TiffPieces pieces(tif, notes);
    if (road == TiffRoad::Direct)
        return ReadDirect(tif, pieces, DirectLayout(tif), width, height, target);
    RgbaConversion rgba(tif);
    if (!rgba.Begun())
        return -1;
    TIFFRGBAImage& image = rgba.Image();
    const Shown shown = ShownAs(tif);
    // Strips of interleaved samples take the conversion of rows, those of
    // separate planes that of planes: the interface chose by the same tags.
    const bool contig = road == TiffRoad::Tiles ? image.isContig : road != TiffRoad::Planes;
    if (contig != (image.isContig != 0) || (contig ? !image.put.contig : !image.put.separate))
        return -1;
    switch (road) {
    case TiffRoad::Tiles:
        return ReadTiles(tif, pieces, rgba, shown, width, height, target);
    case TiffRoad::Planes:
        return ReadPlanes(tif, pieces, rgba, shown, width, height, target);
    case TiffRoad::Blocks:
        return ReadBlocks(tif, pieces, image, shown, width, height, target);
    default:
        return ReadRows(tif, pieces, image, shown, width, height, target);
    }
}

// Whether the scans of the JPEG pieces the library's codec decodes (YCbCr
// in separate planes, samples of other than 8 bits) pass the budget of any
// JPEG: the codec counts none, so every piece is walked before the first
// read, as the program's own decoding walks those it decodes.
bool CodecJpegAdmitted(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JPEG || TiffJpegPiece::Handles(tif))
        return true;
    JpegRules rules;
    return TiffJpegPiece::WalkPieces(tif, uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif))), rules);
}

int ReadInto(TIFF* tif, TiffNotes& notes, int width, int height, PixelBuffer* target)
{
    if (!PiecesPlaced(tif) || !PiecesHoldTheirSamples(tif) || !PiecesShareLittle(tif) || !JbigPiecesFit(tif)
        || !CodecJpegAdmitted(tif))
        return -1;
    return ReadRoad(tif, notes, width, height, target);
}

bool OpenTiff(const QString& fileName, TiffHandle& handle)
{
    int fd = FileLoader::OpenImageFile(fileName);
    if (fd < 0)
        return false;
    TIFFOpenOptions* options = NotingOptions(&handle.notes);
    if (!options) {
        close(fd);
        return false;
    }
    QByteArray path = QFile::encodeName(fileName);
    handle.tif = TIFFFdOpenExt(fd, path.constData(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!handle.tif)
        close(fd);
    return handle.tif != nullptr;
}

} // namespace

PixelBuffer* FileLoader::LoadFileTif(QString fileName)
{
    TiffHandle handle;
    if (!OpenTiff(fileName, handle))
        return nullptr;
    TIFF* tif = handle.tif;
    int width, height;
    PixelBuffer* image = nullptr;
    if (TiffSize(tif, width, height)) {
        // Every road writes every row or fails.
        image = CreateImageForRows(width, height);
        if (image && ReadInto(tif, handle.notes, width, height, image) != 0) {
            delete image;
            image = nullptr;
        }
    }
    return image;
}

int FileLoader::LoadFileTiff(QString fileName, PixelBuffer* image)
{
    TiffHandle handle;
    if (!OpenTiff(fileName, handle))
        return -1;
    if (image && image->IsValid() && EntryFits(handle.tif, image->GetWidth(), image->GetHeight(), image->GetDepth()))
        return ReadInto(handle.tif, handle.notes, image->GetWidth(), image->GetHeight(), image);
    return -1;
}

bool FileLoader::TiffEntryFits(QString fileName, int width, int height, int depth)
{
    TiffHandle handle;
    return OpenTiff(fileName, handle) && EntryFits(handle.tif, width, height, depth);
}
// The tags of a TIFF of the image: RGB for 32 bits, grey for 8, bilevel for 1.
static void TiffSetFields(TIFF* tif, PixelBuffer* image, uint32_t rowsPerStrip)
{
    int depth = image->GetDepth();
    uint16_t samples = depth == 32 ? 3 : 1;
    uint16_t bits = depth == 1 ? 1 : 8;
    uint16_t photometric = depth == 32 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)image->GetWidth());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)image->GetHeight());
    TIFFSetField(tif, TIFFTAG_ORIENTATION, (uint16_t)ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, (uint32_t)0);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

static size_t TiffRowBytes(PixelBuffer* image)
{
    size_t width = (size_t)image->GetWidth();
    return image->GetDepth() == 32 ? 3 * width : image->GetDepth() == 8 ? width : (width + 7) / 8;
}

// Row y of the image in the TIFF's samples: line holds TiffRowBytes.
static void TiffRow(PixelBuffer* image, int y, unsigned char* line)
{
    int width = image->GetWidth();
    if (image->GetDepth() == 32) {
        PixelRow::ToRgb(FileLoader::RowWords(image, y), line, width);
    } else if (image->GetDepth() == 8) {
        std::memcpy(line, image->GetData() + (size_t)y * width, (size_t)width);
    } else {
        // The buffer's bits run on from row to row, lowest bit first; a TIFF
        // row starts on a byte, highest bit first, and pads with zeros.
        const size_t bytes = TiffRowBytes(image);
        line[bytes - 1] = 0;
        PixelPlane::CopyBits(image->GetData(), (size_t)y * width, line, 0, (size_t)width);
        for (size_t i = 0; i < bytes; i++)
            line[i] = PixelPlane::ReverseBits(line[i]);
    }
}

static int TiffWriteImage(TIFF* tif, PixelBuffer* image)
{
    TiffSetFields(tif, image, 1);
    tmsize_t size = TIFFScanlineSize(tif);
    if (size <= 0 || (size_t)size != TiffRowBytes(image))
        return -1;
    unsigned char* line = static_cast<unsigned char*>(_TIFFmalloc(size));
    if (!line)
        return -1;
    int result = 0;
    for (int y = 0; y < image->GetHeight() && result == 0; y++) {
        TiffRow(image, y, line);
        if (TIFFWriteScanline(tif, line, (uint32_t)y, 0) < 0)
            result = -1;
    }
    _TIFFfree(line);
    if (result == 0 && !TIFFFlush(tif))
        result = -1;
    return result;
}

static bool CanWriteTiff(PixelBuffer* image)
{
    return image && image->GetWidth() > 0 && image->GetHeight() > 0
           && (image->GetDepth() == 32 || image->GetDepth() == 8 || image->GetDepth() == 1);
}


namespace {

// A document's image entry is compressed in strips of about this many bytes
// of rows, side by side on the workers; the strips depend on the image
// alone, so an entry comes out the same however many workers there are.
const size_t EntryStripBytes = 256 << 10;
// Fast deflate: on the differences of neighbouring samples the higher
// levels gain little and cost several times the time.
const int EntryLevel = 1;
// At that level the search costs about what runs cost: a tenth smaller
// strips pay for it.
const int EntrySearchGain = 10;
// A worker keeps at most this much output for the next save.
const size_t EntryKeptOutput = 32u << 20;

// How an entry is compressed. Photographs, gradients and enlargements:
// runs of one byte only, which after the predictor find nearly all there
// is to find, and make smaller strips than zlib's fast search for repeats.
// Drawings, screenshots and masks: the search, which finds their long
// repeats quickly.
struct EntryPlan
{
    size_t n;     // bytes a row
    size_t step;  // bytes a sample of the predictor
    bool predict; // rows as differences from the sample to their left
    int strategy;
    int height, rows, count; // rows a strip, strips
    int First(int k) const { return k * rows; }
    int Last(int k) const { return std::min(height, (k + 1) * rows); }
};

// Row y as the TIFF holds it: its samples, or with the horizontal predictor
// their differences from the sample to the left. Scratch holds a row.
const unsigned char* EntryRow(PixelBuffer* image, const EntryPlan& plan, int y, unsigned char* scratch,
                              unsigned char* row)
{
    if (!plan.predict) {
        TiffRow(image, y, row);
        return row;
    }
    TiffRow(image, y, scratch);
    const size_t step = std::min(plan.step, plan.n);
    std::memcpy(row, scratch, step);
    for (size_t i = step; i < plan.n; i++)
        row[i] = (unsigned char)(scratch[i] - scratch[i - step]);
    return row;
}

// One worker's compressor, rows and output, the deflate data of its strips
// one after another, kept from one save to the next.
struct EntryWorker
{
    std::vector<unsigned char> scratch, row;
    Deflate::Stream stream;
    Deflate::Output output;
};

struct EntryStrip
{
    int worker = 0; // whose output holds the strip
    size_t at = 0, size = 0;
    bool ok = false;
};

// Strip k, deflated whole in the zlib format TIFF's deflate compression
// reads, into the worker's output.
bool CompressStrip(PixelBuffer* image, const EntryPlan& plan, EntryWorker& w, EntryStrip& strip, int k)
{
    const int first = plan.First(k), last = plan.Last(k);
    w.scratch.resize(plan.n);
    w.row.resize(plan.n);
    if (!w.stream.SetUp(EntryLevel, 15, plan.strategy))
        return false;
    z_stream& z = w.stream.z;
    strip.at = w.output.used;
    if (!w.output.Begin(z, plan.n * (last - first)))
        return false;
    for (int y = first; y < last; y++) {
        z.next_in = const_cast<unsigned char*>(EntryRow(image, plan, y, w.scratch.data(), w.row.data()));
        z.avail_in = (uInt)plan.n;
        if (!Deflate::InRoom(z, Z_NO_FLUSH))
            return false;
    }
    if (!Deflate::InRoom(z, Z_FINISH))
        return false;
    strip.size = w.output.End(z);
    return true;
}

// Whether the search pays over runs on the entry's predicted rows (see
// Deflate::SearchPays), its sample made by the workers that then compress
// the strips.
bool EntrySearchPays(PixelBuffer* image, const EntryPlan& plan, Deflate::Workers<EntryWorker>& kept)
{
    std::vector<std::unique_ptr<EntryWorker>>& workers = kept.Ready();
    auto band = [&](int first, int last, int slot, std::vector<unsigned char>& bytes) {
        EntryWorker& w = *workers[slot];
        w.scratch.resize(plan.n);
        w.row.resize(plan.n);
        for (int y = first; y < last; y++) {
            const unsigned char* r = EntryRow(image, plan, y, w.scratch.data(), w.row.data());
            bytes.insert(bytes.end(), r, r + plan.n);
        }
    };
    return Deflate::SearchPays(plan.height, band, {EntryLevel, Z_DEFAULT_STRATEGY}, {EntryLevel, Z_RLE},
                               EntrySearchGain);
}

// Every strip, each a task of the pool; false when one failed.
bool CompressStrips(PixelBuffer* image, const EntryPlan& plan, Deflate::Workers<EntryWorker>& kept,
                    std::vector<EntryStrip>& strips)
{
    std::vector<std::unique_ptr<EntryWorker>>& workers = kept.Ready();
    strips.assign((size_t)plan.count, EntryStrip());
    WorkerPool& pool = WorkerPool::Instance();
    const int threads = PixelPlane::WorkerCount((size_t)image->GetWidth() * (size_t)plan.height);
    bool run = pool.Run(plan.count, std::min(threads, pool.Size()), [&](long long k, int slot) {
        strips[k].worker = slot;
        strips[k].ok = CompressStrip(image, plan, *workers[slot], strips[k], (int)k);
    });
    return run && std::all_of(strips.begin(), strips.end(), [](const EntryStrip& s) { return s.ok; });
}

} // namespace

int FileLoader::EncodeTiff(PixelBuffer* image, QByteArray& out)
{
    out.clear();
    if (!CanWriteTiff(image))
        return -1;
    EntryPlan plan;
    plan.n = TiffRowBytes(image);
    plan.step = image->GetDepth() == 32 ? 3 : 1;
    plan.predict = image->GetDepth() != 1;
    plan.height = image->GetHeight();
    plan.rows = (int)std::clamp<size_t>(EntryStripBytes / plan.n, 1, (size_t)plan.height);
    plan.count = (plan.height + plan.rows - 1) / plan.rows;
    plan.strategy = Z_DEFAULT_STRATEGY;
    std::vector<EntryStrip> strips;
    // Those of the last entry, or its own while another save (an autosave on
    // its thread) holds them.
    Deflate::Workers<EntryWorker> workers(EntryKeptOutput);
    qint64 total = 4096;
    try {
        if (plan.predict && !EntrySearchPays(image, plan, workers))
            plan.strategy = Z_RLE;
        if (!CompressStrips(image, plan, workers, strips))
            throw std::bad_alloc();
        for (const EntryStrip& strip : strips)
            total += (qint64)strip.size + 16;
        // Room for the strips, their tables and the directory, made once.
        out.resize(qsizetype(total));
    } catch (const std::bad_alloc&) {
        NoteSaveFailure(ENOMEM);
        out.clear();
        return -1;
    }
    MemoryTiff memory{out};
    TIFF* tif = TIFFClientOpen("entry", "w", &memory, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                               MemoryMap, MemoryUnmap);
    if (!tif) {
        NoteSaveFailure(0);
        out.clear();
        return -1;
    }
    TiffSetFields(tif, image, (uint32_t)plan.rows);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)COMPRESSION_ADOBE_DEFLATE);
    if (plan.predict)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, (uint16_t)PREDICTOR_HORIZONTAL);
    int result = 0;
    for (int k = 0; k < plan.count && result == 0; k++)
        if (TIFFWriteRawStrip(tif, (uint32_t)k, const_cast<unsigned char*>(workers.Data(strips[k].worker, strips[k].at)),
                              (tmsize_t)strips[k].size)
            < 0)
            result = -1;
    if (result == 0 && !TIFFFlush(tif))
        result = -1;
    TIFFClose(tif);
    if (result != 0) {
        NoteSaveFailure(0);
        out.clear();
        return -1;
    }
    out.truncate(qsizetype(memory.size));
    return 0;
}

int FileLoader::SaveFileTiff(QString fileName, PixelBuffer* image)
{
    if (!CanWriteTiff(image))
        return -1;
    SafeFileSave save(fileName);
    save.SetSyncWhenReplacing();
    if (!save.Open()) {
        NoteSaveFailure(save.GetErrorText());
        return -1;
    }
    // The library closes the descriptor it is given and keeps quiet about a
    // failed close, where network and user-space file systems report a
    // write that failed late: it gets a copy, and the file's own descriptor
    // is closed here, once everything is written, before the copy.
    const int fd = save.TakeDescriptor();
    errno = 0;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    TIFF* tif = copy < 0 ? nullptr : TIFFFdOpen(copy, save.GetTempPath(), "w");
    if (!tif) {
        NoteSaveFailure(errno);
        if (copy >= 0)
            close(copy);
        close(fd);
        return -1;
    }
    // A failed write leaves the system's reason in errno; 0 means the
    // library refused for reasons of its own.
    errno = 0;
    int result = TiffWriteImage(tif, image);
    if (result != 0)
        NoteSaveFailure(errno);
    if (close(fd) != 0 && result == 0) {
        NoteSaveFailure(errno);
        result = -1;
    }
    TIFFClose(tif);
    if (result == 0)
        result = CommitSave(save);
    return result;
}
