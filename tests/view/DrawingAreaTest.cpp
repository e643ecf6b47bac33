/*
 * Tests the drawing surface widget: its off-screen image, the mouse, resize and expose callbacks
 * it runs, the background of pixels never drawn, and the inverted outline overlay. Every callback
 * is installed as an instance of Record, and all of them share one Log. The tests can then compare
 * the order of the calls with what is expected, together with the pressed state and sizes the
 * widget reported during each call.
 */
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QResizeEvent>
#include <gtest/gtest.h>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ViewTestSupport.h"

namespace {
// Record appends to all three vectors on each call, so calls[i], pressedDuringCall[i] and sizes[i]
// belong to the same callback.
struct Log
{
    DrawingArea* area = nullptr;
    std::vector<std::string> calls;
    std::vector<int> pressedDuringCall;
    std::vector<std::string> sizes;
};

// Record is instantiated once per name below. A template argument needs a name with static
// storage, hence the constexpr arrays. It returns nullptr as the callback's result.
template <const char* Name>
void* Record(void* data, void*)
{
    Log* log = static_cast<Log*>(data);
    log->calls.push_back(Name);
    log->pressedDuringCall.push_back(log->area->IsButtonPressed());
    // Sizes read old>new, so a resize from 400 by 300 to 500 by 300 reads "400x300>500x300".
    log->sizes.push_back(std::to_string(log->area->GetOldWidth()) + "x" + std::to_string(log->area->GetOldHeight())
                         + ">" + std::to_string(log->area->GetWidth()) + "x"
                         + std::to_string(log->area->GetHeight()));
    return nullptr;
}

constexpr char k_Start[] = "start";
constexpr char k_Do[] = "do";
constexpr char k_End[] = "end";
constexpr char k_Over[] = "over";
constexpr char k_Resize[] = "resize";
constexpr char k_Expose[] = "expose";

// log.area must be set before any event arrives, since Record reads the widget through it.
void InstallAll(DrawingArea& area, Log& log)
{
    log.area = &area;
    area.InstallMouseStartCallback(Callback(Record<k_Start>, &log));
    area.InstallMouseDoCallback(Callback(Record<k_Do>, &log));
    area.InstallMouseEndCallback(Callback(Record<k_End>, &log));
    area.InstallMouseOverCallback(Callback(Record<k_Over>, &log));
    area.InstallResizeCallback(Callback(Record<k_Resize>, &log));
    area.InstallExposeCallback(Callback(Record<k_Expose>, &log));
}
}

TEST(DrawingArea, OffScreenImageSizeAndRecordSlot)
{
    GlobalStorage storage;
    {
        // Sizes of 0 give the image 1600 by 1200, while the widget's own old and new sizes start
        // at 1 by 1.
        DrawingArea area(nullptr, &storage, 0, 0);
        // Construction registers the widget in storage, and destruction clears it again, as
        // checked after the block.
        EXPECT_EQ(storage.m_p_DrawingArea, &area);
        ASSERT_NE(area.GetImage(), nullptr);
        EXPECT_EQ(area.GetImage()->size(), QSize(1600, 1200));
        EXPECT_EQ(area.GetImage()->depth(), 32);
        EXPECT_EQ(area.GetWidth(), 1);
        EXPECT_EQ(area.GetOldHeight(), 1);
        EXPECT_TRUE(area.hasMouseTracking());
        EXPECT_EQ(area.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    }
    EXPECT_EQ(storage.m_p_DrawingArea, nullptr);
    // Sizes that are given become the image's size.
    DrawingArea small(nullptr, &storage, 120, 80);
    EXPECT_EQ(small.GetImage()->size(), QSize(120, 80));
}

TEST(DrawingArea, MouseEventsRunTheirCallbacks)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 100, 100);
    Log log;
    InstallAll(area, log);
    // A move without a button runs "over", a press runs "start", a move with the button held runs
    // "do", and a release runs "end".
    SendMouseMove(&area, {5, 5}, Qt::NoButton);
    SendMousePress(&area, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouseMove(&area, {6, 5}, Qt::LeftButton);
    SendMouseMove(&area, {7, 5}, Qt::LeftButton);
    SendMouseRelease(&area, {7, 5}, Qt::LeftButton, Qt::NoButton);
    SendMouseMove(&area, {8, 5}, Qt::NoButton);
    // A release without a press still reaches the end callback.
    SendMouseRelease(&area, {8, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"over", "start", "do", "do", "end", "over", "end"}));
    // The flag is set only after the start callback and cleared after the end one.
    EXPECT_EQ(log.pressedDuringCall, (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
}

TEST(DrawingArea, ReleaseLostElsewhereDoesNotLeaveTheButtonPressed)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 100, 100);
    Log log;
    InstallAll(area, log);
    SendMousePress(&area, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouseMove(&area, {6, 5}, Qt::NoButton); // the release went to a popup
    SendMouseMove(&area, {7, 5}, Qt::NoButton);
    // A buttonless move after a press runs "over" rather than "do". It clears the pressed state
    // without running the end callback.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"start", "over", "over"}));
    EXPECT_FALSE(area.IsButtonPressed());
}

TEST(DrawingArea, ResizeKeepsThePreviousSizeAndGrowsTheImage)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 0, 0);
    area.resize(400, 300);
    area.show();
    // Processing events here delivers the first resize and the show before the callbacks are
    // installed, so the log starts with the later resize.
    QApplication::processEvents();
    Log log;
    InstallAll(area, log);
    area.resize(500, 300);
    QApplication::processEvents();
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front(), "resize");
    EXPECT_EQ(log.sizes.front(), "400x300>500x300");
    // 500 by 300 still fits in 1600 by 1200, so the image keeps its size.
    EXPECT_EQ(area.GetImage()->size(), QSize(1600, 1200));

    // A surface larger than the off-screen image makes it grow, never shrink.
    area.resize(2000, 900);
    QApplication::processEvents();
    // Each dimension grows on its own. A width of 2000 exceeds 1600 while a height of 900 keeps
    // 1200; then a height of 1300 grows while the width stays 2000.
    EXPECT_EQ(area.GetImage()->size(), QSize(2000, 1200));
    area.resize(300, 1300);
    QApplication::processEvents();
    EXPECT_EQ(area.GetImage()->size(), QSize(2000, 1300));
}

// The image is filled where it is drawn or read: reached whichever way, a
// pixel never drawn shows the background it was made with, and one drawn
// keeps what it was given when the image grows.
TEST(DrawingArea, PixelsNeverDrawnShowTheBackgroundTheyWereMadeWith)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 0, 0);
    // The background at creation, read before the palette changes.
    const Pixel first = Rgb(area.GetBackgroundColor().rgb());
    area.resize(300, 200);
    area.show();
    QApplication::processEvents();
    // The pixels written through this image count as drawn; the rest are never drawn.
    QImage* image = area.GetImageFor(QRect(10, 10, 20, 20));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            image->setPixel(x, y, 0xFF123456u);
    // A later background is that of what the image grows by only.
    QPalette palette = area.palette();
    palette.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
    area.setPalette(palette);
    // The test tells the backgrounds apart only if they differ.
    ASSERT_NE(first, 0x336699u);
    area.resize(1700, 1250);
    QApplication::processEvents();
    const QImage shot = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image = area.GetImage();
    ASSERT_EQ(image->size(), QSize(1700, 1250));
    // The cases cover the inside and edge of the drawn square, the pixels just outside it, the
    // rest of the first 1600 by 1200, and the strips grown right of x 1599 and below y 1199.
    const struct
    {
        int x, y;
        Pixel shows;
    } cases[] = {{15, 15, 0x123456u}, {29, 29, 0x123456u}, {9, 10, first},          {30, 29, first},
                 {250, 150, first},   {1599, 1199, first}, {1600, 5, 0x336699u},     {5, 1200, 0x336699u},
                 {1699, 1249, 0x336699u}};
    for (const auto& c : cases) {
        EXPECT_EQ(Rgb(image->pixel(c.x, c.y)), c.shows) << c.x << "," << c.y;
        EXPECT_EQ(Rgb(shot.pixel(c.x, c.y)), c.shows) << c.x << "," << c.y << " on the screen";
    }
}

TEST(DrawingArea, WithoutCallbacksEveryEventDoesNothing)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 0, 0);
    area.resize(50, 40);
    area.show();
    // With no callbacks installed, every event must pass without effect, and the widget still
    // paints at its new size.
    SendMouseMove(&area, {5, 5}, Qt::NoButton);
    SendMousePress(&area, {5, 5}, Qt::RightButton, Qt::RightButton);
    SendMouseMove(&area, {6, 5}, Qt::RightButton);
    SendMouseRelease(&area, {6, 5}, Qt::RightButton, Qt::NoButton);
    area.resize(60, 40);
    QApplication::processEvents();
    const QImage shot = area.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(60, 40));
}

TEST(DrawingArea, OverlayInvertsTheOutlineAndLeavesNoTrace)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 0, 0);
    area.resize(60, 40);
    area.GetImage()->fill(QColor(0x20, 0x40, 0x60));
    area.show();
    QApplication::processEvents();
    const QImage before = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Inverting 0x204060 channel by channel gives 0xFF-0x20, 0xFF-0x40 and 0xFF-0x60, that is
    // 0xDFBF9F. Corners and edges invert, while the inside and x 31 keep the fill.
    area.SetOverlayRectangle(10, 5, 30, 20);
    QImage during = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Rgb(during.pixel(10, 5)), 0xDFBF9Fu);
    EXPECT_EQ(Rgb(during.pixel(30, 20)), 0xDFBF9Fu);
    EXPECT_EQ(Rgb(during.pixel(20, 5)), 0xDFBF9Fu);
    EXPECT_EQ(Rgb(during.pixel(20, 12)), 0x204060u);
    EXPECT_EQ(Rgb(during.pixel(31, 20)), 0x204060u);
    area.SetOverlayEllipse(10, 10, 20, 20);
    during = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Rgb(during.pixel(10, 15)), 0xDFBF9Fu); // the box ends are inclusive
    EXPECT_EQ(Rgb(during.pixel(20, 15)), 0xDFBF9Fu);
    EXPECT_EQ(Rgb(during.pixel(15, 20)), 0xDFBF9Fu);
    EXPECT_EQ(Rgb(during.pixel(21, 15)), 0x204060u);
    area.ClearOverlay();
    // Clearing must bring back exactly the earlier picture, so the overlay changes nothing in the
    // image.
    EXPECT_EQ(area.grab().toImage().convertToFormat(QImage::Format_RGB32), before);
}

// Repainting follows the outline only, yet covers every pixel it inverts.
TEST(DrawingArea, OverlayRepaintRegionCoversTheFigure)
{
    GlobalStorage storage;
    DrawingArea area(nullptr, &storage, 0, 0);
    area.resize(400, 300);
    area.GetImage()->fill(Qt::black);
    area.show();
    QApplication::processEvents();
    // hollow marks figures whose centre (200,150) is inside yet off the outline, so the repaint
    // region must leave that point out.
    struct Figure { const char* name; bool hollow; std::function<void()> set; };
    const Figure figures[] = {
        {"line", false, [&] { area.SetOverlayLine(5, 290, 390, 7); }},
        {"rectangle", true, [&] { area.SetOverlayRectangle(380, 290, 10, 3); }},
        {"ellipse", true, [&] { area.SetOverlayEllipse(20, 30, 370, 270); }},
        {"flat ellipse", false, [&] { area.SetOverlayEllipse(20, 100, 370, 101); }},
        {"circle", true, [&] { area.SetOverlayEllipse(100, 50, 300, 250); }},
        {"polyline", false, [&] {
             // The last two points are one pixel apart, a segment of almost no length.
             area.StartOverlayPolyline({10, 10});
             for (QPoint p : {QPoint(200, 20), QPoint(210, 280), QPoint(30, 150), QPoint(31, 150)})
                 area.AddOverlayPolylinePoint(p);
         }},
    };
    for (const Figure& f : figures) {
        f.set();
        // The region the overlay reports for repainting, read for the figure that was just set.
        const QRegion region = area.GetOverlay().Region();
        const QImage shot = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int inverted = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (Rgb(shot.pixel(x, y)) == 0xFFFFFFu) {
                    ++inverted;
                    ASSERT_TRUE(region.contains(QPoint(x, y))) << f.name << " " << x << "," << y;
                }
        // More than 100 white pixels shows that the figure was drawn, so the containment check
        // above did not pass on nothing.
        EXPECT_GT(inverted, 100) << f.name;
        if (f.hollow) {
            EXPECT_FALSE(region.contains(QPoint(200, 150))) << f.name << ": the inside is not repainted";
        }
        area.ClearOverlay();
    }
}
