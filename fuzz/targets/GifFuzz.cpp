// The GIF reader (the first image).
#include "FileLoader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadImage(data, size, ".gif", &FileLoader::LoadFileGif);
}
