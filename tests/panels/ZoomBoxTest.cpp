#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "NamedControl.h"
#include "MessageServer.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUToolButton.h"
#include "ZoomBox.h"

namespace {
// Every pixel names its own position: x in the upper twelve bits, y in the
// lower twelve, so a shown pixel tells which image pixel it is.
Pixel PositionColor(int x, int y) { return Pixel((x & 0xFFF) << 12 | (y & 0xFFF)); }

class ZoomBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_p_Box = qobject_cast<ZoomBox*>(m_p_Window->GetPanel(PanelFactory::ZoomPanel));
        ASSERT_NE(m_p_Box, nullptr);
    }
    ImageFrame* View() { return m_p_Window->GetImageFrame(); }
    DrawingArea* Area() { return View()->GetDrawingArea(); }
    // An image whose pixels carry their positions, shown in the window.
    void ShowImage(int width, int height)
    {
        auto* image = new PixelBuffer(width, height, 32, false, false, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->Set(x, y, PositionColor(x, y));
        m_p_Window->ReplaceNewImage(image, "positions.png");
        m_p_Window->show();
        QApplication::processEvents();
    }
    // Grows or shrinks the window until the drawing surface has the size.
    void SizeSurface(int width, int height)
    {
        m_p_Window->show();
        auto sized = [&] { return Area()->GetWidth() == width && Area()->GetHeight() == height; };
        for (int i = 0; i < 3 && !sized(); ++i) {
            const QSize before(Area()->GetWidth(), Area()->GetHeight());
            m_p_Window->resize(m_p_Window->size() + QSize(width - before.width(), height - before.height()));
            (void)QTest::qWaitFor([&] { return QSize(Area()->GetWidth(), Area()->GetHeight()) != before; }, 2000);
        }
        ASSERT_TRUE(sized()) << "the surface is " << Area()->GetWidth() << " x " << Area()->GetHeight();
    }
    // The shown pixels at a few places against the mapping of the view's
    // factor: n x n blocks when magnified, every s-th pixel when shrunk.
    void ExpectScale(int factor, const std::string& where)
    {
        ASSERT_EQ(View()->GetZoomFactor(), factor) << where;
        // What the view rendered, before any paint could render it again.
        const QImage& shot = *Area()->GetImage();
        const PixelBuffer* image = View()->GetActualPixelBuffer();
        const int left = View()->GetLeft(), top = View()->GetTop();
        int checked = 0;
        for (int y = 0; y < Area()->GetHeight(); y += 7)
            for (int x = 0; x < Area()->GetWidth(); x += 5) {
                const int ix = factor >= 1 ? left + x / factor : left + x * -factor;
                const int iy = factor >= 1 ? top + y / factor : top + y * -factor;
                if (ix >= image->GetWidth() || iy >= image->GetHeight())
                    continue;
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFFu, PositionColor(ix, iy))
                    << where << " at window " << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 100) << where;
    }
    std::string LabelText() { return Named<QLabel>(m_p_Box, "FactorLabel")->text().toStdString(); }

    PanelTestWindow m_Test;
    MainFrame* m_p_Window = m_Test.Window();
    ZoomBox* m_p_Box = nullptr;
};
} // namespace

TEST(ZoomBoxFitting, LargestFactorThatFitsTheRoom)
{
    const struct { int size, room, factor; } cases[] = {
        {100, 450, 4},  {50, 450, 9},     {449, 450, 1},   {450, 450, -1}, {900, 450, -2},
        {1000, 450, -3}, {990, 450, -3},  {901, 450, -3},  {3150, 450, -7}, {3151, 450, -8},
        {0, 450, 1},    {450, 0, 1},      {-3, 450, 1},    {450, -3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomBox::CalculateMaximumZoomFactor(c.size, c.room), c.factor) << c.size << " in " << c.room;
}

TEST_F(ZoomBoxTest, StartsOneToOne)
{
    EXPECT_EQ(m_p_Box->windowTitle(), "Image Zooming");
    EXPECT_EQ(m_p_Box->GetPositionKey(), "ZoomBox");
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->minimum(), -5);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->maximum(), 10);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), 1);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->pageStep(), 1);
    EXPECT_EQ(LabelText(), "  1");
    EXPECT_EQ(Named<QPushButton>(m_p_Box, "EntireImageButton")->text(), "Entire Image");
    EXPECT_EQ(Named<QPushButton>(m_p_Box, "SelectAreaButton")->text(), "SelectArea");
    EXPECT_NE(m_p_Box->GetCloseButton(), nullptr);
}

// The slider moved with its own keys, as a user does in the shown panel.
TEST_F(ZoomBoxTest, SliderPositionsZoomTheViewAndShowTheFactor)
{
    ShowImage(700, 500);
    m_p_Box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Box));
    QSlider* slider = Named<QSlider>(m_p_Box, "ZoomSlider");
    QTest::keyClick(slider, Qt::Key_Home);
    const struct { int value, factor; const char* label; } expected[] = {
        {-5, -7, " -7"}, {-4, -6, " -6"}, {-3, -5, " -5"}, {-2, -4, " -4"}, {-1, -3, " -3"}, {0, -2, " -2"},
        {1, 1, "  1"},   {2, 2, "  2"},   {3, 3, "  3"},   {4, 4, "  4"},   {5, 5, "  5"},   {6, 6, "  6"},
        {7, 7, "  7"},   {8, 8, "  8"},   {9, 9, "  9"},   {10, 10, " 10"},
    };
    for (const auto& e : expected) {
        const std::string where = "slider " + std::to_string(e.value);
        EXPECT_EQ(slider->value(), e.value) << where;
        EXPECT_EQ(m_p_Box->GetZoomFactor(), e.factor) << where;
        EXPECT_EQ(LabelText(), e.label) << where;
        ExpectScale(e.factor, where);
        QTest::keyClick(slider, Qt::Key_Right);
    }
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(View()->GetZoomFactor(), 10);
}

TEST_F(ZoomBoxTest, KeysStepThroughTheFactorsAndStopAtTheEnds)
{
    ShowImage(700, 500);
    m_p_Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_p_Window));
    // Nine steps in reach 10; the tenth does nothing.
    for (int step = 1; step <= 10; ++step) {
        QTest::keyClick(m_p_Window, Qt::Key_Greater, Qt::ShiftModifier);
        const int factor = std::min(1 + step, 10);
        EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), factor) << "step " << step;
        ExpectScale(factor, "'>' " + std::to_string(step));
    }
    // Down again: 9 .. 1, then -2 .. -7, then nothing more.
    const int down[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, -2, -3, -4, -5, -6, -7, -7};
    for (int factor : down) {
        QTest::keyClick(m_p_Window, Qt::Key_Less, Qt::ShiftModifier);
        EXPECT_EQ(m_p_Box->GetZoomFactor(), factor);
        ExpectScale(factor, "'<' to " + std::to_string(factor));
    }
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), -5);
    EXPECT_EQ(LabelText(), " -7");
    // Without Shift, as some keyboards send them.
    QTest::keyClick(m_p_Window, Qt::Key_Greater);
    EXPECT_EQ(View()->GetZoomFactor(), -6);
    QTest::keyClick(m_p_Window, Qt::Key_Less);
    EXPECT_EQ(View()->GetZoomFactor(), -7);
}

TEST_F(ZoomBoxTest, ToolbarButtonsZoomInAndOutThroughTheHiddenPanel)
{
    ShowImage(700, 500);
    ASSERT_FALSE(m_p_Box->isVisible());
    QUToolButton* in = m_p_Window->GetToolButton(3);
    QUToolButton* out = m_p_Window->GetToolButton(4);
    const struct { QUToolButton* button; int factor; } steps[] = {
        {in, 2}, {in, 3}, {out, 2}, {out, 1}, {out, -2}, {out, -3}, {in, -2}, {in, 1},
    };
    for (const auto& s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), ZoomBox::SliderValueFromFactor(s.factor));
        ExpectScale(s.factor, (s.button == in ? "in to " : "out to ") + std::to_string(s.factor));
    }
}

TEST_F(ZoomBoxTest, EntireImageFitsTheImageIntoTheSurface)
{
    SizeSurface(450, 450);
    const struct { int width, height, factor, slider; } cases[] = {
        {1000, 500, -3, -1}, // width -3, height -2
        {100, 50, 4, 4},     // width 4, height 9
        {450, 300, 1, 1},    // exactly as wide: -1, shown one to one
        {4000, 100, -7, -5}, // beyond the smallest factor
        {10, 10, 10, 10},    // beyond the largest
    };
    for (const auto& c : cases) {
        ShowImage(c.width, c.height);
        Named<QPushButton>(m_p_Box, "EntireImageButton")->click();
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), c.slider) << where;
        EXPECT_EQ(m_p_Box->GetZoomFactor(), c.factor) << where;
        ExpectScale(c.factor, where);
    }
}

TEST_F(ZoomBoxTest, DraggedAreaIsZoomedToItsTopLeftCorner)
{
    SizeSurface(450, 450);
    ShowImage(1200, 1000);
    Named<QPushButton>(m_p_Box, "SelectAreaButton")->click();
    // A 100 x 100 image area: 4.5 times fits, so factor 4.
    Stroke(Area(), {QPoint(20, 30), QPoint(70, 80), QPoint(119, 129)});
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), 4);
    EXPECT_EQ(LabelText(), "  4");
    EXPECT_EQ(View()->GetLeft(), 20);
    EXPECT_EQ(View()->GetTop(), 30);
    ExpectScale(4, "area 100 x 100");

    // The same image area again, now 400 window pixels wide: nothing moves.
    Named<QPushButton>(m_p_Box, "SelectAreaButton")->click();
    Stroke(Area(), {QPoint(0, 0), QPoint(399, 399)});
    EXPECT_EQ(View()->GetZoomFactor(), 4);
    EXPECT_EQ(View()->GetLeft(), 20);
    EXPECT_EQ(View()->GetTop(), 30);

    // At factor -2 a drag over 500 x 450 window pixels covers 999 x 899
    // image pixels: 0.45 of the surface gives -2.22, rounded away to -3.
    QTest::mouseClick(m_p_Window->GetToolButton(4), Qt::LeftButton);
    QTest::mouseClick(m_p_Window->GetToolButton(4), Qt::LeftButton);
    QTest::mouseClick(m_p_Window->GetToolButton(4), Qt::LeftButton);
    QTest::mouseClick(m_p_Window->GetToolButton(4), Qt::LeftButton);
    ASSERT_EQ(View()->GetZoomFactor(), -2);
    Named<QPushButton>(m_p_Box, "SelectAreaButton")->click();
    Stroke(Area(), {QPoint(0, 0), QPoint(499, 449)});
    EXPECT_EQ(m_p_Box->GetZoomFactor(), -3);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), -1);
    ExpectScale(-3, "area 999 x 899");

    // A gesture that was not armed by the panel leaves the zoom alone.
    Stroke(Area(), {QPoint(10, 10), QPoint(30, 30)});
    EXPECT_EQ(View()->GetZoomFactor(), -3);
}

// The window tells the panel of a factor it set on the view itself; the
// slider follows without zooming the view a second time.
TEST_F(ZoomBoxTest, SliderFollowsTheViewOnlyWhenToldOfAZoomChange)
{
    ShowImage(1600, 1600); // larger than the surface at -4, so the view can scroll
    MessageServer* bus = View()->GetGlobalStorage()->m_p_MessageServer;
    View()->SetZoomFactor(-4);
    View()->ScrollbarShortcut(false, true, false, true);
    const int left = View()->GetLeft(), top = View()->GetTop();
    ASSERT_GT(left + top, 0);
    for (const char* other : {"ImageResize", "ImageNewBuffer", "ZoomChange"}) {
        bus->SendMessage(0, nullptr, other, nullptr);
        EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), 1) << other;
    }
    bus->SendMessage(0, nullptr, "ZoomChanged", nullptr);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), -2);
    EXPECT_EQ(m_p_Box->GetZoomFactor(), -4);
    EXPECT_EQ(LabelText(), " -4");
    EXPECT_EQ(View()->GetZoomFactor(), -4);
    EXPECT_EQ(View()->GetLeft(), left);
    EXPECT_EQ(View()->GetTop(), top);
    m_p_Box->ZoomInOneStep();
    EXPECT_EQ(View()->GetZoomFactor(), -3);
}

TEST_F(ZoomBoxTest, NewImageResetsTheSliderWithoutZoomingAgain)
{
    ShowImage(300, 200);
    m_p_Box->ZoomInOneStep();
    m_p_Box->ZoomInOneStep();
    ASSERT_EQ(View()->GetZoomFactor(), 3);
    auto* image = new PixelBuffer(40, 30, 32, false, false, false);
    image->Clean(0x102030);
    m_p_Window->ReplaceNewImage(image, "small.png");
    EXPECT_EQ(View()->GetZoomFactor(), 1);
    EXPECT_EQ(Named<QSlider>(m_p_Box, "ZoomSlider")->value(), 1);
    EXPECT_EQ(m_p_Box->GetZoomFactor(), 1);
    EXPECT_EQ(LabelText(), "  1");
    // The slider's move was a mirror only: the next step goes from 1.
    m_p_Box->ZoomInOneStep();
    EXPECT_EQ(View()->GetZoomFactor(), 2);
}
