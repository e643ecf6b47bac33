// The kinds of vector objects: boxes, moves and resizes worked out by hand,
// the motive pixel lookup, and reading each kind back from a document.
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectRectangle.h"
#include "GraphicObjectSpline.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Expected corners and sizes. Sizes are inclusive, end - start + 1, so 10 to 30 gives 21.
struct Box {
    float sx, sy, ex, ey, w, h;
};

// Exact float equality holds because every expected value here is exactly representable, 100.5 and
// 5.25 included.
void ExpectBox(const RectRegion& r, Box b)
{
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.GetStartXFloat(), b.sx);
    EXPECT_EQ(r.GetStartYFloat(), b.sy);
    EXPECT_EQ(r.GetEndXFloat(), b.ex);
    EXPECT_EQ(r.GetEndYFloat(), b.ey);
    EXPECT_EQ(r.GetWidthFloat(), b.w);
    EXPECT_EQ(r.GetHeightFloat(), b.h);
}

void ExpectPoint(GeoCoordinate p, float x, float y)
{
    EXPECT_EQ(p.GetX(), x);
    EXPECT_EQ(p.GetY(), y);
}

// A region from two corners, used as the target of SetSize.
RectRegion Region(float x1, float y1, float x2, float y2)
{
    RectRegion r;
    r.SetXYXY(x1, y1, x2, y2);
    return r;
}

// A 50 x 40 image whose pixel (x, y) is x * 256 + y, with its selection
// mask active and fully set.
PixelBuffer* CountingImage(int w = 50, int h = 40, bool maskActive = true)
{
    PixelBuffer* image = new PixelBuffer(w, h, 32, true, false, false);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // x * 256 + y lets a pixel's value name its position; pixel (49,39) holds 49 * 256 +
            // 39 = 12583.
            image->SetRaw(x, y, (unsigned)(x * 256 + y));
            image->GetSelectionMask()->SetRaw(x, y, 1);
        }
    // The mask is fully set either way, so only the active flag differs.
    image->SetSelectionMaskActive(maskActive);
    return image;
}

TEST(GraphicObjectKindsTest, KindsHaveTheirIdsNamesAndAttributes)
{
    struct Case {
        std::unique_ptr<GraphicObject> object;
        int type;
        const char* name;
        bool resizeable;
        std::vector<int> attributes;
    };
    // An image without data reports type 0, cannot be resized and has no attributes. A bare
    // multipoint also has type 0.
    Case cases[] = {
        {std::make_unique<GraphicObjectPoint>(1, 2), 1, "GraphicObjectPoint", false, {2}},
        {std::make_unique<GraphicObjectLine>(1, 2, 3, 4), 2, "GraphicObjectLine", true, {2, 3}},
        {std::make_unique<GraphicObjectRectangle>(1, 2, 3, 4), 3, "GraphicObjectRectangle", true, {2, 3}},
        {std::make_unique<GraphicObjectEllipse>(1, 2, 3, 4), 4, "GraphicObjectEllipse", true, {2, 3}},
        {std::make_unique<GraphicObjectImage>(1, 2, CountingImage()), 5, "GraphicObjectImage", true, {2, 3, 5, 4}},
        {std::make_unique<GraphicObjectImage>(1, 2, nullptr), 0, "GraphicObjectImage", false, {}},
        {std::make_unique<GraphicObjectMultipoint>(), 0, "GraphicObjectMultipoint", true, {7, 8}},
        {std::make_unique<GraphicObjectPolygon>(), 7, "GraphicObjectPolygon", true, {7, 8}},
        {std::make_unique<GraphicObjectSpline>(), 8, "GraphicObjectSpline", true, {7, 8}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->GetObjectType(), c.type);
        EXPECT_EQ(c.object->GetObjectTypeString(), c.name);
        EXPECT_EQ(c.object->IsResizeable(), c.resizeable);
        // ASSERT stops a case with the wrong count before it indexes past the list.
        ASSERT_EQ(c.object->GetAttributeList()->GetCount(), (int)c.attributes.size());
        for (size_t i = 0; i < c.attributes.size(); i++)
            EXPECT_EQ(c.object->GetAttributeList()->GetAttributeByIndex((int)i)->m_i_AttributeType, c.attributes[i]);
    }
}

TEST(GraphicObjectKindsTest, PointBoxIsTenByTenAroundIt)
{
    // The box is 10 by 10 with the point at offset 5, so x 10 gives 5 to 14 and y 20 gives 15 to
    // 24.
    GraphicObjectPoint point(10, 20);
    ExpectBox(point.GetSize(), {5, 15, 14, 24, 10, 10});
    // SetSize leaves a point as it was; only moves shift its box.
    point.SetSize(Region(0, 0, 99, 99));
    ExpectBox(point.GetSize(), {5, 15, 14, 24, 10, 10});
    point.MoveOffset(1, -1);
    ExpectBox(point.GetSize(), {6, 14, 15, 23, 10, 10});
    point.MoveTo(0, 0);
    float x = -1, y = -1;
    point.GetPosition(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    ExpectBox(point.GetSize(), {-5, -5, 4, 4, 10, 10});
}

TEST(GraphicObjectKindsTest, TwoPointBoxesMovesAndResizes)
{
    GraphicObjectLine line(30, 40, 10, 10);
    // The box spans both ends in either order: x 10..30 and y 10..40, inclusive sizes 21 by 31.
    ExpectBox(line.GetSize(), {10, 10, 30, 40, 21, 31});
    // The line keeps its direction in the new box: its start was the larger corner, so it becomes
    // (99,99).
    line.SetSize(Region(0, 0, 99, 99));
    ExpectPoint(line.GetStartPoint(), 99, 99);
    ExpectPoint(line.GetEndPoint(), 0, 0);
    ExpectBox(line.GetSize(), {0, 0, 99, 99, 100, 100});

    // A vertical line counts as running backwards in x and becomes a diagonal.
    GraphicObjectLine vertical(5, 0, 5, 10);
    // Equal x at both ends puts the start on the right edge, 20, and the end on the left, 0, while
    // y keeps its order.
    vertical.SetSize(Region(0, 0, 20, 30));
    ExpectPoint(vertical.GetStartPoint(), 20, 0);
    ExpectPoint(vertical.GetEndPoint(), 0, 30);

    GraphicObjectRectangle rectangle(30, 40, 10, 10);
    rectangle.SetSize(Region(0, 0, 99, 99));
    // After SetSize, a rectangle and an ellipse hold the smaller corner as start and the larger as
    // end.
    GraphicObjectEllipse ellipse(30, 40, 10, 10);
    ellipse.SetSize(Region(0, 0, 99, 99));
    for (GraphicObject* o : {(GraphicObject*)&rectangle, (GraphicObject*)&ellipse}) {
        ExpectPoint(o->GetAttribute(GraphicAttributeTypeStartpoint)->m_gc_Point, 0, 0);
        ExpectPoint(o->GetAttribute(GraphicAttributeTypeEndpoint)->m_gc_Point, 99, 99);
    }

    GraphicObjectLine moved(10, 10, 20, 30);
    ExpectBox(moved.GetSize(), {10, 10, 20, 30, 11, 21});
    // MoveTo places the start point and keeps the extent: 10 by 20 from (100,100) ends at
    // (110,120).
    moved.MoveTo(100, 100);
    ExpectPoint(moved.GetStartPoint(), 100, 100);
    ExpectPoint(moved.GetEndPoint(), 110, 120);
    ExpectBox(moved.GetSize(), {100, 100, 110, 120, 11, 21});
    // Offsets add, fractional ones too: y becomes 100 + 0.5.
    moved.MoveOffset(-100, 0.5f);
    ExpectBox(moved.GetSize(), {0, 100.5f, 10, 120.5f, 11, 21});
    moved.SetPosition(1, 2, 3, 4);
    // Ends (1,2) and (3,4) give an inclusive size of 3 by 3.
    ExpectBox(moved.GetSize(), {1, 2, 3, 4, 3, 3});
    moved.SetEndPoint(GeoCoordinate(7, 2));
    // A horizontal line has a height of 1.
    ExpectBox(moved.GetSize(), {1, 2, 7, 2, 7, 1});
    GeoLine geoLine = moved.GetLine();
    ExpectPoint(geoLine.GetEndPoint(), 7, 2);
}

TEST(GraphicObjectKindsTest, LineEndMovementAttributeIsAddedOnce)
{
    // The attribute is added only the first time: two enables give 3 attributes, not 4.
    GraphicObjectLine line(0, 0, 1, 1);
    EXPECT_FALSE(line.AllowsLineEndMovement());
    line.SetAllowsLineEndMovement(true);
    line.SetAllowsLineEndMovement(true);
    EXPECT_TRUE(line.AllowsLineEndMovement());
    EXPECT_EQ(line.GetAttributeList()->GetCount(), 3);
    line.SetAllowsLineEndMovement(false);
    EXPECT_FALSE(line.AllowsLineEndMovement());
}

TEST(GraphicObjectKindsTest, ImagePixelsStretchOverTheBox)
{
    GraphicObjectImage object(10, 10, CountingImage());
    // The box has the image's own size, 50 by 40, placed at (10,10), so it ends at (59,49).
    ExpectBox(object.GetSize(), {10, 10, 59, 49, 50, 40});
    bool valid = false;
    // Pixel (0,0) holds 0, so valid, not the value, is what tells a hit from a miss.
    EXPECT_EQ(object.GetPixelAt(10, 10, valid), 0u);
    EXPECT_TRUE(valid);
    EXPECT_EQ(object.GetPixelAt(59, 49, valid), 49u * 256 + 39);
    EXPECT_TRUE(valid);
    EXPECT_EQ(object.GetPixelAt(9, 10, valid), 0u);
    EXPECT_FALSE(valid);

    // Twice the size: (30,50) lies at offset (20,40), which halves to image pixel (10,20).
    object.SetSize(RectRegion(10.0f, 10.0f, 100.0f, 80.0f));
    EXPECT_EQ(object.GetPixelAt(109, 89, valid), 49u * 256 + 39);
    EXPECT_TRUE(valid);
    EXPECT_EQ(object.GetPixelAt(30, 50, valid), 10u * 256 + 20);
    EXPECT_TRUE(valid);
    EXPECT_EQ(object.GetPixelAt(110, 89, valid), 0u);
    EXPECT_FALSE(valid);

    // Only selected pixels answer.
    object.GetImageData()->GetSelectionMask()->SetRaw(0, 0, 0);
    EXPECT_EQ(object.GetPixelAt(10, 10, valid), 0u);
    EXPECT_FALSE(valid);
}

TEST(GraphicObjectKindsTest, ImageWithInactiveMaskOrNoImageNeverAnswers)
{
    // Neither object answers anywhere, stepping through in strides of 7 and 13.
    GraphicObjectImage inactive(0, 0, CountingImage(50, 40, false));
    GraphicObjectImage none(0, 0, nullptr);
    for (GraphicObjectImage* object : {&inactive, &none})
        for (int y = 0; y < 40; y += 13)
            for (int x = 0; x < 50; x += 7) {
                bool valid = true;
                EXPECT_EQ(object->GetPixelAt(x, y, valid), 0u);
                EXPECT_FALSE(valid);
            }
    EXPECT_EQ(none.GetImageData(), nullptr);
    // Without an image there is no box.
    EXPECT_TRUE(none.GetSize().IsEmpty());
}

TEST(GraphicObjectKindsTest, ImageFarOutsideTheIntRangeDoesNotAnswer)
{
    GraphicObjectImage object(0, 0, CountingImage(4, 4));
    // A box near the float limits must not break the lookup; these two results are not checked.
    object.SetSize(Region(-3e38f, -3e38f, 3e38f, 3e38f));
    bool valid = true;
    object.GetPixelAt(0, 0, valid);
    object.GetPixelAt(2147483647, -2147483647 - 1, valid);
    // A box at 1e20, far beyond the int range: no pixel answers.
    object.SetSize(Region(1e20f, 1e20f, 1e20f, 1e20f));
    EXPECT_EQ(object.GetPixelAt(2147483647, 2147483647, valid), 0u);
    EXPECT_FALSE(valid);
}

TEST(GraphicObjectKindsTest, PolygonBoxAndScaling)
{
    GraphicObjectPolygon polygon;
    // No coordinates, so the box is empty.
    EXPECT_TRUE(polygon.GetSize().IsEmpty());
    polygon.AddCoordinate({0, 0});
    polygon.AddCoordinate({10, 0});
    polygon.AddCoordinate({10, 20});
    ExpectBox(polygon.GetSize(), {0, 0, 10, 20, 11, 21});

    // Size 11 by 21 becomes 22 by 42, a ratio of 2 on each axis, so the coordinates double to
    // (20,0) and (20,40).
    polygon.SetSize(RectRegion(0.0f, 0.0f, 22.0f, 42.0f));
    ASSERT_EQ(polygon.GetCoordinateCount(), 3);
    ExpectPoint(polygon.GetCoordinate(0), 0, 0);
    ExpectPoint(polygon.GetCoordinate(1), 20, 0);
    ExpectPoint(polygon.GetCoordinate(2), 20, 40);
    ExpectBox(polygon.GetSize(), {0, 0, 21, 41, 22, 42});

    polygon.MoveTo(5, 5);
    // The box here comes from the moved coordinates, 5..25 by 5..45, inclusive 21 by 41.
    ExpectBox(polygon.GetSize(), {5, 5, 25, 45, 21, 41});
    // Inserting (-5,50) widens the box left to -5 and down to 50.
    polygon.InsertCoordinate(0, {-5, 50});
    ExpectBox(polygon.GetSize(), {-5, 5, 25, 50, 31, 46});
    polygon.SetCoordinate(0, {5, 5});
    // The coordinates are now (5,5),(5,5),(25,5),(25,45). Removing index 2 keeps the extent at
    // 5..25 by 5..45.
    polygon.RemoveCoordinate(2);
    ExpectBox(polygon.GetSize(), {5, 5, 25, 45, 21, 41});
    polygon.RemoveAllCoordinates();
    EXPECT_TRUE(polygon.GetSize().IsEmpty());

    EXPECT_FALSE(polygon.IsClosedFigure());
    polygon.SetClosedFigure(true);
    EXPECT_TRUE(polygon.IsClosedFigure());
}

// Objects read back: each reading constructor fixes its own kind, so a stored
// id never makes an object pass for another kind; a multipoint read without
// its attributes is an empty open figure.
TEST(GraphicObjectKindsTest, ReadingFixesTheKind)
{
    ObjectDocument document;
    // A structure with the polygon's type name, a stored ObjectType of 0 and no attributes.
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        writer.StartStructure("Object0", "GraphicObjectPolygon");
        writer.AddValue("ObjectType", 0);
        writer.FinishStructure();
    }));
    struct Case {
        std::function<GraphicObject*(TesselFileWriter*)> read;
        int type;
    };
    std::vector<Case> cases = {
        {[](TesselFileWriter* w) { return new GraphicObjectPolygon(w); }, 7},
        {[](TesselFileWriter* w) { return new GraphicObjectSpline(w); }, 8},
        {[](TesselFileWriter* w) { return new GraphicObjectPoint(w); }, 1},
        {[](TesselFileWriter* w) { return new GraphicObjectLine(w); }, 2},
        {[](TesselFileWriter* w) { return new GraphicObjectRectangle(w); }, 3},
        {[](TesselFileWriter* w) { return new GraphicObjectEllipse(w); }, 4},
        {[](TesselFileWriter* w) { return new GraphicObjectImage(w); }, 5},
        {[](TesselFileWriter* w) { return new GraphicObject(w); }, 0},
    };
    for (const Case& c : cases) {
        // Reopened for each case, so every constructor reads the structure from its start.
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        std::unique_ptr<GraphicObject> object(c.read(reader));
        // The type comes from the constructor, not from the stored 0.
        EXPECT_EQ(object->GetObjectType(), c.type);
        // Missing attributes: nothing answers, nothing fails.
        EXPECT_TRUE(object->GetSize().IsEmpty());
        // Every call must be harmless without attributes.
        object->MoveTo(3, 4);
        object->MoveOffset(1, 1);
        object->SetSize(Region(0, 0, 9, 9));
        bool valid = true;
        EXPECT_EQ(object->GetPixelAt(0, 0, valid), 0u);
        EXPECT_FALSE(valid);
    }
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    GraphicObjectPolygon polygon(reader);
    // Without its coordinate attribute the list is null, and adding and closing are ignored.
    EXPECT_EQ(polygon.GetCoordinateList(), nullptr);
    polygon.AddCoordinate({1, 1});
    polygon.SetClosedFigure(true);
    EXPECT_EQ(polygon.GetCoordinateCount(), 0);
    EXPECT_FALSE(polygon.IsClosedFigure());
    GraphicObjectLine line(reader);
    ExpectPoint(line.GetStartPoint(), 0, 0);
    line.SetStartPoint(5, 5);
    line.SetAllowsLineEndMovement(true);
    // Enabling end movement works on a line read without attributes.
    EXPECT_TRUE(line.AllowsLineEndMovement());
}

TEST(GraphicObjectKindsTest, SplineRoundTripsItsPoints)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        // A spline built in memory and written, then read back through its reading constructor.
        GraphicObjectSpline spline;
        spline.AddCoordinate({1.25f, 2});
        spline.AddCoordinate({-3, 4.5f});
        spline.SetClosedFigure(true);
        spline.WriteFile(&writer, "Object0");
    }));
    QString type;
    // type receives the structure's stored type name.
    TesselFileWriter* reader = document.OpenAtFirstStructure(&type);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(type, "GraphicObjectSpline");
    GraphicObjectSpline spline(reader);
    ASSERT_EQ(spline.GetCoordinateCount(), 2);
    ExpectPoint(spline.GetCoordinate(0), 1.25f, 2);
    ExpectPoint(spline.GetCoordinate(1), -3, 4.5f);
    EXPECT_TRUE(spline.IsClosedFigure());
    // The box comes from the extremes, x -3..1.25 and y 2..4.5, and the inclusive sizes add 1:
    // 5.25 and 3.5.
    ExpectBox(spline.GetSize(), {-3, 2, 1.25f, 4.5f, 5.25f, 3.5f});
}

} // namespace
