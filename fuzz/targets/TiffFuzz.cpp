// The TIFF reader, both its scanline road and the library's RGBA road.
#include "FileLoader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadImage(data, size, ".tif", &FileLoader::LoadFileTif);
}
