// GIF reading (the first image) and the small 24-bit BMP reader.
#include "FileLoader.h"

#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "PixelRow.h"

#include <QFile>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

void FileLoader::SetGifLine(int y, unsigned char*& pixels, PixelBuffer* image, GifColorType* colours,
                            int colourCount, int left, int width)
{
    const unsigned char* in = pixels;
    pixels += width;
    if (y < 0 || y >= image->GetHeight())
        return;
    Pixel* row = FileLoader::RowWords(image, y);
    int imageWidth = image->GetWidth();
    for (int i = 0; i < width; i++) {
        int x = left + i;
        int c = in[i];
        if (x < 0 || x >= imageWidth || c >= colourCount)
            continue;
        const GifColorType& colour = colours[c];
        row[x] = ((Pixel)colour.Red << 16) | ((Pixel)colour.Green << 8) | colour.Blue;
    }
}

// The image is made uncleared, so that a header claiming a huge screen costs
// nothing before its data is read. Each row of the first image is cleared
// where the image lies as it is reached, for indices beyond the colour map.
static void ClearSpan(PixelBuffer* image, int y, int left, int width)
{
    const int from = std::clamp(left, 0, image->GetWidth());
    const int to = std::clamp((long long)left + width, 0LL, (long long)image->GetWidth());
    if (y >= 0 && y < image->GetHeight() && from < to) {
        FileLoader::WillFill(image, from, y, to - from);
        std::memset(FileLoader::RowWords(image, y) + from, 0, (size_t)(to - from) * sizeof(Pixel));
    }
}

// The screen outside the first image stays black. Cleared without being
// made resident: a huge screen around a small image costs the image.
static void ClearAround(PixelBuffer* image, int left, int top, int width, int height)
{
    const long long w = image->GetWidth(), h = image->GetHeight();
    const long long from = std::clamp<long long>(top, 0, h), to = std::clamp<long long>((long long)top + height, 0, h);
    unsigned char* data = image->GetData();
    const size_t row = (size_t)w * sizeof(Pixel);
    PixelPlane::ZeroUntouched(data, (size_t)from * row);
    const long long l = std::clamp<long long>(left, 0, w), r = std::clamp<long long>((long long)left + width, 0, w);
    for (long long y = from; y < to; y++) {
        unsigned char* start = data + (size_t)y * row;
        if (l >= r) {
            PixelPlane::ZeroUntouched(start, row);
            continue;
        }
        PixelPlane::ZeroUntouched(start, (size_t)l * sizeof(Pixel));
        PixelPlane::ZeroUntouched(start + (size_t)r * sizeof(Pixel), (size_t)(w - r) * sizeof(Pixel));
    }
    PixelPlane::ZeroUntouched(data + (size_t)to * row, (size_t)(h - to) * row);
}

// Reads the first image record row by row straight into the image; later
// images are never read, and nothing of the size its descriptor claims is
// allocated (it may be far larger than the screen). False when the file has
// no image, or its first image is damaged.
static bool ReadFirstGifImage(FileLoader* loader, GifFileType* gif, PixelBuffer* image)
{
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return false;
            const GifImageDesc& desc = gif->Image;
            // The first image's own map when it has one, as the format defines.
            ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!map || !map->Colors || !FileLoader::IsImageSizeAllowed(desc.Width, desc.Height))
                return false;
            std::vector<unsigned char> row((size_t)desc.Width);
            // Interlaced rows are stored in four passes.
            static const int firstRow[4] = {0, 4, 2, 1};
            static const int rowStep[4] = {8, 8, 4, 2};
            int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes; pass++) {
                int first = desc.Interlace ? firstRow[pass] : 0;
                int step = desc.Interlace ? rowStep[pass] : 1;
                for (int y = first; y < desc.Height; y += step) {
                    if (DGifGetLine(gif, row.data(), desc.Width) == GIF_ERROR)
                        return false;
                    unsigned char* pixels = row.data();
                    ClearSpan(image, desc.Top + y, desc.Left, desc.Width);
                    loader->SetGifLine(desc.Top + y, pixels, image, map->Colors, map->ColorCount, desc.Left,
                                       desc.Width);
                }
            }
            ClearAround(image, desc.Left, desc.Top, desc.Width, desc.Height);
            return true;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return false;
}

PixelBuffer* FileLoader::LoadFileGif(QString fileName)
{
    int fd = OpenImageFile(fileName);
    if (fd < 0)
        return nullptr;
    int error = 0;
    // The library closes the descriptor also when it fails.
    GifFileType* gif = DGifOpenFileHandle(fd, &error);
    if (!gif)
        return nullptr;
    std::unique_ptr<PixelBuffer> image(CreateImageForRows(gif->SWidth, gif->SHeight));
    if (image && !ReadFirstGifImage(this, gif, image.get()))
        image.reset();
    DGifCloseFile(gif, &error);
    return image.release();
}

PixelBuffer* FileLoader::LoadFileBmp(QString fileName)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(OpenImageStream(fileName), &fclose);
    if (!file)
        return nullptr;
    unsigned char header[54];
    if (fread(header, 1, sizeof(header), file.get()) != sizeof(header) || header[0] != 'B' || header[1] != 'M')
        return nullptr;
    int width = GetInt(header + 18);
    int height = GetInt(header + 22);
    int bits = header[28] | (header[29] << 8);
    long offset = (long)(unsigned int)GetInt(header + 10);
    if (bits != 24 || !IsImageSizeAllowed(width, height) || fseek(file.get(), offset, SEEK_SET) != 0)
        return nullptr;
    // Every row is written or the load fails.
    std::unique_ptr<PixelBuffer> image(CreateImageForRows(width, height));
    size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    const std::unique_ptr<unsigned char[]> row(image ? new (std::nothrow) unsigned char[stride]() : nullptr);
    if (!row)
        return nullptr;
    for (int r = 0; r < height; r++) {
        if (fread(row.get(), 1, stride, file.get()) != stride)
            return nullptr;
        PixelRow::FromBgr(row.get(),
                          FileLoader::RowToFill(image.get(), height - 1 - r), width);
    }
    return image.release();
}
