// Whole documents as their uncompressed tar archive, compressed here and
// read as DocumentFuzz reads them: a mutation lands in the tar headers, the
// pax records and the control file, where a change of the compressed
// stream seldom does.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray gzip = FuzzSupport::Gzip(data, size);
    const QString path = FuzzSupport::WriteInput(reinterpret_cast<const uint8_t*>(gzip.constData()),
                                                 size_t(gzip.size()), ".tessel");
    return FuzzSupport::ReadDocument(path);
}
