// The PNG reader (8-bit RGB and RGBA).
#include "FileLoader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadImage(data, size, ".png", &FileLoader::LoadFilePng);
}
