// Eye marks read off a layer: only ellipses, in list order, and a whole
// reduction driven from a layer as the red-eye panel drives it.
#include "GraphicObjectEllipse.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectRectangle.h"
#include "PixelBuffer.h"
#include "RedEyeMarks.h"
#include "RedEyeReduction.h"

#include <gtest/gtest.h>

namespace {

TEST(RedEyeMarksTest, TakesTheEllipsesInListOrder)
{
    // A null layer yields an empty list rather than failing.
    EXPECT_TRUE(RedEyeMarks::GetEyeRegions(nullptr).empty());

    GraphicObjectLayer layer("RedEyelayer");
    EXPECT_TRUE(RedEyeMarks::GetEyeRegions(&layer).empty());
    layer.AddObject(new GraphicObjectRectangle(0, 0, 4, 4));
    layer.AddObject(new GraphicObjectLine(0, 0, 9, 9));
    EXPECT_TRUE(RedEyeMarks::GetEyeRegions(&layer).empty());

    // Ends given as (6, 7) and (2, 1) come back ordered, with start (2, 1) and end (6, 7).
    layer.AddObject(new GraphicObjectEllipse(6, 7, 2, 1)); // ends in any order
    // A rectangle between the ellipses is skipped, and the ellipses keep their list order.
    layer.AddObject(new GraphicObjectRectangle(1, 1, 2, 2));
    layer.AddObject(new GraphicObjectEllipse(10, 10, 13, 15));
    std::vector<RectRegion> eyes = RedEyeMarks::GetEyeRegions(&layer);
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(eyes[0].GetStartX(), 2);
    EXPECT_EQ(eyes[0].GetStartY(), 1);
    EXPECT_EQ(eyes[0].GetEndX(), 6);
    EXPECT_EQ(eyes[0].GetEndY(), 7);
    EXPECT_EQ(eyes[1].GetStartX(), 10);
    EXPECT_EQ(eyes[1].GetEndY(), 15);
}

TEST(RedEyeMarksTest, ReducesTheRedInsideTheLayersEllipses)
{
    PixelBuffer image(8, 8, 32, false, false, false);
    // The whole image is pure red, so any change inside the ellipse shows.
    image.Clean(MakePixel(255, 0, 0));
    GraphicObjectLayer layer("RedEyelayer");
    layer.AddObject(new GraphicObjectRectangle(0, 0, 7, 7));
    layer.AddObject(new GraphicObjectEllipse(1, 1, 5, 5));

    RedEyeReduction reduction;
    reduction.SetImage(&image);
    reduction.SetEyeRegions(RedEyeMarks::GetEyeRegions(&layer));
    // With factor 1 the centre pixel becomes (91, 61, 61), as checked below.
    reduction.SetDarkeningFactor(1);
    RectRegion changed;
    reduction.Reduce(changed);

    // Centre (3,3), radii 2: rows 2..4, columns 1..5.
    ASSERT_FALSE(changed.IsEmpty());
    EXPECT_EQ(changed.GetStartX(), 1);
    EXPECT_EQ(changed.GetStartY(), 2);
    EXPECT_EQ(changed.GetEndX(), 5);
    EXPECT_EQ(changed.GetEndY(), 4);
    EXPECT_EQ(image.Get(3, 3), MakePixel(91, 61, 61));
    // (3, 1) lies inside the ellipse's box but outside rows 2..4, and (0, 3) lies outside columns
    // 1..5; both stay pure red.
    EXPECT_EQ(image.Get(3, 1), MakePixel(255, 0, 0));
    EXPECT_EQ(image.Get(0, 3), MakePixel(255, 0, 0));
}

} // namespace
