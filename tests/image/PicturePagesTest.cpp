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
#include "ResidentMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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

// A file of little-endian values, changed in place: a TIFF that libtiff
// wrote here, a BMP.
struct FileBytes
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
    // The strips or tiles from piece k on moved past the file's end, each
    // to bytes of its own: the file reads as one cut short there, the
    // pieces before it whole. (With no bytes at all, or on shared bytes,
    // they would be refused before any piece is read.)
    bool CutAt(int k)
    {
        size_t at = 0, count = 0;
        int size = 0;
        if (!Values(273, at, count, size) && !Values(324, at, count, size))
            return false;
        for (size_t i = (size_t)k; i < count; i++)
            Put(at + i * size, size, (uint32_t)bytes.size() + Get(at + i * size, size));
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

// A BMP of the samples (RGB, top row first) as the fixture's, whose byte
// by byte writing takes seconds under the sanitizers.
QByteArray BmpOfSamples(int width, int height, const std::vector<unsigned char>& rgb)
{
    const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    FileBytes bmp{Fixture::BmpBytes(width, 1, 24, std::vector<Pixel>((size_t)width)).left(54)};
    bmp.Put(2, 4, (uint32_t)(54 + stride * height));
    bmp.Put(22, 4, (uint32_t)height);
    bmp.Put(34, 4, (uint32_t)(stride * height));
    bmp.bytes.resize((qsizetype)(54 + stride * height));
    for (int r = 0; r < height; r++) {
        const unsigned char* in = &rgb[(size_t)(height - 1 - r) * width * 3];
        unsigned char* out = (unsigned char*)bmp.bytes.data() + 54 + (size_t)r * stride;
        for (int x = 0; x < 3 * width; x += 3) {
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
        }
    }
    return bmp.bytes;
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
        // A GIF of the photograph's green; a BMP stores it from the bottom
        // row up.
        std::vector<Pixel> greys(256);
        for (int i = 0; i < 256; i++)
            greys[i] = (Pixel)i * 0x010101u;
        Fixture::GifImage gif;
        gif.width = Width;
        gif.height = Height;
        gif.indices.resize((size_t)Width * Height);
        for (size_t i = 0; i < gif.indices.size(); i++)
            gif.indices[i] = rgb[3 * i + 1];
        s_Made = Fixture::WriteJpeg(Path("photo.jpg"), Width, Height, 3, rgb)
                 && files.SaveFile(Path("photo.png"), photo.get()) == 0
                 && Fixture::WriteTiff(Path("photo.tif"), Width, Height, lzw, rgb)
                 && Fixture::WriteTiff(Path("tiles.tif"), Width, Height, tiles, rgb)
                 && Fixture::WriteGif(Path("photo.gif"), Width, Height, greys, gif)
                 && Fixture::WriteBytes(Path("photo.bmp"), BmpOfSamples(Width, Height, rgb));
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

// Each reader's road for a photograph: JPEG, PNG, TIFF in strips of LZW and
// in tiles, GIF, and BMP from the bottom up; and its first undo state, a
// copy of the whole picture.
TEST_F(PicturePages, APhotographAndItsUndoCopyComeInHugePages)
{
    for (const char* name : {"photo.jpg", "photo.png", "photo.tif", "tiles.tif", "photo.gif", "photo.bmp"}) {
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

// A picture whose file stops early, read as a document's entry into a
// picture made for it (which keeps what was read): rows written in order,
// from the top or from the bottom, cost what they filled and at most the
// rest of the huge page the last of them reached; a band of tiles from the
// top is told whole ahead, and costs at most its rows; tiles shown from the
// bottom up are written row by row out of order, and cost their pages alone.
// The strips hold eight rows, the tiles 256 x 256 pixels, 16 a band.
TEST_F(PicturePages, APictureCutShortCostsWhatItsRowsFilled)
{
    const size_t rowBytes = (size_t)Width * 4, page = PixelPlane::PageSize();
    // The bytes of the pages that the first wholeRows stored rows fill,
    // and the first tileColumns pixels of the tileRows rows after them.
    auto pages = [&](bool bottomUp, int wholeRows, int tileRows, int tileColumns) {
        std::vector<bool> touched(rowBytes * Height / page + 1);
        auto mark = [&](int stored, size_t bytes) {
            const size_t at = (size_t)(bottomUp ? Height - 1 - stored : stored) * rowBytes;
            for (size_t p = at / page; p <= (at + bytes - 1) / page; p++)
                touched[p] = true;
        };
        for (int y = 0; y < wholeRows; y++)
            mark(y, rowBytes);
        for (int y = wholeRows; y < wholeRows + tileRows; y++)
            mark(y, (size_t)tileColumns * 4);
        return (size_t)std::count(touched.begin(), touched.end(), true) * page;
    };
    const struct
    {
        const char* name;
        const char* file;
        int cut;        // the first piece missing
        int lastStored; // the last row read, and its last pixel read
        int lastColumn;
        bool bottomUp;
        size_t most; // bytes resident at most
    } cases[] = {
        {"strips from the top", "photo.tif", 150, 1199, Width - 1, false, 1200 * rowBytes + HugePage},
        {"strips from the bottom", "photo.tif", 150, 1199, Width - 1, true, 1200 * rowBytes + HugePage},
        // Two bands, and five tiles of the third.
        {"tiles from the top", "tiles.tif", 2 * 16 + 5, 767, 5 * 256 - 1, false, 768 * rowBytes + HugePage},
        {"tiles from the bottom", "tiles.tif", 2 * 16 + 5, 767, 5 * 256 - 1, true,
         pages(true, 512, 256, 5 * 256) + 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileBytes cut{Fixture::ReadBytes(Path(c.file))};
        ASSERT_TRUE(cut.CutAt(c.cut) && (!c.bottomUp || cut.BottomUp()));
        const QString path = Path("cut.tif");
        ASSERT_TRUE(Fixture::WriteBytes(path, cut.bytes));
        PixelPlane::ReleaseKeptPixels();
        std::unique_ptr<PixelBuffer> image(FileLoader::CreateImageForRows(Width, Height));
        ASSERT_NE(image, nullptr);
        FileLoader loader(nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.LoadFileTiff(path, image.get()), -1);
        testing::internal::GetCapturedStderr();
        const int y = c.bottomUp ? Height - 1 - c.lastStored : c.lastStored;
        EXPECT_EQ(image->Get(c.lastColumn, y) & 0xFFFFFF, Fixture::PhotoPixel(c.lastColumn, c.lastStored) & 0xFFFFFF);
        const size_t resident = ResidentBytesOf(image->GetData(), rowBytes * Height);
        EXPECT_LT(resident, c.most) << "bytes resident";
    }
}
