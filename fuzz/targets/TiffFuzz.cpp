// The TIFF reader, both its scanline road and the library's RGBA road.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".tif");
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFileTif(path);
    FuzzSupport::CheckReaderImage(image);
    delete image;
    return 0;
}
