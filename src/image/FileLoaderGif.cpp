// GIF reading (the first image) and the small 24-bit BMP reader.
#include "FileLoader.h"

#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelRow.h"

#include <QFile>

#include <cstdio>
#include <new>

#include <gif_lib.h>

void FileLoader::SetGifLine(int y, unsigned char*& pixels, PixelBuffer* image, GifColorType* colours,
                            int colourCount, int left, int width)
{
    const unsigned char* in = pixels;
    pixels += width;
    if (y < 0 || y >= image->GetHeight())
        return;
    Pixel* row = static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y)));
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

PixelBuffer* FileLoader::LoadFileGif(QString fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.constData(), &error);
    if (!gif)
        return nullptr;
    PixelBuffer* image = nullptr;
    // The library de-interlaces while it reads, so rows come in display order.
    if (IsImageSizeAllowed(gif->SWidth, gif->SHeight) && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        SavedImage* first = &gif->SavedImages[0];
        const GifImageDesc& desc = first->ImageDesc;
        // The first image's own map when it has one, as the format defines.
        ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (map && map->Colors && first->RasterBits && desc.Width > 0 && desc.Height > 0) {
            image = CreateImage(gif->SWidth, gif->SHeight);
            if (image) {
                unsigned char* pixels = first->RasterBits;
                for (int y = 0; y < desc.Height; y++)
                    SetGifLine(desc.Top + y, pixels, image, map->Colors, map->ColorCount, desc.Left, desc.Width);
            }
        }
    }
    DGifCloseFile(gif, &error);
    return image;
}

PixelBuffer* FileLoader::LoadFileBmp(QString fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    FILE* file = fopen(path.constData(), "rb");
    if (!file)
        return nullptr;
    unsigned char header[54];
    if (fread(header, 1, sizeof(header), file) != sizeof(header) || header[0] != 'B' || header[1] != 'M') {
        fclose(file);
        return nullptr;
    }
    int width = GetInt(header + 18);
    int height = GetInt(header + 22);
    int bits = header[28] | (header[29] << 8);
    long offset = (long)(unsigned int)GetInt(header + 10);
    if (bits != 24 || !IsImageSizeAllowed(width, height) || fseek(file, offset, SEEK_SET) != 0) {
        fclose(file);
        return nullptr;
    }
    PixelBuffer* image = CreateImage(width, height);
    size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    unsigned char* row = image ? new (std::nothrow) unsigned char[stride] : nullptr;
    if (!row) {
        delete image;
        fclose(file);
        return nullptr;
    }
    for (int r = 0; r < height; r++) {
        if (fread(row, 1, stride, file) != stride) {
            delete[] row;
            delete image;
            fclose(file);
            return nullptr;
        }
        PixelRow::FromBgr(row, static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, height - 1 - r))),
                          width);
    }
    delete[] row;
    fclose(file);
    return image;
}
