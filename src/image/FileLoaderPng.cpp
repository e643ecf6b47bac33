// PNG reading (8-bit RGB and RGBA, the alpha becoming the selection) and
// writing (RGB, or RGBA carrying the selection).
#include "FileLoader.h"

#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "PixelRow.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <vector>

#include <png.h>
#include <zlib.h>

static Pixel* RowWords(PixelBuffer* image, int y)
{
    return static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y)));
}

static void PngRowToImage(const unsigned char* source, PixelBuffer* image, int y, bool alpha)
{
    int width = image->GetWidth();
    Pixel* row = RowWords(image, y);
    if (!alpha) {
        PixelRow::FromRgb(source, row, width);
        return;
    }
    PixelBuffer* mask = image->GetSelectionMask();
    for (int x = 0; x < width; x++, source += 4) {
        row[x] = ((Pixel)source[0] << 16) | ((Pixel)source[1] << 8) | source[2];
        if (source[3] != 0 && mask)
            mask->SetRaw(x, y, 1);
    }
}

// Kept free of objects with destructors: libpng's error handler jumps out.
static PixelBuffer* PngReadImage(FILE* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    PixelBuffer* volatile image = nullptr;
    unsigned char* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete image;
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (bitDepth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)
        || !FileLoader::IsImageSizeAllowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    // Interlaced files are gathered whole and then converted.
    int passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    // Every row is written or the load fails.
    image = FileLoader::CreateImageForRows((int)width, (int)height);
    if (!image)
        png_error(png, "out of memory");
    if (passes == 1) {
        rows = static_cast<unsigned char*>(malloc(rowBytes));
        if (!rows)
            png_error(png, "out of memory");
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, rows, nullptr);
            PngRowToImage(rows, image, (int)y, alpha);
        }
    } else {
        rows = static_cast<unsigned char*>(calloc(height, rowBytes));
        if (!rows)
            png_error(png, "out of memory");
        for (int pass = 0; pass < passes; pass++)
            for (png_uint_32 y = 0; y < height; y++)
                png_read_row(png, rows + y * rowBytes, nullptr);
        for (png_uint_32 y = 0; y < height; y++)
            PngRowToImage(rows + y * rowBytes, image, (int)y, alpha);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(rows);
    return image;
}

PixelBuffer* FileLoader::LoadFilePng(QString fileName)
{
    FILE* file = OpenImageStream(fileName);
    if (!file)
        return nullptr;
    PixelBuffer* image = PngReadImage(file);
    fclose(file);
    return image;
}

// One row as the file stores it: R, G, B and, with alpha, 255 where selected.
static void ImageRowToPng(PixelBuffer* image, int y, bool alpha, unsigned char* row)
{
    int width = image->GetWidth();
    const Pixel* source = image->GetDepth() == 32 ? RowWords(image, y) : nullptr;
    if (source && !alpha) {
        PixelRow::ToRgb(source, row, width);
        return;
    }
    PixelBuffer* mask = image->GetSelectionMask();
    unsigned char* out = row;
    for (int x = 0; x < width; x++) {
        Pixel p = source ? source[x] : image->Get(x, y);
        *out++ = (unsigned char)(p >> 16);
        *out++ = (unsigned char)(p >> 8);
        *out++ = (unsigned char)p;
        if (alpha)
            *out++ = mask->Get(x, y) ? 255 : 0;
    }
}

// True when most bytes equal the byte one pixel to the left, on a sample of
// rows: drawings and screenshots, whose long repeats only a deep search
// finds (and quickly). In photographs a shallower one finds nearly all there
// is, in a fraction of the time.
static bool MostlyFlat(PixelBuffer* image, bool alpha)
{
    int width = image->GetWidth(), height = image->GetHeight();
    size_t channels = alpha ? 4 : 3, same = 0, all = 0;
    std::vector<unsigned char> row((size_t)width * channels);
    for (int y = 0; y < height; y += std::max(1, height / 64)) {
        ImageRowToPng(image, y, alpha, row.data());
        for (size_t i = channels; i < row.size(); i++)
            same += row[i] == row[i - channels];
        all += row.size() - channels;
    }
    return same * 2 > all;
}

// Rows are filtered and compressed in blocks of this many rows, on all
// workers. The blocks depend on the image alone, so a file comes out the
// same however many workers there are.
static const int PngBlockRows = 128;

struct PngBlock
{
    std::vector<unsigned char> data; // raw deflate data
    uLong adler = 1;                 // of the block's filtered rows
    uLong length = 0;                // bytes of filtered rows
    bool ok = false;
};

// The bytes' distance from 0 taken as signed numbers: the measure by which
// libpng's own search picks a row's filter.
static unsigned long FilterCost(const unsigned char* out, size_t n)
{
    unsigned long sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += out[i] < 128 ? out[i] : 256 - out[i];
    return sum;
}

static unsigned char Paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (unsigned char)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Writes the filter byte and the row filtered by the one of the five
// filters that libpng's search would choose, the first of the cheapest.
static void FilterRow(const unsigned char* row, const unsigned char* prev, size_t n, size_t bpp,
                      unsigned char*& best, unsigned char*& trial)
{
    unsigned long bestCost = 0;
    for (int filter = 0; filter < 5; filter++) {
        unsigned char* out = trial + 1;
        for (size_t i = 0; i < n; i++) {
            int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                                                                                               : Paeth(a, b, c);
            out[i] = (unsigned char)(row[i] - predicted);
        }
        trial[0] = (unsigned char)filter;
        unsigned long cost = FilterCost(out, n);
        if (filter == 0 || cost < bestCost) {
            bestCost = cost;
            std::swap(best, trial);
        }
    }
}

// Runs deflate until it has taken all input and done the flush, growing the output.
static bool Pump(z_stream& z, int flush, std::vector<unsigned char>& data)
{
    for (;;) {
        if (z.avail_out == 0) {
            size_t used = data.size();
            data.resize(used + used / 2 + 4096);
            z.next_out = data.data() + used;
            z.avail_out = (uInt)(data.size() - used);
        }
        int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)
            return true;
    }
}

// Rows first .. last - 1 as one part of the image's single deflate stream:
// primed with what precedes it, ended on a byte boundary (the last block
// ends the stream), so that the blocks simply follow one another.
static void CompressPngBlock(PixelBuffer* image, bool alpha, int level, int first, int last, PngBlock& block)
{
    const size_t bpp = alpha ? 4 : 3, n = (size_t)image->GetWidth() * bpp;
    std::vector<unsigned char> prev(n, 0), cur(n), filtered(2 * (n + 1));
    unsigned char* best = filtered.data();
    unsigned char* trial = best + n + 1;
    z_stream z{};
    // The strategy libpng itself takes for filtered rows.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    if (first > 0) {
        const size_t window = 32768;
        int from = std::max(0, first - (int)(window / (n + 1)) - 1);
        std::vector<unsigned char> dictionary;
        if (from > 0)
            ImageRowToPng(image, from - 1, alpha, prev.data());
        for (int y = from; y < first; y++) {
            ImageRowToPng(image, y, alpha, cur.data());
            FilterRow(cur.data(), prev.data(), n, bpp, best, trial);
            dictionary.insert(dictionary.end(), best, best + n + 1);
            std::swap(prev, cur);
        }
        size_t keep = std::min(window, dictionary.size());
        deflateSetDictionary(&z, dictionary.data() + dictionary.size() - keep, (uInt)keep);
    }
    block.data.resize(deflateBound(&z, (uLong)((n + 1) * (last - first))) + 64);
    z.next_out = block.data.data();
    z.avail_out = (uInt)block.data.size();
    bool ok = true;
    for (int y = first; y < last && ok; y++) {
        ImageRowToPng(image, y, alpha, cur.data());
        FilterRow(cur.data(), prev.data(), n, bpp, best, trial);
        block.adler = adler32(block.adler, best, (uInt)(n + 1));
        z.next_in = best;
        z.avail_in = (uInt)(n + 1);
        ok = Pump(z, Z_NO_FLUSH, block.data);
        std::swap(prev, cur);
    }
    ok = ok && Pump(z, last == image->GetHeight() ? Z_FINISH : Z_SYNC_FLUSH, block.data);
    block.data.resize(z.total_out);
    block.length = (uLong)((n + 1) * (last - first));
    block.ok = ok;
    deflateEnd(&z);
}

static bool CompressPngRows(PixelBuffer* image, bool alpha, int level, std::vector<PngBlock>& blocks)
{
    int height = image->GetHeight();
    int count = (height + PngBlockRows - 1) / PngBlockRows;
    try {
        blocks.resize(count);
        auto compress = [&](int begin, int end) {
            for (int k = begin; k < end; k++) {
                try {
                    CompressPngBlock(image, alpha, level, k * PngBlockRows, std::min(height, (k + 1) * PngBlockRows),
                                     blocks[k]);
                } catch (const std::bad_alloc&) {
                    blocks[k].ok = false;
                }
            }
        };
        // A failed run skipped blocks: the file would lack their rows.
        if (!PixelPlane::ForBands(count, PixelPlane::WorkerCount((size_t)image->GetWidth() * height), 1, compress))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const PngBlock& block : blocks)
        if (!block.ok)
            return false;
    return true;
}

// Kept free of objects with destructors: libpng's error handler jumps out.
static int PngWriteChunks(FILE* file, PixelBuffer* image, int alpha, int level, const PngBlock* blocks, int count)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image->GetWidth(), image->GetHeight(), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One zlib stream over all blocks: its header, the blocks' deflate data
    // one IDAT chunk each, and the checksum of all filtered rows.
    static const png_byte idat[5] = {'I', 'D', 'A', 'T', 0};
    const png_byte header[2] = {0x78, (png_byte)(level == 6 ? 0x9C : 0x5E)}; // deflate, 32K window, level class
    uLong adler = 1;
    for (int k = 0; k < count; k++) {
        const PngBlock& block = blocks[k];
        adler = k == 0 ? block.adler : adler32_combine(adler, block.adler, (z_off_t)block.length);
        png_byte trailer[4] = {(png_byte)(adler >> 24), (png_byte)(adler >> 16), (png_byte)(adler >> 8),
                               (png_byte)adler};
        size_t length = block.data.size() + (k == 0 ? 2 : 0) + (k == count - 1 ? 4 : 0);
        png_write_chunk_start(png, idat, (png_uint_32)length);
        if (k == 0)
            png_write_chunk_data(png, header, 2);
        png_write_chunk_data(png, block.data.data(), block.data.size());
        if (k == count - 1)
            png_write_chunk_data(png, trailer, 4);
        png_write_chunk_end(png);
    }
    // libpng's own end refuses chunks it did not compress itself.
    static const png_byte iend[5] = {'I', 'E', 'N', 'D', 0};
    png_write_chunk(png, iend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// The filtering and compression, the bulk of the work, run over all workers
// before libpng writes the chunks around them.
static int PngWriteImage(FILE* file, PixelBuffer* image, int alpha)
{
    // Adaptive row filters as before; the compression level keeps files
    // within a few percent of a full search (drawings) or some 15% at most
    // (photographs) in a third of its time, before the workers divide it.
    std::vector<PngBlock> blocks;
    int level;
    try {
        level = MostlyFlat(image, alpha != 0) ? 6 : 4;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!CompressPngRows(image, alpha != 0, level, blocks))
        return -1;
    return PngWriteChunks(file, image, alpha, level, blocks.data(), (int)blocks.size());
}

int FileLoader::SaveFilePng(QString fileName, PixelBuffer* image)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return -1;
    // An active flag without a mask selects nothing in particular, so it
    // does not turn the whole picture transparent.
    PixelBuffer* mask = image->GetSelectionMask();
    bool alpha = mask && (image->GetSelectionMaskActive() || image->IsSelectionMaskUsed());
    return SaveThroughStream(fileName, image, PngWriteImage, alpha ? 1 : 0);
}
