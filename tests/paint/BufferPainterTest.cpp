// The pixel pipeline of the painter: precedence of the effects, one-time
// drawing, transparency, the colour sources and mask mode.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "BufferPainter.h"
#include "ColorCalculation.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

} // namespace

TEST(BufferPainterPipeline, TransparencyKeepsThePercentOfTheOldPixel)
{
    // The last case sets a factor of 50 but turns transparency off, so the factor alone must not
    // blend.
    struct Case { bool on; int factor; Pixel expected; } cases[] = {
        {true, 0, 0xFFFFFF},   // factor 0: the brush as it is
        {true, 30, 0xB3B3B3},  // (0 * 30 + 255 * 70 + 50) / 100 = 179
        {true, 100, 0x000000}, // the old pixel stays
        {false, 50, 0xFFFFFF}, // switched off
    };
    for (const Case& c : cases) {
        // A fresh image and painter per case keep one case's transparency settings and pixel from
        // leaking into the next.
        auto image = OwnedImage(3, 3, 0x000000);
        BufferPainter painter;
        painter.SetBorderColor(0xFFFFFF);
        painter.SetTransparencyEnable(c.on);
        painter.SetTransparencyFactor(c.factor);
        painter.DrawPoint(image.get(), 1, 1);
        EXPECT_EQ(image->Get(1, 1), c.expected) << c.factor;
        // Black pixels are counted across the whole image, which proves that the point changed
        // only its own pixel. When the expected centre is itself black (factor 100), all nine stay
        // 0, so the count is 9 and not 8.
        EXPECT_EQ(CountValue(image.get(), 0), c.expected == 0 ? 9 : 8);
    }
}

TEST(BufferPainterPipeline, OneTimeDrawChangesAPixelOncePerStroke)
{
    auto image = OwnedImage(2, 1, 0x000000);
    BufferPainter painter;
    painter.SetBorderColor(0xFFFFFF);
    painter.SetTransparencyEnable(true);
    painter.SetTransparencyFactor(50);
    // Transparency at 50 percent makes repeated stamps visible. A stamp that is applied moves a
    // channel from 0 to 128, then to 192. A refused stamp leaves it where it was.
    painter.SetOneTimeDraw(true);

    // Without a used-pixel mask one-time drawing has no effect.
    painter.DrawPoint(image.get(), 1, 0);
    painter.DrawPoint(image.get(), 1, 0);
    EXPECT_EQ(image->Get(1, 0), 0xC0C0C0u); // 128, then (128 * 50 + 255 * 50 + 50) / 100 = 192

    // From here the image carries a 1-bit used-pixel mask. The first stamp on (0, 0) marks it, and
    // the second stamp in the same stroke is refused.
    image->CreateUsedPixelMask(1, false);
    painter.DrawPoint(image.get(), 0, 0);
    painter.DrawPoint(image.get(), 0, 0);
    // 0x808080 is one 50 percent stamp of white over black: (0 * 50 + 255 * 50 + 50) / 100 = 128
    // per channel.
    EXPECT_EQ(image->Get(0, 0), 0x808080u);
    EXPECT_EQ(image->UsedPixelMaskGet(0, 0), 1u);
    // Clearing the used-pixel mask starts a new stroke, so the next stamp blends again: 128
    // becomes 192.
    image->UsedPixelMaskClean();
    painter.DrawPoint(image.get(), 0, 0);
    EXPECT_EQ(image->Get(0, 0), 0xC0C0C0u);
}

TEST(BufferPainterPipeline, LightnessIsAddedOncePerStrokeWithTheMask)
{
    BufferPainter painter;
    painter.SetLightnessMode(true);
    painter.SetLightnessFactor(10);
    painter.SetOneTimeDraw(true);

    // Three stamps land on a marked pixel, but only the first one counts, so lightness rises by a
    // single step of 10.
    auto masked = OwnedImage(1, 1, 0x808080);
    masked->CreateUsedPixelMask(1, false);
    for (int i = 0; i < 3; i++)
        painter.DrawPoint(masked.get(), 0, 0);
    EXPECT_EQ(masked->Get(0, 0), 0x999999u); // HLS (0, 50, 0) -> (0, 60, 0)

    // Without the mask every stamp adds again.
    auto unmasked = OwnedImage(1, 1, 0x808080);
    // The expected value repeats the step the painter is assumed to take three times: convert to
    // HLS, add 10 to L capped at 100, convert back.
    Pixel expected = 0x808080;
    for (int i = 0; i < 3; i++) {
        painter.DrawPoint(unmasked.get(), 0, 0);
        int h, l, s;
        ColorCalculation::PixelToHLS(expected, h, l, s);
        expected = ColorCalculation::HLSToPixel(h, std::min(l + 10, 100), s);
    }
    EXPECT_EQ(unmasked->Get(0, 0), expected);
    // This proves that three additions really differ from one, so the masked check above shows the
    // mask at work.
    EXPECT_NE(expected, 0x999999u);

    // Saturation takes the factor on S; neither effect uses transparency.
    auto red = OwnedImage(1, 1, 0xBF4040); // lightness 50, saturation 49
    // Saturation mode uses the lightness factor on S, which drops from 49 by 60 and clamps at 0,
    // giving the grey of lightness 50. Transparency at 90 is switched on to show it is ignored;
    // otherwise the pixel would stay mostly red.
    BufferPainter saturation;
    saturation.SetSaturationMode(true);
    saturation.SetLightnessFactor(-60);
    saturation.SetTransparencyEnable(true);
    saturation.SetTransparencyFactor(90);
    saturation.DrawPoint(red.get(), 0, 0);
    EXPECT_EQ(red->Get(0, 0), ColorCalculation::HLSToPixel(0, 50, 0));

    // A factor at either end of the int range still clamps to 0..100.
    for (int factor : {INT_MAX, INT_MIN}) {
        auto grey = OwnedImage(1, 1, 0x808080);
        BufferPainter extreme;
        extreme.SetLightnessMode(true);
        extreme.SetLightnessFactor(factor);
        extreme.DrawPoint(grey.get(), 0, 0);
        EXPECT_EQ(grey->Get(0, 0), factor > 0 ? 0xFFFFFFu : 0x000000u) << factor;
    }
}

TEST(BufferPainterPipeline, RecolourMovesHuesWithinTheDistance)
{
    // One painter serves every case; without a used-pixel mask, earlier stamps leave no state that
    // affects the next image.
    BufferPainter painter;
    painter.SetRecolorMode(true);
    // Defaults: 0x0000FF (240, 50, 100) to 0xFFFF00 (60, 50, 100), distance 1.
    struct Case { Pixel in, out; } cases[] = {
        {0x0000FF, 0xFFFF00},
        {0x0900FF, 0x0900FF}, // hue 242: two degrees away
        {0x0500FF, ColorCalculation::HLSToPixel(61, 50, 100)}, // hue 241
        {0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        auto image = OwnedImage(1, 1, c.in);
        painter.DrawPoint(image.get(), 0, 0);
        // With distance 1, hue 241 moves by the same offset to 61, while hue 242 and the far-off
        // green stay untouched.
        EXPECT_EQ(image->Get(0, 0), c.out) << std::hex << c.in;
    }
}

TEST(BufferPainterPipeline, RecolourCountsHueDistanceTheShortWayRound)
{
    // The source hue is 10 degrees and the pixel's is 350. The straight difference is 340, but the
    // short way round is about 20.
    Pixel from = ColorCalculation::HLSToPixel(10, 50, 100);
    Pixel pixel = ColorCalculation::HLSToPixel(350, 50, 100);
    int hf, lf, sf, hp, lp, sp;
    // Both colours are read back through PixelToHLS because the round trip may shift hues by
    // rounding. That is why d is bounded instead of assumed to be exactly 20.
    ColorCalculation::PixelToHLS(from, hf, lf, sf);
    ColorCalculation::PixelToHLS(pixel, hp, lp, sp);
    // With hp near 350 and hf near 10: 360 - 340 = 20.
    int d = 360 - (hp - hf); // about 20, across 0 degrees
    ASSERT_GT(d, 10);
    ASSERT_LT(d, 30);
    Pixel to = 0x00FF00; // (120, 50, 100)
    // At d - 1 the pixel must stay; at exactly d it must recolour, which shows the distance bound
    // is inclusive.
    for (int distance : {d - 1, d}) {
        BufferPainter painter;
        painter.SetRecolorMode(true);
        painter.SetRecolorParameter(from, to, distance);
        auto image = OwnedImage(1, 1, pixel);
        painter.DrawPoint(image.get(), 0, 0);
        // The pixel keeps its hue offset from the source, applied to the target hue 120 and
        // wrapped at 360. For example, an offset of 340 gives 460, which wraps to 100: 20 degrees
        // below green.
        int nh = hp - hf + 120;
        nh = nh >= 360 ? nh - 360 : nh;
        // Lightness and saturation change by the pixel's percent difference from the source,
        // scaled onto the target's 50 and 100. When lp equals lf, nl is exactly 50.
        int nl = ((lp - lf) * 100 / lf + 100) * 50 / 100;
        int ns = ((sp - sf) * 100 / sf + 100) * 100 / 100;
        Pixel expected = distance < d ? pixel : ColorCalculation::HLSToPixel(nh, std::clamp(nl, 0, 100),
                                                                              std::clamp(ns, 0, 100));
        EXPECT_EQ(image->Get(0, 0), expected) << distance;
    }
}

TEST(BufferPainterPipeline, RecolourFromBlackGivesTheTargetLightness)
{
    BufferPainter painter;
    painter.SetRecolorMode(true);
    // Black has lightness and saturation 0, so there is no base for the relative change. Distance
    // 360 lets every hue qualify.
    painter.SetRecolorParameter(0x000000, 0xFF0000, 360); // Lf = Sf = 0
    Pixel pixel = 0x204060;
    int h, l, s;
    ColorCalculation::PixelToHLS(pixel, h, l, s);
    auto image = OwnedImage(1, 1, pixel);
    painter.DrawPoint(image.get(), 0, 0);
    // The expected colour keeps the pixel's own hue and takes lightness 50 and saturation 100 from
    // red.
    EXPECT_EQ(image->Get(0, 0), ColorCalculation::HLSToPixel(h, 50, 100));
}

TEST(BufferPainterPipeline, RecolourMarksOnlyChangedPixels)
{
    auto image = OwnedImage(2, 1, 0x0000FF);
    image->SetRaw(1, 0, 0x00FF00);
    image->CreateUsedPixelMask(1, false);
    BufferPainter painter;
    painter.SetRecolorMode(true);
    painter.SetOneTimeDraw(true);
    // The blue pixel is within distance of the default source and turns yellow. The green pixel is
    // not, so it stays green.
    painter.DrawLine(image.get(), 0, 0, 1, 0);
    EXPECT_EQ(image->Get(0, 0), 0xFFFF00u);
    EXPECT_EQ(image->UsedPixelMaskGet(0, 0), 1u);
    // The unchanged green pixel stays unmarked, so a later recolour in the same stroke could still
    // change it.
    EXPECT_EQ(image->UsedPixelMaskGet(1, 0), 0u);
    // Recolouring back is refused for the pixel already changed in this stroke.
    painter.SetRecolorParameter(0xFFFF00, 0x0000FF, 1);
    // Pixel 0 is marked from the first pass, so recolouring it back is refused in this stroke.
    painter.DrawPoint(image.get(), 0, 0);
    EXPECT_EQ(image->Get(0, 0), 0xFFFF00u);
}

TEST(BufferPainterPipeline, PatternIsTiledFromTheOriginAndHonoursItsMask)
{
    std::unique_ptr<PixelBuffer> pattern(new PixelBuffer(10, 10, 32, true, false, false));
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            // MakePixel(x, y, 7) encodes the pattern coordinate, so each painted image pixel shows
            // which tile position it came from.
            pattern->SetRaw(x, y, MakePixel(x, y, 7));
            pattern->GetSelectionMask()->SetRaw(x, y, 1);
        }
    pattern->GetSelectionMask()->SetRaw(5, 3, 0); // mask present but not active

    BufferPainter painter;
    painter.SetBorderDrawMode(1);
    painter.SetBorderPattern(pattern.get());
    pattern->SetRaw(0, 0, 0xABCDEF); // the painter keeps its own copy

    auto image = OwnedImage(40, 40, 0x111111);
    image->CreateUsedPixelMask(1, false);
    painter.SetOneTimeDraw(true);
    // Tiling starts at the image origin: (25, 14) maps to pattern (5, 4), and (39, 19) maps to (9,
    // 9). (30, 30) maps to (0, 0) and must show the value from before the later SetRaw, because
    // the painter copied the pattern.
    struct Case { int x, y; Pixel expected; } cases[] = {
        {25, 14, MakePixel(5, 4, 7)}, {7, 2, MakePixel(7, 2, 7)}, {30, 30, MakePixel(0, 0, 7)},
        {39, 19, MakePixel(9, 9, 7)}, {25, 13, 0x111111}, // pattern pixel (5, 3) is not selected
    };
    for (const Case& c : cases) {
        painter.DrawPoint(image.get(), c.x, c.y);
        EXPECT_EQ(image->Get(c.x, c.y), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(image->UsedPixelMaskGet(c.x, c.y), 1u); // marked even when not painted
    }
}

namespace {

// A layer that answers for the left half of its extent only.
class HalfLayer : public MotivePixelSource
{
public:
    // Only x 0 to 4 are valid. The returned MakePixel(x, y, 99) reveals the coordinates the
    // painter asked for.
    Pixel GetPixelAt(int x, int y, bool& valid) override
    {
        // Every query is counted, valid or not.
        calls++;
        valid = x < 5;
        return valid ? MakePixel(x, y, 99) : 0;
    }
    int calls = 0;
};

} // namespace

TEST(BufferPainterPipeline, MotiveBrushTakesPixelsFromTheLayer)
{
    auto image = OwnedImage(10, 2, 0x000000);
    BufferPainter painter;
    painter.SetBorderDrawMode(2);
    painter.SetLineWidth(1);
    // With mode 2 and no motive layer set, nothing is painted: all 20 pixels stay 0.
    painter.DrawLine(image.get(), 0, 0, 9, 0); // no layer: nothing
    EXPECT_EQ(CountValue(image.get(), 0), 20);

    HalfLayer layer;
    painter.SetBorderMotiveLayer(&layer);
    painter.DrawLine(image.get(), 0, 1, 9, 1);
    for (int x = 0; x < 10; x++)
        EXPECT_EQ(image->Get(x, 1), x < 5 ? MakePixel(x, 1, 99) : 0u) << x;
    // Ten calls for the ten line pixels show that the layer is asked once per pixel, including the
    // five where it answers invalid. Those five stay 0.
    EXPECT_EQ(layer.calls, 10);
}

TEST(BufferPainterPipeline, MaskModePaintsBitsWithoutEffects)
{
    std::unique_ptr<PixelBuffer> mask(new PixelBuffer(5, 5, 1, false, false, false));
    BufferPainter painter;
    // Lightness, filter and black colours are all set; mask mode must ignore them and still write
    // bits, which the count of 1s proves.
    painter.SetLightnessMode(true);
    painter.SetFilterMode(true);
    painter.SetBorderColor(0x000000);
    painter.SetInnerColor(0x000000);
    painter.SetMaskMode(true, true);
    painter.SetLineWidth(1);
    painter.DrawRectangle(mask.get(), 0, 0, 4, 4);
    EXPECT_EQ(CountValue(mask.get(), 1), 25);
    // The second argument chooses the bit. With true every pixel of the rectangle becomes 1; with
    // false the line clears row 2, so 25 - 5 = 20 set bits remain.
    painter.SetMaskMode(true, false);
    painter.DrawLine(mask.get(), 0, 2, 4, 2);
    EXPECT_EQ(CountValue(mask.get(), 1), 20);
    // (3, 2) lies on the cleared row.
    EXPECT_EQ(mask->Get(3, 2), 0u);
    // Back to the image: the border brush with its colour.
    auto image = OwnedImage(2, 2, 0xFFFFFF);
    painter.SetMaskMode(false, false);
    // After leaving mask mode and resetting the brush modes, the point is expected to take the
    // plain border colour 0x000000.
    painter.ResetBrushModes();
    painter.DrawPoint(image.get(), 0, 0);
    EXPECT_EQ(image->Get(0, 0), 0x000000u);
}

TEST(BufferPainterPipeline, SafetyMaskProtectsPixels)
{
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(4, 1, 32, false, true, false));
    // Only pixel 1 is protected. The line over 0..3 must skip it and leave its 0.
    image->GetSafetyMask()->SetRaw(1, 0, 1);
    image->SetSafetyMaskActive(true);
    BufferPainter painter;
    painter.SetBorderColor(0x123456);
    painter.DrawLine(image.get(), 0, 0, 3, 0);
    EXPECT_EQ(image->Get(0, 0), 0x123456u);
    EXPECT_EQ(image->Get(1, 0), 0u);
    EXPECT_EQ(image->Get(3, 0), 0x123456u);
    // The changed region still spans 0 to 3: a protected pixel inside the line does not shrink it.
    RectRegion region = painter.GetChangedRegion();
    EXPECT_EQ(region.GetStartX(), 0);
    EXPECT_EQ(region.GetEndX(), 3);
}

namespace {

// A 3 x 3 image whose pixel i (row-major) is (10 i, 20, 255 - i), with pixel
// 8 moved to the centre, and the 32-bit copy the filter reads.
std::unique_ptr<PixelBuffer> FilterImage()
{
    auto image = OwnedImage(3, 3, 0);
    // Swapping entries 4 and 8 puts pixel 8, (80, 20, 247), at the centre (1, 1), where the filter
    // tests paint.
    int order[9] = {0, 1, 2, 3, 8, 5, 6, 7, 4};
    for (int k = 0; k < 9; k++) {
        int i = order[k];
        image->SetRaw(k % 3, k / 3, MakePixel(10 * i, 20, 255 - i));
    }
    // A 32-bit used-pixel mask is filled with the image's own colours. It is the copy the filter
    // reads, so pixels already written do not feed into later ones.
    image->CreateUsedPixelMask(32, true);
    image->GetUsedPixelMask()->CopyFrom(image.get(), false, false, false);
    return image;
}

} // namespace

TEST(BufferPainterPipeline, FilterBrushComputesFromTheCopy)
{
    struct Case { int algorithm; bool nearRule; Pixel expected; } cases[] = {
        {0, false, MakePixel(40, 20, 251)},  // mean: 360 / 9, 2259 / 9
        {2, false, MakePixel(120, 20, 243)}, // sharpen: (2 * 80 * 9 - 360) / 9, (2 * 247 * 9 - 2259) / 9
        {1, false, MakePixel(40, 20, 251)},  // median: index 4 of the descending order
        {0, true, MakePixel(75, 20, 247)},   // only pixels 7 and 8 are within 15
        {1, true, MakePixel(80, 20, 247)},   // two values: no median, pixel unchanged
        {2, true, MakePixel(85, 20, 246)},   // n = 2: (320 - 150) / 2, (988 - 495) / 2
    };
    // A fresh image is built per case because painting changes the centre. Near distance 15 is set
    // every time but matters only when nearRule is on.
    for (const Case& c : cases) {
        auto image = FilterImage();
        BufferPainter painter;
        painter.SetFilterMode(true);
        painter.SetFilterAlgorithm(c.algorithm);
        painter.SetFilterNearDistanceActive(c.nearRule);
        painter.SetFilterNearDistance(15);
        painter.DrawPoint(image.get(), 1, 1);
        EXPECT_EQ(image->Get(1, 1), c.expected) << c.algorithm << " " << c.nearRule;
    }
}

TEST(BufferPainterPipeline, FilterWindowIsClippedAndNeedsTheColourCopy)
{
    auto image = FilterImage();
    BufferPainter painter;
    painter.SetFilterMode(true);
    painter.DrawPoint(image.get(), 0, 0); // window (0,0)-(1,1): pixels 0, 1, 3, 8
    EXPECT_EQ(image->Get(0, 0), MakePixel((0 + 10 + 30 + 80) / 4, 20, (255 + 254 + 252 + 247) / 4));

    // A half width at the end of the int range takes the whole image; a
    // negative one has no window and leaves the pixel.
    for (int width : {INT_MAX, INT_MIN}) {
        auto wide = FilterImage();
        Pixel before = wide->Get(2, 2);
        painter.SetFilterWidth(width);
        painter.DrawPoint(wide.get(), 2, 2);
        EXPECT_EQ(wide->Get(2, 2), width > 0 ? MakePixel(40, 20, 251) : before) << width;
    }
    // This sets the half width back to 1, the size the first stamp in this test behaved with.
    painter.SetFilterWidth(1);

    // A 1-bit used-pixel mask holds no picture: the pixel stays.
    auto flat = FilterImage();
    // Recreating the used-pixel mask at 1 bit replaces the 32-bit colour copy, so the filter has
    // no picture to read.
    flat->CreateUsedPixelMask(1, false);
    Pixel before = flat->Get(1, 1);
    painter.DrawPoint(flat.get(), 1, 1);
    EXPECT_EQ(flat->Get(1, 1), before);
}

TEST(BufferPainterPipeline, BrushShapeIsCopiedForTheMaskBrushes)
{
    BufferPainter painter;
    // The test never deletes the shape. GetBrushShape returns this same pointer, so the painter
    // holds it as given.
    PixelBuffer* shape = new PixelBuffer(2, 2, 1, false, false, false);
    shape->Clean(1);
    painter.SetBrushShape(shape);
    EXPECT_EQ(painter.GetBrushShape(), shape);
    std::unique_ptr<PixelBuffer> mask(new PixelBuffer(4, 4, 1, false, false, false));
    painter.SetMaskMode(true, true);
    // In mask mode the 2 x 2 full shape at (1, 1) sets bits (1..2, 1..2): four in all.
    painter.DrawBrush(mask.get(), 1, 1);
    EXPECT_EQ(CountValue(mask.get(), 1), 4);
    EXPECT_EQ(mask->Get(2, 2), 1u);
    painter.SetBrushShape(nullptr);
    RectRegion before = painter.GetChangedRegion();
    painter.DrawBrush(mask.get(), 0, 0); // no shape: nothing, region kept
    EXPECT_EQ(CountValue(mask.get(), 1), 4);
    EXPECT_EQ(painter.GetChangedRegion().GetStartX(), before.GetStartX());
    // A width of 2 comes from the earlier stamp; the stamp without a shape left the region as it
    // was.
    EXPECT_EQ(painter.GetChangedRegion().GetWidth(), 2);
}
