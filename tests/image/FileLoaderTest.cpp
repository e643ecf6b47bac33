// Reading and writing image files: the format choice, each codec on files
// written by the libraries themselves, bad files and failed saves.
#include "FailingCallsChild.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "FileSizeLimit.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

// Files written by other programs, kept under tests/image/data/tiff with
// their pixels as an independent decoder gave them (PNG).
QString TiffData(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/tests/image/data/tiff/" + name;
}

// The image holds the reference picture, each sample within tolerance.
void ExpectLikeReference(PixelBuffer* image, const QString& png, int tolerance)
{
    ASSERT_NE(image, nullptr);
    QImage reference(TiffData(png));
    ASSERT_FALSE(reference.isNull()) << png.toStdString();
    reference = reference.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image->GetWidth(), reference.width());
    ASSERT_EQ(image->GetHeight(), reference.height());
    for (int y = 0; y < reference.height(); y++)
        for (int x = 0; x < reference.width(); x++) {
            const QRgb want = reference.pixel(x, y);
            const Pixel got = image->Get(x, y);
            const int worst = std::max({std::abs(int(PixelRed(got)) - qRed(want)),
                                        std::abs(int(PixelGreen(got)) - qGreen(want)),
                                        std::abs(int(PixelBlue(got)) - qBlue(want))});
            ASSERT_LE(worst, tolerance) << png.toStdString() << " at " << x << "," << y;
        }
}

// The values of a tag of a little-endian TIFF's first directory (SHORT or
// LONG), as the byte positions where each is stored and its size.
std::vector<std::pair<qsizetype, int>> TagValues(const QByteArray& tiff, uint32_t wanted)
{
    auto u16 = [&](qsizetype at) { return uint32_t(uint8_t(tiff[at]) | uint8_t(tiff[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::pair<qsizetype, int>> out;
    if (!tiff.startsWith("II*"))
        return out;
    const uint32_t directory = u32(4);
    for (uint32_t i = 0; i < u16(directory); i++) {
        const qsizetype entry = directory + 2 + 12 * i;
        if (u16(entry) != wanted)
            continue;
        const int size = u16(entry + 2) == 3 ? 2 : 4;
        const uint32_t count = u32(entry + 4);
        const qsizetype values = count * size <= 4 ? entry + 8 : qsizetype(u32(entry + 8));
        for (uint32_t k = 0; k < count; k++)
            out.push_back({values + k * size, size});
    }
    return out;
}

uint32_t ValueAt(const QByteArray& tiff, std::pair<qsizetype, int> value)
{
    uint32_t v = 0;
    for (int b = value.second - 1; b >= 0; b--)
        v = v << 8 | uint8_t(tiff[value.first + b]);
    return v;
}

// Every strip or tile of a little-endian TIFF with its data ending early:
// cut to a fraction of its bytes less some, or (marked) with an
// end-of-image marker there.
QByteArray PiecesCut(QByteArray tiff, int percent, bool marked, uint32_t less = 0)
{
    auto counts = TagValues(tiff, 279), offsets = TagValues(tiff, 273);
    if (counts.empty()) {
        counts = TagValues(tiff, 325);
        offsets = TagValues(tiff, 324);
    }
    if (counts.empty() || counts.size() != offsets.size())
        return QByteArray();
    for (size_t k = 0; k < counts.size(); k++) {
        const uint32_t count = ValueAt(tiff, counts[k]), cut = count * percent / 100 - less;
        if (marked) {
            tiff[qsizetype(ValueAt(tiff, offsets[k]) + cut)] = char(0xFF);
            tiff[qsizetype(ValueAt(tiff, offsets[k]) + cut + 1)] = char(0xD9);
            continue;
        }
        for (int b = 0; b < counts[k].second; b++)
            tiff[counts[k].first + b] = char((cut >> (8 * b)) & 0xFF);
    }
    return tiff;
}

class FileLoaderTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    static std::vector<unsigned char> Rgb(const std::vector<Pixel>& pixels)
    {
        std::vector<unsigned char> bytes;
        for (Pixel p : pixels) {
            bytes.push_back((unsigned char)PixelRed(p));
            bytes.push_back((unsigned char)PixelGreen(p));
            bytes.push_back((unsigned char)PixelBlue(p));
        }
        return bytes;
    }
    static void ExpectPixels(PixelBuffer* image, int width, int height, const std::vector<Pixel>& pixels)
    {
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetWidth(), width);
        ASSERT_EQ(image->GetHeight(), height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                ASSERT_EQ(image->Get(x, y), pixels[(size_t)y * width + x]) << "at " << x << "," << y;
    }
    // Every reader hands out a 32-bit image with all three masks, zeroed and
    // inactive (the PNG's selection aside).
    static void ExpectFreshMasks(PixelBuffer* image)
    {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetDepth(), 32);
        ASSERT_NE(image->GetSelectionMask(), nullptr);
        ASSERT_NE(image->GetSafetyMask(), nullptr);
        ASSERT_NE(image->GetUsedPixelMask(), nullptr);
        EXPECT_FALSE(image->GetSelectionMaskActive());
        EXPECT_FALSE(image->GetSafetyMaskActive());
        EXPECT_TRUE(image->GetSafetyMask()->GetUsedRegion(1).IsEmpty());
    }

    QTemporaryDir m_Dir;
    FileLoader m_Loader{nullptr};
};

TEST_F(FileLoaderTest, ExtensionIsTheLowerCasedTextAfterTheLastDot)
{
    const struct { const char* name; const char* extension; } cases[] = {
        {"photo.JPG", "jpg"}, {"a.b.Tessel", "tessel"}, {"/home/u/my.pictures/image", "pictures/image"},
        {".png", ""}, {"noext", ""}, {"x.", ""}, {"/d/scan.tiff", "tiff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileLoader::GetExtension(c.name), QString(c.extension)) << c.name;
}

TEST_F(FileLoaderTest, OnlyTheKnownExtensionsLoadAndSave)
{
    Image image(Fixture::PhotoImage(8, 6));
    ASSERT_EQ(m_Loader.SaveFile(Path("photo.JPG"), image.get()), 0);
    Image loaded(m_Loader.LoadFile(Path("photo.JPG")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 8);

    // Same bytes under names the loader does not take.
    QFile::copy(Path("photo.JPG"), Path("photo.jpeg"));
    QFile::copy(Path("photo.JPG"), Path("scan.tiff"));
    QFile::copy(Path("photo.JPG"), Path("noext"));
    for (const char* name : {"photo.jpeg", "scan.tiff", "noext", ".png", "a.gif.txt"})
        EXPECT_EQ(m_Loader.LoadFile(Path(name)), nullptr) << name;
    for (const char* name : {"out.jpeg", "out.tiff", "out", "out.gif", "out.bmp"}) {
        EXPECT_EQ(m_Loader.SaveFile(Path(name), image.get()), -1) << name;
        EXPECT_FALSE(QFile::exists(Path(name))) << name;
    }
}

TEST_F(FileLoaderTest, JpegReadsExactlyWhatLibjpegDecodes)
{
    const int w = 37, h = 23;
    ASSERT_TRUE(Fixture::WriteJpeg(Path("rgb.jpg"), w, h, 3, Rgb(Fixture::PhotoPixels(w, h))));
    std::vector<unsigned char> grey((size_t)w * h);
    for (size_t i = 0; i < grey.size(); i++)
        grey[i] = (unsigned char)(i * 11);
    ASSERT_TRUE(Fixture::WriteJpeg(Path("grey.jpg"), w, h, 1, grey));

    for (const char* name : {"rgb.jpg", "grey.jpg"}) {
        int dw, dh, components;
        std::vector<unsigned char> samples;
        ASSERT_TRUE(Fixture::DecodeJpeg(Path(name), dw, dh, components, samples));
        std::vector<Pixel> expected;
        for (size_t i = 0; i < (size_t)w * h; i++) {
            const unsigned char* s = &samples[i * components];
            expected.push_back(components == 1 ? MakePixel(s[0], s[0], s[0]) : MakePixel(s[0], s[1], s[2]));
        }
        Image image(m_Loader.LoadFile(Path(name)));
        ExpectPixels(image.get(), w, h, expected);
        ExpectFreshMasks(image.get());
    }
}

// Progressive files as the encoders in use write them (libjpeg's tools with
// its own progression, arithmetic coding and a script of 100 scans, the
// image libraries' interlaced JPEG, and Qt's progressive writing) open as
// djpeg decodes them (kept as PNG, or for the file made here the same
// library's decoding); a CMYK one as its sequential twin, which holds the
// same coefficients (jpegtran). None warns of its progression, nor passes
// the scan budget.
TEST_F(FileLoaderTest, ProgressiveJpegsOfTheEncodersOpenAsDjpegDecodesThem)
{
    auto jpeg = [](const QString& name) {
        return QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/tests/image/data/jpeg/" + name;
    };
    QImage photo(61, 47, QImage::Format_RGB32);
    const std::vector<Pixel> pixels = Fixture::PhotoPixels(61, 47);
    for (int y = 0; y < 47; y++)
        for (int x = 0; x < 61; x++)
            photo.setPixel(x, y, 0xFF000000u | pixels[(size_t)y * 61 + x]);
    QImageWriter writer(Path("qt-progressive.jpg"), "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(photo)) << writer.errorString().toStdString();
    ASSERT_GT(Fixture::ReadBytes(Path("qt-progressive.jpg")).count("\xff\xda"), 1);

    for (const char* name : {"cjpeg-progressive", "cjpeg-progressive-grey", "jpegtran-progressive",
                             "cjpeg-arithmetic-progressive", "cjpeg-100-scans", "im-interlace-plane",
                             "vips-interlace", "qt-progressive"}) {
        SCOPED_TRACE(name);
        const bool here = !std::strcmp(name, "qt-progressive");
        const QString file = here ? Path(QString(name) + ".jpg") : jpeg(QString(name) + ".jpg");
        testing::internal::CaptureStderr();
        Image image(m_Loader.LoadFile(file));
        Image icon(m_Loader.GetIconforFile(file));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(icon, nullptr);
        ASSERT_NE(image, nullptr);
        QImage reference(jpeg(QString(name) + ".png"));
        std::vector<unsigned char> samples;
        int width = 0, height = 0, components = 0;
        if (here) {
            ASSERT_TRUE(Fixture::DecodeJpeg(file, width, height, components, samples));
            ASSERT_EQ(components, 3);
            reference = QImage(samples.data(), width, height, width * 3, QImage::Format_RGB888).copy();
        }
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(image->GetWidth(), reference.width());
        ASSERT_EQ(image->GetHeight(), reference.height());
        for (int y = 0; y < reference.height(); y++)
            for (int x = 0; x < reference.width(); x++)
                ASSERT_EQ(image->Get(x, y) & 0xFFFFFF, reference.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    }
    Image cmyk(m_Loader.LoadFile(jpeg("im-cmyk-interlace-plane.jpg")));
    Image sequential(m_Loader.LoadFile(jpeg("im-cmyk-sequential.jpg")));
    ASSERT_NE(cmyk, nullptr);
    ASSERT_NE(sequential, nullptr);
    ASSERT_EQ(cmyk->GetWidth(), 61);
    ASSERT_EQ(cmyk->GetHeight(), 47);
    for (int y = 0; y < 47; y++)
        for (int x = 0; x < 61; x++)
            ASSERT_EQ(cmyk->Get(x, y), sequential->Get(x, y)) << x << "," << y;
}

// Bytes a writer left between segments are skipped by libjpeg with a
// warning ("2 extraneous bytes before marker 0xda"); where the data is
// whole that is no damage: the file opens as the same file unpadded, before
// its first scan and before a later one (after that scan's table).
TEST_F(FileLoaderTest, JpegPaddedBetweenItsSegmentsOpensAsUnpadded)
{
    const int w = 40, h = 24;
    const QByteArray bytes = Fixture::ProgressiveJpeg(w, h, 3, Rgb(Fixture::PhotoPixels(w, h)));
    ASSERT_TRUE(Fixture::WriteBytes(Path("plain.jpg"), bytes));
    Image plain(m_Loader.LoadFile(Path("plain.jpg")));
    ASSERT_NE(plain, nullptr);
    const struct { const char* name; qsizetype at; const char* said; } cases[] = {
        {"first scan", bytes.indexOf("\xff\xda"), "2 extraneous bytes before marker 0xda"},
        {"later scan", bytes.lastIndexOf("\xff\xda"), "2 extraneous bytes before marker 0xda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.at, 0);
        QByteArray padded = bytes;
        padded.insert(c.at, QByteArray(2, '\0'));
        ASSERT_TRUE(Fixture::WriteBytes(Path("padded.jpg"), padded));
        testing::internal::CaptureStderr();
        Image image(m_Loader.LoadFile(Path("padded.jpg")));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ASSERT_EQ(image->Get(x, y), plain->Get(x, y)) << x << "," << y;
    }
}

// A writer that left out only the last two bytes, the end marker, left
// every pixel: libjpeg decodes such a photograph as the whole file, saying
// only that the file ends early. It opens pixel for pixel as the whole file
// does, and so does its thumbnail, baseline or progressive. A byte less
// (inside the last scan), a progressive file cut between scans, a colour
// file whose chroma scans are missing (which libjpeg decodes as grey) and
// an arithmetic-coded file without its end (whose decoding reads past its
// data as zeros without a word) are damage.
TEST_F(FileLoaderTest, AJpegWithoutItsEndMarkerOpensWhenEveryScanIsWhole)
{
    const int w = 1200, h = 800;
    const std::vector<unsigned char> samples = Rgb(Fixture::PhotoPixels(w, h));
    ASSERT_TRUE(Fixture::WriteJpeg(Path("baseline.jpg"), w, h, 3, samples));
    const QByteArray baseline = Fixture::ReadBytes(Path("baseline.jpg"));
    const QByteArray progressive = Fixture::ProgressiveJpeg(w, h, 3, samples);
    // Each component's DC and AC scans apart, so that chroma's can go.
    const QByteArray apart = Fixture::ProgressiveJpegByComponent(w, h, samples);
    const QByteArray arithmetic = Fixture::ReadBytes(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                                                     + "/tests/image/data/jpeg/cjpeg-arithmetic-progressive.jpg");
    for (const QByteArray* whole : {&baseline, &progressive, &apart, &arithmetic})
        ASSERT_TRUE(whole->endsWith("\xff\xd9"));
    ASSERT_NE(uint8_t(baseline[baseline.size() - 3]), 0xFF);
    ASSERT_NE(uint8_t(progressive[progressive.size() - 3]), 0xFF);
    const struct { const char* name; QByteArray bytes; const QByteArray* whole; } cases[] = {
        {"baseline without its end", baseline.chopped(2), &baseline},
        {"progressive without its end", progressive.chopped(2), &progressive},
        {"baseline a byte shorter", baseline.chopped(3), nullptr},
        {"progressive a byte shorter", progressive.chopped(3), nullptr},
        {"progressive cut between scans", progressive.left(progressive.lastIndexOf("\xff\xc4")), nullptr},
        {"colour without chroma scans", Fixture::JpegWithoutScansOf(apart, {2, 3}), nullptr},
        {"colour without chroma scans nor end", Fixture::JpegWithoutScansOf(apart, {2, 3}).chopped(2), nullptr},
        {"arithmetic without its end", arithmetic.chopped(2), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Fixture::WriteBytes(Path("cut.jpg"), c.bytes));
        testing::internal::CaptureStderr();
        Image image(m_Loader.LoadFile(Path("cut.jpg")));
        const FileLoader::LoadFailure failure = m_Loader.GetLoadFailure();
        Image icon(m_Loader.GetIconforFile(Path("cut.jpg")));
        testing::internal::GetCapturedStderr();
        if (!c.whole) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(failure, FileLoader::LoadDamaged);
            EXPECT_EQ(icon, nullptr);
            continue;
        }
        ASSERT_TRUE(Fixture::WriteBytes(Path("whole.jpg"), *c.whole));
        Image reference(m_Loader.LoadFile(Path("whole.jpg")));
        Image referenceIcon(m_Loader.GetIconforFile(Path("whole.jpg")));
        ASSERT_NE(reference, nullptr);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(icon, nullptr);
        for (const auto& [got, want] :
             {std::pair{image.get(), reference.get()}, std::pair{icon.get(), referenceIcon.get()}}) {
            ASSERT_EQ(got->GetWidth(), want->GetWidth());
            ASSERT_EQ(got->GetHeight(), want->GetHeight());
            for (int y = 0; y < want->GetHeight(); y++)
                for (int x = 0; x < want->GetWidth(); x++)
                    ASSERT_EQ(got->Get(x, y), want->Get(x, y)) << x << "," << y;
        }
    }
}

TEST_F(FileLoaderTest, CmykJpegIsConvertedToRgb)
{
    // Adobe-style inverted inks: pure cyan, magenta, yellow, black, white.
    const unsigned char inks[5][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}};
    const Pixel expected[5] = {0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000, 0xFFFFFF};
    const int block = 16;
    std::vector<unsigned char> samples;
    for (int y = 0; y < block; y++)
        for (int i = 0; i < 5; i++)
            for (int x = 0; x < block; x++)
                for (int c = 0; c < 4; c++)
                    samples.push_back((unsigned char)(255 - inks[i][c]));
    ASSERT_TRUE(Fixture::WriteJpeg(Path("cmyk.jpg"), 5 * block, block, 4, samples, 100));
    Image image(m_Loader.LoadFile(Path("cmyk.jpg")));
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 5; i++) {
        Pixel p = image->Get(i * block + block / 2, block / 2);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((int)((p >> shift) & 0xFF), (int)((expected[i] >> shift) & 0xFF), 6) << "ink " << i;
    }
}

TEST_F(FileLoaderTest, JpegIsWrittenWithTheQualityFromTheSettings)
{
    Image image(Fixture::PhotoImage(40, 30));
    ASSERT_EQ(g_Application, nullptr);
    ASSERT_EQ(m_Loader.SaveFileJpeg(Path("default.jpg"), image.get()), 0);
    EXPECT_EQ(Fixture::JpegLumaTable(Path("default.jpg")), Fixture::JpegLumaTableForQuality(97));

    ApplicationStorage storage;
    BaseData settings(Path("settings.rc"));
    storage.m_p_BaseData = &settings;
    {
        ScopedSetting<ApplicationStorage*> installed(g_Application, &storage);
        ASSERT_EQ(m_Loader.SaveFileJpeg(Path("nokey.jpg"), image.get()), 0);
        // A hand-edited value is held to the settings slider's range 50..99.
        struct Case { const char* stored; int quality; };
        const Case cases[] = {{"50", 50}, {"75", 75}, {"-5", 50}, {"0", 50}, {"abc", 50}, {"100", 99}, {"99999999999", 99}};
        for (const Case& c : cases) {
            settings.SetValue("JpegQuality", QString(c.stored));
            ASSERT_EQ(m_Loader.SaveFileJpeg(Path("quality.jpg"), image.get()), 0);
            EXPECT_EQ(Fixture::JpegLumaTable(Path("quality.jpg")), Fixture::JpegLumaTableForQuality(c.quality))
                << c.stored;
        }
    }
    EXPECT_EQ(Fixture::JpegLumaTable(Path("nokey.jpg")), Fixture::JpegLumaTableForQuality(97));

    // What we write, libjpeg reads back as RGB close to the original.
    int w, h, components;
    std::vector<unsigned char> samples;
    ASSERT_TRUE(Fixture::DecodeJpeg(Path("default.jpg"), w, h, components, samples));
    ASSERT_EQ(components, 3);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    Pixel first = MakePixel(samples[0], samples[1], samples[2]);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR((int)((first >> shift) & 0xFF), (int)((image->Get(0, 0) >> shift) & 0xFF), 12);
}

TEST_F(FileLoaderTest, PngAlphaBecomesTheSelectionMask)
{
    const int w = 5, h = 3;
    std::vector<Pixel> pixels = Fixture::PhotoPixels(w, h);
    std::vector<unsigned char> rgba;
    for (int i = 0; i < w * h; i++) {
        Pixel p = pixels[i];
        rgba.insert(rgba.end(), {(unsigned char)PixelRed(p), (unsigned char)PixelGreen(p),
                                 (unsigned char)PixelBlue(p), (unsigned char)(i == 7 ? 1 : 0)});
    }
    ASSERT_TRUE(Fixture::WritePng(Path("one.png"), w, h, 6, 8, rgba));
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 0;
    ASSERT_TRUE(Fixture::WritePng(Path("none.png"), w, h, 6, 8, rgba));
    ASSERT_TRUE(Fixture::WritePng(Path("rgb.png"), w, h, 2, 8, Rgb(pixels)));
    ASSERT_TRUE(Fixture::WritePng(Path("interlaced.png"), w, h, 2, 8, Rgb(pixels), true));

    const struct { const char* name; int selected; } cases[] = {
        {"one.png", 1}, {"none.png", 0}, {"rgb.png", 0}, {"interlaced.png", 0}};
    for (const auto& c : cases) {
        FileLoaderOptions options;
        options.m_i_SelectionFromFile = 7;
        Image image(m_Loader.LoadFile(Path(c.name), &options));
        ExpectPixels(image.get(), w, h, pixels);
        EXPECT_EQ(options.m_i_SelectionFromFile, c.selected) << c.name;
        EXPECT_FALSE(image->GetSelectionMaskActive());
        RectRegion used = image->GetSelectionMask()->GetUsedRegion(1);
        if (c.selected) {
            EXPECT_EQ(used.GetStartX(), 2);
            EXPECT_EQ(used.GetStartY(), 1);
            EXPECT_EQ(used.GetWidth(), 1);
            EXPECT_EQ(used.GetHeight(), 1);
        } else {
            EXPECT_TRUE(used.IsEmpty()) << c.name;
        }
    }
}

TEST_F(FileLoaderTest, PngOfOtherKindsLoadsNothing)
{
    const int w = 4, h = 4;
    const struct { const char* name; int type; int depth; int bytesPerPixel; } cases[] = {
        {"grey.png", 0, 8, 1}, {"palette.png", 3, 8, 1}, {"greyalpha.png", 4, 8, 2}, {"rgb16.png", 2, 16, 6},
        {"rgba16.png", 6, 16, 8},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> samples((size_t)w * h * c.bytesPerPixel, 0x40);
        ASSERT_TRUE(Fixture::WritePng(Path(c.name), w, h, c.type, c.depth, samples));
        EXPECT_EQ(m_Loader.LoadFile(Path(c.name)), nullptr) << c.name;
    }
}

TEST_F(FileLoaderTest, PngCarriesTheSelectionOnlyWhenThereIsOne)
{
    const int w = 6, h = 4;
    // mask state: none, inactive empty, active empty, inactive with a pixel
    const struct { bool mask; bool active; bool pixel; int type; } cases[] = {
        {false, false, false, 2}, {false, true, false, 2}, {true, false, false, 2},
        {true, true, false, 6}, {true, false, true, 6},
    };
    int n = 0;
    for (const auto& c : cases) {
        Image image(new PixelBuffer(w, h, 32, c.mask, false, false));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image->SetRaw(x, y, Fixture::PhotoPixel(x, y));
        image->SetSelectionMaskActive(c.active);
        if (c.pixel)
            image->GetSelectionMask()->SetRaw(3, 2, 1);
        QString path = Path(QString("out%1.png").arg(n++));
        ASSERT_EQ(m_Loader.SaveFile(path, image.get()), 0);
        EXPECT_EQ(Fixture::PngColourType(path), c.type) << n;
        int dw, dh;
        std::vector<unsigned char> rgba;
        ASSERT_TRUE(Fixture::DecodePng(path, dw, dh, rgba));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const unsigned char* p = &rgba[((size_t)y * w + x) * 4];
                EXPECT_EQ(MakePixel(p[0], p[1], p[2]), Fixture::PhotoPixel(x, y));
                int alpha = c.type == 2 || (c.pixel && x == 3 && y == 2) ? 255 : 0;
                EXPECT_EQ(p[3], alpha) << n << " at " << x << "," << y;
            }
    }
}

// Large images are compressed in blocks of rows on several workers; the file
// must still hold one valid stream (checked chunk by chunk and inflated here
// with its checksum) and decode to the image's pixels.
TEST_F(FileLoaderTest, PngOfManyRowsIsOneValidStream)
{
    const struct { int w, h, depth; bool selection, flat; } cases[] = {
        {257, 300, 32, false, false}, {131, 390, 32, true, true}, {50, 129, 8, false, false},
        {33, 140, 1, false, true},    {1, 1, 32, false, false},   {400, 256, 32, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        Image image(new PixelBuffer(c.w, c.h, c.depth, true, false, false));
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                Pixel p = Fixture::PhotoPixel(x, y);
                image->SetRaw(x, y, c.flat ? ((x / 20 + y / 30) % 3 == 0 ? 0xFFFFFFu : 0x204080u) : p);
                if (c.selection)
                    image->GetSelectionMask()->SetRaw(x, y, (x + 2 * y) % 7 != 0);
            }
        QString path = Path(QString("rows%1.png").arg(n++));
        ASSERT_EQ(m_Loader.SaveFile(path, image.get()), 0);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        QByteArray stream, last;
        for (int at = 8; at + 12 <= bytes.size();) {
            auto word = [&](int i) {
                return (uLong)(unsigned char)bytes[i] << 24 | (uLong)(unsigned char)bytes[i + 1] << 16 |
                       (uLong)(unsigned char)bytes[i + 2] << 8 | (uLong)(unsigned char)bytes[i + 3];
            };
            int length = (int)word(at);
            ASSERT_LE(at + 12 + length, bytes.size()) << c.w << "x" << c.h;
            const Bytef* typeAndData = (const Bytef*)bytes.constData() + at + 4;
            EXPECT_EQ(crc32(0, typeAndData, (uInt)(4 + length)), word(at + 8 + length)) << c.w << "x" << c.h;
            last = bytes.mid(at + 4, 4);
            if (last == "IDAT")
                stream += bytes.mid(at + 8, length);
            at += 12 + length;
        }
        EXPECT_EQ(last, QByteArray("IEND")) << c.w << "x" << c.h;
        int channels = c.selection ? 4 : 3;
        std::vector<unsigned char> rows((size_t)c.h * (1 + c.w * channels) + 1);
        uLongf size = (uLongf)rows.size();
        ASSERT_EQ(uncompress(rows.data(), &size, (const Bytef*)stream.constData(), (uLong)stream.size()), Z_OK)
            << c.w << "x" << c.h;
        EXPECT_EQ(size, rows.size() - 1) << c.w << "x" << c.h;

        int dw, dh;
        std::vector<unsigned char> rgba;
        ASSERT_TRUE(Fixture::DecodePng(path, dw, dh, rgba));
        ASSERT_EQ(dw * 1000 + dh, c.w * 1000 + c.h);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                const unsigned char* p = &rgba[((size_t)y * c.w + x) * 4];
                ASSERT_EQ(MakePixel(p[0], p[1], p[2]), image->Get(x, y) & 0xFFFFFF) << x << "," << y;
                int alpha = !c.selection || image->GetSelectionMask()->Get(x, y) ? 255 : 0;
                ASSERT_EQ(p[3], alpha) << x << "," << y;
            }
    }
}

// Interlaced rows are made as the passes reach them: shapes where passes
// have no columns or no rows of their own, and rows only the last passes
// reach.
TEST_F(FileLoaderTest, InterlacedPngsOfEveryShapeLoad)
{
    const struct { int w, h; } shapes[] = {{1, 1}, {3, 19}, {9, 2}, {17, 11}, {4, 8}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        const std::vector<Pixel> pixels = Fixture::PhotoPixels(shape.w, shape.h);
        ASSERT_TRUE(Fixture::WritePng(Path("shape.png"), shape.w, shape.h, 2, 8, Rgb(pixels), true));
        Image image(m_Loader.LoadFile(Path("shape.png")));
        ExpectPixels(image.get(), shape.w, shape.h, pixels);
    }
}

TEST_F(FileLoaderTest, TiffFilesOfEveryDepthLoad)
{
    // Tall enough for several strips and rows of tiles.
    const int w = 13, h = 37;
    std::vector<Pixel> photo = Fixture::PhotoPixels(w, h);
    std::vector<unsigned char> rgb = Rgb(photo), rgba, grey, bits((size_t)((w + 7) / 8) * h, 0);
    std::vector<Pixel> greyPixels, bitPixels, rgbaPixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Pixel p = photo[(size_t)y * w + x];
            // Unassociated alpha: the colours are kept as stored, whatever
            // their alpha, as a PNG's are.
            const int alpha = x == 4 && y == 2 ? 0 : x == 5 ? 128 : 255;
            rgba.insert(rgba.end(), {(unsigned char)PixelRed(p), (unsigned char)PixelGreen(p),
                                     (unsigned char)PixelBlue(p), (unsigned char)alpha});
            rgbaPixels.push_back(p);
            grey.push_back((unsigned char)(x * 19 + y));
            greyPixels.push_back((Pixel)((x * 19 + y) & 0xFF) * 0x010101u);
            bool set = (x + y) % 3 == 0;
            if (set)
                bits[(size_t)y * ((w + 7) / 8) + x / 8] |= (unsigned char)(0x80 >> (x % 8));
            bitPixels.push_back(set ? 0xFFFFFF : 0);
        }
    // CMYK as the library's RGBA road renders 8-bit inks; 16-bit samples
    // count by their value rounded to 8 bits, as that road reads 16-bit RGB
    // (16-bit grey by its high byte).
    std::vector<unsigned char> cmyk, cmyk16, rgb16, grey16;
    std::vector<Pixel> cmykPixels, widePixels, wideGreyPixels;
    auto wide = [](std::vector<unsigned char>& out, unsigned value) {
        const uint16_t v = (uint16_t)value;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
        out.insert(out.end(), b, b + 2);
    };
    auto narrow = [](unsigned value) { return (value + 128) / 257; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int c = x * 19, m = (y * 50) % 256, ye = (x * y * 7) % 256, k = ((x + y) * 11) % 256;
            cmyk.insert(cmyk.end(), {(unsigned char)c, (unsigned char)m, (unsigned char)ye, (unsigned char)k});
            const unsigned ink[4] = {(unsigned)c * 257 + 100, (unsigned)m * 257, (unsigned)ye * 257 + 128,
                                     (unsigned)k * 257 + 40};
            for (unsigned i : ink)
                wide(cmyk16, i);
            cmykPixels.push_back(MakePixel((255 - k) * (255 - c) / 255, (255 - k) * (255 - m) / 255,
                                           (255 - k) * (255 - ye) / 255));
            const unsigned r = (unsigned)x * 5003, g = ((unsigned)y * 12001 + 127) % 65536, b = 65535u - (unsigned)x * 4001;
            wide(rgb16, r);
            wide(rgb16, g);
            wide(rgb16, b);
            wide(grey16, g);
            widePixels.push_back(MakePixel(narrow(r), narrow(g), narrow(b)));
            wideGreyPixels.push_back((Pixel)(g >> 8) * 0x010101u);
        }
    // 16-bit CMYK with the high bytes of the 8-bit picture's inks, a little
    // off: it reads as that picture.
    std::vector<Pixel> cmyk16Pixels;
    for (size_t i = 0; i < cmykPixels.size(); i++) {
        auto ink = [&](int n) {
            const unsigned char* p = &cmyk16[(i * 4 + n) * 2];
            return (int)narrow((unsigned)(p[0] | p[1] << 8));
        };
        const int c = ink(0), m = ink(1), ye = ink(2), k = ink(3);
        cmyk16Pixels.push_back(MakePixel((255 - k) * (255 - c) / 255, (255 - k) * (255 - m) / 255,
                                         (255 - k) * (255 - ye) / 255));
    }
    Fixture::TiffLayout rgbLayout, rgbTiled, rgbDeflate, rgbaLayout, greyLayout, bitLayout, rgbLzw, cmykLayout,
        cmyk16Layout, cmyk16Tiled, rgb16Layout, grey16Layout;
    rgbLzw.compression = 5;
    rgbLzw.rowsPerStrip = 3;
    cmykLayout.samples = 4;
    cmykLayout.photometric = 5;
    cmyk16Layout = cmykLayout;
    cmyk16Layout.bits = 16;
    cmyk16Layout.rowsPerStrip = 2;
    cmyk16Layout.compression = 8;
    cmyk16Tiled = cmyk16Layout;
    cmyk16Tiled.tileSize = 16;
    rgb16Layout.bits = 16;
    grey16Layout.samples = 1;
    grey16Layout.photometric = 1;
    grey16Layout.bits = 16;
    rgbTiled.tileSize = 16;
    rgbDeflate.compression = 8;
    rgbDeflate.rowsPerStrip = 2;
    rgbaLayout.samples = 4;
    rgbaLayout.extraAlpha = true;
    // Stored bottom row first: shown the other way up.
    Fixture::TiffLayout bottomUp = rgbaLayout;
    bottomUp.orientation = 4;
    bottomUp.rowsPerStrip = 4;
    std::vector<Pixel> upsideDown;
    for (int y = h - 1; y >= 0; y--)
        upsideDown.insert(upsideDown.end(), rgbaPixels.begin() + (size_t)y * w, rgbaPixels.begin() + (size_t)(y + 1) * w);
    greyLayout.samples = 1;
    greyLayout.photometric = 1;
    bitLayout = greyLayout;
    bitLayout.bits = 1;
    const struct { const char* name; Fixture::TiffLayout layout; const std::vector<unsigned char>* samples;
                   const std::vector<Pixel>* expected; } cases[] = {
        {"rgb.tif", rgbLayout, &rgb, &photo},        {"tiled.tif", rgbTiled, &rgb, &photo},
        {"deflate.tif", rgbDeflate, &rgb, &photo},   {"rgba.tif", rgbaLayout, &rgba, &rgbaPixels},
        {"grey.tif", greyLayout, &grey, &greyPixels}, {"bits.tif", bitLayout, &bits, &bitPixels},
        {"lzw.tif", rgbLzw, &rgb, &photo},           {"cmyk.tif", cmykLayout, &cmyk, &cmykPixels},
        {"cmyk16.tif", cmyk16Layout, &cmyk16, &cmyk16Pixels},
        {"cmyk16-tiled.tif", cmyk16Tiled, &cmyk16, &cmyk16Pixels},
        {"bottom-up.tif", bottomUp, &rgba, &upsideDown},
        {"rgb16.tif", rgb16Layout, &rgb16, &widePixels}, {"grey16.tif", grey16Layout, &grey16, &wideGreyPixels},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Fixture::WriteTiff(Path(c.name), w, h, c.layout, *c.samples)) << c.name;
        Image image(m_Loader.LoadFile(Path(c.name)));
        SCOPED_TRACE(c.name);
        ExpectPixels(image.get(), w, h, *c.expected);
        ExpectFreshMasks(image.get());
    }
}

// Every orientation is shown as the library's whole-picture road shows it:
// the first row at the top or the bottom, the first column at the left or
// the right, with rows and columns swapped read as the orientation of their
// first row and column; colour and grey strips, read a row at a time, and
// colour tiles, read a tile at a time.
TEST_F(FileLoaderTest, TiffFilesOfEveryOrientationLoad)
{
    // Three tiles of 16 across and down, the last ones cut.
    const int w = 37, h = 41;
    std::vector<Pixel> photo = Fixture::PhotoPixels(w, h);
    std::vector<unsigned char> rgb = Rgb(photo), grey;
    std::vector<Pixel> greyPixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            grey.push_back((unsigned char)(x * 31 + y * 7));
            greyPixels.push_back((Pixel)((x * 31 + y * 7) & 0xFF) * 0x010101u);
        }
    for (int orientation = 1; orientation <= 8; orientation++) {
        const int first = orientation > 4 ? orientation - 4 : orientation;
        const bool bottomUp = first == 3 || first == 4, mirrored = first == 2 || first == 3;
        for (const char* kind : {"colour", "grey", "tiles"}) {
            SCOPED_TRACE(QString("orientation %1, %2").arg(orientation).arg(kind).toStdString());
            const bool colour = std::strcmp(kind, "grey") != 0;
            Fixture::TiffLayout layout;
            layout.orientation = orientation;
            layout.compression = 8;
            layout.rowsPerStrip = 4;
            if (!std::strcmp(kind, "tiles"))
                layout.tileSize = 16;
            if (!colour) {
                layout.samples = 1;
                layout.photometric = 1;
            }
            const std::vector<Pixel>& stored = colour ? photo : greyPixels;
            std::vector<Pixel> shown;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    shown.push_back(stored[(size_t)(bottomUp ? h - 1 - y : y) * w + (mirrored ? w - 1 - x : x)]);
            const QString path = Path(QString("orientation%1-%2.tif").arg(orientation).arg(kind));
            ASSERT_TRUE(Fixture::WriteTiff(path, w, h, layout, colour ? rgb : grey));
            Image image(m_Loader.LoadFile(path));
            ExpectPixels(image.get(), w, h, shown);
        }
    }
}

TEST_F(FileLoaderTest, TiffEntriesRoundTripAtEveryDepth)
{
    for (int depth : {1, 8, 32}) {
        SCOPED_TRACE(depth);
        Image image(new PixelBuffer(13, 3, depth, false, false, false));
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 13; x++)
                image->SetRaw(x, y, depth == 1 ? (x * 5 + y) % 3 == 0 : Fixture::PhotoPixel(x, y));
        QString path = Path(QString("entry%1.tif").arg(depth));
        ASSERT_EQ(m_Loader.SaveFileTiff(path, image.get()), 0);
        Fixture::TiffTags tags;
        ASSERT_TRUE(Fixture::ReadTiffTags(path, tags));
        EXPECT_EQ(tags.samples, depth == 32 ? 3 : 1);
        EXPECT_EQ(tags.bits, depth == 1 ? 1 : 8);
        EXPECT_EQ(tags.photometric, depth == 32 ? 2 : 1);
        EXPECT_EQ(tags.compression, 1);
        EXPECT_EQ(tags.rowsPerStrip, 1);
        EXPECT_EQ(tags.orientation, 1);

        Image same(new PixelBuffer(13, 3, depth, false, false, false));
        EXPECT_EQ(m_Loader.LoadFileTiff(path, same.get()), 0);
        EXPECT_TRUE(same->CompareBuffer(image.get(), false));

        // A target of another size or depth than the picture is refused and
        // left as it was: the entry is not padded or cut to fit.
        const struct
        {
            int width, height, depth;
        } others[] = {{15, 4, depth}, {4, 2, depth}, {13, 4, depth}, {12, 3, depth}, {13, 3, depth == 32 ? 1 : 32},
                      {13, 3, depth == 8 ? 1 : 8}};
        for (const auto& o : others) {
            Image target(new PixelBuffer(o.width, o.height, o.depth, false, false, false));
            unsigned int fill = o.depth == 1 ? 1 : o.depth == 8 ? 0x56 : 0x123456;
            target->Clean(fill);
            EXPECT_EQ(m_Loader.LoadFileTiff(path, target.get()), -1) << o.width << "x" << o.height << "x" << o.depth;
            EXPECT_FALSE(FileLoader::TiffEntryFits(path, o.width, o.height, o.depth));
            for (int y = 0; y < o.height; y++)
                for (int x = 0; x < o.width; x++)
                    ASSERT_EQ(target->Get(x, y), fill) << x << "," << y;
        }
        EXPECT_TRUE(FileLoader::TiffEntryFits(path, 13, 3, depth));
    }
    EXPECT_EQ(m_Loader.LoadFileTiff(Path("missing.tif"), nullptr), -1);
}

// JPEG-compressed TIFFs as three tools write them (YCbCr, RGB and grey, in
// strips, in one strip and in tiles, and a white page in tiles) open as
// libjpeg decodes them; with every piece's stream cut short, or ended by a
// marker in its scan, libjpeg would make up the rest of each in grey:
// damage, for the picture, its thumbnail and a document's entry alike.
TEST_F(FileLoaderTest, JpegCompressedTiffsOpenAsDecodedAndCutOnesAreDamage)
{
    const struct { const char* name; int depth; } cases[] = {
        {"jpeg-ycbcr-strips-tiffcp", 32}, {"jpeg-rgb-strips-tiffcp", 32},   {"jpeg-grey-strips-tiffcp", 8},
        {"jpeg-ycbcr-tiles-tiffcp", 32},  {"jpeg-im", 32},                  {"jpeg-grey-im", 8},
        {"jpeg-ycbcr-tiles-vips", 32},    {"jpeg-grey-tiles-vips", 8},      {"jpeg-white-page-tiles-vips", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = TiffData(QString(c.name) + ".tif");
        Image image(m_Loader.LoadFile(file));
        ExpectLikeReference(image.get(), QString(c.name) + ".png", 0);
        Image entry(new PixelBuffer(image->GetWidth(), image->GetHeight(), c.depth, false, false, false));
        ASSERT_EQ(m_Loader.LoadFileTiff(file, entry.get()), 0);
        Image icon(m_Loader.GetIconforFile(file));
        EXPECT_NE(icon, nullptr);

        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked ? "ended by a marker" : "cut");
            const QString cut = Path(QString(c.name) + "-cut.tif");
            const QByteArray bytes = PiecesCut(Fixture::ReadBytes(file), 60, marked);
            ASSERT_FALSE(bytes.isEmpty());
            Fixture::WriteBytes(cut, bytes);
            testing::internal::CaptureStderr();
            Image damaged(m_Loader.LoadFile(cut));
            const FileLoader::LoadFailure failure = m_Loader.GetLoadFailure();
            Image damagedIcon(m_Loader.GetIconforFile(cut));
            EXPECT_EQ(m_Loader.LoadFileTiff(cut, entry.get()), -1);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(damaged, nullptr);
            EXPECT_EQ(failure, FileLoader::LoadDamaged);
            EXPECT_EQ(damagedIcon, nullptr);
            EXPECT_NE(said.find(marked ? "premature end of data segment" : "Premature end of JPEG file"),
                      std::string::npos)
                << said;
        }
    }
}

// JPEG TIFFs whose every strip or tile lacks only its last two bytes, the
// end marker: each piece's scans are whole, and the file opens as the whole
// file, on every road (each piece judged at its end); a byte less leaves
// each piece's last scan short, and is damage.
TEST_F(FileLoaderTest, AJpegTiffWhosePiecesLackTheirEndMarkersOpensAsTheWholeFile)
{
    const struct { const char* name; int depth; } cases[] = {
        {"jpeg-ycbcr-strips-tiffcp", 32}, {"jpeg-grey-strips-tiffcp", 8}, {"jpeg-ycbcr-tiles-vips", 32},
        {"jpeg-grey-tiles-vips", 8},      {"jpeg-im", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = Fixture::ReadBytes(TiffData(QString(c.name) + ".tif"));
        for (const uint32_t less : {2u, 3u}) {
            SCOPED_TRACE(less);
            ASSERT_TRUE(Fixture::WriteBytes(Path("ends.tif"), PiecesCut(whole, 100, false, less)));
            testing::internal::CaptureStderr();
            Image image(m_Loader.LoadFile(Path("ends.tif")));
            Image icon(m_Loader.GetIconforFile(Path("ends.tif")));
            Image entry(new PixelBuffer(image ? image->GetWidth() : 1, image ? image->GetHeight() : 1, c.depth, false,
                                        false, false));
            const int read = m_Loader.LoadFileTiff(Path("ends.tif"), entry.get());
            testing::internal::GetCapturedStderr();
            if (less > 2) {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(icon, nullptr);
                EXPECT_EQ(read, -1);
                continue;
            }
            ExpectLikeReference(image.get(), QString(c.name) + ".png", 0);
            EXPECT_NE(icon, nullptr);
            ASSERT_EQ(read, 0);
            Image expected(new PixelBuffer(image->GetWidth(), image->GetHeight(), c.depth, false, false, false));
            ASSERT_EQ(m_Loader.LoadFileTiff(TiffData(QString(c.name) + ".tif"), expected.get()), 0);
            for (int y = 0; y < expected->GetHeight(); y++)
                for (int x = 0; x < expected->GetWidth(); x++)
                    ASSERT_EQ(entry->Get(x, y), expected->Get(x, y)) << x << "," << y;
        }
    }
}

// A JPEG TIFF whose writer put two bytes before each strip's scan: every
// pixel is there, and libjpeg says only that it skipped them. It opens as
// the same file unpadded, on every road, as a .jpg so padded does.
TEST_F(FileLoaderTest, AJpegTiffPaddedBeforeItsScansOpensAsUnpadded)
{
    const QString file = TiffData("jpeg-ycbcr-strips-padded-before-scan.tif");
    testing::internal::CaptureStderr();
    Image image(m_Loader.LoadFile(file));
    Image icon(m_Loader.GetIconforFile(file));
    Image entry(FileLoader::CreateImageForRows(67, 45));
    const int read = m_Loader.LoadFileTiff(file, entry.get());
    testing::internal::GetCapturedStderr();
    ExpectLikeReference(image.get(), "jpeg-ycbcr-strips-tiffcp.png", 0);
    ExpectLikeReference(entry.get(), "jpeg-ycbcr-strips-tiffcp.png", 0);
    EXPECT_EQ(read, 0);
    EXPECT_NE(icon, nullptr);
}

// Some writers pad the JPEG frame of a picture's last strip to the rows
// every strip declares; with the same blocks coded, the rows the strip
// holds decode the same. Strips of 16 whose last holds 13 rows of grey or
// RGB (15 of each of three planes of RGB, or of YCbCr, which the library's
// codec decodes) padded to 16, and one strip of 45 rows declaring 65500
// padded to 48, open as unpadded on every road; a frame taller than the
// rows declared (17, 46), is damage.
TEST_F(FileLoaderTest, AJpegTiffWhoseLastStripsFrameIsPaddedOpensAsUnpadded)
{
    const struct { const char* name; int width, height, depth; uint32_t frameRows, declared; bool opens; } cases[] = {
        {"jpeg-grey-strips-tiffcp", 67, 45, 8, 16, 0, true},
        {"jpeg-rgb-strips-tiffcp", 67, 45, 32, 16, 0, true},
        {"jpeg-rgb-planes-tiffcp", 61, 47, 32, 16, 0, true},
        {"jpeg-ycbcr-11-planes-tiffcp", 67, 45, 32, 16, 0, true},
        {"jpeg-grey-im", 67, 45, 8, 48, 65500, true},
        {"jpeg-grey-strips-tiffcp", 67, 45, 8, 17, 0, false},
        {"jpeg-ycbcr-11-planes-tiffcp", 67, 45, 32, 17, 0, false},
        {"jpeg-grey-im", 67, 45, 8, 48, 46, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " padded to " + std::to_string(c.frameRows));
        const QString file = TiffData(QString(c.name) + ".tif");
        QByteArray bytes = Fixture::ReadBytes(file);
        const auto offsets = TagValues(bytes, 273), declared = TagValues(bytes, 278);
        ASSERT_FALSE(offsets.empty());
        ASSERT_EQ(declared.size(), 1u);
        const uint32_t perStrip = ValueAt(bytes, declared[0]), strips = (c.height + perStrip - 1) / perStrip;
        // The last strip of each plane: its frame's height, after the
        // marker, the segment's length and the precision.
        for (size_t k = strips - 1; k < offsets.size(); k += strips) {
            const qsizetype frame = bytes.indexOf("\xff\xc0", ValueAt(bytes, offsets[k]));
            ASSERT_GT(frame, 0);
            ASSERT_EQ(uint32_t(uint8_t(bytes[frame + 5]) << 8 | uint8_t(bytes[frame + 6])),
                      c.height - (strips - 1) * perStrip);
            bytes[frame + 5] = char(c.frameRows >> 8);
            bytes[frame + 6] = char(c.frameRows & 0xFF);
        }
        if (c.declared) {
            ASSERT_EQ(declared[0].second, 2);
            bytes[declared[0].first] = char(c.declared & 0xFF);
            bytes[declared[0].first + 1] = char(c.declared >> 8);
        }
        const QString padded = Path("padded.tif");
        ASSERT_TRUE(Fixture::WriteBytes(padded, bytes));
        testing::internal::CaptureStderr();
        Image image(m_Loader.LoadFile(padded));
        const FileLoader::LoadFailure failure = m_Loader.GetLoadFailure();
        Image icon(m_Loader.GetIconforFile(padded));
        auto makeEntry = [&] {
            return Image(c.depth == 32 ? FileLoader::CreateImageForRows(c.width, c.height)
                                       : new PixelBuffer(c.width, c.height, c.depth, false, false, false));
        };
        Image entry = makeEntry();
        const int read = m_Loader.LoadFileTiff(padded, entry.get());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(icon != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(failure, FileLoader::LoadDamaged);
            EXPECT_EQ(read, -1);
            continue;
        }
        Image unpadded(m_Loader.LoadFile(file));
        ASSERT_NE(unpadded, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->CompareBuffer(unpadded.get(), true));
        EXPECT_EQ(read, 0);
        Image entryUnpadded = makeEntry();
        ASSERT_EQ(m_Loader.LoadFileTiff(file, entryUnpadded.get()), 0);
        EXPECT_TRUE(entry->CompareBuffer(entryUnpadded.get(), false));
    }
}

// Fax pages (G3 in one and two dimensions, G4, stored white as zero as fax
// programs and scanners write them, and the same page in JBIG, as jbigkit
// codes it) open as the page, also with the last line's codes cut; a page
// whose data ends halfway is damage: the codec makes up every row after
// that (JBIG leaves them as they were).
TEST_F(FileLoaderTest, FaxTiffsOpenUnlessTheirRowsAreMadeUp)
{
    const struct { const char* name; bool opens; } cases[] = {
        {"g3-page.tif", true},
        {"g3-2d-page.tif", true},
        {"g4-page.tif", true},
        {"g3-page-last-byte-cut.tif", true},
        {"g4-page-end-code-cut.tif", true},
        {"jbig-page.tif", true},
        // The page in strips of 7 rows (tiffcp -r 7); then with the third
        // strip's last row cut short, which only the page's last row may be.
        {"g4-page-strips-of-7-tiffcp.tif", true},
        {"g3-2d-page-strips-of-7-tiffcp.tif", true},
        {"g4-page-strips-of-7-third-cut.tif", false},
        {"g3-2d-page-strips-of-7-third-cut.tif", false},
        {"g3-page-cut-half.tif", false},
        {"g3-2d-page-cut-half.tif", false},
        {"g4-page-cut-half.tif", false},
        // Its JBIG header declares 40 rows of the strip's 100.
        {"jbig-page-fewer-rows.tif", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        Image image(m_Loader.LoadFile(TiffData(c.name)));
        Image icon(m_Loader.GetIconforFile(TiffData(c.name)));
        Image entry(new PixelBuffer(200, 100, 1, false, false, false));
        const int read = m_Loader.LoadFileTiff(TiffData(c.name), entry.get());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(icon != nullptr, c.opens);
        EXPECT_EQ(read == 0, c.opens);
        if (c.opens) {
            ExpectLikeReference(image.get(), "fax-page.png", 0);
        } else {
            EXPECT_EQ(image, nullptr);
        }
    }
}

// Tiles of 16 columns and 2064 rows in a picture three tiles across (the
// last cut): each row of a tile reaches a page of the picture's of its own,
// so the band's tiles are decoded once before they are put in place. It
// opens as stored, top row first or last, on every road; with its last
// tile cut short it is refused.
TEST_F(FileLoaderTest, TallBandsOfThinTilesOpenAsStored)
{
    const int w = 37, h = 2064;
    std::vector<unsigned char> grey;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            grey.push_back((unsigned char)(x * 31 + y * 7 + (x * y) % 5));
    for (int orientation : {1, 4}) {
        SCOPED_TRACE(orientation);
        Fixture::TiffLayout layout;
        layout.samples = 1;
        layout.photometric = 1;
        layout.compression = 5;
        layout.tileSize = 16;
        layout.tileLength = h;
        layout.orientation = orientation;
        ASSERT_TRUE(Fixture::WriteTiff(Path("thin.tif"), w, h, layout, grey));
        Image image(m_Loader.LoadFile(Path("thin.tif")));
        Image entry(new PixelBuffer(w, h, 8, false, false, false));
        ASSERT_EQ(m_Loader.LoadFileTiff(Path("thin.tif"), entry.get()), 0);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const unsigned char v = grey[(size_t)(orientation == 4 ? h - 1 - y : y) * w + x];
                ASSERT_EQ(image->Get(x, y), Pixel(v) * 0x010101u) << x << "," << y;
                ASSERT_EQ(entry->GetPixelAddress(x, y)[0], v) << x << "," << y;
            }
        QByteArray cut = Fixture::ReadBytes(Path("thin.tif"));
        const auto counts = TagValues(cut, 325);
        ASSERT_EQ(counts.size(), 3u);
        const uint32_t half = ValueAt(cut, counts.back()) / 2;
        for (int b = 0; b < counts.back().second; b++)
            cut[counts.back().first + b] = char((half >> (8 * b)) & 0xFF);
        ASSERT_TRUE(Fixture::WriteBytes(Path("cut.tif"), cut));
        testing::internal::CaptureStderr();
        EXPECT_EQ(Image(m_Loader.LoadFile(Path("cut.tif"))), nullptr);
        EXPECT_EQ(m_Loader.GetLoadFailure(), FileLoader::LoadDamaged);
        EXPECT_EQ(Image(m_Loader.GetIconforFile(Path("cut.tif"))), nullptr);
        EXPECT_EQ(m_Loader.LoadFileTiff(Path("cut.tif"), entry.get()), -1);
        testing::internal::GetCapturedStderr();
    }
}

// A grey TIFF of width x rows in one strip whose data is given as its codec
// holds it.
bool WriteGreyStrip(const QString& path, uint16_t compression, uint32_t width, uint32_t rows, const QByteArray& data)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    const bool ok = TIFFWriteRawStrip(tif, 0, const_cast<char*>(data.constData()), data.size()) == data.size()
                    && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// TIFF's LZW codes for count bytes of value, the most bytes a stream gives
// for its size: after a clear and the first byte, each code names the entry
// that the code before it makes, one byte longer, up to the longest a
// 12-bit code names (3839 bytes), and the table is filled to the library's
// end (5119 entries) before each clear: about 1627 bytes a byte. Codes go
// high bit first, each as wide as the decoder then reads.
QByteArray LongestLzw(size_t count, unsigned char value)
{
    QByteArray out;
    uint32_t acc = 0, width = 9;
    int bits = 0;
    auto put = [&](uint32_t code) {
        acc = acc << width | code;
        bits += int(width);
        while (bits >= 8) {
            bits -= 8;
            out.append(char(acc >> bits & 0xFF));
        }
        acc &= (1u << bits) - 1;
    };
    put(256);
    for (size_t left = count; left > 0;) {
        put(value);
        left--;
        size_t length = 1;
        for (uint32_t entry = 258; entry < 5119 && left > 0; entry++) {
            const size_t n = std::min({length + 1, size_t(3839), left});
            put(n > 1 ? uint32_t(256 + n) : value);
            left -= n;
            length = n;
            if (entry + 1 > (1u << width) - 2)
                width = std::min(width + 1, 12u);
        }
        if (left > 0) {
            put(256);
            width = 9;
        }
    }
    put(257);
    if (bits > 0)
        out.append(char(acc << (8 - bits) & 0xFF));
    return out;
}

// A strip or tile whose bytes could not hold its samples under its codec's
// best is refused before any piece is decoded: the most each codec gives a
// byte is 64 for PackBits (a run of 128 bytes in two; 65 is taken, for
// readers that take -128 as a run of 129), about 1627 for the library's LZW
// (2560 is taken, the longest string a 12-bit code can name) and 1032 for
// deflate (a match of 258 bytes in two bits; 1040 is taken). The
// most compressed flat strips open: PackBits and LZW at their best, deflate
// at zlib's. A strip of one byte and as many samples as that byte may
// decode to is left to its codec, which finds it damaged and says so; one
// sample more, and it is refused unread.
TEST_F(FileLoaderTest, TiffPiecesTooSmallForTheirSamplesAreRefusedUnread)
{
    const unsigned char value = 0x5A;
    QByteArray packBits;
    for (int row = 0; row < 64; row++)
        packBits.append("\x81\x5A", 2);
    QByteArray deflate(int(compressBound(4096 * 2758)), 0);
    {
        const QByteArray flat(4096 * 2758, char(value));
        uLongf size = uLongf(deflate.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(deflate.data()), &size,
                            reinterpret_cast<const Bytef*>(flat.constData()), uLong(flat.size()), 9),
                  Z_OK);
        deflate.resize(qsizetype(size));
    }
    const struct
    {
        const char* name;
        uint16_t compression;
        uint32_t width, rows;
        QByteArray data;
        uint32_t most; // samples a byte the rule takes
        const char* module; // the codec's name in what the library says
    } cases[] = {
        {"packbits", COMPRESSION_PACKBITS, 128, 64, packBits, 65, "PackBitsDecode"},
        {"lzw", COMPRESSION_LZW, 4096, 2758, LongestLzw(4096 * 2758, value), 2560, "LZWDecode"},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, 4096, 2758, deflate, 1040, "ZIPDecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double ratio = double(c.width) * c.rows / double(c.data.size());
        EXPECT_GT(ratio, c.compression == COMPRESSION_LZW ? 1620 : c.compression == COMPRESSION_PACKBITS ? 63.9 : 1020);
        ASSERT_TRUE(WriteGreyStrip(Path("best.tif"), c.compression, c.width, c.rows, c.data));
        Image best(m_Loader.LoadFile(Path("best.tif")));
        ASSERT_NE(best, nullptr);
        for (uint32_t y = 0; y < c.rows; y += 7)
            for (uint32_t x = 0; x < c.width; x++)
                ASSERT_EQ(best->Get(int(x), int(y)) & 0xFFFFFF, 0x5A5A5Au) << x << "," << y;
        for (uint32_t beyond : {0u, 1u}) {
            SCOPED_TRACE(beyond);
            ASSERT_TRUE(WriteGreyStrip(Path("edge.tif"), c.compression, c.most + beyond, 1, c.data.left(1)));
            testing::internal::CaptureStderr();
            Image image(m_Loader.LoadFile(Path("edge.tif")));
            Image icon(m_Loader.GetIconforFile(Path("edge.tif")));
            Image entry(new PixelBuffer(int(c.most + beyond), 1, 8, false, false, false));
            const int read = m_Loader.LoadFileTiff(Path("edge.tif"), entry.get());
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(m_Loader.GetLoadFailure(), FileLoader::LoadDamaged);
            EXPECT_EQ(icon, nullptr);
            EXPECT_EQ(read, -1);
            EXPECT_EQ(said.find(c.module) != std::string::npos, beyond == 0) << said;
        }
    }
}

// YCbCr stored as it is sampled (not JPEG's), in strips of blocks of two
// or four columns and one, two or four rows, stored or in deflate, opens as
// the library's own conversion makes it (tiff2rgba). Rows subsampled in
// height are read a strip at a time, a block row turned into pixels at once.
TEST_F(FileLoaderTest, SubsampledYCbCrTiffsOpenAsTheLibraryConvertsThem)
{
    // Strips of 5 rows: each strip's last block row is cut short by its end.
    for (const char* name : {"ycbcr-22-deflate-strips", "ycbcr-22-stored-one-strip", "ycbcr-22-stored-strips-of-5",
                             "ycbcr-21-deflate-strips", "ycbcr-42-deflate-strips", "ycbcr-44-deflate-strips"}) {
        SCOPED_TRACE(name);
        const QString file = TiffData(QString(name) + ".tif");
        Image image(m_Loader.LoadFile(file));
        ExpectLikeReference(image.get(), QString(name) + ".png", 0);
        Image icon(m_Loader.GetIconforFile(file));
        EXPECT_NE(icon, nullptr);
    }
}

// An old-style JPEG TIFF may name its stream by the interchange format's
// offset alone, with no strip offsets: the library reads it so on purpose,
// and it opens as libjpeg decodes the stream (without smoothing its
// subsampled colours; the library's own YCbCr conversion rounds within 1).
TEST_F(FileLoaderTest, AnOldStyleJpegTiffNamedByItsStreamAloneOpens)
{
    testing::internal::CaptureStderr();
    Image image(m_Loader.LoadFile(TiffData("ojpeg-interchange-only.tif")));
    testing::internal::GetCapturedStderr();
    ExpectLikeReference(image.get(), "ojpeg-interchange-only.png", 1);
}

TEST_F(FileLoaderTest, GifReadsTheFirstImageInDisplayOrder)
{
    // 16 rows stored in the four interlace passes; row y has colour y.
    std::vector<Pixel> map;
    for (int i = 0; i < 16; i++)
        map.push_back(MakePixel(i * 16, 255 - i, i));
    Fixture::GifImage interlaced;
    interlaced.width = 3;
    interlaced.height = 16;
    interlaced.interlaced = true;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 3; x++)
            interlaced.indices.push_back((unsigned char)y);
    ASSERT_TRUE(Fixture::WriteGif(Path("interlaced.gif"), 3, 16, map, interlaced));
    std::vector<Pixel> expected;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 3; x++)
            expected.push_back(map[y]);
    Image image(m_Loader.LoadFile(Path("interlaced.gif")));
    ExpectPixels(image.get(), 3, 16, expected);
    ExpectFreshMasks(image.get());

    // A 4 x 4 image at (2, 3) on a 10 x 10 screen, with its own map.
    Fixture::GifImage small;
    small.left = 2;
    small.top = 3;
    small.width = 4;
    small.height = 4;
    small.localMap = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    for (int i = 0; i < 16; i++)
        small.indices.push_back((unsigned char)(i % 4));
    ASSERT_TRUE(Fixture::WriteGif(Path("small.gif"), 10, 10, map, small));
    image.reset(m_Loader.LoadFile(Path("small.gif")));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 10);
    ASSERT_EQ(image->GetHeight(), 10);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            Pixel want = inside ? small.localMap[((y - 3) * 4 + (x - 2)) % 4] : 0;
            EXPECT_EQ(image->Get(x, y), want) << x << "," << y;
        }
}

TEST_F(FileLoaderTest, GifReadsOnlyTheFirstImage)
{
    // A first image far wider than the screen gives its visible part.
    std::vector<Pixel> map = {0x000000, 0x102030, 0x405060, 0x708090};
    Fixture::GifImage wide;
    wide.left = 8;
    wide.top = 9;
    wide.width = 3000;
    wide.height = 2;
    for (int i = 0; i < 6000; i++)
        wide.indices.push_back((unsigned char)(1 + i % 3));
    ASSERT_TRUE(Fixture::WriteGif(Path("wide.gif"), 10, 10, map, wide));
    Image image(m_Loader.LoadFile(Path("wide.gif")));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 10);
    ASSERT_EQ(image->GetHeight(), 10);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(image->Get(x, y), y == 9 && x >= 8 ? map[1 + (x - 8) % 3] : 0u) << x << "," << y;

    // A second image that breaks off does not spoil the first.
    QByteArray bytes = Fixture::ReadBytes(Path("wide.gif"));
    ASSERT_EQ(bytes.back(), ';');
    bytes.chop(1);
    const char second[] = {',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 5, 0x44};
    bytes.append(second, sizeof(second));
    ASSERT_TRUE(Fixture::WriteBytes(Path("broken.gif"), bytes));
    image.reset(m_Loader.LoadFile(Path("broken.gif")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Get(8, 9), map[1]);
    EXPECT_EQ(image->Get(0, 0), 0u);
}

TEST_F(FileLoaderTest, GifIndicesBeyondTheColourMapAreSkipped)
{
    // Written with 16 colours, then the global map is cut to 4 entries while
    // the raster keeps its indices up to 15.
    std::vector<Pixel> map;
    for (int i = 0; i < 16; i++)
        map.push_back(MakePixel(i * 16 + 1, 2, 3));
    Fixture::GifImage image;
    image.width = 16;
    image.height = 2;
    for (int i = 0; i < 32; i++)
        image.indices.push_back((unsigned char)(i % 16));
    ASSERT_TRUE(Fixture::WriteGif(Path("full.gif"), 16, 2, map, image));
    QByteArray bytes = Fixture::ReadBytes(Path("full.gif"));
    ASSERT_EQ((unsigned char)bytes[10] & 0x87, 0x83);  // global map of 16 entries
    bytes[10] = (char)(((unsigned char)bytes[10] & ~0x07) | 0x01);
    bytes.remove(13 + 12, 36);
    ASSERT_TRUE(Fixture::WriteBytes(Path("cut.gif"), bytes));

    Image loaded(m_Loader.LoadFile(Path("cut.gif")));
    ASSERT_NE(loaded, nullptr);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(loaded->Get(x, 1), x < 4 ? map[x] : 0u) << x;
}

TEST_F(FileLoaderTest, BmpReadsUncompressedTrueColourOnly)
{
    std::vector<Pixel> column = {0x102030, 0x405060, 0x708090};
    ASSERT_TRUE(Fixture::WriteBytes(Path("narrow.bmp"), Fixture::BmpBytes(1, 3, 24, column)));
    Image image(m_Loader.LoadFile(Path("narrow.bmp")));
    ExpectPixels(image.get(), 1, 3, column);
    ExpectFreshMasks(image.get());

    std::vector<Pixel> photo = Fixture::PhotoPixels(7, 5);
    ASSERT_TRUE(Fixture::WriteBytes(Path("photo.bmp"), Fixture::BmpBytes(7, 5, 24, photo)));
    image.reset(m_Loader.LoadFile(Path("photo.bmp")));
    ExpectPixels(image.get(), 7, 5, photo);

    for (int bits : {8, 16, 32}) {
        QString path = Path(QString("b%1.bmp").arg(bits));
        ASSERT_TRUE(Fixture::WriteBytes(path, Fixture::BmpBytes(7, 5, bits, photo)));
        EXPECT_EQ(m_Loader.LoadFile(path), nullptr) << bits;
    }
}

// Damaged files give neither a picture nor a thumbnail; the good files they
// were cut from give both.
TEST_F(FileLoaderTest, BadFilesLoadAsNull)
{
    Image photo(Fixture::PhotoImage(64, 48));
    ASSERT_EQ(m_Loader.SaveFile(Path("good.jpg"), photo.get()), 0);
    ASSERT_EQ(m_Loader.SaveFile(Path("good.png"), photo.get()), 0);
    ASSERT_EQ(m_Loader.SaveFile(Path("good.tif"), photo.get()), 0);
    const std::vector<unsigned char> samples = Rgb(Fixture::PhotoPixels(64, 48));
    ASSERT_TRUE(Fixture::WriteBytes(Path("progressive.jpg"), Fixture::ProgressiveJpeg(64, 48, 3, samples)));
    std::vector<Pixel> map;
    for (int i = 0; i < 256; i++)
        map.push_back(MakePixel(i, 255 - i, i / 2));
    Fixture::GifImage gif;
    gif.width = 64;
    gif.height = 48;
    for (int i = 0; i < 64 * 48; i++)
        gif.indices.push_back((unsigned char)(i * 37 / 7));
    ASSERT_TRUE(Fixture::WriteGif(Path("good.gif"), 64, 48, map, gif));
    for (const char* name : {"good.jpg", "progressive.jpg", "good.png", "good.tif", "good.gif"}) {
        Image image(m_Loader.LoadFile(Path(name)));
        Image icon(m_Loader.GetIconforFile(Path(name)));
        EXPECT_NE(image, nullptr) << name;
        EXPECT_NE(icon, nullptr) << name;
    }
    auto truncated = [&](const char* from, const char* to) {
        QByteArray bytes = Fixture::ReadBytes(Path(from));
        Fixture::WriteBytes(Path(to), bytes.left(bytes.size() / 2));
    };
    truncated("good.jpg", "cut.jpg");
    truncated("progressive.jpg", "cut-progressive.jpg");
    truncated("good.png", "cut.png");
    truncated("good.tif", "cut.tif");
    truncated("good.gif", "cut.gif");
    Fixture::WriteBytes(Path("text.jpg"), "This is not a picture.\n");
    Fixture::WriteBytes(Path("empty.gif"), "");
    Fixture::WriteBytes(Path("text.gif"), "GIF89a but then nothing sensible");
    QByteArray wide = Fixture::BmpBytes(1, 1, 24, {0});
    wide[18] = (char)0xFF, wide[19] = (char)0xFF, wide[20] = (char)0xFF, wide[21] = 0x7F;
    Fixture::WriteBytes(Path("wide.bmp"), wide);
    truncated("good.png", "cut.bmp");
    QByteArray shortBmp = Fixture::BmpBytes(7, 5, 24, Fixture::PhotoPixels(7, 5));
    Fixture::WriteBytes(Path("short.bmp"), shortBmp.left(shortBmp.size() - 3));
    // A TIFF claiming 100000 x 100000 pixels in one strip.
    ASSERT_TRUE(Fixture::WriteTiff(Path("huge.tif"), 1, 1, Fixture::TiffLayout(), {1, 2, 3}));
    QByteArray huge = Fixture::ReadBytes(Path("huge.tif"));
    int patched = 0;
    for (int i = 8; i + 12 <= huge.size(); i += 2) {
        unsigned char* p = reinterpret_cast<unsigned char*>(huge.data()) + i;
        int tag = p[0] | (p[1] << 8);
        if ((tag == 256 || tag == 257) && p[2] == 3 && p[4] == 1) {  // SHORT width/length
            p[2] = 4;                                               // becomes LONG 100000
            p[8] = 0xA0, p[9] = 0x86, p[10] = 0x01, p[11] = 0;
            patched++;
        }
    }
    ASSERT_EQ(patched, 2);
    Fixture::WriteBytes(Path("huge.tif"), huge);

    for (const char* name : {"cut.jpg", "cut-progressive.jpg", "cut.png", "cut.tif", "cut.gif", "text.jpg",
                             "empty.gif", "text.gif", "wide.bmp", "cut.bmp", "short.bmp", "huge.tif",
                             "missing.png"}) {
        EXPECT_EQ(m_Loader.LoadFile(Path(name)), nullptr) << name;
        Image icon(m_Loader.GetIconforFile(Path(name)));
        EXPECT_EQ(icon, nullptr) << name;
    }
    // An entry that cannot be decoded leaves the target as it was.
    Image target(new PixelBuffer(4, 4, 32, false, false, false));
    target->Clean(0xABCDEF);
    m_Loader.LoadFileTiff(Path("huge.tif"), target.get());
    m_Loader.LoadFileTiff(Path("text.jpg"), target.get());
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(target->Get(x, y), 0xABCDEFu);
}

// A load that gives nothing says why, in words for the user.
TEST_F(FileLoaderTest, FailedLoadsSayWhy)
{
    Image photo(Fixture::PhotoImage(8, 6));
    ASSERT_EQ(m_Loader.SaveFile(Path("good.png"), photo.get()), 0);
    QFile::copy(Path("good.png"), Path("good.jpeg"));
    Fixture::WriteBytes(Path("text.png"), "This is not a picture.\n");
    Fixture::WriteBytes(Path("text.tessel"), "This is not a document.\n");
    Fixture::WriteBytes(Path("plain"), "a file, not a folder");
    QDir().mkdir(Path("folder.png"));
    // One row wider than the limit allows.
    ASSERT_TRUE(Fixture::WritePng(Path("wide.png"), 70000, 1, 2, 8, std::vector<unsigned char>(3 * 70000, 9)));

    const struct {
        QString name;
        FileLoader::LoadFailure failure;
        const char* text;
    } cases[] = {
        {Path("missing.png"), FileLoader::LoadFileMissing, "the file does not exist"},
        {Path("plain/x.png"), FileLoader::LoadFileMissing, "the file does not exist"},
        {"", FileLoader::LoadFileMissing, "the file does not exist"},
        {Path(QString(300, 'n') + ".png"), FileLoader::LoadFileUnreadable, "the file cannot be read (File name too long)"},
        {Path("folder.png"), FileLoader::LoadNotAFile, "it is not a file"},
        {Path("good.jpeg"), FileLoader::LoadKindUnknown, "Tessel does not read files of this kind"},
        {Path("plain"), FileLoader::LoadKindUnknown, "Tessel does not read files of this kind"},
        {Path("text.png"), FileLoader::LoadDamaged, "the file is damaged"},
        {Path("text.tessel"), FileLoader::LoadDocumentDamaged, "the document is damaged"},
        {Path("wide.png"), FileLoader::LoadTooLarge, "the image is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.right(40).toStdString());
        EXPECT_EQ(m_Loader.LoadFile(c.name), nullptr);
        EXPECT_EQ(m_Loader.GetLoadFailure(), c.failure);
        EXPECT_TRUE(m_Loader.GetLoadFailureText().startsWith(c.text)) << m_Loader.GetLoadFailureText().toStdString();
    }
    // The limit is spelt out where the size is the reason.
    m_Loader.LoadFile(Path("wide.png"));
    EXPECT_TRUE(m_Loader.GetLoadFailureText().contains("65535 pixels a side and 268435456 pixels in all"));
    // A later good load clears the reason.
    Image back(m_Loader.LoadFile(Path("good.png")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m_Loader.GetLoadFailure(), FileLoader::LoadSucceeded);
    EXPECT_EQ(m_Loader.GetLoadFailureText(), QString());
}

TEST_F(FileLoaderTest, FailedSavesReportAndKeepTheOldFile)
{
    Image photo(Fixture::PhotoImage(20, 10));
    Image empty(new PixelBuffer(0, 0, 32, false, false, false));
    Fixture::WriteBytes(Path("plain"), "a plain file, not a folder");
    for (const char* extension : {"jpg", "png", "tif", "tessel"}) {
        SCOPED_TRACE(extension);
        // The folder cannot be made: its place is taken by a plain file.
        QString inFile = Path("plain/out.") + extension;
        EXPECT_EQ(m_Loader.SaveFile(inFile, photo.get()), -1);

        QString existing = Path("keep.") + extension;
        ASSERT_TRUE(Fixture::WriteBytes(existing, "old content"));
        EXPECT_EQ(m_Loader.SaveFile(existing, empty.get()), -1);
        EXPECT_EQ(m_Loader.SaveFile(existing, nullptr), -1);
        EXPECT_EQ(Fixture::ReadBytes(existing), QByteArray("old content"));

        // A good save replaces it whole and leaves no stray file behind.
        EXPECT_EQ(m_Loader.SaveFile(existing, photo.get()), 0);
        Image back(m_Loader.LoadFile(existing));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetWidth(), 20);
    }
    // Wider than JPEG can hold: the old file stays.
    Image wide(new PixelBuffer(70000, 1, 32, false, false, false));
    EXPECT_EQ(m_Loader.SaveFile(Path("keep.jpg"), wide.get()), -1);
    Image back(m_Loader.LoadFile(Path("keep.jpg")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 20);
    QStringList stray = QDir(m_Dir.path()).entryList(QStringList() << ".*", QDir::Files | QDir::Hidden);
    EXPECT_TRUE(stray.isEmpty()) << stray.join(",").toStdString();
}

// A save that writes nothing says why: the system's reason where it gave one.
TEST_F(FileLoaderTest, FailedSavesSayWhy)
{
    Image photo(Fixture::PhotoImage(64, 48));
    Image empty(new PixelBuffer(0, 0, 32, false, false, false));
    // Wider than a JPEG file can hold.
    Image wide(new PixelBuffer(65501, 1, 32, false, false, false));
    Fixture::WriteBytes(Path("plain"), "a file, not a folder");
    const struct {
        QString name;
        PixelBuffer* image;
        bool full; // every file written is cut off at a few bytes
        const char* reason;
    } cases[] = {
        {Path("missing/out.png"), photo.get(), false, "No such file or directory"},
        {Path("plain/out.tif"), photo.get(), false, "Not a directory"},
        {Path("plain/out.tessel"), photo.get(), false, "Not a directory"},
        {Path("out.jpeg"), photo.get(), false, "Tessel writes only .jpg, .png, .tif and .tessel files"},
        {Path("out.png"), empty.get(), false, "there is no image to save"},
        {Path("out.png"), nullptr, false, "there is no image to save"},
        {Path("out.jpg"), wide.get(), false, "the image could not be written in this format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(m_Loader.SaveFile(c.name, c.image), -1);
        EXPECT_EQ(m_Loader.GetSaveFailureText().toStdString(), c.reason);
    }
    for (const char* extension : {"jpg", "png", "tif", "tessel"}) {
        SCOPED_TRACE(extension);
        const QString name = Path("full.") + extension;
        FileSizeLimit full(16);
        EXPECT_EQ(m_Loader.SaveFile(name, photo.get()), -1);
        EXPECT_EQ(m_Loader.GetSaveFailureText().toStdString(), "File too large");
    }
    // A good save leaves no reason behind.
    EXPECT_EQ(m_Loader.SaveFile(Path("out.png"), photo.get()), 0);
    EXPECT_EQ(m_Loader.GetSaveFailureText(), QString());
}

TEST_F(FileLoaderTest, SavesGoThroughLinksAndTakeLongNames)
{
    Image photo(Fixture::PhotoImage(20, 10));
    QDir().mkdir(Path("real"));
    ASSERT_TRUE(Fixture::WriteBytes(Path("real/target.png"), "old"));
    ASSERT_TRUE(QFile::link(Path("real/target.png"), Path("link.png")));
    ASSERT_EQ(m_Loader.SaveFile(Path("link.png"), photo.get()), 0);
    EXPECT_TRUE(QFileInfo(Path("link.png")).isSymLink());
    Image back(m_Loader.LoadFile(Path("real/target.png")));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->CompareBuffer(photo.get(), false));

    QString longName = Path(QString(240, 'n') + ".tif");
    ASSERT_EQ(m_Loader.SaveFile(longName, photo.get()), 0);
    back.reset(m_Loader.LoadFile(longName));
    ASSERT_NE(back, nullptr);
}

// An image saved over an existing file is on the disk before it takes the
// file's name; a first save under a new name is not held up for it.
TEST_F(FileLoaderTest, AnImageSavedOverAFileIsSyncedBeforeItReplacesIt)
{
    Image photo(Fixture::PhotoImage(20, 10));
    for (const char* extension : {"png", "jpg", "tif"}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(extension) + (existing ? " over a file" : " under a new name"));
            const QString name = Path(QString("synced") + (existing ? "-over." : "-new.") + extension);
            if (existing) {
                ASSERT_TRUE(Fixture::WriteBytes(name, "old"));
            }
            int synced = 0;
            QByteArray there;
            {
                ScopedSetting<SaveProgress::Observer> observer(SaveProgress::SetObserver, [&](const char* step) {
                    if (QByteArray(step) == "synced") {
                        synced++;
                        there = Fixture::ReadBytes(name);
                    }
                });
                EXPECT_EQ(m_Loader.SaveFile(name, photo.get()), 0);
            }
            EXPECT_EQ(synced, existing ? 1 : 0);
            EXPECT_EQ(there, existing ? QByteArray("old") : QByteArray());
            Image back(m_Loader.LoadFile(name));
            ASSERT_NE(back, nullptr);
        }
    }
}

// The other side of the test below: saves one image in a child that the
// failing calls are preloaded into, and writes down what the save said.
TEST(FileLoaderSaveChild, DISABLED_SavesOneImage)
{
    const QString name = qEnvironmentVariable("TESSEL_TEST_SAVE");
    if (name.isEmpty())
        GTEST_SKIP() << "started by the test of saves whose last step fails";
    Image photo(Fixture::PhotoImage(20, 10));
    FileLoader loader(nullptr);
    testing::internal::CaptureStderr();
    const int result = loader.SaveFile(name, photo.get());
    const std::string printed = testing::internal::GetCapturedStderr();
    const QByteArray said = result == 0 ? QByteArray("0")
                                        : QByteArray::number(result) + " "
                                              + (loader.IsSaveInPlace() ? "in place" : "old kept") + " "
                                              + loader.GetSaveFailureText().toUtf8();
    const QString report = qEnvironmentVariable("TESSEL_TEST_SAVE_REPORT");
    EXPECT_TRUE(Fixture::WriteBytes(report, said));
    EXPECT_TRUE(Fixture::WriteBytes(report + ".stderr", QByteArray::fromStdString(printed)));
}

// A save whose last step fails as network and user-space file systems fail
// it, late: a close that reports a write failed, or a sync of the folder
// after the new file took the name. Each is reported, the first with the
// old file as it was, the second saying the file is in place but may not be
// on the disk, for a document as for an image. A folder that has no sync at
// all (EINVAL, EBADF, ENOTSUP) is no failure; a read-only answer is one.
TEST_F(FileLoaderTest, ASaveWhoseLastStepFailsIsReported)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const char* const inPlace =
        "-1 in place the file is in place, but the system could not confirm that it is on the disk "
        "(Input/output error)";
    const char* const inPlaceReadOnly =
        "-1 in place the file is in place, but the system could not confirm that it is on the disk "
        "(Read-only file system)";
    const struct
    {
        const char* extension;
        const char* call;
        const char* error;
        bool existing;
        const char* said;
    } cases[] = {
        {"tif", "close", "EIO", true, "-1 old kept Input/output error"},
        {"png", "close", "EIO", true, "-1 old kept Input/output error"},
        {"jpg", "close", "EIO", true, "-1 old kept Input/output error"},
        {"tessel", "close", "EIO", true, "-1 old kept Input/output error"},
        {"tif", "fsync-folder", "EIO", true, inPlace},
        {"png", "fsync-folder", "EIO", true, inPlace},
        {"tessel", "fsync-folder", "EIO", true, inPlace},
        {"tessel", "fsync-folder", "EIO", false, inPlace},
        {"png", "fsync-folder", "EINVAL", true, "0"},
        {"png", "fsync-folder", "EBADF", true, "0"},
        {"tessel", "fsync-folder", "EINVAL", false, "0"},
        {"tessel", "fsync-folder", "EBADF", false, "0"},
        {"png", "fsync-folder", "ENOTSUP", true, "0"},
        // A file system that has just aborted (ext4 with errors=remount-ro):
        // the new name may never reach the disk.
        {"png", "fsync-folder", "EROFS", true, inPlaceReadOnly},
        {"tessel", "fsync-folder", "EROFS", false, inPlaceReadOnly},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.extension) + ", failing " + c.call + " with " + c.error;
        SCOPED_TRACE(what + (c.existing ? ", over a file" : ", a new file"));
        const QString folder = QDir(m_Dir.path()).canonicalPath() + "/" + c.extension + "-" + c.call + "-" + c.error
                               + (c.existing ? "-over" : "-new");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString name = folder + "/pic." + c.extension;
        if (c.existing) {
            ASSERT_TRUE(Fixture::WriteBytes(name, "old"));
        }
        QProcessEnvironment save;
        save.insert("TESSEL_TEST_SAVE", name);
        save.insert("TESSEL_TEST_SAVE_REPORT", Path("said"));
        EXPECT_EQ(FailingCallsChild::Run("FileLoaderSaveChild.*", folder, c.call, save, c.error), 0);
        const QByteArray said = Fixture::ReadBytes(Path("said"));
        EXPECT_EQ(said.toStdString(), c.said);
        // A document tells the standard error stream too: that it was not
        // written, or that it is in place and what the disk did not confirm.
        const QByteArray printed = Fixture::ReadBytes(Path("said.stderr"));
        if (QByteArray(c.extension) == "tessel" && said != "0") {
            const QByteArray told = said.startsWith("-1 in place") ? QFile::encodeName(name) + ": " + said.mid(12)
                                                                   : "cannot write " + QFile::encodeName(name);
            EXPECT_EQ(printed.toStdString(), told.toStdString() + "\n");
        }
        // Saved or in place: the new file has the name; else the old one
        // (or none) is as it was.
        const bool written = !said.startsWith("-1 old kept");
        EXPECT_EQ(QFileInfo::exists(name), c.existing || written);
        if (c.existing) {
            EXPECT_EQ(Fixture::ReadBytes(name) == "old", !written);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.existing || written ? QStringList{QString("pic.") + c.extension} : QStringList());
    }
}

// Open descriptors of this process.
static int OpenDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

TEST_F(FileLoaderTest, OnlyRegularFilesAreRead)
{
    // A FIFO named like a picture (the open dialog previews every file it
    // passes) and a directory load nothing, at once.
    int before = OpenDescriptors();
    for (const char* extension : {"jpg", "png", "tif", "gif", "bmp"}) {
        QString fifo = Path(QString("pipe.") + extension);
        QByteArray name = QFile::encodeName(fifo);
        ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
        ASSERT_TRUE(QDir().mkdir(Path(QString("folder.") + extension)));
        auto load = std::async(std::launch::async, [&] {
            FileLoader loader(nullptr);
            Image image(loader.LoadFile(fifo));
            Image icon(loader.GetIconforFile(fifo));
            return image == nullptr && icon == nullptr;
        });
        if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading " << extension << " from a FIFO blocks";
            // Let the blocked reader see an end of file, as often as it opens.
            while (load.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                close(open(name.constData(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_TRUE(load.get()) << extension;
        Image folder(m_Loader.LoadFile(Path(QString("folder.") + extension)));
        EXPECT_EQ(folder, nullptr) << extension;
    }
    // Files that do load give their descriptors back as well.
    Image photo(Fixture::PhotoImage(9, 7));
    for (const char* name : {"good.jpg", "good.png", "good.tif"}) {
        ASSERT_EQ(m_Loader.SaveFile(Path(name), photo.get()), 0);
        Image back(m_Loader.LoadFile(Path(name)));
        EXPECT_NE(back, nullptr) << name;
    }
    ASSERT_TRUE(Fixture::WriteBytes(Path("good.bmp"), Fixture::BmpBytes(9, 7, 24, Fixture::PhotoPixels(9, 7))));
    Fixture::GifImage gif;
    gif.width = 2;
    gif.height = 2;
    gif.indices = {0, 1, 1, 0};
    ASSERT_TRUE(Fixture::WriteGif(Path("good.gif"), 2, 2, {0, 0xFFFFFF}, gif));
    for (const char* name : {"good.bmp", "good.gif"}) {
        Image back(m_Loader.LoadFile(Path(name)));
        EXPECT_NE(back, nullptr) << name;
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FileLoaderTest, GetIntReadsLittleEndian)
{
    unsigned char bytes[][4] = {{1, 0, 0, 0}, {0x78, 0x56, 0x34, 0x12}, {0xFF, 0xFF, 0xFF, 0x7F}};
    EXPECT_EQ(GetInt(bytes[0]), 1);
    EXPECT_EQ(GetInt(bytes[1]), 0x12345678);
    EXPECT_EQ(GetInt(bytes[2]), 0x7FFFFFFF);
}

} // namespace
