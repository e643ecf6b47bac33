// The JPEG pieces of TIFFs decoded by the program's own JPEG reading, row
// for row as the library's codec decodes them, and the damage it refuses.
#include "TiffJpegPiece.h"

#include "ImageFileFixtures.h"
#include "JpegRules.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>
// After the standard I/O declarations it needs.
#include <jpeglib.h>
#include <jerror.h>

namespace {

QString PieceData(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/tests/image/data/tiff/" + name;
}

// An open TIFF, closed at the end of its scope.
struct PieceTiff
{
    TIFF* tif = nullptr;
    explicit PieceTiff(const QString& path, const char* mode = "r")
    {
        TIFFSetWarningHandler(nullptr);
        tif = TIFFOpen(path.toLocal8Bit().constData(), mode);
    }
    ~PieceTiff()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// The tags of a JPEG TIFF that say how its pieces are laid, and the stored
// bytes of each piece.
struct PieceLayout
{
    uint32_t width = 0, height = 0, tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, samples = 1, planar = PLANARCONFIG_CONTIG;
    uint16_t across = 2, down = 2;
    QByteArray tables;
    std::vector<QByteArray> pieces;
};

bool ReadPieceLayout(const QString& path, PieceLayout& layout)
{
    PieceTiff in(path);
    if (!in.tif)
        return false;
    TIFF* tif = in.tif;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &layout.across, &layout.down);
    const bool tiled = TIFFIsTiled(tif);
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &layout.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &layout.tileLength);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    }
    uint32_t count = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0)
        layout.tables = QByteArray(static_cast<const char*>(tables), count);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < pieces; k++) {
        QByteArray bytes(qsizetype(TIFFGetStrileByteCount(tif, k)), 0);
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, k, bytes.data(), bytes.size())
                                   : TIFFReadRawStrip(tif, k, bytes.data(), bytes.size());
        if (got != bytes.size())
            return false;
        layout.pieces.push_back(bytes);
    }
    return true;
}

// A new-style JPEG TIFF whose pieces hold the given streams as they are.
bool WritePieceLayout(const QString& path, const PieceLayout& layout)
{
    PieceTiff out(path, "w");
    if (!out.tif)
        return false;
    TIFF* tif = out.tif;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    if (layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, layout.across, layout.down);
    if (layout.tileWidth) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tileLength);
    } else if (layout.rowsPerStrip) {
        // Else the rows a strip declares are the default, without end.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    }
    if (!layout.tables.isEmpty())
        TIFFSetField(tif, TIFFTAG_JPEGTABLES, uint32_t(layout.tables.size()), layout.tables.constData());
    for (size_t k = 0; k < layout.pieces.size(); k++) {
        QByteArray bytes = layout.pieces[k];
        const tmsize_t wrote = layout.tileWidth ? TIFFWriteRawTile(tif, uint32_t(k), bytes.data(), bytes.size())
                                                : TIFFWriteRawStrip(tif, uint32_t(k), bytes.data(), bytes.size());
        if (wrote != bytes.size())
            return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

// Every piece as the library's codec decodes it (YCbCr in its RGB mode),
// the pieces one after the other; empty when any fails.
std::vector<unsigned char> LibraryPieces(const QString& path)
{
    PieceTiff in(path);
    std::vector<unsigned char> all;
    if (!in.tif)
        return all;
    uint16_t photometric = 0;
    TIFFGetField(in.tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(in.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const bool tiled = TIFFIsTiled(in.tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(in.tif) : TIFFNumberOfStrips(in.tif);
    const tmsize_t size = tiled ? TIFFTileSize(in.tif) : TIFFStripSize(in.tif);
    std::vector<unsigned char> piece((size_t)size);
    for (uint32_t k = 0; k < pieces; k++) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(in.tif, k, piece.data(), size)
                                   : TIFFReadEncodedStrip(in.tif, k, piece.data(), size);
        if (got <= 0)
            return {};
        all.insert(all.end(), piece.begin(), piece.begin() + got);
    }
    return all;
}

// Where a piece was refused, and whether for its scans.
struct PieceRefusal
{
    bool atBegin = false, scans = false;
};

// Every piece through TiffJpegPiece, a row at a time into a buffer that is
// checked for writes past the row; empty when any piece fails.
std::vector<unsigned char> OwnPieces(const QString& path, PieceRefusal* refusal = nullptr)
{
    PieceTiff in(path);
    std::vector<unsigned char> all;
    if (!in.tif || !TiffJpegPiece::Handles(in.tif))
        return all;
    TiffJpegPiece reader(in.tif);
    const uint32_t pieces = TIFFIsTiled(in.tif) ? TIFFNumberOfTiles(in.tif) : TIFFNumberOfStrips(in.tif);
    const size_t bytes = reader.GetRowBytes();
    std::vector<unsigned char> row(bytes + 1);
    for (uint32_t k = 0; k < pieces; k++) {
        if (!reader.Begin(k)) {
            if (refusal)
                *refusal = {true, reader.IsScanRefusal()};
            return {};
        }
        for (uint32_t y = 0; y < reader.GetRows(); y++) {
            row[bytes] = 0xA5;
            if (!reader.ReadRow(row.data())) {
                if (refusal)
                    *refusal = {false, reader.IsScanRefusal()};
                return {};
            }
            EXPECT_EQ(row[bytes], 0xA5);
            all.insert(all.end(), row.begin(), row.begin() + bytes);
        }
        // No row past the piece's.
        EXPECT_FALSE(reader.ReadRow(row.data()));
    }
    return all;
}

QByteArray PieceJpeg(const QString& dir, int width, int height, int components, int seed)
{
    std::vector<unsigned char> samples((size_t)width * height * components);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (unsigned char)((i * 7 + seed * 31 + i / 97 * 13) % 251);
    const QString path = dir + "/stream.jpg";
    if (!Fixture::WriteJpeg(path, width, height, components, samples))
        return QByteArray();
    return Fixture::ReadBytes(path);
}

// One strip of width x height declaring rowsPerStrip rows (0: none, the
// default, without end), holding a grey frame of frameRows rows.
PieceLayout OneStrip(const QString& dir, uint32_t width, uint32_t height, uint32_t rowsPerStrip, int frameRows)
{
    PieceLayout layout;
    layout.width = width;
    layout.height = height;
    layout.rowsPerStrip = rowsPerStrip;
    layout.pieces.push_back(PieceJpeg(dir, int(width), frameRows, 1, 0));
    return layout;
}

// An arithmetic-coded progressive grey piece whose code goes wrong in its
// last scan: the first change of its last bytes that the walk (which
// follows the code as libjpeg decodes it) finds a bad code in. Its picture
// is flat but for a corner of its last rows, so that its frame holds enough
// blocks a byte to be followed.
QByteArray BadArithmeticPiece(int width, int height)
{
    std::vector<unsigned char> samples((size_t)width * height, 128);
    for (int y = height - 8; y < height; y++)
        for (int x = width - 256; x < width; x++) {
            const size_t i = size_t(y) * width + x;
            samples[i] = (unsigned char)((i * 7 + i / 97 * 13) % 251);
        }
    const QByteArray whole = Fixture::JpegInMemory(width, height, 1, samples, [](jpeg_compress_struct& info) {
        info.arith_code = TRUE;
        jpeg_simple_progression(&info);
    });
    const qsizetype last = whole.lastIndexOf("\xff\xda");
    for (qsizetype at = whole.size() - 3; last > 0 && at > last + 10; at--) {
        for (int flip : {0x55, 0xAA, 0x0F}) {
            QByteArray bytes = whole;
            bytes[at] = char(bytes[at] ^ flip);
            if ((unsigned char)bytes[at] == 0xFF)
                continue;
            const JpegRules::Walk walk = JpegRules::WalkScans(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                              size_t(bytes.size()), JpegRules::ScanBlockBudget);
            if (walk.damaged && walk.why == JWRN_ARITH_BAD_CODE)
                return bytes;
        }
    }
    return QByteArray();
}

} // namespace

// Files as the tools write them: tiffcp (YCbCr strips of 16 rows, the last
// shorter, and tiles; RGB and grey strips; RGB in separate planes),
// ImageMagick (colour and grey in one strip) and vips (YCbCr and grey tiles,
// a white page): every row of every piece as the library's codec decodes
// it, byte for byte.
TEST(TiffJpegPiece, PiecesDecodeAsTheLibrarysCodecDecodesThem)
{
    for (const char* name : {"jpeg-ycbcr-strips-tiffcp.tif", "jpeg-ycbcr-tiles-tiffcp.tif",
                             "jpeg-rgb-strips-tiffcp.tif", "jpeg-grey-strips-tiffcp.tif", "jpeg-rgb-planes-tiffcp.tif",
                             "jpeg-im.tif", "jpeg-grey-im.tif", "jpeg-ycbcr-tiles-vips.tif",
                             "jpeg-grey-tiles-vips.tif", "jpeg-white-page-tiles-vips.tif"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> library = LibraryPieces(PieceData(name));
        ASSERT_FALSE(library.empty());
        EXPECT_TRUE(OwnPieces(PieceData(name)) == library);
    }
}

// Pieces made here: a last strip whose frame is taller than the rows left
// (the library takes its first rows), padded to the rows strips declare;
// one strip of 20 rows whose frame is padded to whole MCUs of 32 rows,
// declaring rows without end or 65500; progressive streams, and a stream
// padded with two bytes before its scan, as a writer may leave it: libjpeg
// skips them with a warning and decodes every pixel, as it does in a .jpg.
TEST(TiffJpegPiece, PiecesTheLibraryAcceptsDecodeAlike)
{
    QTemporaryDir dir;
    std::vector<unsigned char> grey(32 * 16);
    for (size_t i = 0; i < grey.size(); i++)
        grey[i] = (unsigned char)(i * 5 % 253);
    PieceLayout taller;
    taller.width = 32;
    taller.height = 40;
    taller.rowsPerStrip = 16;
    for (int k = 0; k < 3; k++)
        taller.pieces.push_back(PieceJpeg(dir.path(), 32, 16, 1, k));
    const PieceLayout endless = OneStrip(dir.path(), 32, 20, 0, 32), declared = OneStrip(dir.path(), 32, 20, 65500, 32);
    PieceLayout progressive = taller;
    progressive.pieces.clear();
    for (int k = 0; k < 3; k++)
        progressive.pieces.push_back(Fixture::ProgressiveJpeg(32, 16, 1, grey));
    PieceLayout padded;
    ASSERT_TRUE(ReadPieceLayout(PieceData("jpeg-ycbcr-strips-tiffcp.tif"), padded));
    QByteArray& strip = padded.pieces[1];
    const qsizetype scan = strip.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    strip.insert(scan, QByteArray(2, '\0'));

    const struct { const char* name; const PieceLayout* layout; QString same; } cases[] = {
        {"taller last frame", &taller, {}},
        {"one strip without end, its frame in whole MCUs", &endless, {}},
        {"one strip of 65500 rows, its frame in whole MCUs", &declared, {}},
        {"progressive", &progressive, {}},
        {"padded", &padded, PieceData("jpeg-ycbcr-strips-tiffcp.tif")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString(c.name) + ".tif");
        ASSERT_TRUE(WritePieceLayout(path, *c.layout));
        testing::internal::CaptureStderr();
        const std::vector<unsigned char> own = OwnPieces(path);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<unsigned char> expected = c.same.isEmpty() ? LibraryPieces(path) : OwnPieces(c.same);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(own == expected);
        if (!c.same.isEmpty()) {
            EXPECT_TRUE(expected == LibraryPieces(c.same));
            EXPECT_NE(said.find("2 extraneous bytes before marker 0xda"), std::string::npos) << said;
        }
    }
}

// Damage: streams cut short or ended by a marker (libjpeg makes up the
// rest), frames that do not fit their piece (narrower, wider or shorter
// than a strip; a last strip's taller than the rows strips declare, or than
// one strip's picture in whole MCUs; 16 x 16 in a tile of 4096 x 4096; more
// components than the plane), a progression without its DC scans, shared
// tables cut short, scans beyond the limit, and a piece claiming more bytes
// than the file has.
// Each is refused at Begin or at a row, never with a row the stream did not
// give.
TEST(TiffJpegPiece, DamageIsRefused)
{
    QTemporaryDir dir;
    PieceLayout base;
    ASSERT_TRUE(ReadPieceLayout(PieceData("jpeg-grey-strips-tiffcp.tif"), base));
    ASSERT_EQ(base.pieces.size(), 3u);
    PieceLayout cut = base, marked = base, shorter = base, components = base, dcless = base, scans = base;
    cut.pieces[1].truncate(cut.pieces[1].size() * 6 / 10);
    marked.pieces[1] = marked.pieces[1].left(marked.pieces[1].size() * 6 / 10) + "\xff\xd9";
    PieceLayout wider = base, tallerLast = base;
    shorter.pieces[0] = PieceJpeg(dir.path(), 67, 8, 1, 0);
    wider.pieces[0] = PieceJpeg(dir.path(), 68, 16, 1, 0);
    // The last strip holds 13 rows of the 16 declared.
    tallerLast.pieces[2] = PieceJpeg(dir.path(), 67, 17, 1, 0);
    const PieceLayout endless = OneStrip(dir.path(), 67, 20, 0, 33), declared = OneStrip(dir.path(), 67, 20, 65500, 33);
    components.pieces[0] = PieceJpeg(dir.path(), 67, 16, 3, 0);
    dcless.pieces[0] = Fixture::ReadBytes(
        QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/fuzz/regressions/JpegFuzz/jpeg-progressive-without-dc-scans.jpg");
    ASSERT_FALSE(dcless.pieces[0].isEmpty());
    dcless.width = 61;
    dcless.height = 47;
    dcless.rowsPerStrip = 47;
    dcless.pieces.resize(1);
    // The same coefficient refined bit by bit, 704 scans.
    std::vector<std::array<int, 5>> script;
    for (int k = 0; k < 64; k++)
        for (int bit = 10; bit >= 0; bit--)
            script.push_back({0, k, k, bit == 10 ? 0 : bit + 1, bit});
    scans.pieces[0] = Fixture::ProgressiveJpeg(67, 16, 1, std::vector<unsigned char>(67 * 16, 90), script);
    PieceLayout tile;
    tile.width = tile.height = tile.tileWidth = tile.tileLength = 4096;
    tile.pieces.push_back(PieceJpeg(dir.path(), 16, 16, 1, 0));
    PieceLayout ycbcr;
    ASSERT_TRUE(ReadPieceLayout(PieceData("jpeg-ycbcr-strips-tiffcp.tif"), ycbcr));
    PieceLayout unsampled = ycbcr, wide = ycbcr, tablesCut = ycbcr;
    // The tables the pieces share, cut in their chroma's quantisation
    // table: libjpeg reads the values on in the end markers it makes up,
    // and the pieces would decode by them; no walk reads the tables.
    const qsizetype chromaTable = tablesCut.tables.indexOf("\xff\xdb", tablesCut.tables.indexOf("\xff\xdb") + 2);
    ASSERT_GT(chromaTable, 0);
    tablesCut.tables.truncate(chromaTable + 30);
    std::vector<unsigned char> rgb(67 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (unsigned char)(i * 3 + i / 201 * 11);
    unsampled.pieces[0] = Fixture::SampledJpeg(67, 16, rgb, 1, 1);
    wide.pieces[0] = Fixture::SampledJpeg(67, 16, rgb, 2, 2);
    {
        // The second component sampled twice across.
        jpeg_decompress_struct check;
        jpeg_error_mgr error;
        check.err = jpeg_std_error(&error);
        jpeg_create_decompress(&check);
        jpeg_mem_src(&check, reinterpret_cast<const unsigned char*>(wide.pieces[0].constData()), wide.pieces[0].size());
        jpeg_read_header(&check, TRUE);
        ASSERT_EQ(check.comp_info[1].h_samp_factor, 1);
        jpeg_destroy_decompress(&check);
        const qsizetype frame = wide.pieces[0].indexOf("\xff\xc0");
        ASSERT_GT(frame, 0);
        // Frame: marker, length, precision, height, width, count, then
        // each component's number, sampling and table.
        wide.pieces[0][frame + 10 + 3 + 1] = char(0x21);
    }

    struct Case { const char* name; QString path; const PieceLayout* layout; bool atBegin, scans; };
    const Case cases[] = {
        {"cut", {}, &cut, false, false},
        {"ended by a marker", {}, &marked, false, false},
        {"narrower",
         QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
             + "/fuzz/regressions/TiffJpegPieceFuzz/tiff-jpeg-frame-narrower-than-strip-16384.tif",
         nullptr, true, false},
        {"shorter", {}, &shorter, true, false},
        {"wider", {}, &wider, true, false},
        {"last taller than declared", {}, &tallerLast, true, false},
        {"one strip without end, taller than whole MCUs", {}, &endless, true, false},
        {"one strip of 65500 rows, taller than whole MCUs", {}, &declared, true, false},
        {"more components", {}, &components, true, false},
        {"16 x 16 in a tile of 4096", {}, &tile, true, false},
        {"luma sampled otherwise than the file says", {}, &unsampled, true, false},
        {"chroma sampled twice", {}, &wide, true, false},
        {"without DC scans", {}, &dcless, true, false},
        {"tables cut short", {}, &tablesCut, true, false},
        {"704 scans", {}, &scans, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = c.path;
        if (c.layout) {
            path = dir.filePath(QString(c.name) + ".tif");
            ASSERT_TRUE(WritePieceLayout(path, *c.layout));
        }
        PieceRefusal refusal;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(OwnPieces(path, &refusal).empty());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refusal.atBegin, c.atBegin);
        EXPECT_EQ(refusal.scans, c.scans);
    }

    // An arithmetic-coded last strip whose code goes wrong is refused as
    // the first piece begins, before any is decoded; one whose frame is
    // taller than decoding takes is refused for that, without following.
    // Its frame holds more blocks a byte than those followed need.
    PieceLayout arithmetic;
    arithmetic.width = 2048;
    arithmetic.rowsPerStrip = 512;
    arithmetic.height = 512 + 400;
    arithmetic.pieces = {Fixture::JpegInMemory(2048, 512, 1, std::vector<unsigned char>(2048 * 512, 128),
                                               [](jpeg_compress_struct&) {}),
                         BadArithmeticPiece(2048, 400)};
    PieceLayout arithmeticTaller = arithmetic;
    arithmeticTaller.pieces[1] = BadArithmeticPiece(2048, 1200);
    ASSERT_FALSE(arithmetic.pieces[1].isEmpty());
    ASSERT_FALSE(arithmeticTaller.pieces[1].isEmpty());
    EXPECT_GT(2048 / 8 * 400 / 8, JpegRules::FollowedBlocksPerByte * uint64_t(arithmetic.pieces[1].size()));
    for (const PieceLayout* layout : {&arithmetic, &arithmeticTaller}) {
        const QString path = dir.filePath("arithmetic.tif");
        ASSERT_TRUE(WritePieceLayout(path, *layout));
        PieceTiff in(path);
        ASSERT_NE(in.tif, nullptr);
        TiffJpegPiece reader(in.tif);
        testing::internal::CaptureStderr();
        const bool begun = reader.Begin(0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(begun, layout == &arithmeticTaller);
        EXPECT_EQ(said.find("bad arithmetic code") != std::string::npos, layout == &arithmetic) << said;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(OwnPieces(path).empty());
        testing::internal::GetCapturedStderr();
    }

    // A byte count beyond the file's size is refused before anything is
    // made for it.
    QByteArray file = Fixture::ReadBytes(PieceData("jpeg-grey-im.tif"));
    PieceTiff probe(PieceData("jpeg-grey-im.tif"));
    ASSERT_NE(probe.tif, nullptr);
    const uint64_t count = TIFFGetStrileByteCount(probe.tif, 0);
    const qsizetype at = file.indexOf(QByteArray("\x17\x01\x04\x00\x01\x00\x00\x00", 8));
    ASSERT_GT(at, 0);
    ASSERT_EQ(uint32_t(uint8_t(file[at + 8]) | uint8_t(file[at + 9]) << 8), count);
    for (int b = 0; b < 4; b++)
        file[at + 8 + b] = char(0xF0 | b);
    const QString huge = dir.filePath("count.tif");
    ASSERT_TRUE(Fixture::WriteBytes(huge, file));
    PieceTiff in(huge);
    ASSERT_NE(in.tif, nullptr);
    TiffJpegPiece reader(in.tif);
    std::vector<unsigned char> rows(reader.GetRowBytes() * 45);
    EXPECT_FALSE(reader.ReadPiece(0, rows.data(), reader.GetRowBytes()));
}

// The road is taken for new-style JPEG of 8 bits a sample, and YCbCr only
// in three interleaved samples; the library's codec keeps the rest.
TEST(TiffJpegPiece, HandlesNewStyleJpegOfEightBits)
{
    const struct { const char* name; bool handled; } cases[] = {
        {"jpeg-ycbcr-strips-tiffcp.tif", true},  {"jpeg-grey-tiles-vips.tif", true},
        {"jpeg-rgb-planes-tiffcp.tif", true},    {"jpeg-ycbcr-planes-tiffcp.tif", false},
        {"ojpeg-interchange-only.tif", false},   {"ycbcr-22-deflate-strips.tif", false},
        {"g4-page.tif", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceTiff in(PieceData(c.name));
        ASSERT_NE(in.tif, nullptr);
        EXPECT_EQ(TiffJpegPiece::Handles(in.tif), c.handled);
    }
}

// A tile through the convenience call: rows rowBytes apart, the bytes
// between them left alone.
TEST(TiffJpegPiece, ReadPieceFillsRowsApart)
{
    const QString path = PieceData("jpeg-ycbcr-tiles-tiffcp.tif");
    const std::vector<unsigned char> library = LibraryPieces(path);
    PieceTiff in(path);
    ASSERT_NE(in.tif, nullptr);
    TiffJpegPiece reader(in.tif);
    ASSERT_EQ(reader.GetSamples(), 3);
    ASSERT_EQ(reader.GetWidth(), 32u);
    const size_t bytes = reader.GetRowBytes(), stride = bytes + 5;
    std::vector<unsigned char> tile(stride * 32, 0x3C);
    ASSERT_TRUE(reader.ReadPiece(4, tile.data(), stride));
    for (size_t y = 0; y < 32; y++) {
        EXPECT_TRUE(std::equal(tile.begin() + y * stride, tile.begin() + y * stride + bytes,
                               library.begin() + (4 * 32 + y) * bytes));
        for (size_t x = bytes; x < stride; x++)
            EXPECT_EQ(tile[y * stride + x], 0x3C);
    }
}
