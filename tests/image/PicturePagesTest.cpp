// The page faults of opening a picture. Where the system gives huge pages, a
// picture its reader writes from the top down, and a copy of a picture that
// holds data all over (its first undo state), take one fault per 2 MiB; in
// small pages they take one per 4 KiB, which on the virtual machines the
// program runs on costs 16-65 microseconds each: a 12-megapixel photograph
// opened at twice its time.
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const size_t HugePage = 2u << 20;
const int Width = 4000, Height = 3000;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICTURE_PAGES_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PICTURE_PAGES_ASAN)
const long ShadowFaultsPerHugePage = HugePage / 8 / 4096;
#else
const long ShadowFaultsPerHugePage = 0;
#endif

long MinorFaults()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The faults of writing every small page of a fresh huge page advised for
// huge pages (the sanitizer's shadow reads included), or -1 where the system
// gives none: huge pages turned off, or a fault a small page all the same.
long FaultsPerHugePage()
{
    QFile setting("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]"))
        return -1;
    void* raw = mmap(nullptr, 2 * HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return -1;
    auto* start = (unsigned char*)(((uintptr_t)raw + HugePage - 1) & ~(uintptr_t)(HugePage - 1));
    const size_t page = PixelPlane::PageSize();
    long faults = -1;
    if (madvise(start, HugePage, MADV_HUGEPAGE) == 0) {
        const long before = MinorFaults();
        for (size_t i = 0; i < HugePage; i += page)
            ((volatile unsigned char*)start)[i] = 1;
        faults = MinorFaults() - before;
    }
    munmap(raw, 2 * HugePage);
    return faults >= 0 && faults < (long)(HugePage / page / 2) ? faults : -1;
}

// The TIFF with the byte counts of its strips from strip k on set to zero:
// it reads as a file cut short there, the strips before it whole. Empty
// when its first directory holds no byte counts.
QByteArray StripsEndAt(QByteArray tiff, int k)
{
    auto at = [&](size_t i, int bytes) {
        uint32_t v = 0;
        for (int b = bytes - 1; b >= 0; b--)
            v = v << 8 | (unsigned char)tiff[(qsizetype)(i + b)];
        return v;
    };
    if (!tiff.startsWith("II*"))
        return QByteArray();
    const size_t directory = at(4, 4), entries = at(directory, 2);
    for (size_t e = 0; e < entries; e++) {
        const size_t entry = directory + 2 + 12 * e;
        const int size = at(entry + 2, 2) == 3 ? 2 : 4;
        const size_t count = at(entry + 4, 4);
        if (at(entry, 2) != 279 || count * size <= 4)
            continue;
        const size_t counts = at(entry + 8, 4);
        for (size_t i = (size_t)k; i < count; i++)
            for (int b = 0; b < size; b++)
                tiff[(qsizetype)(counts + i * size + b)] = 0;
        return tiff;
    }
    return QByteArray();
}

// The bytes of the pages from data on that the system holds.
size_t ResidentBytes(const unsigned char* data, size_t bytes)
{
    const size_t page = PixelPlane::PageSize(), pages = (bytes + page - 1) / page;
    std::vector<unsigned char> held(pages);
    if (mincore((void*)data, bytes, held.data()) != 0)
        return bytes;
    size_t count = 0;
    for (unsigned char h : held)
        count += h & 1;
    return count * page;
}

class PicturePages : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = new QTemporaryDir;
        const std::vector<Pixel> pixels = Fixture::PhotoPixels(Width, Height);
        std::vector<unsigned char> rgb(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); i++) {
            rgb[3 * i] = (unsigned char)(pixels[i] >> 16);
            rgb[3 * i + 1] = (unsigned char)(pixels[i] >> 8);
            rgb[3 * i + 2] = (unsigned char)pixels[i];
        }
        Fixture::TiffLayout lzw;
        lzw.compression = 5;
        lzw.rowsPerStrip = 8;
        Fixture::TiffLayout tiles = lzw;
        tiles.tileSize = 256;
        s_Made = Fixture::WriteJpeg(Path("photo.jpg"), Width, Height, 3, rgb)
                 && Fixture::WritePng(Path("photo.png"), Width, Height, 2, 8, rgb)
                 && Fixture::WriteTiff(Path("photo.tif"), Width, Height, lzw, rgb)
                 && Fixture::WriteTiff(Path("tiles.tif"), Width, Height, tiles, rgb);
        Fixture::TiffLayout bottomUp = lzw;
        bottomUp.orientation = 4;
        s_Made = s_Made && Fixture::WriteTiff(Path("bottom-up.tif"), Width, Height, bottomUp, rgb);
        // The worker threads' first work (their stacks, the sanitizer's
        // state of each) is not the picture's.
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(Path("photo.jpg")));
        if (image)
            std::unique_ptr<PixelBuffer>(new PixelBuffer(image.get()));
    }
    static void TearDownTestSuite()
    {
        delete s_Dir;
        s_Dir = nullptr;
    }
    static QString Path(const char* name) { return s_Dir->filePath(name); }

    void SetUp() override
    {
        ASSERT_TRUE(s_Made);
        if (FaultsPerHugePage() < 0)
            GTEST_SKIP() << "the system gives no huge pages here";
        PixelPlane::ReleaseKeptPixels(); // fresh blocks, as at a first open
    }

    // What a picture of the test's size may cost in faults: twice a fault
    // for each of its huge pages, and the sanitizer's shadow of them where
    // it is read for the first time (a fault each 32 KiB), and a few hundred
    // for the codec's own buffers. In small pages it takes 11,719.
    static long Budget()
    {
        const long hugePages = (long)((size_t)Width * Height * 4 / HugePage + 1);
        return 2 * hugePages * (1 + ShadowFaultsPerHugePage) + 600;
    }

    static QTemporaryDir* s_Dir;
    static bool s_Made;
};

QTemporaryDir* PicturePages::s_Dir = nullptr;
bool PicturePages::s_Made = false;

} // namespace

// Each reader's road for a photograph: JPEG, PNG, and TIFF in strips of LZW
// and in tiles; and its first undo state, a copy of the whole picture.
TEST_F(PicturePages, APhotographAndItsUndoCopyComeInHugePages)
{
    for (const char* name : {"photo.jpg", "photo.png", "photo.tif", "tiles.tif"}) {
        SCOPED_TRACE(name);
        PixelPlane::ReleaseKeptPixels();
        FileLoader loader(nullptr);
        const long before = MinorFaults();
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(Path(name)));
        const long reading = MinorFaults() - before;
        ASSERT_NE(image, nullptr);

        const long copying = MinorFaults();
        std::unique_ptr<PixelBuffer> state(new PixelBuffer(image.get()));
        const long copy = MinorFaults() - copying;
        EXPECT_TRUE(state->CompareBuffer(image.get(), true));
        EXPECT_LT(reading, Budget()) << "faults to read";
        EXPECT_LT(copy, Budget()) << "faults to copy";
    }
}

// A picture whose file stops early: a reader that writes from the top down
// costs what its rows filled and at most the rest of the huge page the last
// of them reached; one that writes from the bottom up, its rows' small pages
// alone. A document's entry, read into a picture made for it, keeps what
// was read; each strip holds eight rows.
TEST_F(PicturePages, APictureCutShortCostsTheRowsItFilled)
{
    const int strips = 150, rows = 8 * strips;
    const size_t rowBytes = (size_t)Width * 4, filled = rowBytes * rows;
    const struct
    {
        const char* name;
        int firstRow; // the first row of the picture the strips fill
        size_t beyond;
    } cases[] = {
        {"photo.tif", 0, HugePage},
        {"bottom-up.tif", Height - rows, 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray cut = StripsEndAt(Fixture::ReadBytes(Path(c.name)), strips);
        ASSERT_FALSE(cut.isEmpty());
        const QString path = Path("cut.tif");
        ASSERT_TRUE(Fixture::WriteBytes(path, cut));
        PixelPlane::ReleaseKeptPixels();
        std::unique_ptr<PixelBuffer> image(FileLoader::CreateImageForRows(Width, Height));
        ASSERT_NE(image, nullptr);
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.LoadFileTiff(path, image.get()), -1);
        testing::internal::GetCapturedStderr();
        for (const int y : {c.firstRow, c.firstRow + rows - 1}) {
            const int stored = c.firstRow == 0 ? y : Height - 1 - y;
            EXPECT_EQ(image->Get(Width - 1, y) & 0xFFFFFF, Fixture::PhotoPixel(Width - 1, stored) & 0xFFFFFF)
                << "row " << y;
        }
        const size_t resident = ResidentBytes(image->GetData(), (size_t)Width * Height * 4);
        EXPECT_LT(resident, filled + c.beyond) << "bytes resident, " << filled << " filled";
    }
}
