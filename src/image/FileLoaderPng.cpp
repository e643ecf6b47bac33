// PNG reading (8-bit RGB and RGBA, the alpha becoming the selection) and
// writing (RGB, or RGBA carrying the selection).
#include "FileLoader.h"

#include "Deflate.h"
#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelRow.h"
#include "PngRowFilter.h"
#include "WorkerPool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <png.h>
#include <zlib.h>

static void PngRowToImage(const unsigned char* source, PixelBuffer* image, int y, bool alpha)
{
    int width = image->GetWidth();
    Pixel* row = FileLoader::RowToFill(image, y);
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
    // An interlaced file's rows, each made when its first pass reaches it.
    unsigned char** volatile interlaced = nullptr;
    volatile png_uint_32 interlacedRows = 0;
    auto freeInterlaced = [&] {
        for (png_uint_32 y = 0; interlaced && y < interlacedRows; y++)
            free(interlaced[y]);
        free(interlaced);
    };
    if (setjmp(png_jmpbuf(png))) {
        delete image;
        free(rows);
        freeInterlaced();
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
    // An interlaced file's rows are gathered as its passes reach them and
    // converted once the last pass is read.
    int passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    // Every row is written or the load fails.
    image = FileLoader::CreateImageForRows((int)width, (int)height);
    if (!image)
        png_error(png, "out of memory");
    if (passes == 1) {
        // Cleared, as every buffer a library fills: a byte it left would
        // reach the picture.
        rows = static_cast<unsigned char*>(calloc(1, rowBytes));
        if (!rows)
            png_error(png, "out of memory");
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, rows, nullptr);
            PngRowToImage(rows, image, (int)y, alpha);
        }
    } else {
        // Every pass fills its pixels of the rows it reaches into what the
        // earlier ones left; the last two reach every row. A row is made
        // only once the data gets to it.
        interlaced = static_cast<unsigned char**>(calloc(height, sizeof(unsigned char*)));
        if (!interlaced)
            png_error(png, "out of memory");
        interlacedRows = height;
        for (int pass = 0; pass < passes; pass++)
            for (png_uint_32 y = 0; y < height; y++) {
                if (!PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
                    png_read_row(png, nullptr, nullptr);
                    continue;
                }
                if (!interlaced[y] && !(interlaced[y] = static_cast<unsigned char*>(calloc(1, rowBytes))))
                    png_error(png, "out of memory");
                png_read_row(png, interlaced[y], nullptr);
            }
        for (png_uint_32 y = 0; y < height; y++) {
            if (!interlaced[y])
                png_error(png, "a row no pass reached");
            PngRowToImage(interlaced[y], image, (int)y, alpha);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(rows);
    freeInterlaced();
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
    const Pixel* source = image->GetDepth() == 32 ? FileLoader::RowWords(image, y) : nullptr;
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

// Rows are filtered and compressed in blocks on all workers, each block one
// part of the image's single deflate stream. The blocks depend on the image
// alone, so the file comes out the same however many workers there are and
// whichever of them takes which block. Blocks of about this many filtered
// bytes, at most PngBlockRows rows, give a picture of one megapixel a dozen,
// enough to keep every worker busy for a few bytes of the file each.
static const size_t PngBlockBytes = 256 * 1024;
static const int PngBlockRows = 128;
static const size_t PngWindow = 32768;

// The two kinds of compression. Drawings and screenshots: zlib's search for
// repeats (the strategy libpng itself takes for filtered rows), which finds
// their long ones quickly. Photographs, gradients and enlargements: runs of
// one byte only, which after the row filters find nearly all there is to
// find, in a fraction of the time.
static const Deflate::Settings PngSearch{6, Z_FILTERED};
static const Deflate::Settings PngRuns{1, Z_RLE};
// The search costs two to eight times the time of runs, the more the less
// it finds: it is taken where it at least halves the file.
static const int PngSearchGain = 50;

// How an image is written: its row layout and the kind of compression.
struct PngPlan
{
    bool alpha;
    bool search; // PngSearch, else PngRuns
    size_t bpp, n; // bytes a pixel, a row
    int height, rows, count;
    int Level() const { return search ? PngSearch.level : PngRuns.level; }
    int Strategy() const { return search ? PngSearch.strategy : PngRuns.strategy; }
    int First(int k) const { return k * rows; }
    int Last(int k) const { return std::min(height, (k + 1) * rows); }
};

struct PngBlock
{
    int worker = 0;    // whose output holds the block's deflate data
    size_t at = 0;     // where it starts there
    size_t size = 0;   // its bytes
    uLong adler = 1;   // of the block's filtered rows
    uLong length = 0;  // bytes of filtered rows
};

// One worker's rows, compressor and output: the deflate data of its blocks
// one after another. They are kept from one save to the next: a compressor's
// tables take a third of a megabyte, and fresh memory costs more to touch
// than the compression of a small picture. Only what the blocks fill is
// touched, a third of the rows' bytes in a photograph.
struct PngWorker
{
    std::vector<unsigned char> prev, cur, filtered, dictionary;
    Deflate::Stream stream;
    Deflate::Output output;

    bool SetUp(const PngPlan& plan) { return stream.SetUp(plan.Level(), -15, plan.Strategy()); }
    // Row y of the image converted, filtered over prev and made the next prev.
    const unsigned char* FilterRow(PixelBuffer* image, const PngPlan& plan, int y)
    {
        ImageRowToPng(image, y, plan.alpha, cur.data());
        const unsigned char* row = PngRowFilter::Choose(cur.data(), prev.data(), plan.n, plan.bpp, filtered.data());
        std::swap(prev, cur);
        return row;
    }
    // Rows first to last - 1 filtered, each over the row above it, added to
    // bytes; prev is then the last of them.
    void FilterRows(PixelBuffer* image, const PngPlan& plan, int first, int last, std::vector<unsigned char>& bytes)
    {
        prev.assign(plan.n, 0);
        cur.resize(plan.n);
        filtered.resize(5 * (plan.n + 1));
        if (first > 0)
            ImageRowToPng(image, first - 1, plan.alpha, prev.data());
        for (int y = first; y < last; y++) {
            const unsigned char* row = FilterRow(image, plan, y);
            bytes.insert(bytes.end(), row, row + plan.n + 1);
        }
    }
};

// Block k as one part of the image's single deflate stream: primed with the
// rows before it, as far back as deflate may refer, and ended on a byte
// boundary (the last block ends the stream), so that the blocks simply
// follow one another.
static bool CompressPngBlock(PixelBuffer* image, const PngPlan& plan, PngWorker& w, PngBlock& block, int k)
{
    const size_t n = plan.n;
    const int first = plan.First(k), last = plan.Last(k);
    if (!w.SetUp(plan))
        return false;
    // A run may go on from the last byte before the block; a search looks
    // back over the whole window.
    const int back = plan.search ? (int)(PngWindow / (n + 1)) + 1 : 1;
    w.dictionary.clear();
    w.FilterRows(image, plan, std::max(0, first - back), first, w.dictionary);
    if (first > 0) {
        size_t keep = std::min(PngWindow, w.dictionary.size());
        if (deflateSetDictionary(&w.stream.z, w.dictionary.data() + w.dictionary.size() - keep, (uInt)keep) != Z_OK)
            return false;
    }
    z_stream& z = w.stream.z;
    block.at = w.output.used;
    if (!w.output.Begin(z, (n + 1) * (last - first)))
        return false;
    for (int y = first; y < last; y++) {
        const unsigned char* row = w.FilterRow(image, plan, y);
        block.adler = adler32(block.adler, row, (uInt)(n + 1));
        z.next_in = const_cast<unsigned char*>(row);
        z.avail_in = (uInt)(n + 1);
        if (!Deflate::InRoom(z, Z_NO_FLUSH))
            return false;
    }
    if (!Deflate::InRoom(z, last == plan.height ? Z_FINISH : Z_SYNC_FLUSH))
        return false;
    block.size = w.output.End(z);
    block.length = (uLong)((n + 1) * (last - first));
    return true;
}

// The workers of one save: those of the last save, or its own while another
// save holds them. A worker keeps at most this much output for the next.
static const size_t PngKeptOutput = 32u << 20;

class PngSave
{
public:
    // Filters and compresses every block over all workers; false when one failed.
    bool Compress(PixelBuffer* image, const PngPlan& plan, std::vector<PngBlock>& blocks)
    {
        std::vector<std::unique_ptr<PngWorker>>& workers = m_Workers.Ready();
        blocks.assign(plan.count, PngBlock());
        std::vector<char> done(plan.count, 0);
        // A failed task skipped blocks: the file would lack their rows.
        WorkerPool& pool = WorkerPool::Instance();
        bool run = pool.Run(plan.count, pool.Size(), [&](long long k, int slot) {
            blocks[k].worker = slot;
            done[k] = CompressPngBlock(image, plan, *workers[slot], blocks[k], (int)k);
        });
        return run && std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; });
    }
    const unsigned char* Data(const PngBlock& block) { return m_Workers.Data(block.worker, block.at); }
    // Whether the search pays on this image, its sample filtered by the
    // workers that then compress the blocks.
    bool SearchPays(PixelBuffer* image, const PngPlan& plan)
    {
        std::vector<std::unique_ptr<PngWorker>>& workers = m_Workers.Ready();
        auto band = [&](int first, int last, int slot, std::vector<unsigned char>& bytes) {
            workers[slot]->FilterRows(image, plan, first, last, bytes);
        };
        return Deflate::SearchPays(plan.height, band, PngSearch, PngRuns, PngSearchGain);
    }

private:
    Deflate::Workers<PngWorker> m_Workers{PngKeptOutput};
};

// Kept free of objects with destructors: libpng's error handler jumps out.
static int PngWriteChunks(FILE* file, PixelBuffer* image, const PngPlan& plan, const PngBlock* blocks,
                          PngSave& save)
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
                 plan.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One zlib stream over all blocks: its header, the blocks' deflate data
    // one IDAT chunk each, and the checksum of all filtered rows. The header
    // names the level class as zlib itself would: default, or fastest for runs.
    static const png_byte idat[5] = {'I', 'D', 'A', 'T', 0};
    const png_byte header[2] = {0x78, (png_byte)(plan.search ? 0x9C : 0x01)};
    const int count = plan.count;
    uLong adler = 1;
    for (int k = 0; k < count; k++) {
        const PngBlock& block = blocks[k];
        adler = k == 0 ? block.adler : adler32_combine(adler, block.adler, (z_off_t)block.length);
        png_byte trailer[4] = {(png_byte)(adler >> 24), (png_byte)(adler >> 16), (png_byte)(adler >> 8),
                               (png_byte)adler};
        size_t length = block.size + (k == 0 ? 2 : 0) + (k == count - 1 ? 4 : 0);
        png_write_chunk_start(png, idat, (png_uint_32)length);
        if (k == 0)
            png_write_chunk_data(png, header, 2);
        png_write_chunk_data(png, save.Data(block), block.size);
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
    PngPlan plan;
    plan.alpha = alpha != 0;
    plan.bpp = plan.alpha ? 4 : 3;
    plan.n = (size_t)image->GetWidth() * plan.bpp;
    plan.height = image->GetHeight();
    plan.rows = (int)std::clamp(PngBlockBytes / (plan.n + 1), (size_t)1, (size_t)PngBlockRows);
    plan.count = (plan.height + plan.rows - 1) / plan.rows;
    std::vector<PngBlock> blocks;
    PngSave save;
    // What fails here is memory (a worker's included), and the user is told so.
    bool compressed = false;
    try {
        plan.search = save.SearchPays(image, plan);
        compressed = save.Compress(image, plan, blocks);
    } catch (const std::bad_alloc&) {
    }
    if (!compressed) {
        errno = ENOMEM;
        return -1;
    }
    return PngWriteChunks(file, image, plan, blocks.data(), save);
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
