// The JPEG reader.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

// Writes the input as a .jpg file, reads it once with the JPEG reader, checks any picture handed
// out, then frees it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".jpg");
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFileJpeg(path);
    FuzzSupport::CheckReaderImage(image);
    delete image;
    return 0;
}
