// Whole documents: the input is the gzip-compressed tar archive itself, read
// as the program opens a document and as the file dialog shows its
// thumbnail.
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".tessel");
    FileLoader loader(nullptr);
    FileLoaderOptions options;
    PixelBuffer* image = loader.LoadFile(path, &options);
    FuzzSupport::CheckReaderImage(image, false);
    delete image;
    PixelBuffer* icon = loader.GetIconforFile(path);
    FuzzSupport::CheckImageWithin(icon, loader.GetIconWidth(), loader.GetIconHeight());
    delete icon;
    return 0;
}
