// PNG saving filters and compresses its rows in blocks on all workers: the
// file is the same for any number of them, reads back as the image with
// libpng and with Qt, and a worker task that fails fails the save and leaves
// the old file as it was. The slow search for repeats is taken where it
// gains much (drawings, screenshots), runs elsewhere (photographs,
// gradients, enlargements, however many neighbouring bytes are equal).
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

enum Kind { Noise, Flat };

// Noise is written as a photograph (runs after the row filters), flat areas
// as a drawing (a search for repeats); the selection, when asked for, makes
// the file RGBA.
Image MakeImage(int w, int h, Kind kind, bool selection)
{
    Image image(new PixelBuffer(w, h, 32, true, false, false));
    std::mt19937 random((unsigned)(w * 7919 + h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Pixel p = kind == Noise ? (Pixel)random() & 0xFFFFFF : (x / 9 + y / 5) % 3 ? 0x3060C0u : 0xF0F0F0u;
            image->SetRaw(x, y, p);
            if (selection)
                image->GetSelectionMask()->SetRaw(x, y, (x * 3 + y) % 5 != 0);
        }
    image->SetSelectionMaskActive(selection);
    return image;
}

// A picture of kinds the compression is chosen for, w x h.
enum PngPictureKind { Enlarged, Drawing, Screenshot };

Image MakePicture(PngPictureKind picture, int w, int h)
{
    if (picture == Enlarged)
        return Image(Fixture::EnlargedImage(w, h));
    Image image(new PixelBuffer(w, h, 32, true, false, false));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Pixel p = 0;
            switch (picture) {
            case Enlarged:
                break;
            case Drawing:
                // A diagram: hatched boxes with dashed borders on white.
                p = 0xFFFFFF;
                if (x % 200 > 20 && y % 150 > 30 && (x + y) % 7 == 0)
                    p = 0x5B9BD5;
                if ((x % 200 == 20 || y % 150 == 30) && (x + y) % 10 < 6)
                    p = 0x1F4E79;
                break;
            case Screenshot:
                // Panels and lines of small glyphs.
                p = (x / 100 + y / 150) % 2 ? 0xF0F0F0 : 0xFFFFFF;
                if (y % 20 < 12 && x % 9 < 6 && ((unsigned)(x * 7919 + y * 104729) * 2654435761u >> 27 & 1))
                    p = 0x101010;
                if (x % 100 == 0 || y % 150 == 0)
                    p = 0x888888;
                break;
            }
            image->SetRaw(x, y, p);
        }
    return image;
}

// The share of bytes equal to the byte one pixel to the left.
double EqualNeighbours(PixelBuffer* image)
{
    size_t same = 0, all = 0;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 1; x < image->GetWidth(); x++)
            for (int shift : {0, 8, 16}) {
                same += (image->Get(x, y) >> shift & 0xFF) == (image->Get(x - 1, y) >> shift & 0xFF);
                all++;
            }
    return (double)same / (double)all;
}

// The second byte of the zlib stream in the first IDAT chunk: 0x9C where
// zlib's search at its default level wrote it, 0x01 for runs.
int ZlibLevelByte(const QByteArray& png)
{
    const qsizetype at = png.indexOf("IDAT");
    return at < 0 || at + 6 > png.size() ? -1 : (unsigned char)png[at + 5];
}

int IdatChunks(const QByteArray& png)
{
    int chunks = 0;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const unsigned char* p = (const unsigned char*)png.constData() + at;
        qsizetype length = (qsizetype)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
        chunks += png.mid(at + 4, 4) == "IDAT";
        at += 12 + length;
    }
    return chunks;
}

// The file read back with libpng and with Qt's own reader holds the image's
// colours, and the selection as alpha 255 or 0.
void ExpectReadsBack(const QString& path, PixelBuffer* image, bool selection)
{
    const int w = image->GetWidth(), h = image->GetHeight();
    int dw = 0, dh = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(Fixture::DecodePng(path, dw, dh, rgba));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    QImage qt(path);
    ASSERT_FALSE(qt.isNull());
    ASSERT_EQ(qt.size(), QSize(w, h));
    qt = qt.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; y++) {
        const QRgb* line = reinterpret_cast<const QRgb*>(qt.constScanLine(y));
        for (int x = 0; x < w; x++) {
            const unsigned char* p = &rgba[((size_t)y * w + x) * 4];
            Pixel colour = image->Get(x, y) & 0xFFFFFF;
            int alpha = !selection || image->GetSelectionMask()->Get(x, y) ? 255 : 0;
            ASSERT_EQ(MakePixel(p[0], p[1], p[2]), colour) << "libpng at " << x << "," << y;
            ASSERT_EQ(p[3], alpha) << "libpng at " << x << "," << y;
            ASSERT_EQ(line[x] & 0xFFFFFF, colour) << "Qt at " << x << "," << y;
            ASSERT_EQ(qAlpha(line[x]), alpha) << "Qt at " << x << "," << y;
        }
    }
}

class PngSaveWorkers : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    QTemporaryDir m_Dir;
    FileLoader m_Loader{nullptr};
};

} // namespace

// Blocks are at most 128 rows, fewer in wide rows (87 rows of 1000 RGB
// pixels, 65 of RGBA ones, one row of 60000): the sizes lie on both sides
// of those boundaries, and split tells whether more than one block is made.
TEST_F(PngSaveWorkers, TheFileIsTheSameForAnyNumberOfWorkers)
{
    const struct
    {
        int w, h;
        Kind kind;
        bool selection, split;
    } cases[] = {
        {1, 1, Noise, false, false},      {1, 1, Flat, true, false},       {5, 1, Noise, true, false},
        {1, 127, Noise, false, false},    {2, 128, Noise, false, false},   {3, 129, Flat, false, true},
        {7, 129, Noise, true, true},      {1, 255, Flat, true, true},      {6, 257, Noise, false, true},
        {33, 400, Flat, false, true},     {1000, 86, Noise, false, false}, {1000, 87, Noise, false, false},
        {1000, 88, Noise, false, true},   {1000, 175, Flat, false, true},  {1000, 131, Noise, true, true},
        {60000, 3, Noise, false, true},   {60000, 2, Flat, true, true},    {60000, 1, Noise, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.kind == Noise ? " noise" : " flat")
                                        << (c.selection ? " with a selection" : ""));
        Image image = MakeImage(c.w, c.h, c.kind, c.selection);
        QByteArray first;
        for (int workers : {1, 2, 3, 8}) {
            ScopedSetting<int> cap([](int n) { return WorkerPool::Instance().SetMaxWorkers(n); }, workers);
            const QString path = Path(QString("w%1.png").arg(workers));
            ASSERT_EQ(m_Loader.SaveFile(path, image.get()), 0) << workers << " workers";
            const QByteArray bytes = Fixture::ReadBytes(path);
            if (first.isEmpty())
                first = bytes;
            ASSERT_EQ(bytes, first) << workers << " workers";
        }
        EXPECT_EQ(IdatChunks(first) > 1, c.split);
        ExpectReadsBack(Path("w1.png"), image.get(), c.selection);
    }
}

TEST_F(PngSaveWorkers, AFailedTaskFailsTheSaveAndKeepsTheOldFile)
{
    Image image = MakeImage(300, 600, Noise, false);
    const QString target = Path("kept.png");
    const QByteArray old("the old file");
    ASSERT_TRUE(Fixture::WriteBytes(target, old));
    int failed = 0;
    for (long long n = 1;; ++n) {
        ASSERT_LT(n, 100) << "the failure never stopped";
        int result = 0;
        bool reported = false;
        {
            ScopedSetting<long long> fail(WorkerPool::FailTask, n);
            testing::internal::CaptureStderr();
            result = m_Loader.SaveFile(target, image.get());
            reported = testing::internal::GetCapturedStderr().find("Worker thread failed") != std::string::npos;
        }
        if (!reported) {
            ASSERT_EQ(result, 0);
            ExpectReadsBack(target, image.get(), false);
            break;
        }
        ++failed;
        EXPECT_EQ(result, -1) << "task " << n << " failed";
        EXPECT_FALSE(m_Loader.GetSaveFailureText().isEmpty());
        EXPECT_EQ(Fixture::ReadBytes(target), old) << "task " << n << " failed";
        EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files), QStringList{"kept.png"}) << "task " << n << " failed";
    }
    EXPECT_GE(failed, 2) << "the save ran as one task";
}

TEST_F(PngSaveWorkers, TheSearchIsTakenWhereItGainsMuch)
{
    const struct
    {
        PngPictureKind picture;
        const char* name;
        bool search;
    } cases[] = {
        {Enlarged, "an enlarged picture", false},
        {Drawing, "a drawing", true},
        {Screenshot, "a screenshot", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = MakePicture(c.picture, 600, 900);
        if (c.picture == Enlarged) {
            ASSERT_GT(EqualNeighbours(image.get()), 0.5) << "the fixture no longer looks flat at first sight";
        }
        QByteArray first;
        for (int workers : {1, 3}) {
            ScopedSetting<int> cap([](int n) { return WorkerPool::Instance().SetMaxWorkers(n); }, workers);
            const QString path = Path(QString("w%1.png").arg(workers));
            ASSERT_EQ(m_Loader.SaveFile(path, image.get()), 0);
            const QByteArray bytes = Fixture::ReadBytes(path);
            if (first.isEmpty())
                first = bytes;
            ASSERT_EQ(bytes, first) << workers << " workers";
        }
        EXPECT_EQ(ZlibLevelByte(first), c.search ? 0x9C : 0x01);
        ExpectReadsBack(Path("w1.png"), image.get(), false);
    }
}
