// PNG reading (8-bit RGB and RGBA, the alpha becoming the selection) and
// writing (RGB, or RGBA carrying the selection).
#include "FileLoader.h"

#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelRow.h"

#include <QFile>

#include <csetjmp>
#include <cstdlib>

#include <png.h>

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

static int PngWriteImage(FILE* file, PixelBuffer* image, int alpha)
{
    int width = image->GetWidth();
    int height = image->GetHeight();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    unsigned char* volatile row = static_cast<unsigned char*>(malloc((size_t)width * 4));
    if (!row) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(row);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    PixelBuffer* mask = image->GetSelectionMask();
    bool words = image->GetDepth() == 32;
    for (int y = 0; y < height; y++) {
        const Pixel* source = words ? RowWords(image, y) : nullptr;
        if (source && !alpha) {
            PixelRow::ToRgb(source, row, width);
            png_write_row(png, row);
            continue;
        }
        unsigned char* out = row;
        for (int x = 0; x < width; x++) {
            Pixel p = source ? source[x] : image->Get(x, y);
            *out++ = (unsigned char)(p >> 16);
            *out++ = (unsigned char)(p >> 8);
            *out++ = (unsigned char)p;
            if (alpha)
                *out++ = mask->Get(x, y) ? 255 : 0;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    free(row);
    return 0;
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
