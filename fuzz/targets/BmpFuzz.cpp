// The 24-bit BMP reader.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

// Writes the input as a .bmp file, reads it once with the BMP reader, checks any picture handed
// out, then frees it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".bmp");
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFileBmp(path);
    FuzzSupport::CheckReaderImage(image);
    delete image;
    return 0;
}
