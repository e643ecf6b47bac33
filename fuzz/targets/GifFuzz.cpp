// The GIF reader (the first image).
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".gif");
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFileGif(path);
    FuzzSupport::CheckReaderImage(image);
    delete image;
    return 0;
}
