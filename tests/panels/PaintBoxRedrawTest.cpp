// Each pointer event of a brush stroke repaints only the view's part under
// the stamps of that event, at zoom 1 and with the picture reduced: a stroke
// must keep up with the hand on a large image.
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PaintBox.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QULabelSlider.h"
#include "RectRegion.h"
#include "ToolPanelFactory.h"
#include "ScopedSetting.h"

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "paintboxredrawtest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Collects the parts of the drawing surface that paint events asked for.
class PaintedParts : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_qr_Painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
    QRegion m_qr_Painted;
};

} // namespace

TEST(PaintBoxRedraw, EachStrokeEventRepaintsOnlyItsStamps)
{
    App();
    QTemporaryDir home;
    ScopedEnvironment homeSet("HOME", QFile::encodeName(home.path()));
    ApplicationFrame frame(App());
    frame.SetTerminateHandler([]() {});
    ToolPanelFactory factory;
    ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &factory);
    MainFrame* window = new MainFrame(nullptr, App(), &frame);
    frame.AddMainFrame(window);
    window->resize(700, 600);
    PixelBuffer* white = new PixelBuffer(800, 600, 32, false, false, true);
    white->Clean(0xFFFFFF);
    window->ReplaceNewImage(white, "white.png");
    window->show();
    ImageFrame* view = window->GetImageFrame();
    DrawingArea* area = view->GetDrawingArea();
    auto* panel = qobject_cast<PaintBox*>(window->GetPanel(PanelFactory::PaintPanel));
    ASSERT_NE(panel, nullptr);
    panel->findChild<QULabelSlider*>("ThicknessSlider")->SetValue(20, "");
    panel->ThicknessChanged(20);
    panel->ActivateBrush();
    PaintedParts painted;
    area->installEventFilter(&painted);

    struct Case { int zoom; QPoint from; QPoint step; };
    const Case cases[] = {
        {1, {100, 100}, {3, 1}},   // a slow hand
        {1, {100, 300}, {17, -9}}, // a fast one: the gap is filled
        {-4, {60, 60}, {2, 3}},    // each surface pixel is four image pixels
    };
    for (const Case& c : cases) {
        view->SetZoomAndRegion(c.zoom, RectRegion(0, 0, 800, 600));
        QApplication::processEvents();
        QPoint at = c.from;
        for (int i = 0; i <= 12; i++) {
            const QPoint previous = at;
            if (i > 0)
                at += c.step;
            painted.m_qr_Painted = QRegion();
            if (i == 0)
                Press(area, at);
            else
                DragTo(area, at);
            QApplication::processEvents();
            // The stamps of width 20 between the two positions, in surface
            // pixels, plus one for the reduced picture's rounding.
            const int scale = c.zoom >= 1 ? 1 : -c.zoom;
            const int reach = 10 / scale + 2;
            const QRect stamps = QRect(previous, at).normalized().adjusted(-reach, -reach, reach, reach);
            ASSERT_FALSE(painted.m_qr_Painted.isEmpty()) << "zoom " << c.zoom << ", event " << i;
            EXPECT_TRUE(stamps.contains(painted.m_qr_Painted.boundingRect()))
                << "zoom " << c.zoom << ", event " << i << ": repainted "
                << painted.m_qr_Painted.boundingRect().width() << " x " << painted.m_qr_Painted.boundingRect().height()
                << " at " << painted.m_qr_Painted.boundingRect().x() << "," << painted.m_qr_Painted.boundingRect().y();
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &release);
        QApplication::processEvents();
    }
    area->removeEventFilter(&painted);
    frame.RemoveMainFrame(window);
    delete window;
}
