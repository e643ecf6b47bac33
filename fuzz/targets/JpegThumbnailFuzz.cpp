// JPEG thumbnails, decoded row by row and sampled into the icon box: never
// larger than the box, none of a file that does not open, and the same
// however the memory it is made in was filled.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".jpg");
    FileLoader loader(nullptr);
    FuzzSupport::ReadTwice([&] {
        PixelBuffer* icon = loader.GetIconforJpegFile(path);
        FuzzSupport::CheckImageWithin(icon, loader.GetIconWidth(), loader.GetIconHeight());
        return icon;
    });
    return 0;
}
