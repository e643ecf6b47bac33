/*
 * Tests Zoom, which draws a PixelBuffer into a QImage window area at an integer factor: a positive
 * factor magnifies each image pixel into a block, and a negative one shrinks by sampling every
 * -f-th image pixel. Renderer makes each call set source, factor, left-top position, destination
 * image and area, then runs DoZoom and reads back the reported output area. The window is filled
 * with a sentinel colour first, so pixels Zoom never wrote can be told apart. Expectations come
 * from a written-out mapping rule, worked output areas, tint and correction arithmetic,
 * window-image coordinate round trips and grid patterns.
 */
#include <random>

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "PixelBuffer.h"
#include "Tracer.h"
#include "ViewTestSupport.h"
#include "Zoom.h"

namespace {
// A window pixel still holding this colour after a render is taken to be untouched by Zoom.
constexpr Pixel k_ZoomSentinel = 0x123456;

// storage is declared before zoom, so it is constructed first and outlives the Zoom that holds its
// address.
struct Renderer
{
    GlobalStorage storage;
    Zoom zoom{&storage};
    QImage target;

    // Every target pixel starts as the sentinel, so a test can see exactly which pixels DoZoom
    // wrote.
    Renderer(int w, int h) : target(w, h, QImage::Format_RGB32) { target.fill(k_ZoomSentinel); }

    // The setters run before DoZoom on every call, so each render uses only the arguments given
    // here plus any options set on zoom beforehand.
    RectRegion Render(PixelBuffer* image, int factor, int left, int top, RectRegion area)
    {
        zoom.SetSourceBuffer(image);
        zoom.SetZoomFactor(factor);
        zoom.SetSourceLeftTop(left, top);
        zoom.SetDestinationImage(&target);
        zoom.SetDestinationArea(area);
        zoom.DoZoom();
        return zoom.GetZoomedOutputArea();
    }
    Pixel At(int x, int y) const { return Rgb(target.pixel(x, y)); }
};

// Prints inclusive start and end corners, e.g. "0,0-14,14", so failures show the area in readable
// form.
std::string Describe(const RectRegion& r)
{
    if (r.IsEmpty())
        return "empty";
    return std::to_string(r.GetStartX()) + "," + std::to_string(r.GetStartY()) + "-" + std::to_string(r.GetEndX())
        + "," + std::to_string(r.GetEndY());
}

// The image pixel a window pixel shows, written straight from the mapping rule.
bool ShownPixel(int x, int y, int f, int left, int top, int& px, int& py)
{
    // Magnified: each image pixel covers f×f window pixels, e.g. f=3, left 0, x=14 gives 14/3=4.
    // Shrunk: window x shows image x·(-f)+left, e.g. f=-2, left 3, x=1 gives 5. There is no
    // clamping here; callers check the result against the image size.
    if (f >= 1) {
        px = x / f + left;
        py = y / f + top;
    } else {
        px = x * -f + left;
        py = y * -f + top;
    }
    return true;
}
}

TEST(ZoomOutputArea, MatchesTheWorkedCases)
{
    struct Case { int w, h, f, left, top; RectRegion area; const char* expected; };
    // Worked areas: a 5×5 image at factor 3 covers 15×15 window pixels (0..14); a 7-wide image at
    // -2 samples columns 0, 2, 4 and 6, giving 4 pixels; left 7 on a 7-wide image starts past its
    // end and gives an empty area; RectRegion(3,4,5,5) ends at 3+5-1=7 and 4+5-1=8.
    const Case cases[] = {
        {50, 40, 1, 0, 0, RectRegion(0, 0, 100, 100), "0,0-49,39"},
        {5, 5, 3, 0, 0, RectRegion(0, 0, 30, 30), "0,0-14,14"},
        {7, 7, -2, 0, 0, RectRegion(0, 0, 10, 10), "0,0-3,3"},
        {7, 7, -2, 7, 0, RectRegion(0, 0, 10, 10), "empty"},
        {50, 40, 1, 60, 0, RectRegion(0, 0, 10, 10), "empty"},
        {5, 5, 3, 0, 0, RectRegion(3, 4, 5, 5), "3,4-7,8"},
        // Beyond the off-screen image nothing is rendered.
        {500, 500, 1, 0, 0, RectRegion(150, 0, 100, 10), "150,0-199,9"},
    };
    for (const Case& c : cases) {
        PixelBuffer* image = MakeRandomImage(c.w, c.h, 1);
        Renderer r(200, 100);
        EXPECT_EQ(Describe(r.Render(image, c.f, c.left, c.top, c.area)), c.expected)
            << "factor " << c.f << " image " << c.w << "x" << c.h;
        delete image;
    }
    PixelBuffer* image = MakeRandomImage(5, 5, 2);
    Renderer r(30, 30);
    r.Render(image, 3, 0, 0, RectRegion(0, 0, 30, 30));
    // Window pixel 14 is the last of image pixel 4's three-pixel block at factor 3, and pixel 15
    // lies past the image, so it must keep the sentinel.
    EXPECT_EQ(r.At(14, 14), image->Get(4, 4));
    EXPECT_EQ(r.At(15, 14), k_ZoomSentinel);
    delete image;
}

TEST(ZoomOutputArea, ShrinkingPastTheImageTraces)
{
    PixelBuffer* image = MakeRandomImage(7, 7, 3);
    Renderer r(20, 20);
    // The Zoom trace module is found by name; the assertion stops the test if it is absent.
    int module = -1;
    for (int i = 0; i < Tracer::GetNumberOfModules(); ++i)
        if (Tracer::GetEntry(i).m_qs_Name == "Zoom")
            module = i;
    ASSERT_GE(module, 0);
    Tracer::SetActive(module, true);
    // Left 8 lies beyond the 7-wide image, and with tracing on this must print the start message
    // to stderr. The module is switched off afterwards so later tests stay quiet.
    testing::internal::CaptureStderr();
    r.Render(image, -2, 8, 0, RectRegion(0, 0, 10, 10));
    const std::string err = testing::internal::GetCapturedStderr();
    Tracer::SetActive(module, false);
    EXPECT_NE(err.find("Start larger than buffer\n"), std::string::npos) << err;
    delete image;
}

// A random image of the depth with random masks.
PixelBuffer* MakeRandomImage(int w, int h, int depth, std::mt19937& rng)
{
    // Depth 32 uses the three-argument helper with a seed drawn from rng. Other depths get a fresh
    // buffer, and only depth 8 gets random levels. Both masks are randomised afterwards, with
    // about one pixel in three selected and one in four marked for safety.
    PixelBuffer* image = depth == 32 ? MakeRandomImage(w, h, rng()) : new PixelBuffer(w, h, depth, true, true, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (depth == 8)
                image->SetRaw(x, y, rng() & 0xFF);
            image->GetSelectionMask()->SetRaw(x, y, rng() % 3 == 0);
            image->GetSafetyMask()->SetRaw(x, y, rng() % 4 == 0);
        }
    return image;
}

// Random images, positions and sub-rectangles against the mapping rule:
// every pixel inside the area shows its image pixel (or is left alone past the
// image end), and nothing outside the area is written. An 8-bit image shows
// its levels grey, the same at every factor and through every treatment.
TEST(ZoomRendering, EveryFactorMatchesTheMappingRule)
{
    std::mt19937 rng(7);
    // Magnifying and shrinking factors of several sizes, each run for both depths, with and
    // without treatment, for six random rounds.
    const int factors[] = {1, 2, 3, 4, 5, 7, 10, -2, -3, -4, -5, -7};
    for (int depth : {32, 8})
    for (bool treated : {false, true}) {
        for (int f : factors) {
            for (int round = 0; round < 6; ++round) {
                const int w = 5 + int(rng() % 60), h = 5 + int(rng() % 60);
                PixelBuffer* image = MakeRandomImage(w, h, depth, rng);
                Renderer r(90, 70);
                // Each channel gets a distinct table, so a curve applied to the wrong channel
                // would change the expected colours.
                unsigned char red[256], green[256], blue[256];
                for (int i = 0; i < 256; ++i) {
                    red[i] = (unsigned char)(255 - i);
                    green[i] = (unsigned char)(i / 2);
                    blue[i] = (unsigned char)((i * 7) & 0xFF);
                }
                r.zoom.SetCorrectionCurve(red, green, blue);
                r.zoom.SetCorrectionEnabled(treated);
                r.zoom.SetSelectionMaskVisible(treated);
                r.zoom.SetSafetyMaskVisible(treated);
                r.zoom.SetSelectionMaskColor(0x2040F0);
                r.zoom.SetSafetyMaskColor(0xFFBB88);
                const int left = int(rng() % w), top = int(rng() % h);
                // A shrunk image covers a few window pixels: the area starts
                // near them, else most rounds would render nothing.
                const int spanX = f < 0 ? w / -f + 6 : 80, spanY = f < 0 ? h / -f + 6 : 60;
                // The start can be up to 5 pixels left of or above the window, which exercises
                // clipping at negative area positions.
                const int sx = int(rng() % spanX) - 5, sy = int(rng() % spanY) - 5;
                const RectRegion area(sx, sy, 1 + int(rng() % 60), 1 + int(rng() % 50));
                const RectRegion out = r.Render(image, f, left, top, area);
                int errors = 0;
                // At most five mismatches are reported per round, which keeps a systematic error
                // from flooding the output.
                for (int y = 0; y < r.target.height() && errors < 5; ++y)
                    for (int x = 0; x < r.target.width() && errors < 5; ++x) {
                        const bool inArea = area.PointInRegion(x, y);
                        int px, py;
                        ShownPixel(x, y, f, left, top, px, py);
                        Pixel expected = k_ZoomSentinel;
                        // Area pixels whose image position falls past the image end keep the
                        // sentinel.
                        if (inArea && px < w && py < h) {
                            expected = image->Get(px, py);
                            if (depth == 8)
                                expected = expected << 16 | expected << 8 | expected;
                            if (treated) {
                                // Correction comes first, then the selection tint, then the safety
                                // tint. The order matters because each MergeColors averages with
                                // the result so far.
                                expected = r.zoom.ApplyCorrection(expected);
                                if (image->GetSelectionMask()->Get(px, py))
                                    expected = Zoom::MergeColors(expected, 0x2040F0);
                                if (image->GetSafetyMask()->Get(px, py))
                                    expected = Zoom::MergeColors(expected, 0xFFBB88);
                            }
                            // Every pixel that should be drawn must lie in the reported output
                            // area; the reverse is not checked.
                            EXPECT_TRUE(!out.IsEmpty() && out.PointInRegion(x, y))
                                << "f " << f << " pixel " << x << "," << y << " missing from output area";
                        }
                        if (r.At(x, y) != expected) {
                            ++errors;
                            ADD_FAILURE() << "depth " << depth << " f " << f << " treated " << treated << " window " << x << "," << y
                                          << " got " << std::hex << r.At(x, y) << " want " << expected;
                        }
                    }
                delete image;
            }
        }
    }
}

TEST(ZoomRendering, TintsAndCorrectionInOrder)
{
    // MergeColors is taken to be the per-channel mean rounded down, e.g. green (255+187)/2=221.
    EXPECT_EQ(Zoom::MergeColors(0xFFFFFF, 0xFFBB88), 0xFFDDC3u); // 255, 221, 195
    EXPECT_EQ(Zoom::MergeColors(0x000000, 0xFFBB88), 0x7F5D44u); // 127, 93, 68

    PixelBuffer* image = new PixelBuffer(2, 1, 32, true, true, false);
    image->Clean(0xFFFFFF);
    image->GetSelectionMask()->SetRaw(0, 0, 1);
    image->GetSafetyMask()->SetRaw(0, 0, 1);
    Renderer r(4, 4);
    r.zoom.SetSelectionMaskVisible(true);
    r.zoom.SetSafetyMaskVisible(true);
    r.zoom.SetSelectionMaskColor(0x000000);
    r.zoom.SetSafetyMaskColor(0xFFFFFF);
    r.Render(image, 1, 0, 0, RectRegion(0, 0, 4, 4));
    EXPECT_EQ(r.At(0, 0), 0xBFBFBFu); // 127 with black, then 191 with white
    EXPECT_EQ(r.At(1, 0), 0xFFFFFFu);

    // The correction applies before the tint; mask bits count while inactive.
    unsigned char half[256];
    for (int i = 0; i < 256; ++i)
        half[i] = (unsigned char)(i / 2);
    r.zoom.SetSafetyMaskVisible(false);
    // Green and blue get no table, and the expectations require them to pass unchanged: pixel 1
    // becomes 0x7FFFFF. Pixel 0 then takes the black selection tint, giving 127/2=63 and
    // 255/2=127.
    r.zoom.SetCorrectionCurve(half, nullptr, nullptr);
    r.zoom.SetCorrectionEnabled(true);
    r.Render(image, 1, 0, 0, RectRegion(0, 0, 4, 4));
    EXPECT_EQ(r.At(0, 0), 0x3F7F7Fu);
    EXPECT_EQ(r.At(1, 0), 0x7FFFFFu);
    delete image;
}

TEST(ZoomCoordinates, WindowToImageAndBack)
{
    GlobalStorage storage;
    // The drawing area is shown, and events are processed, so it really is 100×80. The clamped
    // window case expects 99,79, its last pixel.
    DrawingArea area(nullptr, &storage, 100, 80);
    area.resize(100, 80);
    area.show();
    QApplication::processEvents();
    ASSERT_EQ(area.GetWidth(), 100);
    Zoom zoom(&storage);
    PixelBuffer* image = MakeRandomImage(60, 50, 4);
    zoom.SetSourceBuffer(image);

    struct ToImage { int f, left, top, x, y, bx, by; };
    // Window positions divide with C++ truncation toward zero, e.g. f=3, left 10, x=-5 gives
    // -5/3=-1 and image column 9, where a floor would give 8. Results clamp to 0..59 and 0..49.
    const ToImage toImage[] = {
        {1, 0, 0, 10, 7, 10, 7},     {1, 5, 6, 10, 7, 15, 13},  {1, 0, 0, -3, 200, 0, 49},
        {1, 10, 10, 59, 45, 59, 49}, {3, 0, 0, 10, 7, 3, 2},    {3, 4, 2, 2, 5, 4, 3},
        {3, 10, 10, -5, -5, 9, 9},   {3, 0, 0, -20, -20, 0, 0}, {3, 0, 0, 500, 500, 59, 49},
        {-2, 0, 0, 10, 7, 20, 14},   {-2, 3, 1, 1, 1, 5, 3},    {-2, 10, 10, -1, -3, 8, 4},
        {-2, 0, 0, 40, 40, 59, 49},  {2, 10, 10, -5, -5, 8, 8},  {2, 0, 0, -5, -5, 0, 0},
    };
    for (const ToImage& c : toImage) {
        zoom.SetZoomFactor(c.f);
        zoom.SetSourceLeftTop(c.left, c.top);
        int bx, by;
        zoom.GetBufferCoordinate(c.x, c.y, bx, by);
        EXPECT_EQ(bx, c.bx) << "f " << c.f << " window " << c.x << "," << c.y;
        EXPECT_EQ(by, c.by) << "f " << c.f << " window " << c.x << "," << c.y;
    }

    struct ToWindow { int f, left, top, bx, by; bool clamp; int x, y; bool clamped; };
    // Window results truncate as well, e.g. f=-2, left 4, image row 1 gives (1-4)/2=-1. With
    // clamping, any coordinate pulled into the window sets the returned flag, e.g. 120,90 becomes
    // 99,79.
    const ToWindow toWindow[] = {
        {1, 0, 0, 10, 7, true, 10, 7, false},     {1, 5, 5, 2, 7, true, 0, 2, true},
        {1, 5, 5, 2, 7, false, -3, 2, false},     {1, 0, 0, 59, 49, true, 59, 49, false},
        {3, 0, 0, 4, 4, true, 12, 12, false},     {3, 2, 1, 4, 4, true, 6, 9, false},
        {3, 0, 0, 40, 30, true, 99, 79, true},    {3, 0, 0, 40, 30, false, 120, 90, false},
        {-2, 0, 0, 5, 7, true, 2, 3, false},      {-2, 4, 4, 3, 1, false, 0, -1, false},
        {-2, 4, 4, 3, 1, true, 0, 0, true},       {-2, 0, 0, 59, 49, true, 29, 24, false},
    };
    for (const ToWindow& c : toWindow) {
        zoom.SetZoomFactor(c.f);
        zoom.SetSourceLeftTop(c.left, c.top);
        int x, y;
        const bool clamped = zoom.GetWindowCoordinate(c.bx, c.by, x, y, c.clamp);
        EXPECT_EQ(x, c.x) << "f " << c.f << " image " << c.bx << "," << c.by;
        EXPECT_EQ(y, c.y) << "f " << c.f << " image " << c.bx << "," << c.by;
        EXPECT_EQ(clamped, c.clamped) << "f " << c.f << " image " << c.bx << "," << c.by;
    }

    // Round trip: magnified exact, shrunk snapped to the sampled columns.
    for (int f : {1, 3, 10, -2, -7}) {
        zoom.SetZoomFactor(f);
        zoom.SetSourceLeftTop(3, 2);
        for (int bx = 3; bx < 12; ++bx) {
            int x, y, rx, ry;
            zoom.GetWindowCoordinate(bx, 5, x, y, false);
            zoom.GetBufferCoordinate(x, y, rx, ry);
            // A shrunk view snaps to the sampled column, e.g. f=-7, left 3, bx=11 gives 8/7=1 and
            // back 3+7=10.
            const int expected = f >= 1 ? bx : 3 + (bx - 3) / -f * -f;
            EXPECT_EQ(rx, expected) << "f " << f << " column " << bx;
        }
    }
    delete image;
}

TEST(ZoomGrid, LinesFallOnTheGridColumnsAndRows)
{
    PixelBuffer* image = new PixelBuffer(12, 10, 32, false, false, false);
    image->Clean(0);
    Renderer r(60, 50);
    r.zoom.SetGridVisible(true);
    r.zoom.SetGridColor(0xFF33CC);
    // The expectations read the arguments as column offset, row offset, column spacing and row
    // spacing; here odd columns and odd rows at factor 1.
    r.zoom.SetGridParameters(1, 1, 2, 2);

    r.Render(image, 1, 0, 0, RectRegion(0, 0, 60, 50));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool grid = x % 2 == 1 || y % 2 == 1;
            EXPECT_EQ(r.At(x, y), grid ? 0xFF33CCu : 0u) << x << "," << y;
        }
    EXPECT_EQ(r.At(12, 1), k_ZoomSentinel); // only over the image

    r.target.fill(k_ZoomSentinel);
    r.Render(image, 4, 0, 0, RectRegion(0, 0, 60, 50));
    for (int x = 0; x < 48; ++x) {
        // Row 2 is inside image row 0 (no grid row): vertical lines only,
        // at window columns 4, 12, 20, ...
        EXPECT_EQ(r.At(x, 2), x % 8 == 4 ? 0xFF33CCu : 0u) << x;
        // Window row 4 is the top edge of image row 1: a full line.
        EXPECT_EQ(r.At(x, 4), 0xFF33CCu) << x;
        // Row 5 lies inside image row 1 but is not its top edge, so only the vertical lines
        // appear.
        EXPECT_EQ(r.At(x, 5), x % 8 == 4 ? 0xFF33CCu : 0u) << x;
    }

    // Shrunk views get no grid; an odd spacing of 0 (from a document) is taken as 1.
    r.target.fill(k_ZoomSentinel);
    r.Render(image, -2, 0, 0, RectRegion(0, 0, 60, 50));
    EXPECT_EQ(r.At(0, 0), 0u);
    EXPECT_EQ(r.At(1, 1), 0u);
    // Offset 3 with spacing 5 puts grid columns at 3 and 8.
    r.zoom.SetGridParameters(3, -1, 5, 3);
    r.Render(image, 1, 0, 0, RectRegion(0, 0, 60, 50));
    EXPECT_EQ(r.At(0, 2), 0xFF33CCu); // offset -1 is row 2 of every 3
    EXPECT_EQ(r.At(0, 1), 0u);
    EXPECT_EQ(r.At(3, 1), 0xFF33CCu);
    EXPECT_EQ(r.At(8, 1), 0xFF33CCu);
    // Zero spacings must not divide by zero; the whole image becomes grid-coloured.
    r.zoom.SetGridParameters(0, 0, 0, 0); // spacing 0 from a document: every pixel, no crash
    r.Render(image, 1, 0, 0, RectRegion(0, 0, 60, 50));
    EXPECT_EQ(r.At(7, 7), 0xFF33CCu);
    delete image;
}

TEST(ZoomRendering, OtherDepthsAreNotDrawnAndFactorZeroIsOne)
{
    // 1-bit images are not drawn, though the area they cover is reported.
    PixelBuffer* bits = new PixelBuffer(4, 3, 1, false, false, false);
    // A set bit would still show up, but the test requires no window pixel to change at any
    // factor.
    bits->SetRaw(1, 1, 1);
    Renderer r(10, 10);
    for (int f : {1, 2, -2}) {
        r.target.fill(k_ZoomSentinel);
        EXPECT_FALSE(r.Render(bits, f, 0, 0, RectRegion(0, 0, 10, 10)).IsEmpty()) << f;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(r.At(x, y), k_ZoomSentinel) << f << ": " << x << "," << y;
    }
    delete bits;

    // Factor 0 is taken as 1 when set, for rendering and for the mapping.
    PixelBuffer* image = MakeRandomImage(6, 5, 3);
    // Factor 0 renders like 1, so the 6×5 image fills window pixels 0..5 by 0..4, and the stored
    // factor reads back as 1.
    EXPECT_EQ(Describe(r.Render(image, 0, 0, 0, RectRegion(0, 0, 10, 10))), "0,0-5,4");
    EXPECT_EQ(r.zoom.GetZoomFactor(), 1);
    EXPECT_EQ(r.At(5, 4), image->Get(5, 4));
    int bx, by;
    r.zoom.GetBufferCoordinate(3, 2, bx, by);
    EXPECT_EQ(bx, 3);
    EXPECT_EQ(by, 2);
    delete image;
}
