// Draws the program's built-in icons as PNG files.
//
// Each picture is drawn here from simple shapes painted with QPainter at the sizes the
// icon table expects. The PNGs are kept in the repository, so this program only
// runs when a picture changes:
//   cmake --build build --target tessel_draw_icons
//   QT_QPA_PLATFORM=offscreen build/src/widgets/tessel_draw_icons data/icons [sheet.png]
// The optional second argument writes a contact sheet of all icons for review.
//
// Every file is written as plain 8-bit RGB. The colour 0x010101 is the key
// colour of the icon table (transparent); only "Info" and "Quillwork" use it,
// every other icon is kept free of it.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QConicalGradient>
#include <QRadialGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Render writes this value for every untouched pixel of a Key icon and moves any blended pixel
// that lands on it to 0x020202; ContactSheet compares the low 24 bits of each pixel against it to
// mark key pixels.
const QRgb KeyColour = 0x010101;

// Shared palette for the icon drawings; Speckle picks from five of these by index, so their order
// in its array matters there, not here.
const QColor Ink(0x2b, 0x3a, 0x4a);
const QColor Blue(0x2f, 0x6f, 0xc0);
const QColor Red(0xd0, 0x40, 0x3a);
const QColor Green(0x3c, 0x9a, 0x48);
const QColor Yellow(0xf2, 0xc2, 0x30);
const QColor Orange(0xe8, 0x89, 0x2b);

// Chooses what PaintBackdrop lays under the drawing. Tile, Toolbar and Plain fill every pixel
// opaque; Key is the only one that leaves pixels at alpha 0, which Render then turns into the key
// colour.
enum Backdrop { Tile, Toolbar, Plain, Key };

// One entry per output file: name is both the PNG base name and a line of icons.list, so names
// must differ or a later PNG overwrites an earlier one.
struct IconSpec {
    const char* name;
    // The pixel size of the saved PNG; Render scales the 100-unit drawing square down to it only
    // when the icon is square and not 20 wide.
    int width, height;
    Backdrop backdrop;
    // Switches both shape and text antialiasing in Render; only the 20 x 20 brush shapes turn it
    // off, so their edges stay pure black on white.
    bool antialias;
    // Draws into a 100 x 100 logical square (or the icon's own pixels when the
    // icon is not square).
    std::function<void(QPainter&)> draw;
};

// Round caps and joins make thick strokes end in half discs; the 13-wide handle of the magnifier
// reaches 6.5 units past each endpoint.
QPen RoundPen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Builds a filled triangle: the tip, and two base corners one size back along the direction,
// spread 0.6 size to either side. It leaves the painter with no pen and a colour brush, so callers
// that draw afterwards set their own pen.
void Arrowhead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& colour)
{
    // angleDeg is the direction the arrow points to, in screen degrees (y down).
    double a = angleDeg * M_PI / 180.0;
    // Unit vector of the direction; with y down, 90 degrees points down (ColorReduce) and 180
    // points left (UndoArrow).
    QPointF dir(std::cos(a), std::sin(a));
    // The direction turned a quarter turn. Example from UndoArrow: tip (10, 32), 180 degrees, size
    // 28 gives dir (-1, 0), normal (0, -1), and base corners (38, 15.2) and (38, 48.8).
    QPointF normal(-dir.y(), dir.x());
    QPolygonF head;
    head << tip << tip - dir * size + normal * size * 0.6 << tip - dir * size - normal * size * 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// A small landscape: sky, sun and hills; shared by the program icon, the
// mosaic-style pictures and the document placeholder.
QColor SceneColour(double u, double v)
{
    // u, v in 0..1 across the picture, v downwards.
    double sunDx = u - 0.72, sunDy = v - 0.28;
    // The sun is tested first so it covers the hills; 0.018 is the squared radius, about 0.134 of
    // the picture, centred at (0.72, 0.28).
    if (sunDx * sunDx + sunDy * sunDy < 0.018)
        return QColor(0xf7, 0xc8, 0x2a);
    // Two sine ridges: the far hill rides around v 0.62 plus or minus 0.10, the near one around
    // 0.78 plus or minus 0.06.
    double hill1 = 0.62 + 0.10 * std::sin(u * 5.0 + 0.6);
    double hill2 = 0.78 + 0.06 * std::sin(u * 8.0 + 2.0);
    // The near hill is tested before the far one, so where both apply the lower, nearer band wins.
    if (v > hill2)
        return QColor(0x2f, 0x80, 0x3a);
    if (v > hill1)
        return QColor(0x5c, 0xb0, 0x48);
    // The sky brightens downwards; at v 0.6, r is 0x6a + 67 = 173. For v up to 1, r stays at most
    // 218 and g at most 232, so the min only bites for v above 1.
    int r = int(0x6a + 0x70 * v), g = int(0xa8 + 0x40 * v), b = 0xf0;
    return QColor(std::min(r, 255), std::min(g, 255), b);
}

// Rasterises the scene at 64 x 64 on every call and stretches it into r; smooth pixmap filtering
// softens the enlargement, and save/restore keeps that hint from reaching later drawing in
// DefaultIcon and Hardcopy.
void DrawScene(QPainter& p, const QRectF& r)
{
    QImage scene(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            scene.setPixel(x, y, SceneColour((x + 0.5) / 64.0, (y + 0.5) / 64.0).rgb());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, scene);
    p.restore();
}

void Magnifier(QPainter& p, bool plus)
{
    // The handle is drawn first so the lens disc covers its inner end.
    p.setPen(RoundPen(Ink, 13));
    p.drawLine(QPointF(62, 62), QPointF(88, 88));
    p.setPen(RoundPen(Ink, 8));
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawEllipse(QPointF(40, 40), 27, 27);
    p.setPen(RoundPen(Blue, 9));
    p.drawLine(QPointF(26, 40), QPointF(54, 40));
    // The minus bar is always drawn; the plus adds only the vertical bar through the same centre
    // (40, 40).
    if (plus)
        p.drawLine(QPointF(40, 26), QPointF(40, 54));
}

void UndoArrow(QPainter& p)
{
    // A hooked arrow: the shaft turns back over the top and points left.
    QPainterPath path;
    // The curve ends at (30, 30) and the arrowhead's base sits at x 38, so the head overlaps the
    // shaft end. Redo reuses this path mirrored, so any change shows in both icons.
    path.moveTo(78, 82);
    path.cubicTo(90, 40, 60, 24, 30, 30);
    p.setPen(RoundPen(Blue, 12));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    Arrowhead(p, QPointF(10, 32), 180, 28, Blue);
}

// The arc starts at twelve o'clock and runs clockwise for degrees minus 24, leaving a 24-degree
// gap for the head.
void RotateIcon(QPainter& p, int degrees)
{
    // A sheet with a marked corner inside an arc that says how far it turns.
    double span = degrees;
    p.setPen(RoundPen(Blue, 8));
    p.setBrush(Qt::NoBrush);
    QRectF circle(12, 12, 76, 76);
    // Qt angles are counter-clockwise from three o'clock in 1/16 degrees;
    // start at twelve o'clock and run clockwise.
    p.drawArc(circle, 90 * 16, int(-span * 16 + 24 * 16));
    // Qt angle in radians where the arc stops. For 90 degrees: 90 - 90 + 24 = 24 degrees, so the
    // arc sweeps 66 degrees clockwise from the top.
    double end = (90.0 - span + 24.0) * M_PI / 180.0;
    // Point on the radius-38 circle round (50, 50); y subtracts because the angle counts
    // counter-clockwise while screen y runs down. For 24 degrees the tip is about (84.7, 34.5).
    QPointF tip(50 + 38 * std::cos(end), 50 - 38 * std::sin(end));
    // The arrow points along the clockwise tangent of the circle.
    double tangent = std::atan2(std::cos(end), std::sin(end)) * 180.0 / M_PI;
    // The head's tip is pushed 10 units along that tangent, so its base lies near the end of the
    // arc.
    Arrowhead(p, tip + QPointF(std::sin(end), std::cos(end)) * 10, tangent, 22, Blue);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Three-digit labels such as 180 and 270 get the smaller size to fit the 80-wide text box.
    font.setPixelSize(degrees >= 100 ? 25 : 30);
    p.setFont(font);
    p.setPen(Ink);
    p.drawText(QRectF(10, 30, 80, 40), Qt::AlignCenter, QString::number(degrees));
}

void MirrorIcon(QPainter& p)
{
    // Dashed axis at x 50; the two triangles are mirror images about it, 8 units clear on each
    // side.
    p.setPen(QPen(Ink, 4, Qt::DashLine));
    p.drawLine(QPointF(50, 8), QPointF(50, 92));
    p.setPen(RoundPen(Ink, 4));
    p.setBrush(Blue);
    QPolygonF left;
    left << QPointF(42, 30) << QPointF(42, 86) << QPointF(10, 86);
    p.drawPolygon(left);
    p.setBrush(QColor(0xa8, 0xc8, 0xf0));
    QPolygonF right;
    right << QPointF(58, 30) << QPointF(58, 86) << QPointF(90, 86);
    p.drawPolygon(right);
    p.setPen(RoundPen(Red, 6));
    // The line stops at 22 and 78, inside the head bases at 28 and 72, so the round caps stay
    // hidden under the heads.
    p.drawLine(QPointF(22, 15), QPointF(78, 15));
    Arrowhead(p, QPointF(12, 15), 180, 16, Red);
    Arrowhead(p, QPointF(88, 15), 0, 16, Red);
}

// Moves the origin to the handle end and rotates so local x runs along the axis; QLineF::angle
// counts counter-clockwise with y up, hence the minus. Example from Brush: (88, 10) to (20, 76) is
// about 94.8 long, giving a 52-long handle, a 14-long ferrule and the tip from 66 to 94.8.
void BrushShape(QPainter& p, double x1, double y1, double x2, double y2, const QColor& paint)
{
    // A brush lying from handle end (x1, y1) to bristle tip (x2, y2).
    QLineF axis(QPointF(x1, y1), QPointF(x2, y2));
    double len = axis.length();
    p.save();
    p.translate(x1, y1);
    p.rotate(-axis.angle());
    p.setPen(RoundPen(Ink, 3));
    p.setBrush(QColor(0xb0, 0x72, 0x3a));
    p.drawRoundedRect(QRectF(0, -6, len * 0.55, 12), 6, 6);
    p.setBrush(QColor(0xb8, 0xc0, 0xcc));
    p.drawRect(QRectF(len * 0.55, -8, len * 0.15, 16));
    QPainterPath tip;
    tip.moveTo(len * 0.70, -8);
    // The two curves close at local (len, 0), so the bristle point lands exactly on (x2, y2).
    tip.cubicTo(len * 0.85, -9, len * 0.95, -4, len, 0);
    tip.cubicTo(len * 0.95, 4, len * 0.85, 9, len * 0.70, 8);
    tip.closeSubpath();
    p.setBrush(paint);
    p.drawPath(tip);
    p.restore();
}

// Order here is the order of lines in icons.list and of cells on the contact sheet.
std::vector<IconSpec> IconList()
{
    std::vector<IconSpec> icons;
    // The antialias flag defaults to on; only the brush-shape entries pass false.
    auto add = [&](const char* name, int w, int h, Backdrop b, std::function<void(QPainter&)> f, bool aa = true) {
        icons.push_back({name, w, h, b, aa, f});
    };

    add("GraphEllipse", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Blue, 8));
        p.drawEllipse(QRectF(10, 26, 80, 48));
    });
    add("MirrorX", 48, 48, Tile, [](QPainter& p) { MirrorIcon(p); });
    add("MirrorY", 48, 48, Tile, [](QPainter& p) {
        // The matrix maps (x, y) to (y, x); combined with the 48/100 scale it swaps axes inside
        // the 100 square, which is symmetric about its diagonal and so stays in place.
        p.setTransform(QTransform(0, 1, 1, 0, 0, 0), true); // transposed: mirrors top and bottom
        MirrorIcon(p);
    });
    add("Rotate90", 48, 48, Tile, [](QPainter& p) { RotateIcon(p, 90); });
    add("Rotate180", 48, 48, Tile, [](QPainter& p) { RotateIcon(p, 180); });
    add("Rotate270", 48, 48, Tile, [](QPainter& p) { RotateIcon(p, 270); });
    add("RotateFree", 48, 48, Tile, [](QPainter& p) {
        p.setPen(QPen(Ink, 3, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Dashed outline of the sheet before turning; the solid copy is the same 56 x 40 sheet
        // turned 22 degrees counter-clockwise about the centre.
        p.drawRect(QRectF(22, 30, 56, 40));
        p.save();
        p.translate(50, 50);
        p.rotate(-22);
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(QColor(0xa8, 0xc8, 0xf0));
        p.drawRect(QRectF(-28, -20, 56, 40));
        p.restore();
        p.setPen(RoundPen(Red, 6));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree: this runs counter-clockwise from 10 to 60
        // degrees, and the head at 195 degrees points left and slightly up.
        p.drawArc(QRectF(8, 8, 84, 84), 10 * 16, 50 * 16);
        Arrowhead(p, QPointF(62, 10), 195, 16, Red);
    });
    add("Filter", 48, 48, Tile, [](QPainter& p) {
        QPolygonF funnel;
        funnel << QPointF(12, 24) << QPointF(88, 24) << QPointF(58, 56) << QPointF(58, 82)
               << QPointF(42, 90) << QPointF(42, 56);
        p.setPen(RoundPen(Ink, 4));
        QLinearGradient g(12, 0, 88, 0);
        g.setColorAt(0, QColor(0x8a, 0xb4, 0xe8));
        g.setColorAt(1, QColor(0x2f, 0x5f, 0xa8));
        p.setBrush(g);
        p.drawPolygon(funnel);
        p.setBrush(QColor(0xe8, 0xf0, 0xfa));
        // The rim ellipse is drawn after the funnel so it covers the funnel's top edge.
        p.drawEllipse(QRectF(12, 17, 76, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(QPointF(32, 10), 5, 5);
        p.setBrush(Green);
        p.drawEllipse(QPointF(50, 7), 5, 5);
        p.setBrush(Yellow);
        p.drawEllipse(QPointF(68, 10), 5, 5);
    });
    add("Brush", 48, 48, Tile, [](QPainter& p) {
        QPainterPath stroke;
        stroke.moveTo(12, 86);
        stroke.cubicTo(30, 70, 50, 94, 76, 78);
        p.setPen(RoundPen(Red, 10));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroke);
        BrushShape(p, 88, 10, 20, 76, Red);
    });
    add("Sun", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Orange, 7));
        // Twelve rays 30 degrees apart, from radius 30 to 42, clear of the disc of radius 22.
        for (int i = 0; i < 12; i++) {
            double a = i * M_PI / 6.0;
            p.drawLine(QPointF(50 + 30 * std::cos(a), 50 + 30 * std::sin(a)),
                       QPointF(50 + 42 * std::cos(a), 50 + 42 * std::sin(a)));
        }
        // The gradient centre sits 6 up and left of the disc centre, so the light core is
        // off-centre.
        QRadialGradient g(QPointF(44, 44), 24);
        g.setColorAt(0, QColor(0xff, 0xf0, 0x90));
        g.setColorAt(1, Yellow);
        p.setPen(RoundPen(Orange, 4));
        p.setBrush(g);
        p.drawEllipse(QPointF(50, 50), 22, 22);
    });
    add("Fill", 48, 48, Tile, [](QPainter& p) {
        // Paint pours from a tipped bucket into a pool.
        p.setPen(Qt::NoPen);
        // The pool and pour go first so the bucket, drawn later, covers the top of the stream.
        p.setBrush(Blue);
        p.drawEllipse(QRectF(46, 78, 46, 14));
        QPainterPath pour;
        pour.moveTo(66, 40);
        pour.cubicTo(80, 42, 82, 60, 78, 84);
        pour.lineTo(68, 84);
        pour.cubicTo(72, 62, 70, 52, 62, 50);
        pour.closeSubpath();
        p.drawPath(pour);
        p.save();
        p.translate(40, 48);
        // In the bucket's own frame, turned 35 degrees counter-clockwise about (40, 48).
        p.rotate(-35);
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(Qt::NoBrush);
        // Angles 0 to 180 draw the top half of the ellipse: the handle over the bucket.
        p.drawArc(QRectF(-22, -40, 44, 44), 0, 180 * 16);
        QPolygonF bucket;
        bucket << QPointF(-24, -18) << QPointF(24, -18) << QPointF(18, 26) << QPointF(-18, 26);
        QLinearGradient g(-24, 0, 24, 0);
        g.setColorAt(0, QColor(0xd8, 0xdc, 0xe2));
        g.setColorAt(1, QColor(0x90, 0x98, 0xa4));
        p.setBrush(g);
        p.drawPolygon(bucket);
        p.setBrush(Blue);
        p.drawEllipse(QRectF(-24, -23, 48, 10));
        p.restore();
    });
    add("Saturation", 48, 48, Tile, [](QPainter& p) {
        QConicalGradient hue(QPointF(50, 50), 0);
        const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
        for (int i = 0; i < 7; i++)
            hue.setColorAt(i / 6.0, stops[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(hue);
        p.drawEllipse(QPointF(50, 50), 40, 40);
        // The left half fades to grey: colour strength from none to full.
        QLinearGradient fade(10, 0, 90, 0);
        // The grey layer goes from opaque at the left edge to alpha 200 at the centre and fully
        // clear at the right edge.
        fade.setColorAt(0, QColor(0x90, 0x90, 0x90, 255));
        fade.setColorAt(0.5, QColor(0x90, 0x90, 0x90, 200));
        fade.setColorAt(1, QColor(0x90, 0x90, 0x90, 0));
        p.setBrush(fade);
        p.drawEllipse(QPointF(50, 50), 40, 40);
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(50, 50), 40, 40);
    });
    // Not square, so Render does not scale: this drawing is in pixels. The lighter rounded rect
    // offset by 4, 4 sits under the darker frame.
    add("Tessel", 152, 160, Plain, [](QPainter& p) {
        // The program icon: a picture laid as mosaic tiles on a canvas, with a brush.
        p.fillRect(QRectF(0, 0, 152, 160), QColor(0xdc, 0xe6, 0xf2));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9a, 0xa8, 0xb8));
        p.drawRoundedRect(QRectF(16, 18, 124, 128), 8, 8);
        p.setBrush(QColor(0x4a, 0x3a, 0x30));
        p.drawRoundedRect(QRectF(12, 14, 124, 128), 8, 8);
        p.fillRect(QRectF(20, 22, 108, 112), QColor(0xf4, 0xf0, 0xe6));
        // Twelve tiles of 9 on a 108-wide canvas from x 20; the last tile ends at 21 + 11 * 9 + 8
        // = 128.
        const int tile = 9;
        for (int ty = 0; ty < 12; ty++)
            for (int tx = 0; tx < 12; tx++) {
                QColor c = SceneColour((tx + 0.5) / 12.0, (ty + 0.5) / 12.0);
                // A little play in each tile keeps it from looking like a plain grid.
                int shade = ((tx * 7 + ty * 13) % 5 - 2) * 6;
                c = QColor(std::clamp(c.red() + shade, 0, 255), std::clamp(c.green() + shade, 0, 255),
                           std::clamp(c.blue() + shade, 0, 255));
                // One pixel less than the pitch leaves a gap line between tiles.
                p.fillRect(QRectF(21 + tx * tile, 23 + ty * tile, tile - 1, tile - 1), c);
            }
        BrushShape(p, 146, 92, 96, 150, Red);
    });
    add("GraphCircle", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Blue, 8));
        p.drawEllipse(QPointF(50, 50), 32, 32);
    });
    add("GraphConstruct", 48, 48, Tile, [](QPainter& p) {
        QPointF pts[] = {{14, 80}, {28, 22}, {64, 70}, {86, 18}};
        p.setPen(QPen(QColor(0x80, 0x88, 0x94), 3, Qt::DashLine));
        p.drawPolyline(pts, 4);
        QPainterPath spline;
        spline.moveTo(pts[0]);
        // A cubic passes only through its first and last points; pts[1] and pts[2] pull the curve,
        // which the dashed polygon and the square handles show.
        spline.cubicTo(pts[1], pts[2], pts[3]);
        p.setPen(RoundPen(Blue, 7));
        p.drawPath(spline);
        p.setPen(RoundPen(Ink, 3));
        p.setBrush(Red);
        for (QPointF pt : pts)
            p.drawRect(QRectF(pt.x() - 6, pt.y() - 6, 12, 12));
    });
    add("GraphFree", 48, 48, Tile, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(12, 70);
        path.cubicTo(20, 20, 40, 20, 42, 50);
        path.cubicTo(44, 80, 62, 86, 66, 56);
        path.cubicTo(70, 26, 84, 22, 90, 36);
        p.setPen(RoundPen(Blue, 8));
        p.drawPath(path);
    });
    add("GraphLine", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Blue, 8));
        p.drawLine(QPointF(18, 82), QPointF(82, 18));
        p.setPen(RoundPen(Ink, 3));
        p.setBrush(Red);
        p.drawRect(QRectF(11, 75, 14, 14));
        p.drawRect(QRectF(75, 11, 14, 14));
    });
    add("GraphPoint", 48, 48, Tile, [](QPainter& p) {
        p.setPen(QPen(QColor(0x90, 0x98, 0xa4), 3, Qt::DashLine));
        p.drawLine(QPointF(50, 10), QPointF(50, 90));
        p.drawLine(QPointF(10, 50), QPointF(90, 50));
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(Blue);
        p.drawEllipse(QPointF(50, 50), 14, 14);
    });
    add("GraphQuadrat", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Blue, 8));
        p.drawRect(QRectF(20, 20, 60, 60));
    });
    add("GraphRectangle", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Blue, 8));
        p.drawRect(QRectF(10, 30, 80, 40));
    });
    add("Speckle", 48, 48, Tile, [](QPainter& p) {
        // Seeded, so the picture is the same on every run.
        unsigned int seed = 12345;
        // Linear congruential step modulo 2^32, returning bits 16 to 30, so 0 to 32767. The calls
        // come in a fixed order per dot, so adding or moving a call changes every later dot.
        auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        const QColor colours[] = {Blue, Red, Green, Ink, Orange};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 42; i++) {
            double a = next() / 32768.0 * 2 * M_PI;
            // The square root spreads dots evenly over the disc area instead of bunching at the
            // centre; size runs 3 to 7.
            double r = std::sqrt(next() / 32768.0) * 40;
            double size = 3 + next() % 5;
            p.setBrush(colours[next() % 5]);
            p.drawEllipse(QPointF(50 + r * std::cos(a), 50 + r * std::sin(a)), size, size);
        }
    });
    add("Airbrush", 48, 48, Tile, [](QPainter& p) {
        unsigned int seed = 777;
        auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        for (int i = 0; i < 70; i++) {
            // next() % 60 gives 0 to 59, so the spray fans from -40 to 19 degrees out of (46, 30),
            // at radius 6 to 54.
            double a = (-40 + int(next() % 60)) * M_PI / 180.0;
            double r = 6 + std::sqrt(next() / 32768.0) * 48;
            double size = 1.5 + (next() % 3) * 0.8;
            p.drawEllipse(QPointF(46 + r * std::cos(a), 30 + r * std::sin(a)), size, size);
        }
        // The can: body, shoulder and nozzle.
        p.setPen(RoundPen(Ink, 4));
        QLinearGradient g(14, 0, 44, 0);
        g.setColorAt(0, QColor(0xf0, 0x80, 0x70));
        g.setColorAt(1, QColor(0xa0, 0x28, 0x20));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(14, 44, 30, 48), 5, 5);
        p.setBrush(QColor(0xb8, 0xc0, 0xcc));
        p.drawRect(QRectF(19, 34, 20, 10));
        p.setBrush(Ink);
        p.drawRect(QRectF(24, 26, 12, 8));
        p.drawRect(QRectF(36, 27, 8, 4));
    });
    add("Smear", 48, 48, Tile, [](QPainter& p) {
        // A blob of paint dragged out to the right.
        QPainterPath streak;
        streak.moveTo(30, 34);
        streak.cubicTo(50, 30, 70, 40, 92, 44);
        streak.cubicTo(72, 52, 80, 58, 90, 62);
        streak.cubicTo(70, 66, 50, 72, 30, 66);
        streak.closeSubpath();
        QLinearGradient g(30, 0, 92, 0);
        g.setColorAt(0, Red);
        // Same red as Red, fading to alpha 30 at the right end of the streak.
        g.setColorAt(1, QColor(0xd0, 0x40, 0x3a, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(streak);
        p.setBrush(Red);
        p.drawEllipse(QPointF(28, 50), 18, 18);
        p.setPen(RoundPen(QColor(0xf8, 0xd0, 0xc8), 2.5));
        p.drawLine(QPointF(40, 44), QPointF(80, 48));
        p.drawLine(QPointF(40, 56), QPointF(82, 60));
    });
    add("Comic", 48, 48, Tile, [](QPainter& p) {
        QPolygonF burst;
        for (int i = 0; i < 24; i++) {
            double a = i * M_PI / 12.0;
            // Alternating outer radius 44 and inner radius 24 over 24 points, squashed to 0.9 in
            // height.
            double r = (i % 2) ? 24 : 44;
            burst << QPointF(50 + r * std::cos(a), 50 + r * 0.9 * std::sin(a));
        }
        p.setPen(RoundPen(Qt::black, 4));
        p.setBrush(Yellow);
        p.drawPolygon(burst);
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawRoundedRect(QRectF(44, 24, 12, 36), 5, 5);
        p.drawEllipse(QPointF(50, 72), 7, 7);
    });
    add("Undo", 32, 32, Toolbar, [](QPainter& p) { UndoArrow(p); });
    add("Redo", 32, 32, Toolbar, [](QPainter& p) {
        // Maps x to 100 - x, a mirror inside the 100 square, composed after the 32/100 scale.
        p.setTransform(QTransform(-1, 0, 0, 1, 100, 0), true); // mirrored undo
        UndoArrow(p);
    });
    add("ColorSelect", 32, 32, Toolbar, [](QPainter& p) {
        p.setPen(RoundPen(Ink, 4));
        // Alpha 220, 200 and 180 let the overlaps of the three discs mix.
        p.setBrush(QColor(0xe0, 0x30, 0x30, 220));
        p.drawEllipse(QPointF(50, 34), 26, 26);
        p.setBrush(QColor(0x30, 0xb0, 0x40, 200));
        p.drawEllipse(QPointF(34, 64), 26, 26);
        p.setBrush(QColor(0x30, 0x60, 0xe0, 180));
        p.drawEllipse(QPointF(66, 64), 26, 26);
    });
    add("ZoomIn", 32, 32, Toolbar, [](QPainter& p) { Magnifier(p, true); });
    add("ZoomOut", 32, 32, Toolbar, [](QPainter& p) { Magnifier(p, false); });
    // With the Key backdrop, everything outside the disc stays at alpha 0 and becomes the key
    // colour; antialiased rim pixels keep partial alpha and are blended over grey in Render.
    add("Info", 64, 64, Key, [](QPainter& p) {
        QRadialGradient g(QPointF(40, 36), 50);
        g.setColorAt(0, QColor(0x6a, 0xa8, 0xf0));
        g.setColorAt(1, QColor(0x1c, 0x4e, 0x9a));
        p.setPen(RoundPen(QColor(0x15, 0x3a, 0x74), 3));
        p.setBrush(g);
        p.drawEllipse(QPointF(50, 50), 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(50, 27), 8, 8);
        p.drawRoundedRect(QRectF(42, 41, 16, 40), 5, 5);
    });
    add("DefaultIcon", 64, 64, Plain, [](QPainter& p) {
        // The white fill covers the whole square before the page is drawn.
        p.fillRect(QRectF(0, 0, 100, 100), Qt::white);
        QPolygonF page;
        page << QPointF(16, 6) << QPointF(66, 6) << QPointF(86, 26) << QPointF(86, 94) << QPointF(16, 94);
        p.setPen(RoundPen(QColor(0x70, 0x78, 0x84), 3));
        p.setBrush(QColor(0xfa, 0xfa, 0xf6));
        p.drawPolygon(page);
        QPolygonF fold;
        fold << QPointF(66, 6) << QPointF(66, 26) << QPointF(86, 26);
        p.setBrush(QColor(0xdc, 0xe0, 0xe6));
        p.drawPolygon(fold);
        DrawScene(p, QRectF(24, 34, 54, 40));
        p.setPen(RoundPen(QColor(0xa0, 0xa8, 0xb4), 3));
        p.drawLine(QPointF(24, 82), QPointF(78, 82));
        p.drawLine(QPointF(24, 88), QPointF(62, 88));
    });
    add("Snapshot", 32, 32, Toolbar, [](QPainter& p) {
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(QColor(0x50, 0x5a, 0x66));
        p.drawRoundedRect(QRectF(6, 28, 88, 58), 10, 10);
        p.drawRect(QRectF(30, 16, 30, 12));
        p.setBrush(QColor(0xe0, 0xe4, 0xea));
        p.drawEllipse(QPointF(50, 57), 22, 22);
        p.setBrush(QColor(0x30, 0x60, 0xa0));
        p.drawEllipse(QPointF(50, 57), 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(Yellow);
        p.drawRect(QRectF(74, 34, 12, 8));
    });
    add("CopyBrush", 48, 48, Tile, [](QPainter& p) {
        // A stamp that prints a copy of what it took up.
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(QColor(0xb0, 0x72, 0x3a));
        p.drawEllipse(QPointF(50, 18), 12, 12);
        p.drawRect(QRectF(44, 28, 12, 20));
        p.setBrush(QColor(0x60, 0x66, 0x70));
        p.drawRoundedRect(QRectF(22, 48, 56, 16), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawRect(QRectF(18, 74, 20, 12));
        p.setBrush(Blue);
        p.drawRect(QRectF(40, 74, 20, 12));
        p.setBrush(Green);
        p.drawRect(QRectF(62, 74, 20, 12));
    });
    add("Mosaic", 48, 48, Tile, [](QPainter& p) {
        // Five 14-wide tiles on a 16 pitch from 11 span 11 to 89.
        for (int ty = 0; ty < 5; ty++)
            for (int tx = 0; tx < 5; tx++)
                p.fillRect(QRectF(11 + tx * 16, 11 + ty * 16, 14, 14),
                           SceneColour((tx + 0.5) / 5.0, (ty + 0.5) / 5.0));
    });
    add("Recolor", 48, 48, Tile, [](QPainter& p) {
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(Red);
        p.drawRoundedRect(QRectF(10, 12, 36, 36), 6, 6);
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(54, 52, 36, 36), 6, 6);
        QPainterPath bend;
        bend.moveTo(30, 56);
        bend.cubicTo(30, 76, 34, 72, 40, 72);
        p.setPen(RoundPen(Ink, 6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bend);
        Arrowhead(p, QPointF(52, 72), 0, 16, Ink);
    });
    add("Hardcopy", 32, 32, Toolbar, [](QPainter& p) {
        p.setPen(RoundPen(Ink, 4));
        p.setBrush(QColor(0x50, 0x5a, 0x66));
        p.drawRoundedRect(QRectF(6, 10, 88, 62), 6, 6);
        p.drawRect(QRectF(42, 72, 16, 10));
        p.drawRect(QRectF(26, 82, 48, 8));
        DrawScene(p, QRectF(13, 17, 74, 48));
        p.setPen(QPen(Qt::white, 4, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(28, 26, 44, 30));
    });
    add("ColorReduce", 48, 48, Tile, [](QPainter& p) {
        QLinearGradient g(10, 0, 90, 0);
        g.setColorAt(0, Qt::red);
        g.setColorAt(0.33, Qt::yellow);
        g.setColorAt(0.66, Qt::green);
        g.setColorAt(1, Qt::blue);
        p.setPen(RoundPen(Ink, 3));
        p.setBrush(g);
        p.drawRect(QRectF(10, 10, 80, 24));
        const QColor steps[] = {Qt::red, Qt::yellow, Qt::green, Qt::blue};
        for (int i = 0; i < 4; i++) {
            p.setBrush(steps[i]);
            p.drawRect(QRectF(10 + i * 20, 66, 20, 24));
        }
        // The shaft runs 38 to 50; the head tip at 62 with size 14 puts its base at 48, over the
        // shaft end.
        p.setPen(RoundPen(Ink, 6));
        p.drawLine(QPointF(50, 38), QPointF(50, 50));
        Arrowhead(p, QPointF(50, 62), 90, 14, Ink);
    });
    // The brush shapes: a dark figure on white, drawn pixel-sharp at 20 x 20.
    add("BrushStyleCircle", 20, 20, Plain, [](QPainter& p) {
        // Render skips scaling for width 20, so these shapes are in pixels.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(3, 3, 14, 14));
    }, false);
    add("BrushStyleSquare", 20, 20, Plain, [](QPainter& p) { p.fillRect(QRect(4, 4, 12, 12), Qt::black); }, false);
    add("BrushStyleVertical", 20, 20, Plain, [](QPainter& p) { p.fillRect(QRect(8, 2, 4, 16), Qt::black); }, false);
    add("BrushStyleHorizontal", 20, 20, Plain, [](QPainter& p) { p.fillRect(QRect(2, 8, 16, 4), Qt::black); }, false);
    add("BrushStyleNWSE", 20, 20, Plain, [](QPainter& p) {
        // Sixteen 3 x 3 squares along the diagonal: i 2 covers 1 to 3, i 17 covers 16 to 18.
        for (int i = 2; i <= 17; i++)
            p.fillRect(QRect(i - 1, i - 1, 3, 3), Qt::black);
    }, false);
    add("BrushStyleSWNE", 20, 20, Plain, [](QPainter& p) {
        // Same squares with y = 18 - i: i 2 sits at y 16, i 17 at y 1, the NWSE figure mirrored
        // top to bottom.
        for (int i = 2; i <= 17; i++)
            p.fillRect(QRect(i - 1, 19 - i - 1, 3, 3), Qt::black);
    }, false);
    add("BrushStyleFree", 20, 20, Plain, [](QPainter& p) {
        QPolygonF star;
        for (int i = 0; i < 10; i++) {
            // Ten points alternating radius 9.2 and 3.8, starting straight up; the 10.6 centre
            // puts the top point at y 1.4 and the two lower points at about 18.0.
            double a = -M_PI / 2 + i * M_PI / 5;
            double r = (i % 2) ? 3.8 : 9.2;
            star << QPointF(10 + r * std::cos(a), 10.6 + r * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(star);
    }, false);
    add("BlackWhite", 48, 48, Tile, [](QPainter& p) {
        // The same picture in colour and, on the right, in black and white.
        QImage pic(80, 80, QImage::Format_RGB32);
        for (int y = 0; y < 80; y++)
            for (int x = 0; x < 80; x++) {
                QColor c = SceneColour((x + 0.5) / 80.0, (y + 0.5) / 80.0);
                if (x >= 40)
                    c = (c.red() + c.green() + c.blue() > 330) ? Qt::white : Qt::black;
                pic.setPixel(x, y, c.rgb());
            }
        p.drawImage(QRectF(10, 10, 80, 80), pic);
        p.setPen(RoundPen(Ink, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10, 10, 80, 80));
    });
    add("Quillwork", 48, 48, Key, [](QPainter& p) {
        // A 3 x 3 filter kernel written with a quill.
        const int weights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        p.setPen(RoundPen(Ink, 3));
        for (int i = 0; i < 9; i++) {
            // Weights 1, 2 and 4 give shades 195, 155 and 75, so the heavier cells are darker.
            int shade = 235 - weights[i] * 40;
            p.setBrush(QColor(shade, shade + 10, 255));
            p.drawRect(QRectF(8 + (i % 3) * 24, 26 + (i / 3) * 24, 22, 22));
        }
        QPainterPath feather;
        feather.moveTo(44, 66);
        feather.cubicTo(56, 30, 76, 10, 96, 2);
        feather.cubicTo(90, 24, 74, 44, 44, 66);
        p.setPen(RoundPen(Ink, 2.5));
        p.setBrush(QColor(0xf4, 0xf0, 0xe4));
        p.drawPath(feather);
        p.setPen(RoundPen(Ink, 3));
        p.drawLine(QPointF(44, 66), QPointF(90, 10));
        p.setPen(RoundPen(Ink, 4));
        p.drawLine(QPointF(44, 66), QPointF(36, 78));
    });
    return icons;
}

void PaintBackdrop(QImage& image, Backdrop backdrop)
{
    // This painter ends when the function returns, before Render opens its own on the same image.
    QPainter p(&image);
    int w = image.width(), h = image.height();
    switch (backdrop) {
    case Tile: {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(0xff, 0xff, 0xff));
        g.setColorAt(1, QColor(0xe2, 0xe7, 0xee));
        p.fillRect(0, 0, w, h, g);
        p.setPen(QColor(0xa8, 0xb0, 0xba));
        // With a one-pixel pen, a rect of w - 1 by h - 1 draws the outline on the outermost
        // pixels.
        p.drawRect(0, 0, w - 1, h - 1);
        break;
    }
    case Toolbar:
        p.fillRect(0, 0, w, h, QColor(0xef, 0xef, 0xef));
        break;
    case Plain:
        p.fillRect(0, 0, w, h, Qt::white);
        break;
    case Key:
        image.fill(Qt::transparent);
        break;
    }
}

QImage Render(const IconSpec& icon)
{
    // Starts fully transparent so the Key backdrop, which paints nothing, leaves alpha 0 wherever
    // the drawing does not reach.
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    PaintBackdrop(image, icon.backdrop);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, icon.antialias);
        p.setRenderHint(QPainter::TextAntialiasing, icon.antialias);
        // 48 gives a scale of 0.48, 32 gives 0.32 and 64 gives 0.64; non-square icons and the 20 x
        // 20 shapes draw in pixels.
        if (icon.width == icon.height && icon.width != 20)
            p.scale(icon.width / 100.0, icon.height / 100.0);
        icon.draw(p);
    }
    // Flatten to RGB: with a key backdrop, untouched pixels become the key
    // colour and edge pixels are laid over a neutral dialog grey.
    QImage out(icon.width, icon.height, QImage::Format_RGB32);
    for (int y = 0; y < icon.height; y++)
        for (int x = 0; x < icon.width; x++) {
            QRgb c = image.pixel(x, y);
            int a = qAlpha(c);
            QRgb rgb;
            // Only Key icons can reach here with alpha 0; the other backdrops painted every pixel
            // opaque, so a is 255 and the blend returns the drawn colour.
            if (icon.backdrop == Key && a == 0) {
                rgb = KeyColour;
            } else {
                const int grey = 0xd6;
                // Blends over grey 0xd6. Example: red 0xd0 at alpha 128 gives (208 * 128 + 214 *
                // 127) / 255 = 210.
                int r = (qRed(c) * a + grey * (255 - a)) / 255;
                int g = (qGreen(c) * a + grey * (255 - a)) / 255;
                int b = (qBlue(c) * a + grey * (255 - a)) / 255;
                rgb = (r << 16) | (g << 8) | b;
                // A blended pixel that comes out exactly as the key colour is nudged off it.
                if (rgb == KeyColour)
                    rgb = 0x020202; // drawn black must never read as transparent
            }
            // Alpha is forced opaque so the saved RGB file carries colour only.
            out.setPixel(x, y, 0xff000000u | rgb);
        }
    return out;
}

QImage ContactSheet(const std::vector<IconSpec>& icons, const std::vector<QImage>& images)
{
    // Cells are 170 wide with a 180-high row pitch and a 10-pixel bottom margin; 46 entries give
    // (46 + 7) / 8 = 6 rows and a 1360 x 1090 sheet.
    const int cell = 170, columns = 8;
    int rows = int((icons.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * (cell + 10) + 10, QImage::Format_RGB32);
    sheet.fill(QColor(0x90, 0x90, 0x90));
    QPainter p(&sheet);
    p.setFont(QFont("DejaVu Sans", 8));
    for (size_t i = 0; i < icons.size(); i++) {
        int cx = int(i % columns) * cell, cy = int(i / columns) * (cell + 10);
        // QImage is implicitly shared, so the setPixel calls below detach this copy and the saved
        // images stay unchanged.
        QImage shown = images[i];
        // Show key pixels in magenta so they stand out.
        for (int y = 0; y < shown.height(); y++)
            for (int x = 0; x < shown.width(); x++)
                if ((shown.pixel(x, y) & 0xffffff) == KeyColour)
                    shown.setPixel(x, y, 0xffff00ff);
        // Whole-number enlargement up to 150 pixels: 48 gives 3, 32 gives 4, 64 gives 2, 20 gives
        // 7; the 160-high Tessel gives 0, raised to 1.
        int s = std::max(1, 150 / std::max(shown.width(), shown.height()));
        p.drawImage(QRect(cx + 5, cy + 5, shown.width() * s, shown.height() * s), shown);
        p.setPen(Qt::black);
        // Label under the picture: name and pixel size.
        p.drawText(QRect(cx, cy + 160, cell, 18), Qt::AlignCenter,
                   QString("%1 %2x%3").arg(icons[i].name).arg(icons[i].width).arg(icons[i].height));
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    // A GUI application object is created before any QPainter, QImage drawing or font use.
    QGuiApplication app(argc, argv);
    // A missing output directory exits with 2; failed writes below exit with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output-directory [contact-sheet.png]\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    std::vector<IconSpec> icons = IconList();
    std::vector<QImage> images;
    QFile list(dir.filePath("icons.list"));
    // Truncate makes a shorter list replace the old file entirely.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    QTextStream names(&list);
    for (const IconSpec& icon : icons) {
        QImage image = Render(icon);
        QString file = dir.filePath(QString(icon.name) + ".png");
        // The first PNG that fails stops the run, leaving icons.list with only the names written
        // so far.
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        // One name per line, in IconList order, written only after its PNG was saved.
        names << icon.name << "\n";
        images.push_back(image);
    }
    // The contact sheet is built only when a second path is given, from the same images that were
    // saved.
    if (argc > 2 && !ContactSheet(icons, images).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
