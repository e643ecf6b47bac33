// The rotation end-to-end test's reference: what the image library itself
// makes of a picture file, to be compared with what the program shows.
//   rotate <in.png> <degrees> <out.png>   turns the picture clockwise by the
//                                         angle, as a typed free angle does;
//   cut <in.png> <x1> <y1> <x2> <y2> <out.png>
//                                         copies the rectangle with these
//                                         corners;
//   same <a.png> <b.png>                  succeeds when both pictures have the
//                                         same size and pixels.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "PixelBuffer.h"
#include "RectRegion.h"

namespace {

std::unique_ptr<PixelBuffer> Read(const char* name)
{
    const QImage image = QImage(QString::fromLocal8Bit(name)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", name);
        return nullptr;
    }
    auto buffer = std::make_unique<PixelBuffer>(image.width(), image.height(), 32, true, true, true);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            buffer->Set(x, y, image.pixel(x, y) & 0xFFFFFF);
    return buffer;
}

int Write(PixelBuffer* buffer, const char* name)
{
    if (!buffer) {
        std::fprintf(stderr, "the library gave no picture for %s\n", name);
        return 1;
    }
    QImage image(buffer->GetWidth(), buffer->GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | buffer->Get(x, y));
    return image.save(QString::fromLocal8Bit(name), "PNG") ? 0 : 1;
}

int Same(const char* a, const char* b)
{
    const QImage first = QImage(QString::fromLocal8Bit(a)).convertToFormat(QImage::Format_RGB32);
    const QImage second = QImage(QString::fromLocal8Bit(b)).convertToFormat(QImage::Format_RGB32);
    if (first.isNull() || second.isNull() || first.size() != second.size()) {
        std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", a, first.width(), first.height(), b, second.width(),
                     second.height());
        return 1;
    }
    if (first != second) {
        std::fprintf(stderr, "%s and %s differ in their pixels\n", a, b);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "rotate") == 0) {
        std::unique_ptr<PixelBuffer> in = Read(argv[2]);
        if (!in)
            return 1;
        std::unique_ptr<PixelBuffer> out(in->Rotate(std::atof(argv[3]) * 3.141592653589793 / 180.0));
        return Write(out.get(), argv[4]);
    }
    if (argc == 8 && std::strcmp(argv[1], "cut") == 0) {
        std::unique_ptr<PixelBuffer> in = Read(argv[2]);
        if (!in)
            return 1;
        RectRegion region;
        region.SetXYXY(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
        std::unique_ptr<PixelBuffer> out(in->CreateNewImageFromRegion(region));
        return Write(out.get(), argv[7]);
    }
    if (argc == 4 && std::strcmp(argv[1], "same") == 0)
        return Same(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: %s rotate <in.png> <degrees> <out.png> | cut <in.png> <x1> <y1> <x2> <y2> <out.png> | "
                 "same <a.png> <b.png>\n",
                 argv[0]);
    return 2;
}
