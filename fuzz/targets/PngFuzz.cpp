// The PNG reader (8-bit RGB and RGBA).
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".png");
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFilePng(path);
    FuzzSupport::CheckReaderImage(image);
    delete image;
    return 0;
}
