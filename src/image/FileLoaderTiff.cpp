// TIFF reading (plain files and document entries) and writing.
#include "FileLoader.h"

#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelRow.h"
#include "SafeFileSave.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

namespace {

Pixel* RowWords(PixelBuffer* image, int y)
{
    return static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y)));
}

// Stores one row of colour words into the target at its depth: 32 bits take
// the word, 8 bits the red component (the grey value of our own entries),
// 1 bit whether red is non-zero. Columns beyond the target are dropped.
void StoreRow(PixelBuffer* target, int y, const Pixel* row, int count)
{
    if (y < 0 || y >= target->GetHeight())
        return;
    if (count > target->GetWidth())
        count = target->GetWidth();
    switch (target->GetDepth()) {
    case 32: {
        Pixel* out = RowWords(target, y);
        for (int x = 0; x < count; x++)
            out[x] = row[x];
        break;
    }
    case 8: {
        unsigned char* out = static_cast<unsigned char*>(static_cast<void*>(target->GetPixelAddress(0, y)));
        for (int x = 0; x < count; x++)
            out[x] = (unsigned char)(row[x] >> 16);
        break;
    }
    case 1:
        for (int x = 0; x < count; x++)
            target->SetRaw(x, y, (row[x] >> 16) & 0xFF ? 1 : 0);
        break;
    }
}

enum TiffLayout { LayoutOther, LayoutRgb8, LayoutGrey8, LayoutBilevel };

// The layouts that can be read scanline by scanline with exactly the result
// of the library's RGBA interface: what this program writes, and the plain
// strip files most programs write.
TiffLayout DirectLayout(TIFF* tif)
{
    if (TIFFIsTiled(tif))
        return LayoutOther;
    uint16_t photometric = 0, samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG,
             orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return LayoutOther;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT)
        return LayoutOther;
    if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8 && planar == PLANARCONFIG_CONTIG)
        return LayoutRgb8;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 8)
        return LayoutGrey8;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 1)
        return LayoutBilevel;
    return LayoutOther;
}

int ReadDirect(TIFF* tif, TiffLayout layout, int width, int height, PixelBuffer* target)
{
    tmsize_t size = TIFFScanlineSize(tif);
    if (size <= 0)
        return -1;
    std::vector<unsigned char> line((size_t)size);
    std::vector<Pixel> row((size_t)width);
    int rows = height < target->GetHeight() ? height : target->GetHeight();
    for (int y = 0; y < rows; y++) {
        if (TIFFReadScanline(tif, line.data(), (uint32_t)y, 0) < 0)
            return -1;
        const unsigned char* in = line.data();
        if (layout == LayoutRgb8 && target->GetDepth() == 32 && target->GetWidth() == width) {
            // The common case goes straight into the image.
            PixelRow::FromRgb(in, RowWords(target, y), width);
            continue;
        }
        if (layout == LayoutRgb8) {
            PixelRow::FromRgb(in, row.data(), width);
        } else if (layout == LayoutGrey8) {
            PixelRow::FromGrey(in, row.data(), width);
        } else {
            for (int x = 0; x < width; x++)
                row[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
        }
        StoreRow(target, y, row.data(), width);
    }
    return 0;
}

// The general road through the library's RGBA interface; its raster starts
// with the bottom row and holds A, B, G, R from the high byte down.
int ReadRgba(TIFF* tif, int width, int height, PixelBuffer* target)
{
    char message[1024];
    TIFFRGBAImage rgba;
    // Stop at the first damaged strip: going on would leave raster rows
    // unwritten, and the image is made uncleared.
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&rgba, tif, 1, message))
        return -1;
    uint32_t* raster = static_cast<uint32_t*>(_TIFFmalloc((tmsize_t)width * height * (tmsize_t)sizeof(uint32_t)));
    if (!raster) {
        TIFFRGBAImageEnd(&rgba);
        return -1;
    }
    int result = -1;
    if (TIFFRGBAImageGet(&rgba, raster, (uint32_t)width, (uint32_t)height)) {
        std::vector<Pixel> row((size_t)width);
        for (int i = 0; i < height; i++) {
            const uint32_t* in = raster + (size_t)i * width;
            for (int x = 0; x < width; x++) {
                uint32_t w = in[x];
                row[x] = ((w & 0xFF) << 16) + (w & 0xFF00) + ((w >> 16) & 0xFF);
            }
            StoreRow(target, height - 1 - i, row.data(), width);
        }
        result = 0;
    }
    _TIFFfree(raster);
    TIFFRGBAImageEnd(&rgba);
    return result;
}

bool TiffSize(TIFF* tif, int& width, int& height)
{
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    if (!FileLoader::IsImageSizeAllowed(w, h))
        return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// The depth of buffer a picture fills as this program writes its entries:
// one bit, eight bits of grey, or colour.
int TiffDepth(TIFF* tif)
{
    uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (samples == 1 && bits == 1)
        return 1;
    if (samples == 1 && bits == 8 && photometric != PHOTOMETRIC_PALETTE)
        return 8;
    return 32;
}

// A picture of another size or depth than its control file declares is
// refused: padded or cut to fit, a few bytes of entry would stand for a
// picture of any size.
bool EntryFits(TIFF* tif, int width, int height, int depth)
{
    int w, h;
    return (depth == 32 || depth == 8 || depth == 1) && TiffSize(tif, w, h) && w == width && h == height
           && TiffDepth(tif) == depth;
}

int ReadInto(TIFF* tif, int width, int height, PixelBuffer* target)
{
    TiffLayout layout = DirectLayout(tif);
    if (layout != LayoutOther)
        return ReadDirect(tif, layout, width, height, target);
    return ReadRgba(tif, width, height, target);
}

TIFF* OpenTiff(const QString& fileName)
{
    int fd = FileLoader::OpenImageFile(fileName);
    if (fd < 0)
        return nullptr;
    QByteArray path = QFile::encodeName(fileName);
    TIFF* tif = TIFFFdOpen(fd, path.constData(), "r");
    if (!tif)
        close(fd);
    return tif;
}

} // namespace

PixelBuffer* FileLoader::LoadFileTif(QString fileName)
{
    TIFF* tif = OpenTiff(fileName);
    if (!tif)
        return nullptr;
    int width, height;
    PixelBuffer* image = nullptr;
    if (TiffSize(tif, width, height)) {
        // Both roads write every row or fail.
        image = CreateImageForRows(width, height);
        if (image && ReadInto(tif, width, height, image) != 0) {
            delete image;
            image = nullptr;
        }
    }
    TIFFClose(tif);
    return image;
}

int FileLoader::LoadFileTiff(QString fileName, PixelBuffer* image)
{
    TIFF* tif = OpenTiff(fileName);
    if (!tif)
        return -1;
    int result = -1;
    if (image && image->IsValid() && EntryFits(tif, image->GetWidth(), image->GetHeight(), image->GetDepth()))
        result = ReadInto(tif, image->GetWidth(), image->GetHeight(), image);
    TIFFClose(tif);
    return result;
}

bool FileLoader::TiffEntryFits(QString fileName, int width, int height, int depth)
{
    TIFF* tif = OpenTiff(fileName);
    if (!tif)
        return false;
    bool fits = EntryFits(tif, width, height, depth);
    TIFFClose(tif);
    return fits;
}

static int TiffWriteImage(TIFF* tif, PixelBuffer* image)
{
    int width = image->GetWidth();
    int height = image->GetHeight();
    int depth = image->GetDepth();
    uint16_t samples = depth == 32 ? 3 : 1;
    uint16_t bits = depth == 1 ? 1 : 8;
    uint16_t photometric = depth == 32 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, (uint16_t)ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, (uint32_t)0);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)1);
    tmsize_t size = TIFFScanlineSize(tif);
    if (size <= 0)
        return -1;
    unsigned char* line = static_cast<unsigned char*>(_TIFFmalloc(size));
    if (!line)
        return -1;
    int result = 0;
    for (int y = 0; y < height && result == 0; y++) {
        if (depth == 32) {
            PixelRow::ToRgb(RowWords(image, y), line, width);
        } else if (depth == 8) {
            for (int x = 0; x < width; x++)
                line[x] = (unsigned char)image->Get(x, y);
        } else {
            _TIFFmemset(line, 0, size);
            for (int x = 0; x < width; x++)
                if (image->Get(x, y))
                    line[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
        }
        if (TIFFWriteScanline(tif, line, (uint32_t)y, 0) < 0)
            result = -1;
    }
    _TIFFfree(line);
    if (result == 0 && !TIFFFlush(tif))
        result = -1;
    return result;
}

int FileLoader::SaveFileTiff(QString fileName, PixelBuffer* image)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0
        || (image->GetDepth() != 32 && image->GetDepth() != 8 && image->GetDepth() != 1))
        return -1;
    SafeFileSave save(fileName);
    if (!save.Open()) {
        NoteSaveFailure(save.GetError());
        return -1;
    }
    int fd = save.TakeDescriptor();
    errno = 0;
    TIFF* tif = TIFFFdOpen(fd, save.GetTempPath(), "w");
    if (!tif) {
        NoteSaveFailure(errno);
        close(fd);
        return -1;
    }
    // A failed write leaves the system's reason in errno; 0 means the
    // library refused for reasons of its own.
    errno = 0;
    int result = TiffWriteImage(tif, image);
    if (result != 0)
        NoteSaveFailure(errno);
    TIFFClose(tif);
    if (result == 0) {
        result = save.Commit();
        if (result != 0)
            NoteSaveFailure(save.GetError());
    }
    return result;
}
