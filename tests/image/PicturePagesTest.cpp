// The page faults of opening a picture. Where the system gives huge pages, a
// picture its reader writes from the top down, and a copy of a picture that
// holds data all over (its first undo state), take one fault per 2 MiB; in
// small pages they take one per 4 KiB, which on the virtual machines the
// program runs on costs 16-65 microseconds each: a 12-megapixel photograph
// opened at twice its time. Each picture is read into fresh blocks, as at
// a first open.
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "PixelRow.h"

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

// A TIFF that libtiff wrote here (little-endian), changed in place.
struct TiffBytes
{
    QByteArray bytes;

    uint32_t Get(size_t at, int size) const
    {
        uint32_t v = 0;
        for (int b = size - 1; b >= 0; b--)
            v = v << 8 | (unsigned char)bytes[(qsizetype)(at + b)];
        return v;
    }
    void Put(size_t at, int size, uint32_t v)
    {
        for (int b = 0; b < size; b++, v >>= 8)
            bytes[(qsizetype)(at + b)] = (char)v;
    }
    // Where the values of the tag's entry in the first directory are, their
    // count and size; false when there is none.
    bool Values(int tag, size_t& at, size_t& count, int& size) const
    {
        if (!bytes.startsWith("II*"))
            return false;
        const size_t directory = Get(4, 4), entries = Get(directory, 2);
        for (size_t e = 0; e < entries; e++) {
            const size_t entry = directory + 2 + 12 * e;
            if (Get(entry, 2) != (uint32_t)tag)
                continue;
            size = Get(entry + 2, 2) == 3 ? 2 : 4;
            count = Get(entry + 4, 4);
            at = count * size <= 4 ? entry + 8 : Get(entry + 8, 4);
            return true;
        }
        return false;
    }
    // The byte counts of the strips from strip k on set to zero: the file
    // reads as one cut short there, the strips before it whole.
    bool CutAt(int k)
    {
        size_t at = 0, count = 0;
        int size = 0;
        if (!Values(279, at, count, size))
            return false;
        for (size_t i = (size_t)k; i < count; i++)
            Put(at + i * size, size, 0);
        return true;
    }
    // The rows stored bottom row first (orientation 4).
    bool BottomUp()
    {
        size_t at = 0, count = 0;
        int size = 0;
        if (!Values(274, at, count, size) || count != 1)
            return false;
        Put(at, size, 4);
        return true;
    }
};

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
        std::unique_ptr<PixelBuffer> photo(Fixture::PhotoImage(Width, Height));
        std::vector<unsigned char> rgb((size_t)Width * Height * 3);
        for (int y = 0; y < Height; y++)
            PixelRow::ToRgb(FileLoader::RowWords(photo.get(), y), rgb.data() + (size_t)y * Width * 3, Width);
        Fixture::TiffLayout lzw;
        lzw.compression = 5;
        lzw.rowsPerStrip = 8;
        Fixture::TiffLayout tiles = lzw;
        tiles.tileSize = 256;
        // The PNG by the program's own writer, many times quicker than
        // libpng's under the sanitizers.
        FileLoader files(nullptr);
        s_Made = Fixture::WriteJpeg(Path("photo.jpg"), Width, Height, 3, rgb)
                 && files.SaveFile(Path("photo.png"), photo.get()) == 0
                 && Fixture::WriteTiff(Path("photo.tif"), Width, Height, lzw, rgb)
                 && Fixture::WriteTiff(Path("tiles.tif"), Width, Height, tiles, rgb);
        // The worker threads' first work (their stacks, the sanitizer's
        // state of each) is not the pictures'.
        std::unique_ptr<PixelBuffer> image(files.LoadFile(Path("photo.jpg")));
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
    // for each of its huge pages and for the sanitizer's shadow of them,
    // where it is read for the first time (a fault each 32 KiB), and the
    // codec's own buffers (a TIFF's take about 700). In small pages the
    // picture alone takes 11,719.
    static long Budget()
    {
        const long hugePages = (long)((size_t)Width * Height * 4 / HugePage + 1);
        return 2 * hugePages * (1 + ShadowFaultsPerHugePage) + 1500;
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
        bool bottomUp;
        size_t beyond;
    } cases[] = {
        {"from the top", false, HugePage},
        {"from the bottom", true, 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBytes cut{Fixture::ReadBytes(Path("photo.tif"))};
        ASSERT_TRUE(cut.CutAt(strips) && (!c.bottomUp || cut.BottomUp()));
        const QString path = Path("cut.tif");
        ASSERT_TRUE(Fixture::WriteBytes(path, cut.bytes));
        PixelPlane::ReleaseKeptPixels();
        std::unique_ptr<PixelBuffer> image(FileLoader::CreateImageForRows(Width, Height));
        ASSERT_NE(image, nullptr);
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.LoadFileTiff(path, image.get()), -1);
        testing::internal::GetCapturedStderr();
        for (const int stored : {0, rows - 1}) {
            const int y = c.bottomUp ? Height - 1 - stored : stored;
            EXPECT_EQ(image->Get(Width - 1, y) & 0xFFFFFF, Fixture::PhotoPixel(Width - 1, stored) & 0xFFFFFF)
                << "row " << y;
        }
        const size_t resident = ResidentBytes(image->GetData(), (size_t)Width * Height * 4);
        EXPECT_LT(resident, filled + c.beyond) << "bytes resident, " << filled << " filled";
    }
}
