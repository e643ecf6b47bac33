// JPEG thumbnails, decoded row by row and sampled into the icon box: never
// larger than the box, none of a file that does not open, and the same
// however the memory it is made in was filled.
#include "FileLoader.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

namespace {

// The size of the first frame, found as libjpeg finds its markers (bytes
// before a marker skipped): a thumbnail decodes that whole frame, which is
// what a run's judge weighs the input's memory and time against.
bool FrameSize(const uint8_t* data, size_t size, int& width, int& height)
{
    size_t at = 2;
    while (at + 4 <= size) {
        const uint8_t marker = data[at + 1];
        if (data[at] != 0xFF || marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size)
                return false;
            height = data[at + 5] << 8 | data[at + 6];
            width = data[at + 7] << 8 | data[at + 8];
            return true;
        }
        at += 2 + ((size_t)data[at + 2] << 8 | data[at + 3]);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".jpg");
    FileLoader loader(nullptr);
    bool made = false;
    FuzzSupport::ReadTwice([&] {
        PixelBuffer* icon = loader.GetIconforJpegFile(path);
        FuzzSupport::CheckImageWithin(icon, loader.GetIconWidth(), loader.GetIconHeight());
        made = icon != nullptr;
        return icon;
    });
    int width = 0, height = 0;
    if (made && FrameSize(data, size, width, height))
        FuzzSupport::TellPicture(width, height);
    return 0;
}
