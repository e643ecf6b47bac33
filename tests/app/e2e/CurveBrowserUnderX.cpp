// The tone-curve editor and the document browser in a real X server, used
// with the real pointer (xdotool) and checked on screenshots of the X
// screen. What the screen must show is worked out here on its own: the bars
// and the background to the pixel, the curve's line within a pixel of the
// straight line through its points, the browser's selected cell and the
// thumbnails in the colour of their documents.
//
// Usage: tessel_curve_browser_under_x <directory for screenshots>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>

#include "ApplicationStorage.h"
#include "DrawingArea.h"
#include "FileClock.h"
#include "FileLoader.h"
#include "IconBox.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "QUCorrectionCurve.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScrollIconBox.h"
#include "XDriver.h"
#include "ScopedSetting.h"

namespace {
void MoveTo(QPoint p)
{
    XdotoolNow({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
}

// Takes screenshots until check() finds no fault in one (the window may
// still be painting), keeps the last one for a look and tells its faults.
QImage ShotUntil(const char* name, const std::function<QStringList(const QImage&)>& check)
{
    QImage last;
    ScreenShowsOrTells([&](const QImage& shot, bool report) {
        last = shot;
        const QStringList faults = check(shot);
        if (report && !faults.isEmpty()) {
            for (int i = 0; i < faults.size() && i < 12; ++i)
                std::fprintf(stderr, "%s: %s\n", name, faults[i].toLocal8Bit().constData());
            Fail(QString("%1: %2 faults").arg(name).arg(faults.size()));
        }
        return int(faults.size());
    }, name);
    return last;
}

QRgb At(const QImage& shot, QPoint p)
{
    return shot.pixel(p) & 0xFFFFFF;
}

// The table of a polyline from the bottom left through the points to the
// top right corner, in view coordinates of a full-size editor.
void PolylineTable(const QList<QPointF>& points, int table[256])
{
    QList<QPointF> walk = {QPointF(0, 255)};
    walk += points;
    if (walk.last().x() < 255)
        walk.append(QPointF(255, 0));
    for (int s = 1; s < walk.size(); ++s) {
        const float x1 = float(walk[s - 1].x()), y1 = float(walk[s - 1].y());
        const float x2 = float(walk[s].x()), y2 = float(walk[s].y());
        const int i1 = int(x1 + 0.2f), i2 = int(x2 + 0.2f);
        for (int i = i1; i <= i2 && x2 > x1; ++i)
            table[i] = 255 - int(float(i - i1) / (x2 - x1) * (y2 - y1) + y1);
    }
}

// Distance of p from the segment a-b.
double Distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
    const QPointF q = a + t * d - p;
    return std::sqrt(QPointF::dotProduct(q, q));
}

void CurveEditor()
{
    QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
    int reports = 0;
    QObject::connect(&editor, &QUCorrectionCurve::CurveChanged, [&](unsigned char*) { ++reports; });
    editor.move(0, 0);
    editor.show();
    if (!WaitSettled(&editor, "the curve editor"))
        return;
    const QPoint origin = editor.GetCurveView()->GetDrawingArea()->mapToGlobal(QPoint(0, 0));
    const QPoint output = editor.GetOutputBarView()->GetDrawingArea()->mapToGlobal(QPoint(0, 0));
    const QPoint input = editor.GetInputBarView()->GetDrawingArea()->mapToGlobal(QPoint(0, 0));

    // The point in the middle, dragged up by the real pointer.
    const QPoint to(128, 60);
    MoveTo(origin + QPoint(128, 128));
    XdotoolNow({"mousedown", "1"});
    MoveTo(origin + QPoint(128, 100));
    MoveTo(origin + to);
    XdotoolNow({"mouseup", "1"});
    if (!WaitFor([&] { return reports > 0; }, "the drag to be reported"))
        return;
    if (reports != 1)
        Fail("a drag must be reported once");

    int table[256];
    PolylineTable({QPointF(to)}, table);
    for (int i = 0; i < 256; ++i)
        if (editor.GetTable()[i] != table[i]) {
            std::fprintf(stderr, "entry %d: %d, expected %d\n", i, editor.GetTable()[i], table[i]);
            Fail("the table does not follow the dragged point");
            break;
        }

    ShotUntil("curve-editor", [&](const QImage& shot) {
        QStringList faults;
        auto expect = [&](QPoint p, QRgb want, const QString& what) {
            if (At(shot, p) != want)
                faults << QString("%1 at %2,%3: %4, expected %5")
                              .arg(what).arg(p.x()).arg(p.y()).arg(At(shot, p), 6, 16, QChar('0'))
                              .arg(want, 6, 16, QChar('0'));
        };
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 20; ++y)
                expect(input + QPoint(x, y), QRgb(x) * 0x010101u, "input bar");
        for (int r = 0; r < 256; ++r)
            for (int x = 0; x < 20; ++x)
                expect(output + QPoint(x, r), QRgb(table[255 - r]) * 0x010101u, "output bar");
        const QPointF a(0, 255), b(to), c(255, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const QPoint p(x, y);
                if (std::abs(x - to.x()) <= 8 && std::abs(y - to.y()) <= 8)
                    continue; // the point's marker and selection frame
                const double d = std::min(Distance(QPointF(p), a, b), Distance(QPointF(p), b, c));
                const QRgb shown = At(shot, origin + p);
                if (d > 1.5 && shown != 0xCCCCCC)
                    expect(origin + p, 0xCCCCCC, "background");
                if (d < 0.5 && shown != 0 && shown != 0xCCCCCC)
                    expect(origin + p, 0, "line");
            }
        // Along its major axis, every step of each segment has its line
        // pixel within one pixel of the straight line.
        auto walk = [&](QPointF from, QPointF end) {
            const bool steep = std::abs(end.y() - from.y()) > std::abs(end.x() - from.x());
            const int a0 = int(steep ? std::min(from.y(), end.y()) : std::min(from.x(), end.x()));
            const int a1 = int(steep ? std::max(from.y(), end.y()) : std::max(from.x(), end.x()));
            for (int m = a0; m <= a1; ++m) {
                const double t = (m - (steep ? from.y() : from.x())) / (steep ? end.y() - from.y() : end.x() - from.x());
                const double minor = steep ? from.x() + t * (end.x() - from.x()) : from.y() + t * (end.y() - from.y());
                const QPoint ideal = steep ? QPoint(int(std::lround(minor)), m) : QPoint(m, int(std::lround(minor)));
                if (std::abs(ideal.x() - to.x()) <= 8 && std::abs(ideal.y() - to.y()) <= 8)
                    continue;
                bool found = false;
                for (int d = -1; d <= 1; ++d) {
                    const QPoint p = ideal + (steep ? QPoint(d, 0) : QPoint(0, d));
                    found = found || (p.x() >= 0 && p.x() < 256 && p.y() >= 0 && p.y() < 256 &&
                                      At(shot, origin + p) == 0);
                }
                if (!found)
                    faults << QString("no line pixel near %1,%2").arg(ideal.x()).arg(ideal.y());
            }
        };
        walk(a, b);
        walk(b, c);
        return faults;
    });
}

void FileBrowser()
{
    QTemporaryDir dir;
    const Pixel colours[3] = {0xC01020, 0x20A040, 0x3050E0};
    FileLoader loader(nullptr);
    for (int i = 0; i < 3; ++i) {
        PixelBuffer image(40, 30, 32, true, true, true);
        image.Clean(colours[i]);
        const QString path = dir.path() + QString("/doc%1.tessel").arg(i);
        loader.SaveFileTessel(path, &image, nullptr);
        // Oldest first: the next document in a later second of the file
        // system's own clock, which may lag behind the program's.
        if (!WaitFor([&] { return ChangesInALaterSecond(dir.path() + "/.probe", path); },
                     "the file system's clock to pass the document's second"))
            return;
    }
    QUFileIconWidget browser(nullptr, 1);
    QStringList chosen;
    QObject::connect(&browser, qOverload<QString>(&QUFileIconWidget::IconSelected),
                     [&](QString name) { chosen << name; });
    browser.resize(420, 420);
    browser.move(0, 0);
    browser.show();
    if (!QTest::qWaitForWindowExposed(&browser, 30000))
        return Fail("the file browser never showed");
    browser.SetPath(dir.path());
    browser.ActicateSelection();
    if (!WaitFor([&] { return browser.GetNumberOfPendingIcons() == 0; }, "the thumbnails to be read"))
        return;
    IconBox* grid = browser.GetIconBox()->GetIconBox();
    const QPoint origin = grid->mapToGlobal(QPoint(0, 0));

    ClickUntil(grid, QPoint(150, 50), [&] { return grid->GetSelected() == 1; },
               "a click to select the second document");
    if (!browser.GetInfoPane()->toPlainText().startsWith(dir.path() + "/doc1.tessel\nFile saved at "))
        Fail("the info pane does not name the clicked document");
    if (ClickUntil(grid, QPoint(150, 50), [&] { return !chosen.isEmpty(); }, "a double click to name a document", 1, 2)
        && chosen.first() != dir.path() + "/doc1.tessel")
        Fail("a double click named " + chosen.first());

    ShotUntil("file-browser", [&](const QImage& shot) {
        QStringList faults;
        for (int i = 0; i < 3; ++i) {
            const PixelBuffer* icon = browser.GetEntry(i)->m_p_Icon;
            // The thumbnail is scaled into the 94 x 80 picture box and centred
            // at the top of its 100 x 100 cell.
            const float s = std::min(94.0f / float(icon->GetWidth()), 80.0f / float(icon->GetHeight()));
            const int w = int(float(icon->GetWidth()) * s), h = int(float(icon->GetHeight()) * s);
            const QPoint cell = origin + QPoint(i * 100, 0);
            const QRgb fill = i == 1 ? 0xD12D46 : 0xFFFFFF;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x) {
                    const bool picture = x >= (100 - w) / 2 && x < (100 - w) / 2 + w && y >= (80 - h) / 2 &&
                                         y < (80 - h) / 2 + h;
                    const QRgb want = picture ? colours[i] : fill;
                    if (At(shot, cell + QPoint(x, y)) != want)
                        faults << QString("cell %1 at %2,%3: %4, expected %5")
                                      .arg(i).arg(x).arg(y).arg(At(shot, cell + QPoint(x, y)), 6, 16, QChar('0'))
                                      .arg(want, 6, 16, QChar('0'));
                }
        }
        return faults;
    });
}
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    ApplicationStorage storage;
    IconLibrary icons(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    storage.m_p_IconLibrary = &icons;
    {
        ScopedSetting<ApplicationStorage*> installed(g_Application, &storage);
        CurveEditor();
        FileBrowser();
    }
    return FinishUnderX("curve editor and file browser under X");
}
