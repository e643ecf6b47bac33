// Object lists and layers: order, ownership, hit tests, selection walks,
// motive pixels, and layers in documents, hostile ones included.
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLayerList.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectRectangle.h"
#include "GraphicObjectSpline.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"
#include "../image/support/FileSizeLimit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A rectangle that counts its deletions.
class CountedRectangle : public GraphicObjectRectangle
{
public:
    // The counter must outlive the object, because the destructor writes through it.
    CountedRectangle(float x1, float y1, float x2, float y2, int* deleted)
        : GraphicObjectRectangle(x1, y1, x2, y2), m_Deleted(deleted)
    {
    }
    // Each real deletion adds one, so a test can tell a list that deletes from one that only
    // unlinks.
    ~CountedRectangle() override { ++*m_Deleted; }

private:
    int* m_Deleted;
};

// Snapshot from index 0 upward. SetObjectOrderTop puts an object at index 0 and
// SetObjectOrderBottom puts it at the last index.
std::vector<GraphicObject*> Order(const GraphicObjectList& list)
{
    std::vector<GraphicObject*> order;
    for (int i = 0; i < list.GetCount(); i++)
        order.push_back(list.GetObject(i));
    return order;
}

// The total comes from one deletion each: a through DeleteObject, b by hand, and c by the list's
// destructor.
TEST(GraphicObjectLayerTest, OrderMovesNeverDelete)
{
    int deleted = 0;
    {
        // True makes the list own its objects, as GetAutodelete confirms below.
        GraphicObjectList list(true);
        GraphicObject* a = new CountedRectangle(0, 0, 1, 1, &deleted);
        GraphicObject* b = new CountedRectangle(0, 0, 1, 1, &deleted);
        GraphicObject* c = new CountedRectangle(0, 0, 1, 1, &deleted);
        list.AddObject(a);
        list.AddObject(b);
        list.AddObject(c);
        // Bottom means the last index: {a, b, c} becomes {b, c, a}.
        list.SetObjectOrderBottom(a);
        EXPECT_EQ(Order(list), (std::vector<GraphicObject*>{b, c, a}));
        list.SetObjectOrderTop(a);
        EXPECT_EQ(Order(list), (std::vector<GraphicObject*>{a, b, c}));
        EXPECT_EQ(deleted, 0);

        // RemoveObject only unlinks, even in an owning list, so the count stays at zero.
        list.RemoveObject(b);
        EXPECT_EQ(Order(list), (std::vector<GraphicObject*>{a, c}));
        EXPECT_TRUE(list.GetAutodelete());
        EXPECT_EQ(deleted, 0);
        // Because an absent object is inserted, b has to be removed again before the manual
        // delete. Otherwise the list's destructor would delete it a second time.
        list.SetObjectOrderTop(b); // absent: added at the head
        EXPECT_EQ(Order(list), (std::vector<GraphicObject*>{b, a, c}));
        list.RemoveObject(b);
        // After removal b belongs to the test.
        delete b;
        EXPECT_EQ(deleted, 1);

        list.DeleteObject(a);
        EXPECT_EQ(deleted, 2);
        list.DeleteObject(a); // absent: nothing
        // Only c is left, at index 0, so index 1 is past the end and index -1 is below it; both
        // give nullptr.
        EXPECT_EQ(list.GetObject(1), nullptr);
        EXPECT_EQ(list.GetObject(-1), nullptr);
    }
    // Leaving the scope deleted c, the one object still in the list.
    EXPECT_EQ(deleted, 3);

    // False makes the list borrow its objects: DeleteAllObjects empties it without deleting, which
    // suits the stack object kept.
    GraphicObjectList borrowing(false);
    CountedRectangle kept(0, 0, 1, 1, &deleted);
    borrowing.AddObject(&kept);
    borrowing.DeleteAllObjects();
    EXPECT_EQ(borrowing.GetCount(), 0);
    EXPECT_EQ(deleted, 3);
}

// A layer deletes objects it still holds, and a layer list deletes its layers.
TEST(GraphicObjectLayerTest, LayerDeletesItsObjectsAndListDeletesLayers)
{
    int deleted = 0;
    {
        GraphicObjectLayerList layers;
        // Ownership passes to the list through AddLayer; the test never deletes this layer itself.
        GraphicObjectLayer* first = new GraphicObjectLayer("first");
        first->AddObject(new CountedRectangle(0, 0, 1, 1, &deleted));
        first->AddObject(new CountedRectangle(0, 0, 1, 1, &deleted));
        layers.AddLayer(first);
        layers.AddLayer(new GraphicObjectLayer("second"));
        EXPECT_EQ(layers.GetCount(), 2);
        EXPECT_EQ(layers.GetLayer(1)->GetName(), "second");
        // An index equal to the count gives nullptr.
        EXPECT_EQ(layers.GetLayer(2), nullptr);
        EXPECT_TRUE(first->IsVisible());
        first->SetVisible(false);
        EXPECT_FALSE(first->IsVisible());
        // Deleting through the layer counts at once (1). The second rectangle goes when the list's
        // destructor deletes the layer (2).
        first->DeleteObject(first->GetObject(0));
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
}

// Hidden, unselectable and empty objects are never found, although hidden and locked cover every
// probed point. At (15, 15) both a and b match, and the after argument steps a to b and wraps b
// back to a. At (5, 5) only a matches, so searching after a gives nullptr rather than a again.
TEST(GraphicObjectLayerTest, SearchCyclesThroughOverlappingObjects)
{
    GraphicObjectLayer layer("search");
    GraphicObject* a = new GraphicObjectRectangle(0, 0, 20, 20);
    GraphicObject* b = new GraphicObjectRectangle(10, 10, 30, 30);
    GraphicObject* hidden = new GraphicObjectRectangle(0, 0, 40, 40);
    GraphicObject* locked = new GraphicObjectRectangle(0, 0, 40, 40);
    GraphicObject* empty = new GraphicObjectPolygon();
    hidden->SetVisible(false);
    locked->SetSelectable(false);
    for (GraphicObject* o : {empty, hidden, locked, a, b})
        layer.AddObject(o);

    // after is the object the search continues behind, or nullptr to start over; found is the
    // expected hit.
    struct Case {
        float x, y;
        GraphicObject* after;
        GraphicObject* found;
    };
    // Edges count as inside: (0, 0) hits a and (30, 30) hits b. (20.5, 20) lies just past a's
    // right edge at 20, so only b matches.
    Case cases[] = {
        {15, 15, nullptr, a}, {15, 15, a, b}, {15, 15, b, a},
        {5, 5, nullptr, a},   {5, 5, a, nullptr}, {35, 35, nullptr, nullptr},
        {30, 30, nullptr, b}, {0, 0, nullptr, a}, {20.5f, 20, nullptr, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(layer.SearchObjectAt(c.x, c.y, c.after), c.found);
    }
    GraphicObjectLayer none("none");
    // A layer with no objects finds nothing.
    EXPECT_EQ(none.SearchObjectAt(0, 0, nullptr), nullptr);
}

TEST(GraphicObjectLayerTest, SelectedObjectsWalkAndMove)
{
    GraphicObjectLayer layer("select");
    // Each box is 4 wide, starting at x = 0, 10, 20 and 30, so no two overlap.
    GraphicObject* objects[4];
    for (int i = 0; i < 4; i++) {
        objects[i] = new GraphicObjectRectangle(i * 10.0f, 0, i * 10.0f + 4, 4);
        layer.AddObject(objects[i]);
    }
    GraphicObject* first = objects[0];
    // The reference argument receives the first selected object, or nullptr when none is selected,
    // along with the count.
    EXPECT_EQ(layer.GetNumberOfSelectedObjects(first), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(layer.GetLastSelectedObject(), nullptr);
    // Preset to show that a move with nothing selected leaves the changed region untouched.
    RectRegion changed(1, 2, 3, 4);
    layer.MoveSelectedObjects(5, 5, changed);
    EXPECT_EQ(changed.GetStartX(), 1);
    EXPECT_EQ(changed.GetWidth(), 3);

    objects[1]->SelectObject(true);
    objects[3]->SelectObject(true);
    EXPECT_EQ(layer.GetNumberOfSelectedObjects(first), 2);
    EXPECT_EQ(first, objects[1]);
    // The walk goes from one selected object to the next. In this layer, starting from the
    // unselected objects[0] gives nullptr.
    EXPECT_EQ(layer.GetNextSelectedObject(objects[1]), objects[3]);
    EXPECT_EQ(layer.GetNextSelectedObject(objects[3]), nullptr);
    EXPECT_EQ(layer.GetNextSelectedObject(objects[0]), nullptr);
    EXPECT_EQ(layer.GetLastSelectedObject(), objects[3]);

    // Old boxes 10..14 and 30..34, new ones 12..16 and 32..36, rows 0..4 to -3..1.
    layer.MoveSelectedObjects(2, -3, changed);
    EXPECT_EQ(changed.GetStartXFloat(), 10.0f);
    EXPECT_EQ(changed.GetEndXFloat(), 36.0f);
    EXPECT_EQ(changed.GetStartYFloat(), -3.0f);
    EXPECT_EQ(changed.GetEndYFloat(), 4.0f);
    // The unselected object stays put, while objects[3] shifts by 2 from 30 to 32.
    EXPECT_EQ(objects[0]->GetSize().GetStartXFloat(), 0.0f);
    EXPECT_EQ(objects[3]->GetSize().GetStartXFloat(), 32.0f);
}

// 32-bit buffer with every pixel set to colour and every mask entry set to 1, and the mask
// switched on.
PixelBuffer* Filled(int w, int h, Pixel colour)
{
    PixelBuffer* image = new PixelBuffer(w, h, 32, true, false, false);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            image->SetRaw(x, y, colour);
            image->GetSelectionMask()->SetRaw(x, y, 1);
        }
    image->SetSelectionMaskActive(true);
    return image;
}

// Only image objects supply pixels; the covering rectangle does not. Lower spans 10..19 and the
// later image spans 15..24, and in their overlap the image at the lower index wins. Hiding the
// object and hiding the layer change neither.
TEST(GraphicObjectLayerTest, MotivePixelsComeFromTheBottomImage)
{
    GraphicObjectLayer layer("motives");
    MotivePixelSource* source = &layer;
    // Set to true first, so the call is seen to clear it.
    bool valid = true;
    // An empty layer gives 0 and invalid.
    EXPECT_EQ(source->GetPixelAt(0, 0, valid), 0u);
    EXPECT_FALSE(valid);

    layer.AddObject(new GraphicObjectRectangle(0, 0, 100, 100));
    GraphicObject* lower = new GraphicObjectImage(10, 10, Filled(10, 10, 0x111111));
    lower->SetVisible(false);
    layer.AddObject(lower);
    layer.AddObject(new GraphicObjectImage(15, 15, Filled(10, 10, 0x222222)));
    layer.SetVisible(false);

    struct Case {
        int x, y;
        bool valid;
        Pixel pixel;
    };
    Case cases[] = {{12, 12, true, 0x111111}, {19, 19, true, 0x111111}, {20, 20, true, 0x222222},
                    {24, 24, true, 0x222222}, {25, 25, false, 0},        {50, 50, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(source->GetPixelAt(c.x, c.y, valid), c.pixel);
        EXPECT_EQ(valid, c.valid);
    }
    // This moves lower to the last index, so the other image now holds the lower index and wins at
    // (17, 17).
    layer.SetObjectOrderBottom(lower);
    EXPECT_EQ(source->GetPixelAt(17, 17, valid), 0x222222u);
}

// Each test writes a small document into m_Document and reads its first structure back into a
// layer.
class LayerDocumentTest : public ::testing::Test
{
protected:
    // Reads the document's first structure into a layer that already holds one object.
    std::unique_ptr<GraphicObjectLayer> ReadLayer(QStringList* rest = nullptr)
    {
        // A prior name and object show that loading replaces the name but appends objects, leaving
        // this point at index 0.
        auto layer = std::make_unique<GraphicObjectLayer>("old name");
        layer->AddObject(new GraphicObjectPoint(-1, -1));
        TesselFileWriter* reader = m_Document.OpenAtFirstStructure();
        EXPECT_NE(reader, nullptr);
        if (reader) {
            EXPECT_EQ(layer->LoadFile(reader), 0);
        }
        // The unread lines prove that LoadFile consumed exactly the layer structure and nothing
        // after it.
        if (rest)
            *rest = m_Document.RemainingLines();
        return layer;
    }
    ObjectDocument m_Document;
};

TEST_F(LayerDocumentTest, LayerWithEveryKindRoundTrips)
{
    ASSERT_TRUE(m_Document.Write([](TesselFileWriter& writer) {
        GraphicObjectLayer layer("Motive layer");
        layer.AddObject(new GraphicObjectPoint(10, 20));
        GraphicObjectLine* line = new GraphicObjectLine(1, 2, 3, 4);
        line->SetAllowsLineEndMovement(true);
        line->SetColor(0x0000FF);
        layer.AddObject(line);
        GraphicObjectPolygon* polygon = new GraphicObjectPolygon();
        polygon->AddCoordinate({1, 1});
        layer.AddObject(polygon);
        layer.AddObject(new GraphicObjectRectangle(5, 6, 7, 8));
        // Like the one-point polygon above, this empty spline is missing after reading, which
        // explains the seven objects below.
        layer.AddObject(new GraphicObjectSpline());
        GraphicObjectEllipse* ellipse = new GraphicObjectEllipse(9, 10, 11, 12);
        ellipse->SetSelectable(false);
        layer.AddObject(ellipse);
        layer.AddObject(new GraphicObjectImage(30, 40, Filled(3, 2, 0x445566)));
        // A plain object survives with type 0.
        layer.AddObject(new GraphicObject());
        EXPECT_EQ(layer.WriteFile(&writer, "ObjectLayer"), 0);
        // Written after the layer, so it has to remain unread.
        writer.AddValue("Next", 1);
    }, {"MainFrame=MainFrame", "MotiveBox=MotiveBox"})); // where the motive's picture is read
    QStringList rest;
    auto layer = ReadLayer(&rest);
    EXPECT_EQ(rest, QStringList({"Next=1"}));
    EXPECT_EQ(layer->GetName(), "Motive layer");
    // The old point, then everything but the polygon and the spline.
    ASSERT_EQ(layer->GetObjectCount(), 7);
    std::vector<int> types;
    for (int i = 0; i < layer->GetObjectCount(); i++)
        types.push_back(layer->GetObject(i)->GetObjectType());
    EXPECT_EQ(types, (std::vector<int>{1, 1, 2, 3, 4, 5, 0}));

    auto* point = dynamic_cast<GraphicObjectPoint*>(layer->GetObject(1));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetPosition().GetY(), 20.0f);
    auto* line = dynamic_cast<GraphicObjectLine*>(layer->GetObject(2));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->AllowsLineEndMovement());
    EXPECT_EQ(line->GetColor(), 0x0000FFu);
    EXPECT_EQ(line->GetEndPoint().GetX(), 3.0f);
    EXPECT_EQ(layer->GetObject(3)->GetSize().GetEndYFloat(), 8.0f);
    EXPECT_FALSE(layer->GetObject(4)->IsSelectable());
    auto* image = dynamic_cast<GraphicObjectImage*>(layer->GetObject(5));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetImageData(), nullptr);
    EXPECT_EQ(image->GetImageData()->GetWidth(), 3);
    bool valid = false;
    // (32, 41) lies inside the 3x2 image placed at (30, 40), so the layer reads back the filled
    // colour.
    EXPECT_EQ(layer->GetPixelAt(32, 41, valid), 0x445566u);
    EXPECT_TRUE(valid);
}

// A document that could not take an image object's pixels (a full disk)
// must not be reported as saved: the failure comes up when it is packed.
TEST(LayerSavingTest, PixelsThatCannotBeWrittenFailTheDocument)
{
    // One pass without a limit and one with a tiny limit, into the same directory.
    QTemporaryDir dir;
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "room");
        TesselFileWriter writer;
        ASSERT_EQ(writer.OpenForWrite(dir.filePath("objects.tessel")), 0);
        GraphicObjectLayer layer("Motive layer");
        GraphicObjectPoint* point = new GraphicObjectPoint(1, 2);
        GraphicObjectImage* image = new GraphicObjectImage(3, 4, Filled(100, 100, 0x445566));
        layer.AddObject(point);
        layer.AddObject(image);
        // The limit lives only for the full pass. With nullptr nothing restricts the write.
        std::unique_ptr<FileSizeLimit> limit(full ? new FileSizeLimit(64) : nullptr);
        GraphicObjectAttribute* pixels = image->GetAttribute(GraphicAttributeTypeImage);
        ASSERT_NE(pixels, nullptr);
        // The pixels are held in memory; a full disk fails the document when
        // it is packed.
        EXPECT_EQ(pixels->WriteFile(&writer, "Attribute0"), 0);
        EXPECT_EQ(image->WriteFile(&writer, "Object0"), 0);
        EXPECT_EQ(point->WriteFile(&writer, "Object1"), 0);
        EXPECT_EQ(layer.WriteFile(&writer, "ObjectLayer"), 0);
        // Each write above reports 0 in both passes; only Close reports -1 when full.
        EXPECT_EQ(writer.Close(), full ? -1 : 0);
    }
}

// Stored ids do not decide the kind; objects missing what their kind needs,
// unknown structures and keys, and a structure keyed "LayerName" are passed over.
TEST_F(LayerDocumentTest, HostileLayerGivesNoObjectsInsteadOfCrashing)
{
    ASSERT_TRUE(m_Document.Write([](TesselFileWriter& writer) {
        writer.StartStructure("ObjectLayer", "GraphicObjectLayer");
        writer.AddValue("Stray", "x");
        // This nested structure carries its own LayerName "inner". The final name "outer" shows it
        // is not taken.
        writer.StartStructure("LayerName", "Evil");
        writer.AddValue("LayerName", "inner");
        writer.FinishStructure();
        // A point claiming to be a polygon: read as a point.
        GraphicObjectPoint point(3, 4);
        writer.StartStructure("Object0", "GraphicObjectPoint");
        // The stored type 7 is ignored: the object becomes a point, with type 1.
        writer.AddValue("ObjectType", 7);
        point.GetAttribute(GraphicAttributeTypeStartpoint)->WriteFile(&writer, "Attribute0");
        writer.FinishStructure();
        // A plain object claiming to be a line: no kind.
        writer.StartStructure("Object1", "GraphicObject");
        // Read back as a plain object with type 0, not as a line.
        writer.AddValue("ObjectType", 2);
        writer.FinishStructure();
        // A line without its end point, a point with a coordinate that is no number.
        writer.StartStructure("Object2", "GraphicObjectLine");
        // Only the start point is written, so this line is dropped.
        GraphicObjectLine(1, 1, 2, 2).GetAttribute(GraphicAttributeTypeStartpoint)->WriteFile(&writer, "Attribute0");
        writer.FinishStructure();
        writer.StartStructure("Object3", "GraphicObjectPoint");
        writer.StartStructure("Attribute0", "GraphicObjectAttribute");
        writer.AddValue("AttributeType", 2);
        // A non-numeric coordinate drops this point.
        writer.AddValue("Coordinate.X", "nan");
        writer.FinishStructure();
        writer.FinishStructure();
        // An image whose picture is absurdly large and names an entry outside the document.
        writer.StartStructure("Object4", "GraphicObjectImage");
        GraphicObjectLine(0, 0, 9, 9).GetAttributeList()->GetAttributeByIndex(0)->WriteFile(&writer, "Attribute0");
        GraphicObjectLine(0, 0, 9, 9).GetAttributeList()->GetAttributeByIndex(1)->WriteFile(&writer, "Attribute1");
        writer.StartStructure("Attribute2", "GraphicObjectAttribute");
        writer.AddValue("AttributeType", 4);
        writer.StartStructure("Image", "PixelBuffer");
        // The oversized picture and the outside file name drop this image.
        writer.AddValue("Width", 2000000000);
        writer.AddValue("Height", 2000000000);
        writer.AddValue("Depth", 32);
        writer.AddValue("FileName", "../../../etc/passwd");
        writer.FinishStructure();
        writer.FinishStructure();
        writer.FinishStructure();
        // Unknown kinds, also ones this layer does not rebuild.
        writer.StartStructure("Object5", "GraphicObjectTriangle");
        writer.StartStructure("Attribute0", "GraphicObjectAttribute");
        writer.FinishStructure();
        writer.FinishStructure();
        writer.StartStructure("Object6", "GraphicObjectMultipoint");
        writer.FinishStructure();
        // A name placed after the objects is still read.
        writer.AddValue("LayerName", "outer");
        writer.FinishStructure();
        writer.AddValue("Next", 1);
    }));
    QStringList rest;
    auto layer = ReadLayer(&rest);
    EXPECT_EQ(rest, QStringList({"Next=1"}));
    EXPECT_EQ(layer->GetName(), "outer");
    // The three are the old point, the point from Object0 and the plain object from Object1; every
    // other object is dropped.
    ASSERT_EQ(layer->GetObjectCount(), 3);
    auto* point = dynamic_cast<GraphicObjectPoint*>(layer->GetObject(1));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetObjectType(), 1);
    EXPECT_EQ(point->GetPosition().GetX(), 3.0f);
    EXPECT_EQ(layer->GetObject(2)->GetObjectType(), 0);
}

// Writing stops inside Object1 and leaves both structures open. LoadFile still returns 0, as
// ReadLayer expects.
TEST_F(LayerDocumentTest, TruncatedLayerKeepsWhatWasRead)
{
    ASSERT_TRUE(m_Document.Write([](TesselFileWriter& writer) {
        writer.StartStructure("ObjectLayer", "GraphicObjectLayer");
        writer.AddValue("LayerName", "cut");
        GraphicObjectRectangle(1, 2, 3, 4).WriteFile(&writer, "Object0");
        writer.StartStructure("Object1", "GraphicObjectPoint");
        writer.AddValue("ObjectType", 1);
    }));
    auto layer = ReadLayer();
    EXPECT_EQ(layer->GetName(), "cut");
    ASSERT_EQ(layer->GetObjectCount(), 2);
    // The finished rectangle (type 3) is kept, and the incomplete point is dropped.
    EXPECT_EQ(layer->GetObject(1)->GetObjectType(), 3);
}

} // namespace
