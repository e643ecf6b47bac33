// Whole documents: the input is the gzip-compressed tar archive itself, read
// as the program opens a document and as the file dialog shows its
// thumbnail.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadDocument(FuzzSupport::WriteInput(data, size, ".tessel"));
}
