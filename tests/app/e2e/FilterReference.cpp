// The filter end-to-end test's reference: what the filter library itself
// makes of a picture, apart from the program and its panel.
//   tessel_filter_reference <in.png> <out.png> <step>...
// Each step runs on the result of the one before: "median", "middle" or
// "sharp" (half width 1, every pixel, as a new filter panel has it), or
// "kernel:<path>" (the kernel of that path from the built-in kernel set,
// unpacked into a directory of its own).
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Filter.h"
#include "PixelBuffer.h"
#include "QuilHandler.h"

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <in.png> <out.png> median|middle|sharp|kernel:<path>...\n", argv[0]);
        return 2;
    }
    const QImage in = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (in.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    PixelBuffer image(in.width(), in.height(), 32, false, false, false);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            image.Set(x, y, in.pixel(x, y) & 0xFFFFFF);

    QTemporaryDir kernels;
    std::unique_ptr<QuilHandler> handler;
    for (int i = 3; i < argc; ++i) {
        const char* step = argv[i];
        const int type = !std::strcmp(step, "median") ? 1 : !std::strcmp(step, "middle") ? 2
                         : !std::strcmp(step, "sharp")  ? 3
                                                        : 0;
        if (type != 0) {
            Filter filter(nullptr);
            filter.SetFilterType(type);
            filter.SetFilterWidth(1);
            filter.SetOriginalBuffer(&image);
            filter.DoFilter();
        } else if (!std::strncmp(step, "kernel:", 7)) {
            if (!handler)
                handler = std::make_unique<QuilHandler>(kernels.path());
            const QString name = QString::fromLocal8Bit(step + 7);
            if (!handler->GetKernalNames()->contains(name)) {
                std::fprintf(stderr, "no kernel %s\n", step + 7);
                return 1;
            }
            handler->ProcessImage(&image, name);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step);
            return 2;
        }
    }

    QImage out(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, 0xFF000000u | image.Get(x, y));
    return out.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
