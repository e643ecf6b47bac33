// The icon table, read with its length known: every name in its directory
// is asked for, as pictures and as images.
#include "FuzzSupport.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"

#include <QImage>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    // The table is kept apart from the fuzzer's buffer and of exactly its size.
    std::vector<unsigned char> table(data, data + size);
    IconLibrary library(table.data(), (unsigned int)size);
    QStringList names{QStringLiteral("missing")};
    unsigned int count = size >= 4 ? IconLibrary::ReadInt(table.data()) : 0;
    for (unsigned int i = 0; i < count && i < 32 && 4 + (i + 1) * 68ull <= size; i++) {
        const char* name = reinterpret_cast<const char*>(table.data() + 4 + i * 68);
        names << QString::fromLatin1(name, (qsizetype)strnlen(name, 64));
    }
    for (const QString& name : names) {
        PixelBuffer* icon = library.GetIcon(name);
        if (icon && (icon->GetWidth() > (int)IconLibrary::MaxSide || icon->GetHeight() > (int)IconLibrary::MaxSide))
            FuzzSupport::Fail("an icon larger than the table allows");
        delete icon;
        delete library.GetImage(name);
    }
    return 0;
}
