/*
 * Tests the image view widget, whose zoom factor magnifies when positive and keeps every -f-th
 * image pixel when negative. The tests cover span conversions, drawing, scrolling, zooming,
 * partial redraws, bus messages, undo controls and teardown. Helpers size the view so its drawing
 * surface is exact, show a seeded random image, and compare the surface with the image pixel by
 * pixel through the view's left, top and factor. Rendering goes into the drawing area's off-screen
 * QImage, which tests fill with a sentinel to see which pixels a redraw wrote, and grabbed widgets
 * show what was painted. Widgets need a running QApplication, and processEvents lets layout and
 * paints happen before each check.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "MouseEvent.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "ViewTestSupport.h"
#include "Zoom.h"

namespace {
// Filled into the off-screen image before a redraw; any pixel still holding it was not written.
constexpr Pixel k_Sentinel = 0x123456;

// Sizes a scrollable view so that its drawing surface gets exactly w x h.
void SizeSurface(ImageFrame& view, int w, int h)
{
    // The surface size depends on the frame's layout, so the view is first shown at a guess and
    // then corrected by the difference. For 400 x 300, if a 500 x 400 view gives a 380 x 270 area,
    // the second resize asks for 520 x 430.
    view.resize(w + 100, h + 100);
    view.show();
    QApplication::processEvents();
    DrawingArea* area = view.GetDrawingArea();
    view.resize(view.width() + w - area->width(), view.height() + h - area->height());
    QApplication::processEvents();
}

PixelBuffer* ShowFixedView(ImageFrame& view, int w, int h, unsigned seed)
{
    // The same size and seed give equal images, which lets two views be compared.
    PixelBuffer* image = MakeRandomImage(w, h, seed);
    view.ReplacePixelbuffer(image);
    view.show();
    QApplication::processEvents();
    return image;
}

struct Receiver
{
    std::vector<std::string> heard;
    // Has the callback shape the message server calls, with self being the pointer given at
    // registration, and records each message name in arrival order.
    static void* OnMessageReceiveCB(void* self, QString name, void*)
    {
        static_cast<Receiver*>(self)->heard.push_back(name.toStdString());
        return nullptr;
    }
};

// Stands for a receiver that is the view itself: it only counts, so a message
// sent back to its sender shows as a count and touches nothing.
int g_i_ViewHeard = 0;
void* CountViewMessageCB(void*, QString, void*)
{
    ++g_i_ViewHeard;
    return nullptr;
}

void ExpectWindowShows(ImageFrame& view, PixelBuffer* image, const QRect& rect)
{
    const QImage* off = view.GetDrawingArea()->GetImage();
    const int f = view.GetZoomFactor();
    // Stops after five mismatches so a broken render reports a few pixels instead of thousands.
    int errors = 0;
    for (int y = rect.top(); y <= rect.bottom() && errors < 5; ++y)
        for (int x = rect.left(); x <= rect.right() && errors < 5; ++x) {
            // A window pixel maps to image x/f + left when magnified and x*(-f) + left when
            // shrunk; e.g. window column 5 is image column 2 past left at factor 2, and 15 past it
            // at -3.
            const int px = f >= 1 ? x / f + view.GetLeft() : x * -f + view.GetLeft();
            const int py = f >= 1 ? y / f + view.GetTop() : y * -f + view.GetTop();
            // Window pixels beyond the image's right or bottom edge show background, so they are
            // not compared.
            if (px >= image->GetWidth() || py >= image->GetHeight())
                continue;
            if (Rgb(off->pixel(x, y)) != image->Get(px, py)) {
                ++errors;
                ADD_FAILURE() << "window " << x << "," << y << " should show image " << px << "," << py;
            }
        }
}
}

TEST(ImageFrame, SpansConvertBetweenWindowAndImage)
{
    struct Case { int v, f, zoomed, divided, rest; };
    // At a positive f, zooming multiplies and dividing gives a quotient and remainder: 333 at 2 is
    // 666, or 166 with 1 left over. At a negative f it is the reverse with no remainder: 333 at -2
    // is 166 and 666, 7 at -7 is 1 and 49, and 6 at -7 rounds down to 0.
    const Case cases[] = {
        {333, 1, 333, 333, 0}, {333, 2, 666, 166, 1}, {400, 3, 1200, 133, 1},
        {333, -2, 166, 666, 0}, {7, -7, 1, 49, 0}, {6, -7, 0, 42, 0},
    };
    for (const Case& c : cases) {
        // Preset to -1 so a call that never writes rest fails the check.
        int rest = -1;
        EXPECT_EQ(ImageFrame::GetZoomedSize(c.v, c.f), c.zoomed) << c.v << " at " << c.f;
        EXPECT_EQ(ImageFrame::DivideByZoom(c.v, c.f), c.divided) << c.v << " at " << c.f;
        EXPECT_EQ(ImageFrame::GetZoomedPixelForArea(c.v, c.f, rest), c.divided) << c.v << " at " << c.f;
        EXPECT_EQ(rest, c.rest) << c.v << " at " << c.f;
    }
}

TEST(ImageFrame, NewViewShowsAWhitePlaceholderAndFillsItsRecord)
{
    // The default view makes a white 333 x 432 32-bit placeholder with its three masks, and
    // records itself, its surface and its helpers in its global storage; the status bar and undo
    // stay null.
    ImageFrame view(nullptr, 0, 0, 0);
    GlobalStorage* gs = view.GetGlobalStorage();
    PixelBuffer* image = view.GetActualPixelBuffer();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 333);
    EXPECT_EQ(image->GetHeight(), 432);
    EXPECT_EQ(image->GetDepth(), 32);
    EXPECT_NE(image->GetSelectionMask(), nullptr);
    EXPECT_NE(image->GetSafetyMask(), nullptr);
    EXPECT_NE(image->GetUsedPixelMask(), nullptr);
    EXPECT_EQ(image->Get(0, 0), 0xFFFFFFu);
    EXPECT_EQ(image->Get(332, 431), 0xFFFFFFu);
    EXPECT_EQ(view.GetZoomFactor(), 1);
    EXPECT_EQ(view.GetLeft(), 0);
    EXPECT_EQ(view.GetTop(), 0);
    EXPECT_EQ(view.objectName(), "ImageFrame");
    EXPECT_EQ(gs->m_p_PixelBuffer, image);
    EXPECT_EQ(gs->m_p_ImageFrame, &view);
    EXPECT_EQ(gs->m_p_DrawingArea, view.GetDrawingArea());
    EXPECT_NE(gs->m_p_MouseEvent, nullptr);
    EXPECT_NE(gs->m_p_Zoom, nullptr);
    EXPECT_NE(gs->m_p_MaskSettings, nullptr);
    EXPECT_NE(gs->m_p_MessageServer, nullptr);
    EXPECT_NE(gs->m_p_Selection, nullptr);
    EXPECT_EQ(gs->m_p_StatusBar, nullptr);
    EXPECT_EQ(gs->m_p_Undo, nullptr);
    EXPECT_NE(view.GetBottomScrollbar(), nullptr);
    EXPECT_EQ(view.GetUndoButton(), nullptr);

    // The six-argument constructor gives a view with no selection and no bottom scroll bar, whose
    // widget and surface take exactly 40 x 202.
    ImageFrame strip(nullptr, nullptr, nullptr, 3, 40, 202);
    EXPECT_EQ(strip.GetGlobalStorage()->m_p_Selection, nullptr);
    EXPECT_EQ(strip.GetBottomScrollbar(), nullptr);
    EXPECT_EQ(strip.size(), QSize(40, 202));
    EXPECT_EQ(strip.GetDrawingArea()->GetImage()->size(), QSize(40, 202));
}

// A view made with its picture starts as one given it afterwards, and never
// makes the white one.
TEST(ImageFrame, AViewMadeWithItsPictureShowsItAsOneGivenItLater)
{
    ImageFrame later(nullptr, 1, 60, 40);
    PixelBuffer* shown = ShowFixedView(later, 50, 30, 21);
    PixelBuffer* own = MakeRandomImage(50, 30, 21);
    // An image passed at construction goes straight into the view and storage; its pixels equal
    // the other view's because both come from seed 21.
    ImageFrame made(nullptr, 1, 60, 40, own);
    made.show();
    QApplication::processEvents();
    EXPECT_EQ(made.GetActualPixelBuffer(), own);
    EXPECT_EQ(made.GetGlobalStorage()->m_p_PixelBuffer, own);
    ASSERT_TRUE(own->CompareBuffer(shown, true));
    // Both views are fully redrawn so their surfaces, visible sizes and painted widgets can be
    // compared exactly.
    for (ImageFrame* view : {&later, &made}) {
        view->RedrawAll(true);
        QApplication::processEvents();
    }
    EXPECT_EQ(made.GetVisibleWidth(), later.GetVisibleWidth());
    EXPECT_EQ(made.GetVisibleHeight(), later.GetVisibleHeight());
    EXPECT_EQ(*made.GetDrawingArea()->GetImage(), *later.GetDrawingArea()->GetImage());
    EXPECT_EQ(made.grab().toImage(), later.grab().toImage());
    ExpectWindowShows(made, own, QRect(0, 0, 60, 40));
}

TEST(ImageFrame, ShowsTheImageAndBackgroundBeyondIt)
{
    ImageFrame view(nullptr, 1, 120, 90);
    PixelBuffer* image = ShowFixedView(view, 50, 40, 11);
    view.SetZoomFactor(2);
    QApplication::processEvents();
    const QImage shot = view.GetDrawingArea()->grab().toImage();
    const Pixel bg = Rgb(view.GetDrawingArea()->GetBackgroundColor().rgb());
    for (int y = 0; y < 90; y += 7)
        for (int x = 0; x < 120; x += 5) {
            // At factor 2 the 50 x 40 image covers 100 x 80 window pixels, and the rest of the 120
            // x 90 surface shows the background colour.
            const Pixel expected = (x < 100 && y < 80) ? image->Get(x / 2, y / 2) : bg;
            ASSERT_EQ(Rgb(shot.pixel(x, y)), expected) << x << "," << y;
        }
}

TEST(ImageFrame, ScrollBarsFollowTheZoom)
{
    ImageFrame view(nullptr, 0, 0, 0);
    SizeSurface(view, 400, 300);
    ASSERT_EQ(view.GetDrawingArea()->GetWidth(), 400);
    ASSERT_EQ(view.GetDrawingArea()->GetHeight(), 300);
    // At factor 1 the 333 x 432 placeholder fits across, not down.
    EXPECT_EQ(view.GetBottomScrollbar()->maximum(), 0);
    // 432 rows against 300 leave 132 to scroll.
    EXPECT_EQ(view.GetRightScrollbar()->maximum(), 132);

    view.SetZoomFactor(2);
    EXPECT_EQ(view.GetBottomScrollbar()->minimum(), 0);
    // At 2 the image is 666 x 864 window pixels: 666 - 400 = 266 across and 864 - 300 = 564 down,
    // with one surface width or height as the page step.
    EXPECT_EQ(view.GetBottomScrollbar()->maximum(), 266);
    EXPECT_EQ(view.GetBottomScrollbar()->pageStep(), 400);
    EXPECT_EQ(view.GetRightScrollbar()->maximum(), 564);
    EXPECT_EQ(view.GetRightScrollbar()->pageStep(), 300);

    // At -2 every position is an even image column.
    view.SetZoomFactor(-2);
    EXPECT_EQ(view.GetRightScrollbar()->maximum(), 0); // 216 rows fit into 300
    // At -2 the 1200 x 900 image is 600 x 450 window pixels, so the bars run to 200 and 150 and
    // each bar step is two image pixels.
    view.ReplacePixelbuffer(MakeRandomImage(1200, 900, 12));
    view.SetZoomFactor(-2);
    for (int v : {1, 7, 33, 99}) {
        view.GetBottomScrollbar()->setValue(v);
        EXPECT_EQ(view.GetLeft() % 2, 0);
        // e.g. bar value 33 gives left 66.
        EXPECT_EQ(view.GetLeft(), v * 2);
    }
    view.ScrollbarShortcut(false, true, false, false);
    EXPECT_EQ(view.GetRightScrollbar()->value(), 150); // one page, clamped to the end
    // Bar value 150 at factor -2 is image row 300.
    EXPECT_EQ(view.GetTop(), 300);
}

TEST(ImageFrame, ZoomKeepsTheCentreAndNeverRunsPastTheEnd)
{
    ImageFrame view(nullptr, 0, 0, 0);
    SizeSurface(view, 400, 300);
    // A 2000 x 1500 image against a 400 x 300 surface leaves room to scroll both ways at every
    // factor in the loop.
    PixelBuffer* image = MakeRandomImage(2000, 1500, 13);
    view.ReplacePixelbuffer(image);
    view.GetBottomScrollbar()->setValue(700);
    view.GetRightScrollbar()->setValue(500);
    // Each step keeps the image pixel at the centre, within one pixel (or the
    // sampling step when shrunk, whose positions snap to its multiples).
    for (int f : {2, 5, 10, 3, 1, -2, -3, 1}) {
        const int cx = view.GetLeft() + view.GetVisibleWidth() / 2;
        const int cy = view.GetTop() + view.GetVisibleHeight() / 2;
        view.SetZoomFactor(f);
        // A negative requested or resulting factor widens the tolerance to its sampling step.
        const int tolerance = std::max({1, -f, -view.GetZoomFactor()});
        EXPECT_NEAR(view.GetLeft() + view.GetVisibleWidth() / 2, cx, tolerance) << f;
        EXPECT_NEAR(view.GetTop() + view.GetVisibleHeight() / 2, cy, tolerance) << f;
        ExpectWindowShows(view, image, QRect(0, 0, 400, 300));
    }

    // Near the right edge, zooming out lets the bar clamp the position.
    view.SetZoomFactor(4);
    view.GetBottomScrollbar()->setValue(view.GetBottomScrollbar()->maximum());
    // At 4 the visible width is 100, so the largest left is 1900.
    EXPECT_EQ(view.GetLeft() + view.GetVisibleWidth(), 2000);
    view.SetZoomFactor(1);
    EXPECT_LE(view.GetLeft() + view.GetVisibleWidth(), 2000);
    // Back at 1 the visible width is 400; keeping the centre at 1950 would need left 1750 and run
    // past 2000, so left is clamped to 1600.
    EXPECT_EQ(view.GetLeft(), 1600);
    ExpectWindowShows(view, image, QRect(0, 0, 400, 300));

    view.SetZoomAndRegion(3, RectRegion(1990, 20, 5, 5));
    // At 3 the visible width is 400 / 3 = 133, so a region at column 1990 can bring left only to
    // 1867. Only 133 * 3 = 399 window columns hold image, hence the narrower check.
    EXPECT_EQ(view.GetLeft(), 2000 - 133);
    EXPECT_EQ(view.GetTop(), 20);
    ExpectWindowShows(view, image, QRect(0, 0, 399, 300));
}

TEST(ImageFrame, RedrawBufferRegionRendersOnlyTheMappedRectangle)
{
    ImageFrame view(nullptr, 1, 160, 120);
    PixelBuffer* image = ShowFixedView(view, 100, 80, 14);
    view.SetZoomAndRegion(4, RectRegion(10, 5, 1, 1));
    // The region's corner becomes the view's left and top.
    ASSERT_EQ(view.GetLeft(), 10);
    ASSERT_EQ(view.GetTop(), 5);
    QImage* off = view.GetDrawingArea()->GetImage();

    // One pixel at factor 4: the end corner plus one is included, 5 x 5.
    off->fill(k_Sentinel);
    // Image pixel (12,7) is 2 columns and 2 rows past left and top, so its corner is window (8,8).
    // With the end corner plus one, the span ends at (13-10)*4 = 12 inclusive, giving 8..12 in
    // both axes.
    view.RedrawBufferRegion(RectRegion(12, 7, 1, 1));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            ASSERT_EQ(Rgb(off->pixel(x, y)) != k_Sentinel, inside) << x << "," << y;
        }
    ExpectWindowShows(view, image, QRect(8, 8, 5, 5));

    // A stroke's changed region, checked pixel by pixel; partly outside the view.
    off->fill(k_Sentinel);
    // Every pixel changes, so a redraw from stale content would fail the comparison.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            image->SetRaw(x, y, image->Get(x, y) ^ 0x00FF00);
    view.RedrawBufferRegion(RectRegion(40, 20, 20, 30));
    // Image columns 40..59 and rows 20..49 start at window x (40-10)*4 = 120 and y (20-5)*4 = 60,
    // and are clipped at the surface's last pixel (159,119).
    const QRect mapped(QPoint(120, 60), QPoint(159, 119));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(Rgb(off->pixel(x, y)) != k_Sentinel, mapped.contains(x, y)) << x << "," << y;
    ExpectWindowShows(view, image, mapped);

    // An empty region redraws nothing.
    off->fill(k_Sentinel);
    view.RedrawBufferRegion(RectRegion());
    EXPECT_EQ(Rgb(off->pixel(0, 0)), k_Sentinel);
}

TEST(ImageFrame, ReplaceAndResizeSendTheirMessages)
{
    ImageFrame view(nullptr, 1, 100, 80);
    view.show();
    QApplication::processEvents();
    MessageServer* bus = view.GetGlobalStorage()->m_p_MessageServer;
    Receiver panel;
    bus->AddMessageReceiver(Receiver::OnMessageReceiveCB, &panel, "ImageNewBuffer");
    bus->AddMessageReceiver(Receiver::OnMessageReceiveCB, &panel, "ImageResize");
    // Registered with the view as the context pointer; the count goes to the global counter reset
    // next.
    bus->AddMessageReceiver(CountViewMessageCB, &view, "ImageNewBuffer");
    bus->AddMessageReceiver(CountViewMessageCB, &view, "ImageResize");
    g_i_ViewHeard = 0;

    QImage* off = view.GetDrawingArea()->GetImage();
    off->fill(k_Sentinel);
    PixelBuffer* image = MakeRandomImage(30, 20, 15);
    view.ReplacePixelbuffer(image);
    EXPECT_EQ(view.GetActualPixelBuffer(), image);
    EXPECT_EQ(view.GetGlobalStorage()->m_p_PixelBuffer, image);
    EXPECT_EQ(view.GetLeft(), 0);
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"ImageNewBuffer"}));
    EXPECT_EQ(Rgb(off->pixel(0, 0)), k_Sentinel); // no rendering of its own
    view.RedrawAll(true);
    EXPECT_EQ(Rgb(off->pixel(0, 0)), image->Get(0, 0));
    // Window (50,50) lies beyond the 30 x 20 image and shows background.
    EXPECT_EQ(Rgb(off->pixel(50, 50)), Rgb(view.GetDrawingArea()->GetBackgroundColor().rgb()));

    view.ReplacePixelbuffer(image); // the same image is kept, not deleted
    // A null replacement keeps the current image.
    view.ReplacePixelbuffer(nullptr);
    EXPECT_EQ(view.GetActualPixelBuffer(), image);
    EXPECT_EQ(image->GetWidth(), 30);

    view.ChangeImageDimensions();
    EXPECT_EQ(panel.heard.back(), "ImageResize");
    EXPECT_EQ(panel.heard.size(), 3u);
    EXPECT_EQ(g_i_ViewHeard, 0); // the view sends, so it is not told
}

TEST(ImageFrame, CursorUndoButtonAndShortcuts)
{
    ImageFrame view(nullptr, nullptr, nullptr, 8, 0, 0);
    SizeSurface(view, 200, 150);
    DrawingArea* area = view.GetDrawingArea();
    view.SetCursor(1);
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(area->cursor().hotSpot(), QPoint(21, 21));
    view.SetCursor(2);
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    view.SetCursor(0);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

    ASSERT_NE(view.GetUndoButton(), nullptr);
    EXPECT_EQ(view.GetUndoButton()->text(), "Undo");
    // Counts UndoClicked emissions: once for the button click and once for the key.
    QSignalSpy spy(&view, &ImageFrame::UndoClicked);
    QTest::mouseClick(view.GetUndoButton(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    view.activateWindow();
    // Key clicks go to the active window, so the test waits for the view to become active before
    // sending U.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.GetDrawingArea(), Qt::Key_U); // the key does the same
    EXPECT_EQ(spy.count(), 2);
    view.SetUndoText("Undo 3");
    EXPECT_EQ(view.GetUndoButton()->text(), "Undo 3");

    // This view has no undo button; setting its text and using a scroll shortcut must leave it
    // untouched at left 0.
    ImageFrame plain(nullptr, 1, 50, 50);
    plain.SetUndoText("nothing");
    plain.ScrollbarShortcut(true, true, true, true);
    EXPECT_EQ(plain.GetLeft(), 0);
}

// Views opened and closed one after another each show their own image and
// leave no window or drawing surface behind.
TEST(ImageFrame, ManyViewsComeAndGoCleanly)
{
    const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 40; ++i) {
        // Every fourth view uses the construction that keeps its 60 x 60 size.
        const bool fixed = i % 4 == 0;
        auto view = std::make_unique<ImageFrame>(nullptr, fixed ? 3 : 0, 60, 60);
        view->show();
        PixelBuffer* image = MakeRandomImage(20 + i, 10 + i, i);
        view->ReplacePixelbuffer(image);
        view->SetZoomFactor(1 + i % 3);
        // A mouse move runs input through the view before it is destroyed.
        SendMouseMove(view->GetDrawingArea(), {3, 3}, Qt::NoButton);
        QApplication::processEvents();
        EXPECT_EQ(view->GetActualPixelBuffer(), image) << i;
        EXPECT_EQ(view->GetGlobalStorage()->m_p_PixelBuffer, image) << i;
        EXPECT_EQ(view->GetZoomFactor(), 1 + i % 3) << i;
        if (fixed) {
            EXPECT_EQ(view->size(), QSize(60, 60)) << i;
        }
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore + 1) << i;
        // QPointer turns null once the drawing area is destroyed, so the check shows the area goes
        // with its view.
        QPointer<DrawingArea> area = view->GetDrawingArea();
        view.reset();
        EXPECT_TRUE(area.isNull()) << i;
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << i;
    }
}

namespace {
struct PaintSpy : QObject
{
    QRegion painted;
    int paints = 0;
    // Returns false so the paint still reaches the area; the spy only adds up counts and regions.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted |= static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};
}

// A brush dab repaints only its own window rectangle.
TEST(ImageFrame, RegionRedrawPaintsOnlyThatRegion)
{
    ImageFrame view(nullptr, 1, 300, 200);
    PixelBuffer* image = ShowFixedView(view, 400, 300, 16);
    view.SetZoomFactor(2);
    QApplication::processEvents();
    PaintSpy spy;
    view.GetDrawingArea()->installEventFilter(&spy);
    const int left = view.GetLeft(), top = view.GetTop();
    for (int y = top + 10; y < top + 14; ++y)
        for (int x = left + 20; x < left + 23; ++x)
            image->SetRaw(x, y, 0xFF0000);
    // At factor 2 the 3 x 4 changed pixels start at window (40,20) and, with the end corner plus
    // one, reach (46,28), a 7 x 9 rectangle that must bound everything repainted.
    view.RedrawBufferRegion(RectRegion(left + 20, top + 10, 3, 4));
    QApplication::processEvents();
    EXPECT_GE(spy.paints, 1);
    EXPECT_EQ(spy.painted.boundingRect(), QRect(40, 20, 7, 9));
    const QImage shot = view.GetDrawingArea()->grab().toImage();
    EXPECT_EQ(Rgb(shot.pixel(41, 21)), 0xFF0000u);
    EXPECT_EQ(Rgb(shot.pixel(45, 27)), 0xFF0000u);
    view.GetDrawingArea()->removeEventFilter(&spy);
}

// As at start-up: the image is replaced and the zoom set before the view is
// first laid out; the first paints alone must show it, with the scroll bars
// at the top-left corner of an image larger than the surface.
TEST(ImageFrame, ImageGivenBeforeTheFirstLayoutIsPaintedWithoutARedraw)
{
    ImageFrame view(nullptr, 0, 0, 0);
    PixelBuffer* image = MakeRandomImage(640, 400, 17);
    // Image and zoom are set before show, so no layout has happened yet.
    view.ReplacePixelbuffer(image);
    view.SetZoomFactor(1);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    DrawingArea* area = view.GetDrawingArea();
    // The surface must be smaller than the image, so the bars have a range, yet big enough to
    // sample.
    ASSERT_GT(area->width(), 100);
    ASSERT_GT(area->height(), 100);
    ASSERT_LT(area->width(), 640);
    ASSERT_LT(area->height(), 400);
    const QImage shot = area->grab().toImage();
    for (int y = 0; y < area->height(); y += 7)
        for (int x = 0; x < area->width(); x += 5)
            ASSERT_EQ(Rgb(shot.pixel(x, y)), image->Get(x, y)) << x << "," << y;
    QScrollBar* bottom = view.GetBottomScrollbar();
    QScrollBar* right = view.GetRightScrollbar();
    EXPECT_EQ(bottom->value(), 0);
    // Each bar's range is the image size minus the surface size.
    EXPECT_EQ(bottom->maximum(), 640 - area->width());
    EXPECT_EQ(bottom->pageStep(), area->width());
    EXPECT_EQ(right->value(), 0);
    EXPECT_EQ(right->maximum(), 400 - area->height());
    EXPECT_EQ(right->pageStep(), area->height());
}
