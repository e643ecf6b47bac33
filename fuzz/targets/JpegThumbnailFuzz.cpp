// JPEG thumbnails, decoded row by row and sampled into the icon box: never
// larger than the box, and none of a file that does not open.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".jpg");
    FileLoader loader(nullptr);
    PixelBuffer* icon = loader.GetIconforJpegFile(path);
    FuzzSupport::CheckImageWithin(icon, loader.GetIconWidth(), loader.GetIconHeight());
    delete icon;
    return 0;
}
