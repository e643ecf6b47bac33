// The end-to-end test's picture tool:
//   make <file.png>                 writes the test photo, a 120 x 90 pattern
//                                   in which every row and column differs;
//   make16 <file.png>               writes it with 16-bit RGBA samples;
//   compare <photo.png> <shot.png>  succeeds when the top-left corner of the
//                                   screenshot shows the photo pixel for pixel;
//   turn <photo.png> <out.png>      writes the photo turned a quarter clockwise.
//   white <w> <h> <out.png>         writes a white picture;
//   stroke <in.png> <events> <size> <rrggbb> <out.png>
//                                   paints the brush stroke that the mouse
//                                   events (lines "press|move|release x y")
//                                   make with the round brush of that size;
//   fill <in.png> <x> <y> <rrggbb> <out.png>
//                                   paints the 4-connected area of the colour
//                                   at (x, y);
//   blackwhite <in.png> <out.png>   mixes every pixel from black to white by
//                                   its mean brightness;
//   rectangle <in.png> <x1> <y1> <x2> <y2> <width> <rrggbb> <inner rrggbb|-> <out.png>
//                                   paints a band of that width inside the
//                                   box, the rest inside with the inner colour;
//   ellipse <in.png> <cx> <cy> <rx> <ry> <width> <rrggbb> <inner rrggbb|-> <out.png>
//                                   paints an ellipse ring of that width
//                                   and its inside, by the rules the
//                                   panel tests use (ShapeRules.h);
//   paste <in.png> <source.png> <x> <y> <w> <h> <dx> <dy> <keep> <out.png>
//                                   mixes the w x h block of the source at
//                                   (x, y) into the picture, moved by (dx, dy);
//                                   the picture's colour keeps <keep> percent;
//   pattern <w> <h> <out.png>       writes a picture (at most 64 x 64) in which
//                                   every pixel has a colour of its own;
//   zoom <in.png> <factor> <out.png>
//                                   shows the picture at a zoom factor: n >= 2
//                                   as n x n blocks, -n as every n-th pixel;
//   grid <in.png> <spacing> <rrggbb> <out.png>
//                                   draws a grid line over every spacing-th
//                                   column and row, starting at 0.
// The paintings are worked out here from the brush's rule and the pointer
// path, apart from the program's painting code.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ShapeRules.h"

namespace {
// A picture read from a file, as 32-bit RGB; null when it cannot be read.
QImage Read(const char* name)
{
    return QImage(QString::fromLocal8Bit(name)).convertToFormat(QImage::Format_RGB32);
}

// Writes the picture as PNG; the tool's exit status.
int Write(const QImage& image, const char* name)
{
    return image.save(QString::fromLocal8Bit(name), "PNG") ? 0 : 1;
}

// A colour given as rrggbb.
QRgb Colour(const char* hex)
{
    return QRgb(std::strtoul(hex, nullptr, 16));
}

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
// The round brush of size n: pixel (i, j) of the upper left quarter is set,
// with its three mirror images, when its centre lies within n / 2 of the
// shape's centre (in single precision, as the panel computes it).
std::vector<bool> Circle(int n)
{
    std::vector<bool> shape(size_t(n) * n, false);
    const float c = (n - 1) * 0.5f;
    for (int j = 0; j < (n + 1) / 2; ++j)
        for (int i = 0; i < (n + 1) / 2; ++i) {
            const float d = float(std::sqrt(double((c - j) * (c - j) + (c - i) * (c - i))));
            if (2 * d <= float(n))
                for (int y : {j, n - 1 - j})
                    for (int x : {i, n - 1 - i})
                        shape[size_t(y) * n + x] = true;
        }
    return shape;
}

struct Stroke
{
    QImage* image;
    std::vector<bool> shape;
    int n;
    QRgb colour;

    // A stamp whose top-left corner lies at (x, y).
    void Stamp(int x, int y)
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                if (shape[size_t(j) * n + i] && image->rect().contains(x + i, y + j))
                    image->setPixel(x + i, y + j, colour);
    }

    // Stamps every step from (x1, y1) towards (x2, y2) along the longer
    // axis, the end point left out: the next event stamps it.
    void Walk(int x1, int y1, int x2, int y2)
    {
        const long long dx = x1 - x2, dy = y1 - y2, adx = std::llabs(dx), ady = std::llabs(dy);
        if (adx > ady)
            for (long long s = 0; s < adx; ++s)
                Stamp(int(x1 + (dx < 0 ? s : -s)), int(y1 - dy * s / adx));
        else
            for (long long s = 0; s < ady; ++s)
                Stamp(int(x1 - dx * s / ady), int(y1 + (dy < 0 ? s : -s)));
    }
};

int PaintStroke(const char* in, const char* events, int size, QRgb colour, const char* out)
{
    QImage image = Read(in);
    QFile log(QString::fromLocal8Bit(events));
    if (image.isNull() || !log.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s or %s\n", in, events);
        return 1;
    }
    Stroke stroke{&image, Circle(size), size, colour | 0xFF000000u};
    bool held = false, previous = false;
    int px = 0, py = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        // The stamp's corner: the pointer minus half the shape.
        const int x = f[1].toInt() - size / 2, y = f[2].toInt() - size / 2;
        if (f[0] == "press") {
            held = true;
            previous = false;
        }
        if (!held)
            continue; // a move without a button paints nothing
        if (!previous || (px == x && py == y))
            stroke.Stamp(x, y);
        else
            stroke.Walk(px, py, x, y);
        previous = f[0] != "release";
        held = previous;
        px = x;
        py = y;
    }
    return Write(image, out);
}

int PaintFill(const char* in, int x, int y, QRgb colour, const char* out)
{
    QImage image = Read(in);
    if (image.isNull() || !image.rect().contains(x, y))
        return 1;
    const QRgb seed = image.pixel(x, y);
    colour |= 0xFF000000u;
    std::vector<bool> seen(size_t(image.width()) * image.height(), false);
    std::vector<QPoint> todo{QPoint(x, y)};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!image.rect().contains(p) || seen[size_t(p.y()) * image.width() + p.x()] || image.pixel(p) != seed)
            continue;
        seen[size_t(p.y()) * image.width() + p.x()] = true;
        todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i)
            if (seen[size_t(j) * image.width() + i])
                image.setPixel(i, j, colour);
    return Write(image, out);
}
// Each channel of the result is 255 f rounded, f the mean of the three
// channels as a fraction of 255, in the single precision the mix uses.
int BlackWhite(const char* inName, const char* outName)
{
    QImage image = Read(inName);
    if (image.isNull())
        return 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const float r = float(qRed(p) / 255.0), g = float(qGreen(p) / 255.0), b = float(qBlue(p) / 255.0);
            const float f = std::min(float((r + g + b) / 3.0), 1.0f);
            const int v = std::clamp(int(255.0f * f + 0.5f), 0, 255);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return Write(image, outName);
}

// A picture the shape rules paint into: the line colour for the outline,
// the inner colour (when given) inside.
struct Shape
{
    QImage image;
    QRgb line;
    QRgb inner;
    bool hasInner;
    void Set(int x, int y, QRgb c)
    {
        if (image.rect().contains(x, y))
            image.setPixel(x, y, c | 0xFF000000u);
    }
};

int PaintShape(char** argv)
{
    Shape s;
    s.image = Read(argv[2]);
    if (s.image.isNull())
        return 1;
    const int a = std::atoi(argv[3]), b = std::atoi(argv[4]), c = std::atoi(argv[5]), d = std::atoi(argv[6]);
    const int w = std::atoi(argv[7]);
    s.line = Colour(argv[8]);
    s.hasInner = std::strcmp(argv[9], "-") != 0;
    s.inner = s.hasInner ? Colour(argv[9]) : 0;
    auto put = [&](int x, int y, bool in) { s.Set(x, y, in ? s.inner : s.line); };
    if (std::strcmp(argv[1], "rectangle") == 0)
        ShapeRules::Rectangle(a, b, c, d, w, s.hasInner, put);
    else
        ShapeRules::Ellipse(a, b, c, d, w, s.hasInner, put);
    return Write(s.image, argv[10]);
}

// A motive stamped into a picture: per channel, rounded,
// (old * keep + motive * (100 - keep) + 50) / 100.
int PasteBlock(char** a)
{
    QImage image = Read(a[0]);
    const QImage source = Read(a[1]);
    if (image.isNull() || source.isNull())
        return 1;
    const int x0 = std::atoi(a[2]), y0 = std::atoi(a[3]), w = std::atoi(a[4]), h = std::atoi(a[5]);
    const int dx = std::atoi(a[6]), dy = std::atoi(a[7]), keep = std::atoi(a[8]);
    auto mix = [keep](int old, int motive) { return (old * keep + motive * (100 - keep) + 50) / 100; };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int x = x0 + dx + i, y = y0 + dy + j;
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
                continue;
            const QRgb old = image.pixel(x, y), motive = source.pixel(x0 + i, y0 + j);
            image.setPixel(x, y, qRgb(mix(qRed(old), qRed(motive)), mix(qGreen(old), qGreen(motive)),
                                      mix(qBlue(old), qBlue(motive))));
        }
    return Write(image, a[9]);
}

QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 4) & 255, (y * 4) & 255, (x * 7 + y * 13) & 255));
    return image;
}

int ZoomPicture(const char* in, int factor, const char* out)
{
    const QImage image = Read(in);
    if (image.isNull() || factor == 0 || factor == -1)
        return 1;
    const int s = -factor;
    const int w = factor >= 1 ? image.width() * factor : (image.width() + s - 1) / s;
    const int h = factor >= 1 ? image.height() * factor : (image.height() + s - 1) / s;
    QImage zoomed(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            zoomed.setPixel(x, y, factor >= 1 ? image.pixel(x / factor, y / factor) : image.pixel(x * s, y * s));
    return Write(zoomed, out);
}

int DrawGrid(const char* in, int spacing, QRgb colour, const char* out)
{
    QImage image = Read(in);
    if (image.isNull() || spacing < 1)
        return 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x % spacing == 0 || y % spacing == 0)
                image.setPixel(x, y, colour | 0xFF000000u);
    return Write(image, out);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return Write(MakePhoto(), argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "make16") == 0)
        return Write(MakePhoto().convertToFormat(QImage::Format_RGBA64), argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "turn") == 0)
        return Write(Read(argv[2]).transformed(QTransform().rotate(90)), argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return Compare(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "white") == 0) {
        QImage white(std::atoi(argv[2]), std::atoi(argv[3]), QImage::Format_RGB32);
        white.fill(Qt::white);
        return Write(white, argv[4]);
    }
    if (argc == 7 && std::strcmp(argv[1], "stroke") == 0)
        return PaintStroke(argv[2], argv[3], std::atoi(argv[4]), Colour(argv[5]), argv[6]);
    if (argc == 7 && std::strcmp(argv[1], "fill") == 0)
        return PaintFill(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), Colour(argv[5]), argv[6]);
    if (argc == 4 && std::strcmp(argv[1], "blackwhite") == 0)
        return BlackWhite(argv[2], argv[3]);
    if (argc == 11 && (std::strcmp(argv[1], "rectangle") == 0 || std::strcmp(argv[1], "ellipse") == 0))
        return PaintShape(argv);
    if (argc == 12 && std::strcmp(argv[1], "paste") == 0)
        return PasteBlock(argv + 2);
    if (argc == 5 && std::strcmp(argv[1], "pattern") == 0) {
        const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
        if (w < 1 || h < 1 || w > 64 || h > 64)
            return 1;
        return Write(Pattern(w, h), argv[4]);
    }
    if (argc == 5 && std::strcmp(argv[1], "zoom") == 0)
        return ZoomPicture(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 6 && std::strcmp(argv[1], "grid") == 0)
        return DrawGrid(argv[2], std::atoi(argv[3]), Colour(argv[4]), argv[5]);
    std::fprintf(stderr, "usage: %s make | make16 | compare | turn | white | stroke | fill | blackwhite | rectangle | ellipse | paste | pattern | zoom | grid, with the arguments listed at the top of its source\n", argv[0]);
    return 2;
}
