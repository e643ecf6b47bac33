// Inputs that once made the readers misbehave (kept under fuzz/regressions),
// and the caps that keep small hostile files from costing large memory.
#include "BaseData.h"
#include "DocumentSection.h"
#include "DocumentUnpacker.h"
#include "FileSizeLimit.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ResidentMemory.h"
#include "ServicesTestSupport.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"
#include "TiffJpegPiece.h"
#include "TwoFillCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPoint>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

namespace {

QString Regression(const char* target, const char* name)
{
    return QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/fuzz/regressions/" + target + "/" + name;
}

// AddressSanitizer keeps a shadow of every block the libraries allocate, an
// eighth of its size, and writes it when the block is made and freed. The
// JPEG library makes the coefficients of a progressive picture at once,
// 820 MB for a frame of 16384 x 16384, and reading touches them only as far
// as the data reaches; their shadow is 103 MB.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_INPUT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(HOSTILE_INPUT_ASAN)
#define HOSTILE_INPUT_ASAN 1
#endif
#if defined(HOSTILE_INPUT_ASAN)
const long CoefficientShadowKilobytes = 128L * 1024;
#else
const long CoefficientShadowKilobytes = 0;
#endif
// So has the buffer of a TIFF strip read whole, made fresh at the strip's
// size: 537 MB for 16383 rows of chroma subsampled one by two.
#if defined(HOSTILE_INPUT_ASAN)
const long StripShadowKilobytes = 72L * 1024;
#else
const long StripShadowKilobytes = 0;
#endif

// What a small hostile TIFF may cost to read, and under the sanitizer the
// shadow of the picture buffer's gigabyte besides, which the tests'
// sanitizer options clear in place.
#if defined(__SANITIZE_ADDRESS__)
const long SmallTiffKilobytes = (64L + 128) * 1024;
#else
const long SmallTiffKilobytes = 64L * 1024;
#endif

// A window section whose reading runs out of memory, as a hostile document
// can make it; it notes where the document was unpacked.
class StarvedSection : public DocumentSection
{
public:
    int WriteFile(TesselFileWriter* writer, QString name) override
    {
        writer->StartStructure(name, "MainFrame");
        writer->AddValue("Zoom", 2);
        return writer->FinishStructure();
    }
    int LoadFile(TesselFileWriter* writer) override
    {
        m_qs_Unpacked = QFileInfo(writer->GetPathFilename("ControlFile")).path();
        throw std::bad_alloc();
    }
    QString m_qs_Unpacked;
};

// A TIFF read on the roads its pictures take: the picture, its thumbnail,
// and a document's entry of the given size and depth, read into a picture
// its reader made (not made resident by being made). Each is read twice
// (TwoFillCheck), its memory that of the first read.
struct TiffRoads
{
    std::unique_ptr<PixelBuffer> image, icon, entry;
    FileLoader::LoadFailure failure = FileLoader::LoadSucceeded;
    QString failureText;
    int read = 0;
    long opening = 0, thumbnail = 0, reading = 0;
};

TiffRoads ReadOnEveryRoad(FileLoader& loader, const QString& path, int depth, int width, int height)
{
    TiffRoads roads;
    roads.image = TwoFillCheck([&] { return loader.LoadFile(path); }, &roads.opening);
    roads.failure = loader.GetLoadFailure();
    roads.failureText = loader.GetLoadFailureText();
    roads.icon = TwoFillCheck([&] { return loader.GetIconforFile(path); }, &roads.thumbnail);
    roads.entry = TwoFillCheck(
        [&]() -> PixelBuffer* {
            std::unique_ptr<PixelBuffer> into(depth == 32 ? FileLoader::CreateImageForRows(width, height)
                                                          : new PixelBuffer(width, height, depth, false, false, false));
            roads.read = into ? loader.LoadFileTiff(path, into.get()) : 1;
            return roads.read == 0 ? into.release() : nullptr;
        },
        &roads.reading);
    return roads;
}

} // namespace

// Every load of a hostile file goes through TwoFillCheck: read twice with
// storage that may hold earlier data filled differently, the pictures (or
// the refusals) must be the same, so that no byte the file did not give
// reaches a picture. Memory is measured on the first read, as a first open.

// Headers that claim a huge picture over a few bytes, for the readers that
// hold a whole strip (TIFF) or the coefficients of the whole picture (a
// progressive JPEG): the TIFF of 1280 x 64004 pixels of 16385 samples once
// took 5.2 GB, the JPEG of 16000 x 16000 785 MB. Run first, so that the
// process's peak is still low. Memory grows with the data read: the TIFF is
// refused before that memory is made, the JPEG's reading stops where its
// data runs out, for the picture and its thumbnail alike.
TEST(HostileInput, HugePicturesClaimedOverAFewBytesCostLittle)
{
    QTemporaryDir dir;
    const std::vector<unsigned char> samples(8 * 8 * 3, 77);
    QByteArray small = Fixture::ProgressiveJpeg(8, 8, 3, samples), cap = small;
    ASSERT_TRUE(Fixture::SetJpegFrameSize(small, 16000, 16000));
    ASSERT_TRUE(Fixture::SetJpegFrameSize(cap, 16384, 16384));
    QFile tiff(Regression("TiffFuzz", "tiff-16385-samples-a-pixel.tif"));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    const struct { const char* name; QByteArray bytes; long shadow; } cases[] = {
        {"progressive-16000.jpg", small, CoefficientShadowKilobytes},
        {"progressive-16384.jpg", cap, CoefficientShadowKilobytes},
        {"samples-16385.tif", tiff.readAll(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteAll(path, c.bytes));
        FileLoader loader(nullptr);
        long opening = 0, thumbnail = 0;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); }, &opening);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(loader.GetLoadFailure(), FileLoader::LoadDamaged);
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); }, &thumbnail);
        EXPECT_EQ(icon, nullptr);
        // The masks of a refused picture are never touched.
        EXPECT_LT(opening, 48L * 1024 + c.shadow) << "kilobytes to open";
        EXPECT_LT(thumbnail, 48L * 1024 + c.shadow) << "kilobytes for the thumbnail";
    }
}

// Flat pictures open whatever their size and however few bytes they take:
// Huffman coding spends about a bit a block on them, arithmetic coding next
// to nothing (the fixture, 4000 x 3000 pixels in 368 bytes, made by cjpeg
// -arithmetic -progressive). Their coefficients (27 and 36 MB) are what the
// data decodes to, not made up.
TEST(HostileInput, FlatProgressivePicturesOpen)
{
    QTemporaryDir dir;
    const int w = 3000, h = 3000;
    std::vector<unsigned char> samples((size_t)w * h * 3);
    for (size_t i = 0; i < samples.size(); i += 3) {
        samples[i] = 200;
        samples[i + 1] = 40;
        samples[i + 2] = 90;
    }
    const QString huffman = dir.filePath("flat.jpg");
    const QByteArray bytes = Fixture::ProgressiveJpeg(w, h, 3, samples);
    ASSERT_LT(bytes.size(), 100 * 1024);
    ASSERT_TRUE(WriteAll(huffman, bytes));
    const struct { QString path; int width, height; } cases[] = {
        {huffman, w, h},
        {Regression("JpegFuzz", "jpeg-arithmetic-progressive-flat-4000x3000.jpg"), 4000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int width = 0, height = 0, components = 0;
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(Fixture::DecodeJpeg(c.path, width, height, components, decoded));
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        ASSERT_EQ(components, 3);
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(c.path); });
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetWidth(), width);
        ASSERT_EQ(image->GetHeight(), height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const unsigned char* p = &decoded[((size_t)y * width + x) * 3];
                ASSERT_EQ(image->Get(x, y) & 0xFFFFFF, MakePixel(p[0], p[1], p[2])) << x << "," << y;
            }
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(c.path); });
        EXPECT_NE(icon, nullptr);
    }
}

// Every scan is a pass over the picture, however little it holds: a file
// of hundreds of scans is refused, one of dozens (more than any encoder
// writes) opens.
TEST(HostileInput, AJpegOfHundredsOfScansIsRefused)
{
    QTemporaryDir dir;
    std::vector<unsigned char> samples(16 * 16);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (unsigned char)(i * 7);
    // Spectral bands of one coefficient each: 64 scans. The same bands in
    // eleven steps of one bit each: 704 scans.
    std::vector<std::array<int, 5>> dozens = {{0, 0, 0, 0, 0}}, hundreds;
    for (int k = 1; k < 64; k++)
        dozens.push_back({0, k, k, 0, 0});
    for (int bit = 10; bit >= 0; bit--)
        hundreds.push_back({0, 0, 0, bit == 10 ? 0 : bit + 1, bit});
    for (int k = 1; k < 64; k++)
        for (int bit = 10; bit >= 0; bit--)
            hundreds.push_back({0, k, k, bit == 10 ? 0 : bit + 1, bit});
    const struct { const char* name; const std::vector<std::array<int, 5>>* script; bool opens; } cases[] = {
        {"dozens.jpg", &dozens, true},
        {"hundreds.jpg", &hundreds, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteAll(path, Fixture::ProgressiveJpeg(16, 16, 1, samples, *c.script)));
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); });
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image != nullptr, c.opens);
        EXPECT_EQ(failure, c.opens ? FileLoader::LoadSucceeded : FileLoader::LoadTooManyScans);
        if (!c.opens)
            EXPECT_NE(said.find("more than 500 scans"), std::string::npos) << said;
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); });
        EXPECT_EQ(icon != nullptr, c.opens);
    }
}

// The scans' cost follows the frame's size: each is a pass over the blocks
// of its components. 499 arithmetic-coded scans of a flat grey picture of
// 16384 x 16384 (9 KB, written by libjpeg; it decodes without a warning, in
// 55 s) are refused, with a reason of their own, and so are 26 (one pass
// more than the budget; 512 bytes); the same number of scans over a small
// picture opens (above). Their markers are walked before any scan is
// decoded: refused at a small file's memory (decoding 25 passes first took
// 510 MB and 3 s), as a .jpg and as the one strip of a JPEG TIFF alike. The
// reason is said where the user looks: in the load's failure text, and on
// standard error.
TEST(HostileInput, JpegScansBeyondTheBudgetForTheirFrameAreRefused)
{
    QTemporaryDir dir;
    const QString strip = dir.filePath("jpeg-499-scans-strip.tif");
    {
        const QByteArray bytes = Fixture::ReadBytes(Regression("JpegFuzz", "jpeg-arithmetic-499-scans-flat-16384.jpg"));
        ASSERT_FALSE(bytes.isEmpty());
        TIFF* tif = TIFFOpen(strip.toLocal8Bit().constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(16384));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(16384));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16384));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
        QByteArray raw = bytes;
        EXPECT_EQ(TIFFWriteRawStrip(tif, 0, raw.data(), raw.size()), raw.size());
        EXPECT_TRUE(TIFFWriteDirectory(tif));
        TIFFClose(tif);
    }
    const struct { QString path; } cases[] = {
        {Regression("JpegFuzz", "jpeg-arithmetic-499-scans-flat-16384.jpg")},
        {Regression("JpegFuzz", "jpeg-arithmetic-26-scans-flat-16384.jpg")},
        {strip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        long before = ResetHighWaterKilobytes();
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(c.path));
        const long opening = HighWaterKilobytes() - before;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(loader.GetLoadFailure(), FileLoader::LoadTooManyScans);
        EXPECT_TRUE(loader.GetLoadFailureText().startsWith("it holds more JPEG scans than Tessel decodes for a "
                                                           "picture of its size"))
            << loader.GetLoadFailureText().toStdString();
        EXPECT_NE(said.find("scans pass over more than 104857600 blocks (26 scans so far)"), std::string::npos)
            << said;
        testing::internal::CaptureStderr();
        before = ResetHighWaterKilobytes();
        std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(c.path));
        const long thumbnail = HighWaterKilobytes() - before;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(icon, nullptr);
        EXPECT_LT(opening, 64L * 1024) << "kilobytes to open";
        EXPECT_LT(thumbnail, 64L * 1024) << "kilobytes for the thumbnail";
    }
}

// A progressive picture whose DC scans were taken out, the refinements of
// the rest left: libjpeg builds them on coefficients no scan gave and says
// only "Inconsistent progression sequence". Damage, for a photograph of
// 61 x 47 and for a flat 16384 x 16384 in 1.6 KB, which opened as a picture
// of 1 GB (2 GB in the program); reading stops at its first scan, memory as
// for any small file.
TEST(HostileInput, AProgressiveJpegWithoutItsDcScansIsDamage)
{
    for (const char* name : {"jpeg-progressive-without-dc-scans.jpg", "jpeg-progressive-without-dc-scans-16384.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = Regression("JpegFuzz", name);
        const long before = ResetHighWaterKilobytes();
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(path));
        std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(path));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(loader.GetLoadFailure(), FileLoader::LoadDamaged);
        EXPECT_EQ(icon, nullptr);
        EXPECT_NE(said.find("Inconsistent progression sequence"), std::string::npos) << said;
        EXPECT_LT(HighWaterKilobytes() - before, 48L * 1024 + CoefficientShadowKilobytes);
    }
}

// Scans cut short, so that the library makes up what is missing: by an
// end-of-image marker, where one of them claims 65498 x 2553 pixels in 182
// bytes; by the end of the file between two scans, where only the file's
// end is reported and the picture would lack the later scans; or within an
// arithmetic-coded scan, whose coding fills a scan ended early with zeros
// by rule, until its code goes wrong and the library gives the rest of the
// scan up; or where a restart marker numbered one ahead stands for the
// restart due, which the library resyncs at with only a warning, making up
// the rows between (an arithmetic-coded photo of 640 x 480: 34 rows). None
// opens, nor gives a thumbnail of what was read before.
TEST(HostileInput, JpegScansCutShortAreAFailedLoad)
{
    QTemporaryDir dir;
    std::vector<unsigned char> samples(64 * 48 * 3);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (unsigned char)(i * 13 % 251);
    const QByteArray progressive = Fixture::ProgressiveJpeg(64, 48, 3, samples);
    QFile flat(Regression("JpegFuzz", "jpeg-arithmetic-progressive-flat-4000x3000.jpg"));
    ASSERT_TRUE(flat.open(QIODevice::ReadOnly));
    const QByteArray arithmetic = flat.readAll();
    const qsizetype lastScan = progressive.lastIndexOf("\xff\xda");
    ASSERT_GT(lastScan, progressive.indexOf("\xff\xda"));
    const qsizetype firstScan = arithmetic.indexOf("\xff\xda");
    ASSERT_GT(firstScan, 0);
    const struct { const char* name; QString path; QByteArray bytes; } cases[] = {
        {"marker", Regression("JpegFuzz", "jpeg-scan-cut-by-marker.jpg"), {}},
        {"marker, huge", Regression("JpegFuzz", "jpeg-scan-cut-by-marker-huge.jpg"), {}},
        {"between scans", dir.filePath("between.jpg"), progressive.left(lastScan)},
        // Its first scan, the DC coefficients of all three components, has
        // a header of 14 bytes and 7 bytes of data.
        {"arithmetic", dir.filePath("arithmetic.jpg"), arithmetic.left(firstScan + 14 + 3)},
        // The 64 arithmetic-coded scans of an 8 x 8 picture behind a frame of
        // 2048 x 2048: their code goes wrong where the data gives out.
        {"arithmetic code gone wrong", Regression("JpegFuzz", "jpeg-arithmetic-8x8-scans-in-2048.jpg"), {}},
        {"arithmetic restart marker ahead", Regression("JpegFuzz", "jpeg-arithmetic-photo-restart-marker-ahead.jpg"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isEmpty())
            ASSERT_TRUE(WriteAll(c.path, c.bytes));
        ASSERT_TRUE(QFile::exists(c.path));
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(c.path); });
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(c.path); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(failure, FileLoader::LoadDamaged);
        EXPECT_EQ(icon, nullptr);
    }
}

// Streams that libjpeg reads on where a walk over their markers that
// stopped early would have left them to decoding: an application segment
// of length 0, which libjpeg takes as no data, before scans that pass the
// budget (516 bytes and 9 KB, and as the strip of a TIFF: decoding 25
// passes first took 510 MB and 4-15 s); flat arithmetic-coded scans over
// 16384 x 16384 that run into a segment length libjpeg stops at (found by
// fuzzing, 512 and 324 bytes: 510 MB and 2.6 s before "damaged"), or whose
// code goes wrong after they fill the coefficients (323 bytes: 622 MB and
// 7 s before "damaged"; the walk follows the coded data); colour
// pictures whose chroma no scan carries, which libjpeg decodes as grey
// without a word (sequential, progressive, and 16384 x 16384 in 254 bytes,
// whose decoding alone takes 1.5 GB, also as a TIFF strip); flat
// arithmetic-coded frames of many scans over 16384 x 16384 whose scans
// make the picture whole before a segment libjpeg stops at, which it reads
// (decoding every scan, 510 MB grey and 1.5 GB colour) before the first
// row (grey and colour, progressive and sequential in three scans, also as
// TIFF strips). The walk follows each as libjpeg reads it and refuses it before any scan is decoded, at a
// small file's memory, on every road (the picture, its thumbnail, which is
// also the load dialog's preview, and a TIFF's document entry), saying why.
TEST(HostileInput, JpegStreamsAreRefusedWhereLibjpegWouldStopBeforeAnyScanIsDecoded)
{
#if defined(__SANITIZE_ADDRESS__) || defined(HOSTILE_INPUT_ASAN)
    const long tiffLimit = (64L + 128) * 1024;
#else
    const long tiffLimit = 64L * 1024;
#endif
    struct Case
    {
        std::string target, name;
        FileLoader::LoadFailure failure;
        std::string said;
    };
    std::vector<Case> cases = {
        {"JpegFuzz", "jpeg-app1-of-length-0-then-26-scans-flat-16384.jpg", FileLoader::LoadTooManyScans,
         "(26 scans so far)"},
        {"JpegFuzz", "jpeg-app1-of-length-0-then-499-scans-flat-16384.jpg", FileLoader::LoadTooManyScans,
         "(26 scans so far)"},
        {"TiffFuzz", "tiff-jpeg-app1-of-length-0-then-26-scans-strip-16384.tif", FileLoader::LoadTooManyScans,
         "(26 scans so far)"},
        {"JpegFuzz", "jpeg-arithmetic-11-flat-scans-then-a-bogus-segment-16384.jpg", FileLoader::LoadDamaged,
         "JPEG: Bogus marker length; the file is not read"},
        {"JpegFuzz", "jpeg-arithmetic-dc-scan-then-a-bogus-scan-length-16384.jpg", FileLoader::LoadDamaged,
         "JPEG: Bogus marker length; the file is not read"},
        {"JpegFuzz", "jpeg-arithmetic-15-flat-scans-then-a-bad-code-16384.jpg", FileLoader::LoadDamaged,
         "JPEG: Corrupt JPEG data: bad arithmetic code; the file is not read"},
        {"JpegFuzz", "jpeg-colour-without-chroma-scans-sequential.jpg", FileLoader::LoadDamaged,
         "JPEG: component 1 is in no scan"},
        {"JpegFuzz", "jpeg-colour-without-chroma-scans-progressive.jpg", FileLoader::LoadDamaged,
         "JPEG: component 1 is in no scan"},
        {"JpegFuzz", "jpeg-arithmetic-colour-without-chroma-scans-16384.jpg", FileLoader::LoadDamaged,
         "JPEG: component 1 is in no scan"},
        {"TiffFuzz", "tiff-jpeg-colour-without-chroma-scans-strip-16384.tif", FileLoader::LoadDamaged,
         "JPEG: component 1 is in no scan"},
        {"JpegFuzz", "jpeg-arithmetic-whole-frame-then-unknown-marker.jpg", FileLoader::LoadDamaged,
         "JPEG: Unsupported marker type 0x02"},
        {"TiffFuzz", "tiff-jpeg-arithmetic-grey-progressive-strip-then-unknown-marker-16384.tif",
         FileLoader::LoadDamaged, "JPEG: Unsupported marker type 0x02"},
        {"TiffFuzz", "tiff-jpeg-arithmetic-colour-sequential-3-scans-strip-then-second-frame-16384.tif",
         FileLoader::LoadDamaged, "JPEG: Invalid JPEG file structure: two SOF markers"},
    };
    const std::pair<const char*, const char*> stops[] = {
        {"unknown-marker", "Unsupported marker type 0x02"},
        {"second-start", "Invalid JPEG file structure: two SOI markers"},
        {"second-frame", "Invalid JPEG file structure: two SOF markers"},
        {"bad-quantisation-table", "Bogus DQT index 4"},
        {"bad-huffman-table", "Bogus Huffman table definition"},
        {"bad-scan-header", "Bogus marker length"},
    };
    for (const char* frame : {"grey-progressive", "colour-progressive", "colour-sequential-3-scans"})
        for (const auto& [stop, said] : stops)
            cases.push_back({"JpegFuzz", std::string("jpeg-arithmetic-") + frame + "-16384-then-" + stop + ".jpg",
                             FileLoader::LoadDamaged, std::string("JPEG: ") + said + "; the file is not read"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Regression(c.target.c_str(), c.name.c_str());
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_LT(QFileInfo(path).size(), 10 * 1024);
        const bool tiff = path.endsWith(".tif");
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        long opening = 0, thumbnail = 0, reading = 0;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); }, &opening);
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); }, &thumbnail);
        int read = -1;
        if (tiff) {
            std::unique_ptr<PixelBuffer> entry = TwoFillCheck(
                [&]() -> PixelBuffer* {
                    std::unique_ptr<PixelBuffer> into(FileLoader::CreateImageForRows(16384, 16384));
                    read = into ? loader.LoadFileTiff(path, into.get()) : 1;
                    return read == 0 ? into.release() : nullptr;
                },
                &reading);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(icon, nullptr);
        EXPECT_EQ(read, -1);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        const long limit = tiff ? tiffLimit : 48L * 1024;
        EXPECT_LT(opening, limit) << "kilobytes to open";
        EXPECT_LT(thumbnail, limit) << "kilobytes for the thumbnail";
        EXPECT_LT(reading, limit) << "kilobytes to read the entry";
    }
}

// The JPEG-compressed TIFFs kept for the faults they found (pieces cut or
// ended early in frames up to 16384 x 16384, tiles larger than their
// streams, one stream named by many tiles, a scan header libjpeg corrects
// before the stream ends, a frame narrower than its strip, a progression
// without its DC scans) through the program's own decoding of pieces:
// each is refused at its first damaged piece, at the cost of the rows
// decoded. Those of more samples than a JPEG holds, or in deflate, are left
// to the library's codecs.
TEST(HostileInput, JpegTiffPiecesDecodedByTheProgramRefuseTheKeptFaults)
{
    QStringList paths;
    for (const char* target : {"TiffFuzz", "TiffJpegPieceFuzz"}) {
        QDir kept(Regression(target, ""));
        for (const QString& name : kept.entryList({"tiff-jpeg-*.tif"}, QDir::Files))
            paths << kept.filePath(name);
    }
    int handled = 0;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
        ASSERT_NE(tif, nullptr);
        if (!TiffJpegPiece::Handles(tif)) {
            TIFFClose(tif);
            continue;
        }
        handled++;
        const long before = ResetHighWaterKilobytes();
        bool refused = false;
        {
            TiffJpegPiece reader(tif);
            std::vector<unsigned char> row(reader.GetRowBytes());
            const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            testing::internal::CaptureStderr();
            for (uint32_t k = 0; k < pieces && !refused; k++) {
                refused = !reader.Begin(k);
                for (uint32_t y = 0; y < reader.GetRows() && !refused; y++)
                    refused = !reader.ReadRow(row.data());
            }
            testing::internal::GetCapturedStderr();
        }
        TIFFClose(tif);
        EXPECT_TRUE(refused);
        // A progressive frame's coefficients are made whole, and so is
        // their shadow under the sanitizer.
        EXPECT_LT(HighWaterKilobytes() - before, 48L * 1024 + CoefficientShadowKilobytes);
    }
    EXPECT_EQ(handled, 34);
}

// Small documents that stand for gigabytes: a control file that is a
// sparse member of 200 GB (132 bytes), five members named like entries but
// named by no control file of 780 MB each (4.5 MB), one member of 8 GiB
// under another name (9 MB), five named entries of 16 MiB each whose
// control file declares 64 x 48 pictures (83 KB), and names no reader loads
// standing for sparse entries of 640 MiB or 16 MiB (about 1 KB each): five
// 13000 x 13000 pictures under keys no reader takes, five file names the
// main picture's last one overrides, forty EXIF entries outside the image
// information. Only entries a reader loads are ever written, none larger
// than its declaration allows, and reading stops once they are out or a cap
// is passed: each document writes and decompresses a few megabytes at
// most, so each ends within moments.
TEST(HostileInput, DocumentsStandingForGigabytesCostLittle)
{
    const struct
    {
        const char* name;
        bool opens, thumbnail;
        const char* message;
    } cases[] = {
        {"document-sparse-control-file.tessel", false, false,
         "the document entry ControlFile is too large (214748364800 bytes)"},
        {"document-unreferenced-members-4GB.tessel", true, false, "its control file does not name"},
        {"document-8GiB-junk-member.tessel", true, true, ""},
        {"document-entries-beyond-declared-pictures.tessel", false, false,
         "the document entry FILE00000000 is too large"},
        {"document-unread-picture-declarations.tessel", true, false, "its control file does not name"},
        {"document-overridden-picture-filenames.tessel", false, false, "its control file does not name"},
        {"document-exif-lines-outside-image-information.tessel", false, false, "its control file does not name"},
    };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()).constData());
    ASSERT_EQ(QDir::tempPath(), temp.path());
    // Whatever goes wrong, no file of the test grows beyond this.
    FileSizeLimit limit(64 << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Regression("DocumentFuzz", c.name);
        ASSERT_TRUE(QFile::exists(path));
        testing::internal::CaptureStderr();
        {
            TesselFileWriter reader;
            ASSERT_EQ(reader.OpenForRead(path), 0);
            const QString dir = QFileInfo(reader.GetPathFilename("ControlFile")).path();
            QSet<QString> named;
            QString key, value;
            bool isStart = false, isEnd = false;
            while (reader.GetValue(key, value, isStart, isEnd) == 0)
                named.insert(value);
            qint64 bytes = 0;
            for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                  | QDir::NoDotAndDotDot)) {
                EXPECT_TRUE(named.contains(entry.fileName())) << entry.fileName().toStdString();
                bytes += entry.size();
            }
            EXPECT_LT(bytes, 2 << 20);
            EXPECT_LT(reader.GetUnpackedBytes(), 4 << 20);

            TesselFileWriter thumbnail;
            QString icon = thumbnail.GetIconFileForFile(path);
            EXPECT_EQ(!icon.isEmpty(), c.thumbnail);
            EXPECT_LE(thumbnail.GetUnpackedBytes(), DocumentUnpacker::MaxUnnamedBytes + (4 << 20));
        }
        // What was written on the way, entries removed again included.
        for (const auto goal : {DocumentUnpacker::Entries, DocumentUnpacker::Thumbnail}) {
            QTemporaryDir into(temp.path() + "/unpack-XXXXXX");
            DocumentUnpacker unpacker(into.path());
            unpacker.Unpack(path, goal);
            EXPECT_LT(unpacker.GetBytesWritten(), 2 << 20) << goal;
        }
        FileLoader loader(nullptr);
        FileLoaderOptions options;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path, &options); });
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); });
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(failure, FileLoader::LoadDocumentDamaged);
        }
        EXPECT_EQ(icon != nullptr, c.thumbnail);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Every unpack directory went with its reader.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// A tar header of 96 compressed bytes whose size, in base 256, is 2^63 - 1:
// a pax extended or global header, a GNU long link or long name. No member
// is that large; the document is damaged, and the size is never added to.
TEST(HostileInput, ImpossibleMemberSizesAreDamage)
{
    for (const char* type : {"x", "g", "K", "L"}) {
        const std::string name = std::string("document-size-2p63-header-") + type + ".tessel";
        SCOPED_TRACE(name);
        const QString path = Regression("DocumentFuzz", name.c_str());
        ASSERT_TRUE(QFile::exists(path));
        QTemporaryDir into;
        DocumentUnpacker unpacker(into.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(unpacker.Unpack(path, DocumentUnpacker::Entries), DocumentUnpacker::Damaged);
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); });
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); });
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(failure, FileLoader::LoadDocumentDamaged);
        EXPECT_EQ(icon, nullptr);
        EXPECT_NE(message.find("a member size is damaged"), std::string::npos) << message;
    }
}

TEST(HostileInput, SettingsNamingAKeyTwiceTakeANewValue)
{
    QTemporaryDir dir;
    QString file = dir.filePath("settings.rc");
    ASSERT_TRUE(QFile::copy(Regression("SettingsFuzz", "settings-duplicate-key.rc"), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    BaseData store(file);
    store.SetValue(".", QString("new"));
    ASSERT_EQ(store.SaveFile(), 1);
    QString value;
    EXPECT_TRUE(BaseData(file).GetValue(".", value));
    EXPECT_EQ(value, "new");
}

// Text entries and control files beyond what the program writes are refused
// whole, not read into millions of strings.
TEST(HostileInput, DocumentTextIsReadWithACap)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QByteArray data;
        bool list, control;
    } cases[] = {
        {"EXIF lines at the limit", QByteArray("Make = x\n").repeated(TesselFileWriter::MaxStringListLines), true, true},
        {"one EXIF line too many", QByteArray("Make = x\n").repeated(TesselFileWriter::MaxStringListLines + 1), false,
         true},
        {"short lines beyond the byte caps", QByteArray(TesselFileWriter::MaxStringListBytes + 1, 'a'), false, false},
        {"a control file at its limit", QByteArray(TesselControlFile::MaxFileSize - 1, 'a') + "\n", true, true},
    };
    for (const Case& c : cases) {
        QString file = dir.filePath("entry");
        ASSERT_TRUE(WriteAll(file, c.data));
        QStringList lines{"stale"};
        EXPECT_EQ(TesselFileWriter::ReadStringList(file, &lines), c.list ? 0 : -1) << c.what;
        if (!c.list) {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        }
        TesselControlFile control;
        EXPECT_EQ(control.LoadFile(file), c.control ? 0 : -1) << c.what;
    }
    TesselControlFile control;
    ASSERT_TRUE(WriteAll(dir.filePath("big"), QByteArray(TesselControlFile::MaxFileSize + 1, 'a')));
    EXPECT_EQ(control.LoadFile(dir.filePath("big")), -1);
    EXPECT_TRUE(control.GetLines().isEmpty());
}

// A 13-byte GIF claiming a 65535 x 4096 screen: the image is made of fresh
// pages that are never touched before its data proves missing, so it costs
// no gigabyte.
TEST(HostileInput, ImageHeadersAloneCostNoPixelMemory)
{
    QTemporaryDir dir;
    QString file = dir.filePath("huge.gif");
    ASSERT_TRUE(WriteAll(file, QByteArray("GIF89a\xff\xff\x00\x10\x00\x00\x00", 13)));
    FileLoader loader(nullptr);
    long opening = 0;
    std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(file); }, &opening);
    EXPECT_EQ(image, nullptr);
    // The three cleared one-bit masks are 100 MB; the pixels would be 1 GB.
    EXPECT_LT(opening, 400L * 1024);
}

// Headers of a few hundred bytes declaring huge pictures over almost no data,
// one of each reader and layout (written by fuzz/tools/HostileImages.py, but
// the first, which a fuzzer found, and the arithmetic-coded JPEG, written by
// libjpeg): 16385 samples a pixel, and 3000 of 16 bits, which the library's
// RGBA road sizes a strip by; progressive JPEG frames of 16000 and 16384
// pixels a side over the scans of an 8 x 8 picture, whose coefficients the
// library holds whole, and one of 16384 of two components whose scans, coded
// arithmetically, fill it by rule; and 16384 x 16384 PNG, GIF, BMP and TIFF
// strips, tiles, planes and deflate. Each is damage,
// whether opened or made a thumbnail of, and costs no memory that its data
// did not fill: beyond the untouched pages of the picture buffer and of the
// JPEG coefficients only what reading keeps resident.
TEST(HostileInput, HugePicturesDeclaredOverAFewBytesAreDamageAndCostLittle)
{
#if defined(__SANITIZE_ADDRESS__)
    // And the shadow of that buffer, an eighth of its gigabyte, which the
    // tests' sanitizer options have cleared in place.
    const long limit = (64L + 128) * 1024;
#else
    const long limit = 64L * 1024;
#endif
    const struct
    {
        const char *target, *name;
        long shadow = 0;
    } cases[] = {
        {"TiffFuzz", "tiff-16385-samples-a-pixel.tif"},
        {"TiffFuzz", "tiff-16bit-3000-samples-a-pixel.tif"},
        {"TiffFuzz", "tiff-cmyk-one-strip-16384.tif"},
        {"TiffFuzz", "tiff-cmyk-one-tile-16384.tif"},
        {"TiffFuzz", "tiff-separate-planes-16384.tif"},
        {"TiffFuzz", "tiff-rgb-tiles-16384.tif"},
        {"TiffFuzz", "tiff-rgb-deflate-one-strip-16384.tif"},
        // Found by fuzzing: 1280 x 65532 pixels of one bit, a strip a row,
        // four strip offsets; the library padded the rest with zeros and
        // read the header as every other row, 335 MB of picture.
        {"TiffFuzz", "tiff-strip-offsets-padded-with-zeros.tif"},
        // 65535 samples of 16 bits: a row of 168 MB, made as it is decoded.
        {"TiffFuzz", "tiff-deflate-65535-samples-a-pixel.tif"},
        // Three planes of deflate, read a row of a plane at a time.
        {"TiffFuzz", "tiff-separate-planes-deflate-16384.tif"},
        // YCbCr subsampled in height, one deflate strip: read a strip at a
        // time into a buffer made as it is filled, not one the library clears.
        {"TiffFuzz", "tiff-ycbcr-deflate-one-strip-16384.tif"},
        // Stored last row and column first, and with rows and columns
        // swapped: a row at a time too, where the library cleared the strip.
        {"TiffFuzz", "tiff-rgb-deflate-one-strip-bottom-right-16384.tif"},
        {"TiffFuzz", "tiff-rgb-deflate-one-strip-right-top-16384.tif"},
        // Tiles so stored: a tile at a time, turned as each row is put in
        // place, where the library mirrored a raster of the whole picture.
        {"TiffFuzz", "tiff-rgb-deflate-tiles-bottom-right-16384.tif"},
        // Found by fuzzing: 65469 pixels a row of 65281 samples, a row of
        // 4 GB, larger than any picture this program reads.
        {"TiffFuzz", "tiff-jpeg-65281-samples-a-pixel-row-of-4-GB.tif"},
        // A 16-bit CMYK tile of 2 GB, read in doubling parts.
        {"TiffFuzz", "tiff-cmyk16-deflate-tile-16384.tif"},
        // Found by fuzzing: a JBIG strip of 200 x 100 whose own header
        // declares 1024 x 16777216 pixels, which jbigkit makes first.
        {"TiffFuzz", "tiff-jbig-header-16777216-rows-in-a-small-strip.tif"},
        {"JpegFuzz", "jpeg-progressive-16000-over-8x8-scans.jpg", CoefficientShadowKilobytes},
        {"JpegFuzz", "jpeg-progressive-16384-over-8x8-scans.jpg", CoefficientShadowKilobytes},
        // Two components, which no picture Tessel reads has: 1 GB of
        // coefficients, filled before the colours were looked at.
        {"JpegFuzz", "jpeg-arithmetic-two-components-16384.jpg"},
        {"PngFuzz", "png-16384-over-a-few-bytes.png"},
        {"PngFuzz", "png-interlaced-16384-over-a-few-bytes.png"},
        {"GifFuzz", "gif-16384-over-a-few-bytes.gif"},
        {"GifFuzz", "gif-interlaced-16384-over-a-few-bytes.gif"},
        {"BmpFuzz", "bmp-16384-over-a-few-bytes.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Regression(c.target, c.name);
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_LT(QFileInfo(path).size(), 1024);
        FileLoader loader(nullptr);
        FileLoaderOptions options;
        testing::internal::CaptureStderr();
        long opening = 0, thumbnail = 0;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path, &options); }, &opening);
        const FileLoader::LoadFailure failure = loader.GetLoadFailure();
        std::unique_ptr<PixelBuffer> icon = TwoFillCheck([&] { return loader.GetIconforFile(path); }, &thumbnail);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(failure, FileLoader::LoadDamaged);
        EXPECT_EQ(icon, nullptr);
        EXPECT_LT(opening, limit + c.shadow) << "kilobytes to open";
        EXPECT_LT(thumbnail, limit + c.shadow) << "kilobytes for the thumbnail";
    }
}

// The padded table of strip offsets (above) over fewer rows: 6000 rows of
// 1280 one-bit pixels, within what strips on shared bytes may repeat, so
// only their offset of 0 tells that the library would read the file's
// header as the pixels of every strip but the first four.
TEST(HostileInput, StripsTheFileNamesNoPlaceForAreDamage)
{
    QFile file(Regression("TiffFuzz", "tiff-strip-offsets-padded-with-zeros.tif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // Its image length, a SHORT of 65532 in the entry at byte 54 (the
    // rest of the value field is not read).
    ASSERT_EQ(bytes.mid(54, 12), QByteArray("\x01\x01\x03\x00\x01\x00\x00\x00\xfc\xff\xff\xff", 12));
    bytes[62] = char(6000 & 0xFF);
    bytes[63] = char(6000 >> 8);
    QTemporaryDir dir;
    const QString path = dir.filePath("padded.tif");
    ASSERT_TRUE(WriteAll(path, bytes));
    FileLoader loader(nullptr);
    testing::internal::CaptureStderr();
    std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(loader.GetLoadFailure(), FileLoader::LoadDamaged);
}

// JPEG-compressed TIFFs of 16384 x 16384 whose streams are cut short: the
// YCbCr tiles of a file found in use, grey tiles, grey strips of 16 rows,
// grey and RGB in one strip, YCbCr strips. libjpeg makes up the rest of each
// piece in grey, and such a file once opened as a picture of 1 GB. And
// 5 KB of one deflate block that every strip of a grey picture names, which
// opened as 1 GB of it. Each is damage on every road (the picture, its
// thumbnail, a document's entry), refused at the first piece made up or
// before reading, at little more than what its data filled.
TEST(HostileInput, MadeUpOrRepeatedTiffDataIsDamageAndCostsLittle)
{
    const long limit = SmallTiffKilobytes;
    const struct
    {
        const char* name;
        int depth;
        int width = 16384, height = 16384;
        long shadow = 0;
    } cases[] = {
        {"tiff-jpeg-tiles-cut.tif", 32},
        {"tiff-jpeg-grey-tiles-cut-16384.tif", 8},
        {"tiff-jpeg-grey-strips-cut-16384.tif", 8},
        {"tiff-jpeg-grey-one-strip-cut-16384.tif", 8},
        {"tiff-jpeg-rgb-one-strip-cut-16384.tif", 32},
        {"tiff-jpeg-ycbcr-strips-cut-16384.tif", 32},
        // Found by fuzzing: the RGB strip with a scan header libjpeg
        // corrects, whose warning was the only one passed on.
        {"tiff-jpeg-sos-warning-before-cut-16384.tif", 32},
        {"tiff-shared-deflate-strips-16384.tif", 8},
        // Whole, valid JPEG streams smaller than their strip or tile: the
        // codec decodes their few columns or rows and leaves the rest of
        // each row as the buffer held it, memory of earlier pictures.
        {"tiff-jpeg-frame-narrower-than-strip.tif", 32},
        {"tiff-jpeg-grey-strip-frame-16-wide-16384.tif", 8},
        {"tiff-jpeg-grey-strip-frame-16-rows-16384.tif", 8},
        {"tiff-jpeg-rgb-strip-frame-16-wide-16384.tif", 32},
        {"tiff-jpeg-ycbcr-strip-frame-16-wide-16384.tif", 32},
        {"tiff-jpeg-grey-tiles-16x16-frames-16384.tif", 8},
        {"tiff-jpeg-ycbcr-tiles-16x16-frames-16384.tif", 32},
        // A progressive stream without its DC scan, which libjpeg fills by
        // rule with only a warning.
        {"tiff-jpeg-progressive-without-dc-scan-16384.tif", 32, 16384, 16384, CoefficientShadowKilobytes},
        // Old-style JPEG whose scan ends early: its library stops there, in a
        // strip buffer whose pages are made as it is filled.
        {"tiff-old-style-jpeg-cut-16384.tif", 32, 16384, 16384, StripShadowKilobytes},
        // Ended by a marker a few bytes in: libjpeg makes up every row after
        // it (383 MB), stopped at its warning.
        {"tiff-old-style-jpeg-ended-by-marker-16384.tif", 32, 16384, 16384, StripShadowKilobytes},
        // Chroma subsampled in height in strips whose rows are no multiple
        // of the block's: a strip at a time, made as it is filled.
        {"tiff-ycbcr22-deflate-strip-of-16383-rows.tif", 32, 16384, 16383, StripShadowKilobytes},
        {"tiff-ycbcr12-deflate-strip-of-16383-rows.tif", 32, 16384, 16383, StripShadowKilobytes},
        {"tiff-ycbcr22-deflate-strips-of-4095-rows.tif", 32},
        // Fax strips whose second row is made up: only the page's last row
        // may lack its end.
        {"tiff-g4-strips-of-two-rows-one-byte-each.tif", 1, 65535, 4096},
        // Grey LZW in tiles of 16 x 65536, the first flat and each other
        // one byte, shown from the top and from the bottom: the first tile
        // reached a page of each of its rows, +258 MB, before the second
        // failed. Refused unread, a byte too few for a tile's samples; and
        // with each other tile of as many bytes as LZW may need, by
        // decoding the band's tiles before any is put in place.
        {"tiff-thin-tiles-first-only.tif", 8, 4096, 65535},
        {"tiff-thin-tiles-first-only-bottom-up.tif", 8, 4096, 65535},
        {"tiff-thin-tiles-first-only-others-at-their-bound.tif", 8, 1024, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Regression("TiffFuzz", c.name);
        ASSERT_TRUE(QFile::exists(path));
        // The fax page's tables of 2048 strips are most of its bytes, and
        // 63 tiles of 410 bytes of the thin tiles'.
        ASSERT_LT(QFileInfo(path).size(), 32 * 1024);
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        const TiffRoads roads = ReadOnEveryRoad(loader, path, c.depth, c.width, c.height);
        EXPECT_EQ(roads.read, -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(roads.image, nullptr);
        EXPECT_EQ(roads.failure, FileLoader::LoadDamaged);
        EXPECT_EQ(roads.icon, nullptr);
        EXPECT_LT(roads.opening, limit + c.shadow) << "kilobytes to open";
        EXPECT_LT(roads.thumbnail, limit + c.shadow) << "kilobytes for the thumbnail";
        EXPECT_LT(roads.reading, limit + c.shadow) << "kilobytes to read the entry";
    }
    // A few blank tiles that a writer points at one copy open: 512 x 384
    // in twelve tiles of one deflate block.
    FileLoader loader(nullptr);
    std::unique_ptr<PixelBuffer> blank = TwoFillCheck([&] {
        return loader.LoadFile(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                               + "/tests/image/data/tiff/blank-tiles-on-one-copy.tif");
    });
    ASSERT_NE(blank, nullptr);
    for (int y = 0; y < blank->GetHeight(); y++)
        for (int x = 0; x < blank->GetWidth(); x++)
            ASSERT_EQ(blank->Get(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

// JPEG-compressed TIFFs whose pieces hold whole, valid streams that cost far
// more than their picture: a progressive frame of 16384 x 65500 (coded
// arithmetically, a few hundred bytes) as the last strip of 8 rows of grey
// (274 bytes, the strip declaring 8 rows: +2 GB and 12 to 53 s to open as
// 16384 x 8), of RGB (+3.1 GB), of three strips, and of each of three YCbCr
// planes, which the library's codec decodes; a frame 65500 wide in a strip
// 16 wide, whose width was checked only once its coefficients were made and
// filled; and strips of 30 scans each, 16 of grey (refused once the
// picture's budget ran out, after +860 MB and up to 37 s of decoding the
// strips before) and 48 of YCbCr in separate planes (42 to 112 s, which the
// codec decoded without a budget). Each is refused on every road (the
// picture, its thumbnail, a document's entry, a document's thumbnail)
// before the costly piece is decoded, the scans before any is, with their
// reason.
TEST(HostileInput, JpegTiffPiecesCostingMoreThanTheirPictureAreRefusedFirst)
{
    const long limit = SmallTiffKilobytes;
    const struct
    {
        const char* name;
        int depth, width, height;
        bool scans;
    } cases[] = {
        {"tiff-jpeg-last-strip-frame-65500-tall.tif", 8, 16384, 8, false},
        {"tiff-jpeg-rgb-last-strip-frame-65500-tall.tif", 32, 16384, 8, false},
        {"tiff-jpeg-grey-third-strip-frame-65500-tall.tif", 8, 16384, 20, false},
        {"tiff-jpeg-ycbcr-planes-strip-frames-65500-tall.tif", 32, 16384, 8, false},
        {"tiff-jpeg-grey-strip-frame-65500-wide.tif", 8, 16, 16384, false},
        {"tiff-jpeg-grey-16-strips-of-30-scans-16384.tif", 8, 16384, 16384, true},
        {"tiff-jpeg-ycbcr-planes-48-strips-of-30-scans-16384.tif", 32, 16384, 16384, true},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Regression("TiffFuzz", c.name);
        const QByteArray bytes = Fixture::ReadBytes(path);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_LT(bytes.size(), 24 * 1024);
        const QString document = dir.filePath("thumbnail.tessel");
        TarBuilder tar;
        tar.AddFile("Icon.tif", bytes);
        ASSERT_TRUE(tar.WriteGzip(document));
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        const TiffRoads roads = ReadOnEveryRoad(loader, path, c.depth, c.width, c.height);
        long documentThumbnail = 0;
        std::unique_ptr<PixelBuffer> documentIcon
            = TwoFillCheck([&] { return loader.GetIconforFile(document); }, &documentThumbnail);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(roads.image, nullptr);
        EXPECT_EQ(roads.icon, nullptr);
        EXPECT_EQ(roads.read, -1);
        EXPECT_EQ(documentIcon, nullptr);
        EXPECT_EQ(roads.failure, c.scans ? FileLoader::LoadTooManyScans : FileLoader::LoadDamaged);
        if (c.scans) {
            EXPECT_TRUE(roads.failureText.startsWith("it holds more JPEG scans than Tessel decodes"))
                << roads.failureText.toStdString();
            EXPECT_NE(said.find("scans pass over more than 104857600 blocks"), std::string::npos) << said;
        }
        EXPECT_LT(roads.opening, limit) << "kilobytes to open";
        EXPECT_LT(roads.thumbnail, limit) << "kilobytes for the thumbnail";
        EXPECT_LT(roads.reading, limit) << "kilobytes to read the entry";
        EXPECT_LT(documentThumbnail, limit) << "kilobytes for the document's thumbnail";
    }
}

// Blank pages in one CCITT G4 strip, stored white as zero as fax programs
// and scanners write them: A3 at 600 dpi (1466 bytes) and A4 at 1200 dpi
// (1980 bytes); and the A3 page in one JBIG strip (1095 bytes). G4 codes an
// unchanged row in one bit, so a real page decodes to thousands of times
// its size; it opens, white, at the cost of its picture, a row decoded at a
// time (JBIG, whose codec decodes whole strips only, a strip at a time).
TEST(HostileInput, BlankFaxPagesOpenAtTheCostOfTheirPicture)
{
    for (const char* name : {"g4-a3-600dpi-im.tif", "g4-a4-1200dpi-tiffcp.tif", "jbig-a3-600dpi-pbmtojbg.tif"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/tests/image/data/tiff/" + name;
        ASSERT_LT(QFileInfo(path).size(), 2048);
        FileLoader loader(nullptr);
        long cost = 0;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); }, &cost);
        ASSERT_NE(image, nullptr);
        const int w = image->GetWidth(), h = image->GetHeight();
        EXPECT_GT(w, 7000);
        EXPECT_GT(h, 9900);
        for (int y = 0; y < h; y++) {
            const Pixel* row = FileLoader::RowWords(image.get(), y);
            ASSERT_EQ(std::count(row, row + w, Pixel(0xFFFFFF)), w) << "row " << y;
        }
        // The picture, its three one-bit masks, and little beside.
        const long picture = long((long long)w * h * 4 / 1024), masks = long((long long)w * h * 3 / 8 / 1024);
        EXPECT_LT(cost, picture + masks + 48L * 1024);
    }
}

// A 49-byte GIF whose 7 x 5 image lies in a screen of 1799 x 64512 pixels,
// or 64519 x 1532 (found by fuzzing): a picture that opens, black around
// the image, once cost the whole screen (630 MB) as its rows were cleared.
TEST(HostileInput, AHugeGifScreenAroundASmallImageCostsItsImage)
{
    for (const char* name : {"gif-tall-screen-around-7x5.gif", "gif-wide-screen-around-7x5.gif"}) {
        SCOPED_TRACE(name);
        const QString path = Regression("GifFuzz", name);
        ASSERT_TRUE(QFile::exists(path));
        FileLoader loader(nullptr);
        long cost = 0;
        std::unique_ptr<PixelBuffer> image = TwoFillCheck([&] { return loader.LoadFile(path); }, &cost);
        ASSERT_NE(image, nullptr);
        const int w = image->GetWidth(), h = image->GetHeight();
        EXPECT_GT((long long)w * h, 90000000LL);
        for (const QPoint p : {QPoint(7, 0), QPoint(0, 5), QPoint(w - 1, h - 1), QPoint(w / 2, h / 2)})
            EXPECT_EQ(image->Get(p.x(), p.y()) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
        // The three masks are cleared as every picture's are: 3 bits a pixel.
        EXPECT_LT(cost, 64L * 1024);
    }
}

TEST(HostileInput, RunningOutOfMemoryWhileReadingADocumentIsAFailedLoad)
{
    QTemporaryDir dir;
    QString path = dir.filePath("picture.tessel");
    StarvedSection section;
    FileLoaderOptions options;
    options.m_p_MainFrame = &section;
    options.m_i_MainFrameValid = 1;
    PixelBuffer image(5, 4, 32, true, true, true);
    FileLoader loader(nullptr);
    ASSERT_EQ(loader.SaveFile(path, &image, &options), 0);

    testing::internal::CaptureStderr();
    std::unique_ptr<PixelBuffer> loaded(loader.LoadFile(path, &options));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, nullptr);
    EXPECT_NE(message.find("not enough memory"), std::string::npos) << message;
    ASSERT_FALSE(section.m_qs_Unpacked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(section.m_qs_Unpacked));
}
