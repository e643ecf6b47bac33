// The EXIF lines of a JPEG file, as the JPEG reader collects them after the
// pixels: each becomes one "name = value" line without control characters.
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".jpg");
    FileLoader loader(nullptr);
    FileLoaderOptions options;
    // A name without a known extension only hands the loader its options.
    loader.LoadFile(QString(), &options);
    loader.LoadExifData(path);
    for (const QString& line : *options.GetExifInfo()) {
        if (!line.contains(QLatin1String(" = ")))
            FuzzSupport::Fail("an EXIF line without its separator");
        for (QChar c : line)
            if (c.unicode() < 0x20)
                FuzzSupport::Fail("a control character in an EXIF line");
    }
    return 0;
}
