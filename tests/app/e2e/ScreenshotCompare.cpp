// The end-to-end test's picture tool:
//   make <file.png>                 writes the test photo, a 120 x 90 pattern
//                                   in which every row and column differs;
//   make16 <file.png>               writes it with 16-bit RGBA samples;
//   compare <photo.png> <shot.png>  succeeds when the top-left corner of the
//                                   screenshot shows the photo pixel for pixel;
//   turn <photo.png> <out.png>      writes the photo turned a quarter clockwise.
#include <QGuiApplication>
#include <QImage>
#include <QTransform>

#include <cstdio>
#include <cstring>

namespace {
QImage MakePhoto()
{
    QImage image(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int r = (x * 2) & 255;
            int g = (y * 3) & 255;
            int b = ((x ^ y) * 5) & 255;
            if (x < 60 && y < 45) {
                r = 255;
                g = 0;
                b = 0;
            }
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

int Compare(const char* photoName, const char* shotName)
{
    const QImage photo(QString::fromLocal8Bit(photoName));
    const QImage shot(QString::fromLocal8Bit(shotName));
    if (photo.isNull() || shot.isNull()) {
        std::fprintf(stderr, "cannot read %s or %s\n", photoName, shotName);
        return 1;
    }
    if (shot.width() < photo.width() || shot.height() < photo.height()) {
        std::fprintf(stderr, "screenshot %dx%d is smaller than the photo %dx%d\n", shot.width(), shot.height(),
                     photo.width(), photo.height());
        return 1;
    }
    int differing = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb want = photo.pixel(x, y) & 0xFFFFFF;
            const QRgb got = shot.pixel(x, y) & 0xFFFFFF;
            if (want != got && differing++ < 10)
                std::fprintf(stderr, "pixel (%d, %d): expected %06x, shown %06x\n", x, y, want, got);
        }
    if (differing) {
        std::fprintf(stderr, "%d of %d pixels differ\n", differing, photo.width() * photo.height());
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return MakePhoto().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "make16") == 0)
        return MakePhoto().convertToFormat(QImage::Format_RGBA64).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "turn") == 0)
        return QImage(QString::fromLocal8Bit(argv[2])).transformed(QTransform().rotate(90)).save(
                   QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s make <file.png> | make16 <file.png> | compare <photo.png> <shot.png> | turn <photo.png> <out.png>\n", argv[0]);
    return 2;
}
