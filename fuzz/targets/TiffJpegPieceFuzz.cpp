// The JPEG pieces of a TIFF decoded by the program's own JPEG reading: every
// row of every piece until the first damage. A row given is whole: each of
// its bytes is read, so that one libjpeg left unwritten shows under a memory
// checker.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "TiffJpegPiece.h"

#include <QFile>

#include <vector>

#include <tiffio.h>

namespace {

// Enough rows for every seed, few enough that an input of many pieces on
// one valid stream stays quick (the reader refuses shared pieces before it
// decodes any).
const uint64_t RowLimit = 1 << 16;

int Ignore(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, ".tif");
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Ignore, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Ignore, nullptr);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(path).constData(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return 0;
    // Only pictures the TIFF reader takes reach the decoding: it refuses any
    // other size first.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (FileLoader::IsImageSizeWithinLimits(width, height) && TiffJpegPiece::Handles(tif)) {
        TiffJpegPiece reader(tif, uint64_t(size));
        std::vector<unsigned char> row(reader.GetRowBytes());
        const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        uint64_t rows = 0;
        unsigned sum = 0;
        for (uint32_t k = 0; k < pieces && rows < RowLimit && reader.Begin(k); k++)
            for (uint32_t y = 0; y < reader.GetRows() && rows < RowLimit; y++, rows++) {
                if (!reader.ReadRow(row.data())) {
                    rows = RowLimit;
                    break;
                }
                for (unsigned char b : row)
                    sum += b;
            }
        if (sum == 1u << 31)
            FuzzSupport::Fail("never: the sum only keeps the rows read");
    }
    TIFFClose(tif);
    return 0;
}
