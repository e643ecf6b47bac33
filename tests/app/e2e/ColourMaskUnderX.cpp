// The colour selection and mask panels of a real main window under an X
// server, opened from the window's "View" menu and used with real pointer
// events (xdotool). The screen is read back from the X server and compared
// with pixels worked out here. Screenshots go to the directory given as the
// first argument.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>


#include "ColorSelectBox.h"
#include "DrawingArea.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskBox.h"
#include "PanelWindowUnderX.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "XDriver.h"

namespace {
// A colour swatch of the colour panel, by its object name.
// A swatch's drag as its events tell it: made as the swatch's child at the
// press, and gone once it ended. Looking for it now and then may miss a
// drag that starts and ends between two looks.
class DragSeen : public QObject
{
public:
    bool ended = false;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && !m_p_Drag)
            m_p_Drag = static_cast<QChildEvent*>(event)->child();
        else if (event->type() == QEvent::ChildRemoved && m_p_Drag
                 && static_cast<QChildEvent*>(event)->child() == m_p_Drag)
            ended = true;
        return false;
    }

private:
    QObject* m_p_Drag = nullptr;
};

QUColorDragWidget* Swatch(ColorSelectBox* colours, const QString& name)
{
    return colours->findChild<QUColorDragWidget*>(name);
}

struct Expected
{
    QWidget* widget;
    QPoint local;
    Pixel colour;
    const char* what;
};

// Every expected pixel shows on the screen; the screenshot is kept under the name.
bool ScreenShowsPixels(const QList<Expected>& expected, const QString& name)
{
    auto differing = [&](const QImage& shot, bool report) {
        int count = 0;
        for (const Expected& e : expected) {
            const Pixel got = shot.pixel(e.widget->mapToGlobal(e.local)) & 0xFFFFFF;
            if (got != e.colour) {
                ++count;
                if (report)
                    Fail(QString("%1: %2 shows %3, expected %4").arg(name, e.what, Hex(got), Hex(e.colour)));
            }
        }
        return count;
    };
    return ScreenShowsOrTells(differing, name);
}

Pixel Tint(Pixel a, Pixel b)
{
    return (((a >> 16 & 0xFF) + (b >> 16 & 0xFF)) >> 1) << 16 | (((a >> 8 & 0xFF) + (b >> 8 & 0xFF)) >> 1) << 8 |
           (((a & 0xFF) + (b & 0xFF)) >> 1);
}
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    {
        // A white image, its safety mask set on the left block and its
        // selection mask on the right one, the two overlapping in the middle.
        auto* image = new PixelBuffer(120, 90, 32, true, true, true);
        image->Clean(0xFFFFFF);
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 70; ++x)
                image->GetSafetyMask()->Set(x, y, 1);
        for (int y = 20; y < 60; ++y)
            for (int x = 50; x < 110; ++x)
                image->GetSelectionMask()->Set(x, y, 1);
        PanelWindowUnderX under(&application, image, "masks.png");
        if (!under.Shown())
            return FinishUnderX("");
        MainFrame* window = under.Window();
        QWidget* view = under.View();

        // The colour selection panel, opened from the menu below the window.
        auto* colours = qobject_cast<ColorSelectBox*>(window->GetColorSelectBox());
        if (under.OpenPanel(colours, "View", "Color Selection", QPoint(0, 340))) {
            QWidget* wheel = colours->findChild<ImageFrame*>("ColorView")->GetDrawingArea();
            // Around the wheel at half lightness: hue 0 above, 90 left,
            // 180 below, 270 right; the grey centre.
            const QList<Expected> start = {
                {wheel, QPoint(100, 0), 0xFF0000, "wheel top"},
                {wheel, QPoint(0, 100), 0x7FFF00, "wheel left"},
                {wheel, QPoint(100, 200), 0x00FFFF, "wheel bottom"},
                {wheel, QPoint(200, 100), 0x7F00FF, "wheel right"},
                {wheel, QPoint(0, 0), 0xFFBF00, "wheel corner, hue 45"},
                {wheel, QPoint(100, 100), 0x7F7F7F, "wheel centre"},
                {Swatch(colours, "ColorWidget"), QPoint(24, 16), 0xFFCCAA, "current colour"},
            };
            ScreenShowsPixels(start, "colour-selection-start");

            // A press on the wheel left of the centre: hue 90 at the kept
            // lightness 83: 211/255/168.
            ClickUntil(wheel, QPoint(0, 100), [&] { return colours->GetHue() == 90; }, "the wheel to take the press");
            ScreenShowsPixels({{Swatch(colours, "ColorWidget"), QPoint(24, 16), 0xD3FFA8, "current colour"}},
                        "colour-selection-picked");
            // The panel's own "Close" button hides it.
            PanelWindowUnderX::ClosePanel(colours);
        }

        // The mask panel: each mask's tint shown over the white image.
        auto* masks = qobject_cast<MaskBox*>(window->GetPanel(PanelFactory::MaskPanel));
        if (under.OpenPanel(masks, "View", "Mask", QPoint(420, 0))) {
            const Pixel white = 0xFFFFFF;
            const Pixel safety = Tint(white, 0xFFAA33);
            const Pixel selection = Tint(white, MaskBox::InitialSelectionColor);
            const Pixel both = Tint(selection, 0xFFAA33);
            QCheckBox* safetyVisible = masks->findChild<QCheckBox*>("SafetyVisibleBox");
            ClickUntil(safetyVisible, QPoint(8, safetyVisible->height() / 2),
                       [safetyVisible] { return safetyVisible->isChecked(); }, "the safety mask to show");
            ScreenShowsPixels({{view, QPoint(20, 20), safety, "safety mask"},
                         {view, QPoint(60, 30), safety, "both masks, selection hidden"},
                         {view, QPoint(90, 50), white, "selection mask hidden"},
                         {view, QPoint(5, 5), white, "no mask"}},
                        "mask-safety-shown");
            QCheckBox* selectionVisible = masks->findChild<QCheckBox*>("SelectionVisibleBox");
            ClickUntil(selectionVisible, QPoint(8, selectionVisible->height() / 2),
                       [selectionVisible] { return selectionVisible->isChecked(); }, "the selection mask to show");
            ScreenShowsPixels({{view, QPoint(20, 20), safety, "safety mask"},
                         {view, QPoint(60, 30), both, "both masks"},
                         {view, QPoint(90, 50), selection, "selection mask"},
                         {view, QPoint(115, 85), white, "no mask"}},
                        "mask-both-shown");
            // Inverting the selection mask tints its outside instead.
            ClickButton(masks->findChild<QPushButton*>("SelectionInvertButton"));
            ScreenShowsPixels({{view, QPoint(90, 50), white, "inverted selection"},
                         {view, QPoint(115, 85), selection, "inverted selection outside"},
                         {view, QPoint(20, 20), both, "safety in the inverted selection"}},
                        "mask-selection-inverted");

            // The current colour dragged onto the safety tint swatch: the
            // tint takes it and the colour panel keeps it as its latest.
            colours->show();
            if (WaitSettled(colours, "the colour panel")) {
                QUColorDragWidget* current = Swatch(colours, "ColorWidget");
                QUColorDragWidget* tint = masks->findChild<QUColorDragWidget*>("SafetyColorWidget");
                const Pixel dragged = current->GetColor();
                Xdotool(QStringList{"mousemove", "--sync"} + Centre(current) + QStringList{"mousedown", "1"}
                        + QStringList{"mousemove", "--sync"} + Point(tint, QPoint(10, 10))
                        + QStringList{"mousemove", "--sync"} + Centre(tint) + QStringList{"mouseup", "1"});
                if (WaitFor([&] { return masks->GetSafetyColor() == dragged; },
                            "the tint to take the dragged colour")
                    && WaitFor([&] { return Swatch(colours, "HistoryWidget0")->GetColor() == dragged; },
                               "the dragged colour at the head of the history")) {
                    if (Swatch(colours, "HistoryWidget1")->GetColor() != 0)
                        Fail("the history did not start black behind its new head");
                }
                // A drag that ends where no window of the program is leaves the
                // history alone.
                const QPoint desktop(1000, 20);
                DragSeen drag;
                current->installEventFilter(&drag);
                Xdotool(QStringList{"mousemove", "--sync"} + Centre(current) + QStringList{"mousedown", "1"}
                        + QStringList{"mousemove", "--sync", QString::number(desktop.x() - 10),
                                      QString::number(desktop.y())}
                        + QStringList{"mousemove", "--sync", QString::number(desktop.x()),
                                      QString::number(desktop.y()), "mouseup", "1"});
                WaitFor([&] { return drag.ended; }, "the drag outside to end");
                current->removeEventFilter(&drag);
                if (Swatch(colours, "HistoryWidget0")->GetColor() != dragged
                    || Swatch(colours, "HistoryWidget1")->GetColor() != 0)
                    Fail("a drag that ended outside the program changed the history");
            }
        }

    }
    return FinishUnderX("colour and mask panels under X");
}
