// The red-eye and colour blend panels of a real main window under an X
// server, opened from the window's "Work" menu and used with real pointer
// events (xdotool): an eye ellipse dragged over a red disc and reduced, then
// two blend points clicked on the view, the second coloured with the
// swatch's pipette, and blended. The screen is read back from the X server
// and compared with the engines run here on a copy of the image.
// Screenshots go to the directory given as the first argument.
#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

#include "ChangeCounter.h"
#include "Blend.h"
#include "BlendBox.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObject.h"
#include "GraphicObjectLayer.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "PanelWindowUnderX.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUColorDragWidget.h"
#include "RedEyeBox.h"
#include "RedEyeReduction.h"
#include "StatusBar.h"
#include "XDriver.h"

namespace {

constexpr int Width = 160, Height = 120;
constexpr Pixel Ground = 0x90B0C0; // no red to the engine
constexpr Pixel Red = 0xD01010;
constexpr int DiscX = 60, DiscY = 60, DiscRadius = 20;

bool InDisc(int x, int y)
{
    return (x - DiscX) * (x - DiscX) + (y - DiscY) * (y - DiscY) <= DiscRadius * DiscRadius;
}

// The view shows the expected image pixel for pixel (zoom 1, from its top
// left corner); the screenshot is kept under the name.
bool ViewShows(QWidget* view, PixelBuffer* expected, const QString& name)
{
    auto differing = [&](const QImage& shot, bool report) {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const Pixel got = shot.pixel(view->mapToGlobal(QPoint(x, y))) & 0xFFFFFF;
                const Pixel want = expected->Get(x, y);
                if (got != want && ++count <= 5 && report)
                    Fail(QString("%1: (%2, %3) shows %4, expected %5").arg(name).arg(x).arg(y).arg(Hex(got), Hex(want)));
            }
        if (count && report)
            Fail(QString("%1: %2 pixels differ").arg(name).arg(count));
        return count;
    };
    return ScreenShowsOrTells(differing, name);
}

// The status bar names the operation the next gesture on the view is for.
bool Armed(GlobalStorage* storage, const QString& operation)
{
    return WaitFor([&] { return storage->m_p_StatusBar->GetOperationText() == operation; },
                   "the status bar to name " + operation);
}

// The view draws a mark over the image near each image point: the panel's
// object layer is on the screen. The screenshot shows the panel as well.
void MarksShown(QWidget* view, PixelBuffer* image, const std::vector<QPoint>& marks, const QString& name)
{
    auto unmarked = [&](const QImage& shot) {
        int count = 0;
        for (QPoint m : marks) {
            bool marked = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint p = m + QPoint(dx, dy);
                    marked |= (shot.pixel(view->mapToGlobal(p)) & 0xFFFFFF) != image->Get(p.x(), p.y());
                }
            count += !marked;
        }
        return count;
    };
    if (!ScreenShows(unmarked, name))
        Fail(name + ": the marks are not on the screen");
}

} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    {
        auto* image = new PixelBuffer(Width, Height, 32, true, true, true);
        image->Clean(Ground);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (InDisc(x, y))
                    image->SetRaw(x, y, Red);
        PanelWindowUnderX under(&application, image, "disc.png");
        if (!under.Shown())
            return FinishUnderX("");
        MainFrame* window = under.Window();
        QWidget* view = under.View();
        GlobalStorage* storage = window->GetImageFrame()->GetGlobalStorage();
        auto current = [&] { return window->GetImageFrame()->GetActualPixelBuffer(); };
        ChangeCounter changes(storage->m_p_MessageServer); // goes before the window
        {
            std::unique_ptr<PixelBuffer> start(new PixelBuffer(current()));
            ViewShows(view, start.get(), "redeye-start");
        }

        // Red eye: an ellipse dragged from the disc's centre, reduced.
        auto* redEye = qobject_cast<RedEyeBox*>(window->GetPanel(PanelFactory::RedEyePanel));
        if (under.OpenPanel(redEye, "Work", "Red Eye Reduction", QPoint(420, 0))) {
            if (!redEye->IsActive())
                Fail("the red-eye panel opened inactive");
            ClickButton(redEye->findChild<QPushButton*>("AddButton"));
            if (Armed(storage, "Create Red Eye Ellipse")) {
                Xdotool(QStringList{"mousemove", "--sync"} + Point(view, QPoint(DiscX, DiscY))
                        + QStringList{"mousedown", "1", "mousemove", "--sync"} + Point(view, QPoint(66, 64))
                        + QStringList{"mousemove", "--sync"} + Point(view, QPoint(72, 68))
                        + QStringList{"mouseup", "1"});
                WaitFor([&] { return redEye->GetLayer()->GetObjectCount() == 1; }, "the eye ellipse");
            }
            // The drag from (60, 60) to (72, 68) marks the box (48, 52)-(72, 68).
            RectRegion eye;
            eye.SetXYXY(48, 52, 72, 68);
            if (redEye->GetLayer()->GetObjectCount() == 1) {
                const RectRegion box = redEye->GetLayer()->GetObject(0)->GetSize();
                if (box.GetStartX() != 48 || box.GetStartY() != 52 || box.GetEndX() != 72 || box.GetEndY() != 68)
                    Fail(QString("the ellipse box is (%1, %2)-(%3, %4)")
                             .arg(box.GetStartX()).arg(box.GetStartY()).arg(box.GetEndX()).arg(box.GetEndY()));
            }
            std::unique_ptr<PixelBuffer> expected(new PixelBuffer(current()));
            RedEyeReduction reduction;
            reduction.SetEyeRegions({eye});
            reduction.SetImage(expected.get());
            reduction.SetDarkeningFactor(1);
            RectRegion changed;
            reduction.Reduce(changed);

            MarksShown(view, current(), {{48, 60}, {72, 60}, {60, 52}}, "redeye-marked");
            ClickButton(redEye->findChild<QPushButton*>("ReduceButton"));
            WaitFor([&] { return changes.m_i_Count == 1; }, "the reduction");
            // Closed, the panel hides its ellipses: the view shows the image alone.
            PanelWindowUnderX::ClosePanel(redEye);
            if (ViewShows(view, expected.get(), "redeye-reduced")) {
                // Independently of the engine: the disc is less red well inside
                // the ellipse and keeps its red outside the ellipse's box.
                const QImage shot = Screen();
                int reduced = 0;
                for (int y = 0; y < Height; ++y)
                    for (int x = 0; x < Width; ++x) {
                        if (!InDisc(x, y))
                            continue;
                        const QRgb got = shot.pixel(view->mapToGlobal(QPoint(x, y)));
                        const double ex = (x - 60) / 12.0, ey = (y - 60) / 8.0;
                        if (ex * ex + ey * ey < 0.8) {
                            if (qRed(got) >= 0xD0 || (got & 0xFFFFFF) == Red)
                                Fail(QString("(%1, %2) inside the eye is still red: %3").arg(x).arg(y).arg(Hex(got & 0xFFFFFF)));
                            ++reduced;
                        } else if (x < 48 || x > 72 || y < 52 || y > 68) {
                            if ((got & 0xFFFFFF) != Red)
                                Fail(QString("(%1, %2) outside the eye lost its red: %3").arg(x).arg(y).arg(Hex(got & 0xFFFFFF)));
                        }
                    }
                if (reduced < 200)
                    Fail(QString("only %1 pixels inside the eye").arg(reduced));
            }
        }

        // Blend: a point in the swatch's first colour, the pipette picking the
        // disc's red, a second point in it, then "Blend".
        auto* blend = qobject_cast<BlendBox*>(window->GetPanel(PanelFactory::BlendPanel));
        if (under.OpenPanel(blend, "Work", "Blend", QPoint(420, 0))) {
            if (!blend->IsActive())
                Fail("the blend panel opened inactive");
            ClickButton(blend->findChild<QPushButton*>("AddButton"));
            if (Armed(storage, "Add Blend Point")) {
                ClickUntil(view, QPoint(15, 15), [&] { return blend->GetLayer()->GetObjectCount() == 1; },
                           "the first blend point");
            }
            QUColorDragWidget* swatch = blend->findChild<QUColorDragLabeledWidget*>("ColorWidget")->GetSwatch();
            ClickUntil(swatch, swatch->rect().center(),
                       [&] { return storage->m_p_StatusBar->GetOperationText() == "Select a color"; },
                       "the pipette", 2);
            if (Armed(storage, "Select a color")) {
                ClickUntil(view, QPoint(DiscX, 44),
                           [&] { return blend->findChild<QUColorDragLabeledWidget*>("ColorWidget")->GetColor() == Red; },
                           "the pipette to pick the red");
            }
            ClickButton(blend->findChild<QPushButton*>("AddButton"));
            if (Armed(storage, "Add Blend Point")) {
                ClickUntil(view, QPoint(140, 100), [&] { return blend->GetLayer()->GetObjectCount() == 2; },
                           "the second blend point");
            }
            WaitFor([&] { return blend->findChild<QPushButton*>("BlendButton")->isEnabled(); },
                    "\"Blend\" to be enabled");

            std::unique_ptr<PixelBuffer> expected(new PixelBuffer(current()));
            std::vector<BlendPoint> points = {BlendPoint(15, 15, BlendBox::InitialColor), BlendPoint(140, 100, Red)};
            Blend engine;
            engine.SetBlendPointList(points.data(), int(points.size()));
            engine.SetPixelBuffer(expected.get());
            engine.SetOnlyInSelectionMask(false);
            engine.SetTransparency(false, 50);
            engine.SetSmooth(true);
            engine.DoBlend();

            MarksShown(view, current(), {{15, 15}, {140, 100}}, "blend-marked");
            ClickButton(blend->findChild<QPushButton*>("BlendButton"));
            WaitFor([&] { return changes.m_i_Count == 2; }, "the blend");
            PanelWindowUnderX::ClosePanel(blend);
            ViewShows(view, expected.get(), "blend-done");
            if (QApplication::overrideCursor())
                Fail("the wait cursor stayed");
        }
    }
    return FinishUnderX("red-eye and blend panels under X");
}
