// The colour and image swatches, the colour-or-pattern chooser, the labelled
// slider, the file-select edit and the path tree in one real window under an
// X server, used with real pointer and key events (xdotool). The screen is
// read back from the X server and the swatches' pictures are compared with
// pixels worked out here. Screenshots go to $TESSEL_SHOT_DIR when it is set.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDrag>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>
#include <functional>

#include "ApplicationFrame.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "QUFileSelectEdit.h"
#include "QUImageDragLabel.h"
#include "QULabelSlider.h"
#include "QUTreePath.h"
#include "XDriver.h"

namespace {
// The photo: no two samples alike, and never white.
Pixel PhotoPixel(int x, int y)
{
    return Pixel((x & 255) << 16 | (y & 255) << 8 | ((x ^ y) * 3 & 127));
}

// What a 64 x 64 swatch shows of the 640 x 480 photo, worked out by hand:
// every 11th pixel, 58 x 43 of them, placed at (3, 10) on white.
Pixel ExpectedPicture(int x, int y)
{
    const int sx = x - 3, sy = y - 10;
    if (sx < 0 || sy < 0 || sx >= 58 || sy >= 43)
        return 0xFFFFFF;
    return PhotoPixel(sx * 11, sy * 11);
}

// The swatch's picture on the screen: it starts inside the one-pixel frame
// and the one-pixel margin, and the fixed size leaves 61 x 61 of it seen.
int PictureDifferences(const QImage& shot, QWidget* swatch, const QString& what)
{
    const QPoint origin = swatch->mapToGlobal(QPoint(2, 2));
    int differing = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x) {
            const Pixel want = ExpectedPicture(x, y);
            const Pixel got = shot.pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF;
            if (want != got && differing++ < 5 && !what.isEmpty())
                std::fprintf(stderr, "%s: pixel (%d, %d) shows %06x, expected %06x\n",
                             what.toLocal8Bit().constData(), x, y, got, want);
        }
    return differing;
}

Pixel ShownAt(const QImage& shot, QWidget* widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return shot.pixel(p) & 0xFFFFFF;
}

} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    g_qs_ShotDir = qEnvironmentVariable("TESSEL_SHOT_DIR");
    QApplication application(argc, argv);
    {
        ApplicationFrame frame(&application);
        frame.SetTerminateHandler([] {});

        PixelBuffer photo(640, 480, 32, true, true, true);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                photo.SetRaw(x, y, PhotoPixel(x, y));

        QWidget window;
        window.setWindowTitle("Swatches");
        auto* grid = new QGridLayout(&window);
        auto* source = new QUImageDragLabel(&window, 1 | 4, nullptr, 64, 64);
        source->SetPixelBuffer(&photo);
        grid->addWidget(source, 0, 0);
        auto* colour = new QUColorDragLabeledWidget(&window, "Line", 1, nullptr, nullptr);
        colour->SetColor(0x3366CC);
        grid->addWidget(colour, 0, 1);
        auto* chooser = new QUColorOrPattern(&window, nullptr, nullptr);
        grid->addWidget(chooser, 1, 0, 1, 2);
        auto* slider = new QULabelSlider(&window, 3, 0, 100, 40, "Size", 6);
        grid->addWidget(slider, 2, 0, 1, 2);
        auto* file = new QUFileSelectEdit(&window, "Image File Directory", "/tmp", "Directory", QString(), false);
        grid->addWidget(file, 3, 0, 1, 2);
        auto* tree = new QUTreePath(&window);
        for (const char* path : {"Edge/Kirsch/max", "Edge/sobel_x", "Blur/mean", "max"})
            tree->AddPath(path);
        tree->ViewList("Filters");
        grid->addWidget(tree, 4, 0, 1, 2);

        int patterns = 0;
        QObject::connect(chooser, &QUColorOrPattern::ImageDropped, [&](PixelBuffer* image) {
            if (image)
                ++patterns;
        });
        int colours = 0;
        QObject::connect(chooser, &QUColorOrPattern::ColorChanged, [&](Pixel) { ++colours; });
        QList<int> slid;
        QObject::connect(slider, &QULabelSlider::valueChanged, [&](int v) { slid << v; });
        QStringList chosen;
        QObject::connect(tree, &QUTreePath::SelectionHasChanged, [&](QString v) { chosen << v; });

        window.move(0, 0);
        window.resize(420, 560);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000)) {
            std::fprintf(stderr, "the window was never shown\n");
            return 1;
        }
        // The window gets the keyboard as a click would give it (there is no
        // window manager).
        window.activateWindow();
        WaitFor([&] { return QApplication::activeWindow() == &window; }, "the window to take the keyboard");

        const auto startShown = [&](const QImage& shot) {
            return PictureDifferences(shot, source, QString()) + (ShownAt(shot, colour->GetSwatch()) != 0x3366CC)
                   + (ShownAt(shot, chooser->GetColorSwatch()) != 0);
        };
        if (!ScreenShows(startShown, "swatches-start")) {
            const QImage shot = Screen();
            PictureDifferences(shot, source, "image swatch");
            Fail(QString("at the start the colour swatches show %1 and %2")
                     .arg(ShownAt(shot, colour->GetSwatch()), 6, 16, QChar('0'))
                     .arg(ShownAt(shot, chooser->GetColorSwatch()), 6, 16, QChar('0')));
        }

        // An image dragged from the swatch into the chooser's pattern swatch.
        Xdotool(QStringList{"mousemove", "--sync"} + Centre(source) + QStringList{"mousedown", "1"}
                + QStringList{"mousemove", "--sync"} + Point(chooser->GetPatternSwatch(), QPoint(10, 10))
                + QStringList{"mousemove", "--sync"} + Centre(chooser->GetPatternSwatch())
                + QStringList{"mouseup", "1"});
        if (WaitFor([&] { return patterns == 1; }, "the image to arrive in the chooser")) {
            if (!chooser->GetPattern() || !chooser->GetPattern()->CompareBuffer(&photo, false))
                Fail("the chooser's pattern is not the dragged photo");
            if (chooser->GetActiveMode() != 0)
                Fail("a pattern drop changed the brush mode");
        }

        // A colour dragged from the labelled swatch into the chooser's.
        Xdotool(QStringList{"mousemove", "--sync"} + Centre(colour->GetSwatch()) + QStringList{"mousedown", "1"}
                + QStringList{"mousemove", "--sync"} + Point(chooser->GetColorSwatch(), QPoint(10, 10))
                + QStringList{"mousemove", "--sync"} + Centre(chooser->GetColorSwatch())
                + QStringList{"mouseup", "1"});
        if (WaitFor([&] { return colours == 1; }, "the colour to arrive in the chooser") &&
            chooser->GetColor() != 0x3366CC)
            Fail("the chooser took the wrong colour");

        // The pattern box, clicked for real.
        QCheckBox* patternBox = chooser->GetPatternBox();
        ClickUntil(patternBox, QPoint(6, patternBox->height() / 2), [&] { return chooser->GetActiveMode() == 1; },
                   "the pattern box to be checked");

        // A number typed into the slider's field.
        QWidget* field = slider->GetEdit();
        if (ClickUntil(field, field->rect().center(), [field] { return field->hasFocus(); }, "the slider's field to take the keys"))
            Xdotool({"key", "ctrl+a", "type", "77"});
        if (WaitFor([&] { return slider->GetValue() == 77; }, "the typed value") &&
            (slider->GetSlider()->value() != 77 || slid.value(slid.size() - 1) != 77))
            Fail("the slider did not follow the typed value");

        // A leaf of the path tree chosen with the pointer.
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QTreeWidgetItem* leaf = nullptr;
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "max")
                leaf = root->child(i);
        if (!leaf) {
            Fail("the path tree has no leaf \"max\"");
        } else {
            const QRect r = tree->visualItemRect(leaf);
            if (ClickUntil(tree->viewport(), r.center(), [&] { return !chosen.isEmpty(); }, "the tree's choice")
                && chosen.last() != "max")
                Fail("the tree reported " + chosen.last());
        }

        // A plain click on the swatch starts a drag that ends on the swatch
        // itself; it must not come back as a new image.
        int ownDrops = 0;
        QObject::connect(source, &QUImageDragLabel::ImageDropped, [&](PixelBuffer*) { ++ownDrops; });
        // The button comes up once the drag runs, as a hand lets it go.
        bool released = false;
        QTimer dragWatch;
        QObject::connect(&dragWatch, &QTimer::timeout, [&] {
            if (!released && source->findChild<QDrag*>()) {
                released = true;
                Xdotool({"mouseup", "1"});
            }
        });
        dragWatch.start(20);
        // (Not at the centre: a move to where the pointer already is never
        // ends with --sync, and the popup below is opened there.)
        Xdotool(QStringList{"mousemove", "--sync"} + Point(source, QPoint(15, 15)) + QStringList{"mousedown", "1"});
        WaitFor([&] { return released && !source->findChild<QDrag*>(); }, "the click on the image swatch");
        dragWatch.stop();

        // The swatch's popup, opened with the right button; it is looked at
        // while it is up and closed with Escape.
        QStringList entries;
        bool menuShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !entries.isEmpty())
                return;
            for (QAction* action : menu->actions())
                entries << action->text();
            // On the screen the menu looks as it draws itself.
            const QImage drawn = menu->grab().toImage();
            const QPoint at = menu->mapToGlobal(QPoint(0, 0));
            menuShown = ScreenShows(
                [&](const QImage& shot) {
                    int differing = 0;
                    for (int y = 0; y < drawn.height(); ++y)
                        for (int x = 0; x < drawn.width(); ++x)
                            differing += (shot.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF);
                    return differing;
                },
                "swatches-menu");
            Xdotool({"key", "Escape"});
        });
        watch.start(20);
        ClickUntil(source, source->rect().center(), [&] { return !entries.isEmpty(); }, "the popup menu", 3);
        WaitFor([&] { return !entries.isEmpty() && !QApplication::activePopupWidget(); }, "the popup menu to close");
        watch.stop();
        if (entries != QStringList{"Edit", "Save", "Load"})
            Fail("the popup offered " + entries.join(", "));
        if (!menuShown)
            Fail("the popup menu never appeared on the screen");
        if (ownDrops != 0)
            Fail("a click on the image swatch dropped its image onto itself");

        const auto endShown = [&](const QImage& shot) {
            return PictureDifferences(shot, chooser->GetPatternSwatch(), QString())
                   + PictureDifferences(shot, source, QString()) + (ShownAt(shot, chooser->GetColorSwatch()) != 0x3366CC);
        };
        if (!ScreenShows(endShown, "swatches-end")) {
            const QImage shot = Screen();
            PictureDifferences(shot, chooser->GetPatternSwatch(), "pattern swatch");
            PictureDifferences(shot, source, "image swatch");
            Fail(QString("at the end the chooser's colour swatch shows %1")
                     .arg(ShownAt(shot, chooser->GetColorSwatch()), 6, 16, QChar('0')));
        }
        if (patterns != 1 || colours != 1)
            Fail(QString("%1 patterns and %2 colours arrived").arg(patterns).arg(colours));
        FinishXdotool();
    }
    return FinishUnderX("swatches under X");
}
