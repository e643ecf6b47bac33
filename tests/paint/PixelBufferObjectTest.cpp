#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "PaintTestSupport.h"
#include "PixelBuffer.h"
#include "PixelBufferObject.h"

namespace
{
using Buffer = std::unique_ptr<PixelBuffer>;

// Every picture pixel names its own position, so a pasted pixel tells where it came from.
// A tagged picture whose whole area is selected, its selection mask active.
Buffer Motive(int width, int height)
{
    Buffer b(new PixelBuffer(width, height, 32, true, false, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            b->SetRaw(x, y, Tag(x, y));
            b->GetSelectionMask()->SetRaw(x, y, 1);
        }
    b->SetSelectionMaskActive(true);
    return b;
}

const Pixel OldPixel = 0x000001;

bool SameRegion(const RectRegion& a, const RectRegion& b)
{
    return a.IsEmpty() == b.IsEmpty() && a.GetStartX() == b.GetStartX() && a.GetStartY() == b.GetStartY() &&
           a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

RectRegion Insert(PixelBuffer* dest, PixelBuffer* picture, RectRegion region, bool transparency = false,
                  int percent = 0, bool merge = false, int width = 0)
{
    PixelBufferObject o;
    o.SetDestinationBuffer(dest);
    o.SetPicture(picture);
    o.SetRegion(region);
    o.SetTransparency(transparency, percent);
    o.SetMergeBorder(merge, width);
    return o.InsertObject();
}

// Every destination pixel compared with the picture pixel the test expects
// there, or with the old colour where expected gives false.
void ExpectPasted(PixelBuffer* dest, const std::function<bool(int, int, int&, int&)>& expected)
{
    for (int y = 0; y < dest->GetHeight(); ++y)
        for (int x = 0; x < dest->GetWidth(); ++x) {
            int sx = 0, sy = 0;
            Pixel want = expected(x, y, sx, sy) ? Tag(sx, sy) : OldPixel;
            ASSERT_EQ(dest->Get(x, y), want) << "at " << x << "," << y;
        }
}
} // namespace

TEST(PixelBufferObject, ScalesThePictureIntoTheRegionByNearestPixel)
{
    struct Case {
        int pictureW, pictureH, regionX, regionY, regionW, regionH;
        std::vector<int> columns; // source column for each region column
        std::vector<int> rows;
    };
    const Case cases[] = {
        // Enlarged twice: every picture pixel covers a 2 x 2 block.
        {10, 10, 0, 0, 20, 20, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9},
         {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}},
        // Halved: every second picture pixel, placed at the region's corner.
        {10, 10, 3, 2, 5, 5, {0, 2, 4, 6, 8}, {0, 2, 4, 6, 8}},
        // 3 columns over 7 (i * 3/7 truncated), 4 rows onto 2.
        {3, 4, 1, 4, 7, 2, {0, 0, 0, 1, 1, 2, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        Buffer picture = Motive(c.pictureW, c.pictureH);
        Buffer dest(MakeImage(24, 24, OldPixel));
        RectRegion region(c.regionX, c.regionY, c.regionW, c.regionH);
        EXPECT_TRUE(SameRegion(Insert(dest.get(), picture.get(), region), region));
        ExpectPasted(dest.get(), [&](int x, int y, int& sx, int& sy) {
            int i = x - c.regionX, j = y - c.regionY;
            if (i < 0 || j < 0 || i >= c.regionW || j >= c.regionH)
                return false;
            sx = c.columns[(size_t)i];
            sy = c.rows[(size_t)j];
            return true;
        });
    }
}

TEST(PixelBufferObject, PastesOnlySelectedPixelsAndSparesProtectedOnes)
{
    // A plus sign selected in a 3 x 3 picture; the centre is protected in the image.
    Buffer picture = Motive(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            picture->GetSelectionMask()->SetRaw(x, y, x == 1 || y == 1);
    Buffer dest(new PixelBuffer(5, 5, 32, false, true, false));
    dest->Clean(OldPixel);
    dest->GetSafetyMask()->SetRaw(3, 2, 1);
    dest->SetSafetyMaskActive(true);
    Insert(dest.get(), picture.get(), RectRegion(2, 1, 3, 3));
    ExpectPasted(dest.get(), [](int x, int y, int& sx, int& sy) {
        sx = x - 2;
        sy = y - 1;
        bool inside = sx >= 0 && sy >= 0 && sx < 3 && sy < 3;
        return inside && (sx == 1 || sy == 1) && !(x == 3 && y == 2);
    });

    // An inactive safety mask protects nothing.
    dest->SetSafetyMaskActive(false);
    Insert(dest.get(), picture.get(), RectRegion(2, 1, 3, 3));
    EXPECT_EQ(dest->Get(3, 2), Tag(1, 1));
}

TEST(PixelBufferObject, WritesOnlyInsideTheImageAndReturnsTheWholeRegion)
{
    struct Case {
        int x, y, w, h;
    };
    // Over the top-left corner, over the bottom-right corner, wholly outside,
    // and far larger than the image.
    const Case cases[] = {{-2, -1, 4, 4}, {1, 2, 4, 4}, {5, 0, 4, 4}, {-40000, -30000, 80000, 60000}};
    for (const Case& c : cases) {
        Buffer picture = c.w > 4 ? Motive(4, 3) : Motive(c.w, c.h);
        Buffer dest(MakeImage(4, 3, OldPixel));
        RectRegion region(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(SameRegion(Insert(dest.get(), picture.get(), region), region));
        float fx = (float)picture->GetWidth() / (float)c.w, fy = (float)picture->GetHeight() / (float)c.h;
        ExpectPasted(dest.get(), [&](int x, int y, int& sx, int& sy) {
            int i = x - c.x, j = y - c.y;
            if (i < 0 || j < 0 || i >= c.w || j >= c.h)
                return false;
            sx = (int)((float)i * fx);
            sy = (int)((float)j * fy);
            return true;
        });
    }
    // The first case by hand: image pixel (0, 0) takes picture pixel (2, 1).
    Buffer dest(MakeImage(4, 3, OldPixel));
    Buffer picture = Motive(4, 4);
    Insert(dest.get(), picture.get(), RectRegion(-2, -1, 4, 4));
    EXPECT_EQ(dest->Get(0, 0), Tag(2, 1));
    EXPECT_EQ(dest->Get(1, 2), Tag(3, 3));
    EXPECT_EQ(dest->Get(2, 0), OldPixel);
}

TEST(PixelBufferObject, BorderMergeAndTransparencyMixWithTheOldColour)
{
    // A 7 x 7 motive, fully selected: along row 3 its pixels lie 1, 2, 3, 4 steps
    // from the outline. Grey 200 onto grey 100; the old colour keeps p percent:
    // (100 p + 200 (100 - p) + 50) / 100.
    struct Case {
        bool merge;
        int width;
        bool transparency;
        int percent;
        int expected[4]; // at distance 1, 2, 3, 4
    };
    const Case cases[] = {
        {true, 3, false, 0, {133, 166, 200, 200}},   // p = 67, 34, 0
        {true, 3, false, 50, {133, 166, 200, 200}},  // the switch decides, not the percent
        {true, 3, true, 50, {117, 133, 150, 150}},   // p = 83, 67, 50; beyond the zone 50
        {true, 0, false, 0, {200, 200, 200, 200}},   // no zone at all
        {true, -2, true, 50, {150, 150, 150, 150}},  // nor with a negative width
        {false, 3, false, 0, {200, 200, 200, 200}},  // width without the switch
        {false, 0, true, 50, {150, 150, 150, 150}},  // plain transparency
        {false, 0, true, 0, {200, 200, 200, 200}},   // transparency 0 pastes in full
        {false, 0, true, 150, {100, 100, 100, 100}}, // beyond 100 the old colour stays
        {true, 4, false, 0, {125, 150, 175, 200}},   // p = 75, 50, 25, 0
    };
    for (const Case& c : cases) {
        Buffer picture = Motive(7, 7);
        picture->Clean(Grey(200));
        Buffer dest(MakeImage(7, 7, Grey(100)));
        Insert(dest.get(), picture.get(), RectRegion(0, 0, 7, 7), c.transparency, c.percent, c.merge, c.width);
        for (int d = 1; d <= 4; ++d)
            EXPECT_EQ(dest->Get(d - 1, 3), Grey(c.expected[d - 1]))
                << "merge " << c.merge << " width " << c.width << " percent " << c.percent << " distance " << d;
        // The row is symmetric about its centre.
        for (int x = 4; x < 7; ++x)
            EXPECT_EQ(dest->Get(x, 3), dest->Get(6 - x, 3));
    }
}

TEST(PixelBufferObject, BorderDistanceFollowsTheSelectionOutline)
{
    // Only the centre of a 5 x 5 picture's middle row is unselected: its neighbours
    // lie 1 step from the outline, the inner ring of the picture otherwise 2.
    Buffer picture = Motive(5, 5);
    picture->Clean(Grey(200));
    picture->GetSelectionMask()->SetRaw(2, 2, 0);
    Buffer dest(MakeImage(5, 5, Grey(100)));
    Insert(dest.get(), picture.get(), RectRegion(0, 0, 5, 5), false, 0, true, 2);
    // Distance 1 keeps 50 percent (150), distance 2 nothing (200).
    EXPECT_EQ(dest->Get(2, 2), Grey(100));
    EXPECT_EQ(dest->Get(1, 2), Grey(150));
    EXPECT_EQ(dest->Get(2, 1), Grey(150));
    EXPECT_EQ(dest->Get(1, 1), Grey(200));
    EXPECT_EQ(dest->Get(0, 0), Grey(150));
}

TEST(PixelBufferObject, OddInputsChangeNothing)
{
    RectRegion region(0, 0, 3, 3);
    Buffer dest(MakeImage(3, 3, OldPixel));

    // No picture: nothing to insert, and nothing to redraw.
    EXPECT_TRUE(Insert(dest.get(), nullptr, region).IsEmpty());

    // A picture whose mask is inactive, or that has none, selects nothing.
    Buffer inactive = Motive(3, 3);
    inactive->SetSelectionMaskActive(false);
    EXPECT_TRUE(SameRegion(Insert(dest.get(), inactive.get(), region), region));
    Buffer unmasked(MakeImage(3, 3, Grey(200)));
    unmasked->SetSelectionMaskActive(true);
    EXPECT_TRUE(SameRegion(Insert(dest.get(), unmasked.get(), region), region));

    // A 0 x 0 picture, and an empty target region.
    Buffer empty(new PixelBuffer(0, 0, 32, true, false, false));
    empty->SetSelectionMaskActive(true);
    EXPECT_TRUE(SameRegion(Insert(dest.get(), empty.get(), region, true, 50, true, 3), region));
    Buffer picture = Motive(3, 3);
    EXPECT_TRUE(Insert(dest.get(), picture.get(), RectRegion()).IsEmpty());
    EXPECT_EQ(CountValue(dest.get(), OldPixel), 9);

    // No destination, or one that is not a colour image.
    EXPECT_TRUE(Insert(nullptr, picture.get(), region).IsEmpty());
    Buffer grey(new PixelBuffer(3, 3, 8, false, false, false));
    grey->Clean(7);
    EXPECT_TRUE(Insert(grey.get(), picture.get(), region).IsEmpty());
    EXPECT_EQ(grey->Get(1, 1), 7u);
}
