// The vector object base: attributes, flags, and the object and attribute
// structures in documents, read back past unknown and broken content.
#include "GraphicObject.h"
#include "GraphicObjectLine.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace {

// Returns the raw attribute from OfType; the caller owns it until AddAttribute hands it to a list,
// which is why the point-list test below keeps its own in a unique_ptr.
GraphicObjectAttribute* Typed(int type)
{
    return GraphicObjectAttribute::OfType(type);
}

// A default-constructed base object has type 0, no attributes, an empty size, and is selectable
// and visible but neither selected nor resizeable.
TEST(GraphicObjectTest, FreshBaseObjectHasTheDefaults)
{
    GraphicObject object;
    EXPECT_EQ(object.GetObjectType(), 0);
    EXPECT_EQ(object.GetAttributeList()->GetCount(), 0);
    EXPECT_FALSE(object.IsSelected());
    EXPECT_FALSE(object.IsResizeable());
    EXPECT_TRUE(object.IsSelectable());
    EXPECT_TRUE(object.IsVisible());
    EXPECT_TRUE(object.GetSize().IsEmpty());
    // valid starts true so the check below can see GetPixelAt clear it; the base object answers 0
    // at (0,0) and marks the result invalid.
    bool valid = true;
    EXPECT_EQ(object.GetPixelAt(0, 0, valid), 0u);
    EXPECT_FALSE(valid);
    EXPECT_EQ(object.GetObjectTypeString(), "GraphicObject");
}

TEST(GraphicObjectTest, ColourLivesInTheFirstColourAttribute)
{
    GraphicObject object;
    EXPECT_EQ(object.GetColor(), 0u);
    // Setting the colour twice updates the one colour attribute instead of adding a second, so the
    // count stays 1.
    object.SetColor(0x112233);
    object.SetColor(0x445566);
    ASSERT_EQ(object.GetAttributeList()->GetCount(), 1);
    EXPECT_EQ(object.GetColor(), 0x445566u);

    // With two of a type, the first one added answers.
    object.GetAttributeList()->AddAttribute(GraphicObjectAttribute::GraphicAttributeColor(0x778899));
    // The colour appended at index 1 does not change GetColor, which looks up by type and takes
    // the first match.
    EXPECT_EQ(object.GetColor(), 0x445566u);
    // GetAttribute hands back the very pointer the list holds at index 0; a missing type and the
    // out-of-range indices 2 and -1 all give nullptr.
    EXPECT_EQ(object.GetAttribute(GraphicAttributeTypeColor), object.GetAttributeList()->GetAttributeByIndex(0));
    EXPECT_EQ(object.GetAttribute(GraphicAttributeTypeEndpoint), nullptr);
    EXPECT_EQ(object.GetAttributeList()->GetAttributeByIndex(2), nullptr);
    EXPECT_EQ(object.GetAttributeList()->GetAttributeByIndex(-1), nullptr);
}

TEST(GraphicObjectTest, FactoriesSetTypeAndValue)
{
    // Each factory fixes the type code: colour 1, start point 2, end point 3, image 4, rotation
    // angle 5; the unique_ptrs free all five when the test ends.
    std::unique_ptr<GraphicObjectAttribute> color(GraphicObjectAttribute::GraphicAttributeColor(0xABCDEF));
    std::unique_ptr<GraphicObjectAttribute> start(GraphicObjectAttribute::GraphicAttributeStartpoint({1.5f, 2}));
    std::unique_ptr<GraphicObjectAttribute> end(GraphicObjectAttribute::GraphicAttributeEndpoint({3, 4}));
    std::unique_ptr<GraphicObjectAttribute> image(
        GraphicObjectAttribute::GraphicAttributeImage(new PixelBuffer(2, 2, 32, false, false, false)));
    std::unique_ptr<GraphicObjectAttribute> angle(GraphicObjectAttribute::GraphicAttributeRotationAngel(0.25));
    EXPECT_EQ(color->m_i_AttributeType, 1);
    EXPECT_EQ(color->m_ui_Color, 0xABCDEFu);
    EXPECT_EQ(start->m_i_AttributeType, 2);
    EXPECT_EQ(start->m_gc_Point.GetX(), 1.5f);
    EXPECT_EQ(end->m_i_AttributeType, 3);
    EXPECT_EQ(end->m_gc_Point.GetY(), 4.0f);
    EXPECT_EQ(image->m_i_AttributeType, 4);
    ASSERT_NE(image->m_p_Image, nullptr); // freed with the attribute (ASan checks)
    EXPECT_EQ(angle->m_i_AttributeType, 5);
    EXPECT_EQ(angle->m_d_RotationAngle, 0.25);
}

TEST(GraphicObjectTest, LineStructureIsWrittenInOrderAndReadsBack)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        // The constructor takes start (1,2) and end (30.5,40). WriteFile emits the header keys and
        // then one nested structure per attribute in list order: start, end, then the colour that
        // SetColor added.
        GraphicObjectLine line(1, 2, 30.5f, 40);
        line.SetColor(0x00FF8000);
        line.SelectObject(true);
        line.WriteFile(&writer, "Object0");
    }));
    QString type;
    ASSERT_NE(document.OpenAtFirstStructure(&type), nullptr);
    EXPECT_EQ(type, "GraphicObjectLine");
    // The colour is written in decimal: 0x00FF8000 is 255 * 65536 + 128 * 256 = 16744448.
    EXPECT_EQ(document.RemainingLines(),
              QStringList({"ObjectType=2", "IsGroup=0", "IsResizeable=1", "IsSelectable=1", "IsVisible=1",
                           "{Attribute0:GraphicObjectAttribute", "AttributeType=2", "Coordinate.X=1.000000",
                           "Coordinate.Y=2.000000", "}", "{Attribute1:GraphicObjectAttribute", "AttributeType=3",
                           "Coordinate.X=30.500000", "Coordinate.Y=40.000000", "}",
                           "{Attribute2:GraphicObjectAttribute", "AttributeType=1", "Color=16744448", "}", "}"}));

    // Opened again so the reading constructor gets a reader placed at the first structure.
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    GraphicObjectLine line(reader);
    EXPECT_EQ(line.GetObjectType(), 2);
    EXPECT_TRUE(line.IsResizeable());
    // SelectObject(true) was called before writing, yet no selection key appears in the written
    // lines, so the line read back is not selected.
    EXPECT_FALSE(line.IsSelected());
    ASSERT_EQ(line.GetAttributeList()->GetCount(), 3);
    EXPECT_EQ(line.GetAttributeList()->GetAttributeByIndex(0)->m_i_AttributeType, 2);
    EXPECT_EQ(line.GetAttributeList()->GetAttributeByIndex(1)->m_i_AttributeType, 3);
    EXPECT_EQ(line.GetStartPoint().GetX(), 1.0f);
    EXPECT_EQ(line.GetEndPoint().GetX(), 30.5f);
    EXPECT_EQ(line.GetColor(), 0x00FF8000u);
}

TEST(GraphicObjectTest, EveryAttributeTypeRoundTrips)
{
    // Writes one attribute of each type 1 to 8, plus types 0 and 42, which carry no known content,
    // and reads them all back in order.
    ObjectDocument document;
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        GraphicObject object;
        GraphicObjectAttributeList* list = object.GetAttributeList();
        list->AddAttribute(GraphicObjectAttribute::GraphicAttributeColor(0x123456));
        list->AddAttribute(GraphicObjectAttribute::GraphicAttributeStartpoint({-3.25f, 7}));
        list->AddAttribute(GraphicObjectAttribute::GraphicAttributeEndpoint({9, 10.5f}));
        PixelBuffer* image = new PixelBuffer(3, 2, 32, false, false, false);
        image->SetRaw(2, 1, 0xA0B0C0);
        list->AddAttribute(GraphicObjectAttribute::GraphicAttributeImage(image));
        list->AddAttribute(GraphicObjectAttribute::GraphicAttributeRotationAngel(1.5));
        // Types 6 and 8 carry only m_i_Flag and type 7 a coordinate list; they have no factory, so
        // Typed builds them.
        GraphicObjectAttribute* allow = Typed(6);
        allow->m_i_Flag = 1;
        list->AddAttribute(allow);
        GraphicObjectAttribute* points = Typed(7);
        points->GetCoordinateList()->AddElement({1.5f, 2});
        points->GetCoordinateList()->AddElement({3, 4});
        list->AddAttribute(points);
        GraphicObjectAttribute* closed = Typed(8);
        closed->m_i_Flag = 1;
        list->AddAttribute(closed);
        list->AddAttribute(Typed(0));
        list->AddAttribute(Typed(42));
        // Visibility is the one header flag changed, to show it survives the round trip.
        object.SetVisible(false);
        object.WriteFile(&writer, "Object0");
    }, {"MainFrame=MainFrame", "MotiveBox=MotiveBox", "ObjectLayer=GraphicObjectLayer"})); // where its image is read
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    GraphicObject object(reader);
    EXPECT_FALSE(object.IsVisible());
    GraphicObjectAttributeList* list = object.GetAttributeList();
    // Ten come back, including types 0 and 42, so reading keeps an attribute whose type it does
    // not recognise.
    ASSERT_EQ(list->GetCount(), 10);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(list->GetAttributeByIndex(i)->m_i_AttributeType, i + 1);
    EXPECT_EQ(list->GetAttributeByIndex(0)->m_ui_Color, 0x123456u);
    EXPECT_EQ(list->GetAttributeByIndex(1)->m_gc_Point.GetX(), -3.25f);
    EXPECT_EQ(list->GetAttributeByIndex(2)->m_gc_Point.GetY(), 10.5f);
    PixelBuffer* image = list->GetAttributeByIndex(3)->m_p_Image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->Get(2, 1), 0xA0B0C0u);
    EXPECT_EQ(list->GetAttributeByIndex(4)->m_d_RotationAngle, 1.5);
    EXPECT_EQ(list->GetAttributeByIndex(5)->m_i_Flag, 1);
    GeoCoordinateList* points = list->GetAttributeByIndex(6)->GetCoordinateList();
    ASSERT_EQ(points->GetCount(), 2);
    EXPECT_EQ(points->Get(0).GetX(), 1.5f);
    EXPECT_EQ(points->Get(1).GetY(), 4.0f);
    EXPECT_EQ(list->GetAttributeByIndex(7)->m_i_Flag, 1);
    EXPECT_EQ(list->GetAttributeByIndex(8)->m_i_AttributeType, 0);
    EXPECT_EQ(list->GetAttributeByIndex(9)->m_i_AttributeType, 42);
}

// The points are written in the C locale whatever the user's locale.
TEST(GraphicObjectTest, PointListIsWrittenWithDecimalPoints)
{
    // The string setlocale returns may be overwritten by its next call, so it is copied before
    // switching; a null answer falls back to "C".
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // In this locale the decimal separator is a comma, which would clash with the comma between x
    // and y. If the locale is not installed the call fails and the writing runs in the current
    // locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ObjectDocument document;
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        // It is never added to a list, so the unique_ptr frees it.
        std::unique_ptr<GraphicObjectAttribute> points(Typed(7));
        points->GetCoordinateList()->AddElement({1.5f, 2});
        points->GetCoordinateList()->AddElement({3, 4});
        points->WriteFile(&writer, "Attribute0");
    }));
    // Restored right after writing so the checks and later tests run in the saved locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_NE(document.OpenAtFirstStructure(), nullptr);
    EXPECT_EQ(document.RemainingLines(),
              QStringList({"AttributeType=7", "{PointList:GeoCoordinateList", "NumberOfPoints=2",
                           "Point=1.500000,2.000000", "Point=3.000000,4.000000", "}", "}"}));
}

// Unknown keys are ignored, unknown structures skipped whole, a point without
// a comma has y 0, a second image replaces the first, a broken image is dropped.
TEST(GraphicObjectTest, ReaderPassesOverWhatItDoesNotKnow)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        // The object is built by hand so it can carry content the reader does not know.
        writer.StartStructure("Object0", "GraphicObject");
        writer.AddValue("Unknown", 5);
        // This structure holds ObjectType=9 and a nested attribute; it is skipped whole, so the
        // object's type stays 0 and Attribute9 is not added.
        writer.StartStructure("Odd", "SomethingElse");
        writer.AddValue("ObjectType", 9);
        writer.StartStructure("Attribute9", "GraphicObjectAttribute");
        writer.FinishStructure();
        writer.FinishStructure();
        writer.StartStructure("Attribute0", "GraphicObjectAttribute");
        writer.AddValue("AttributeType", 7);
        writer.AddValue("Mystery", "x");
        writer.StartStructure("PointList", "GeoCoordinateList");
        // A million points are claimed, yet only the Point lines at this level are read, so the
        // list size follows the Point keys, not this count.
        writer.AddValue("NumberOfPoints", 1000000);
        writer.AddValue("Point", "2.5");
        // The "9,9" point lies inside a skipped structure and adds nothing.
        writer.StartStructure("Inner", "GeoCoordinateList");
        writer.AddValue("Point", "9,9");
        writer.FinishStructure();
        // A non-numeric x reads as 0 while y still reads as 4.
        writer.AddValue("Point", "abc,4");
        writer.FinishStructure();
        writer.FinishStructure();
        writer.StartStructure("Attribute1", "GraphicObjectAttribute");
        writer.AddValue("AttributeType", 4);
        writer.StartStructure("Image", "PixelBuffer");
        // No 100000 x 100000 image is built; the attribute is kept but its m_p_Image stays null.
        writer.AddValue("Width", 100000);
        writer.AddValue("Height", 100000);
        writer.AddValue("Depth", 32);
        writer.AddValue("FileName", "../../etc/passwd");
        writer.FinishStructure();
        writer.FinishStructure();
        // Written after both attributes, it still applies to the object.
        writer.AddValue("IsVisible", 0);
        writer.FinishStructure();
        // Written after the object closes; the reader must stop exactly at the object's end,
        // leaving only this line.
        writer.AddValue("After", 1);
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    GraphicObject object(reader);
    EXPECT_EQ(object.GetObjectType(), 0);
    EXPECT_FALSE(object.IsVisible());
    // Only Attribute0 and Attribute1 count, since Attribute9 sat inside the skipped structure.
    ASSERT_EQ(object.GetAttributeList()->GetCount(), 2);
    GeoCoordinateList* points = object.GetAttributeList()->GetAttributeByIndex(0)->GetCoordinateList();
    ASSERT_EQ(points->GetCount(), 2);
    EXPECT_EQ(points->Get(0).GetX(), 2.5f);
    EXPECT_EQ(points->Get(0).GetY(), 0.0f);
    EXPECT_EQ(points->Get(1).GetX(), 0.0f);
    EXPECT_EQ(points->Get(1).GetY(), 4.0f);
    EXPECT_EQ(object.GetAttributeList()->GetAttributeByIndex(1)->m_p_Image, nullptr);
    EXPECT_EQ(document.RemainingLines(), QStringList({"After=1"}));
}

TEST(GraphicObjectTest, TruncatedStructureLeavesDefaults)
{
    ObjectDocument document;
    // The document ends with both structures still open.
    ASSERT_TRUE(document.Write([](TesselFileWriter& writer) {
        writer.StartStructure("Object0", "GraphicObject");
        writer.AddValue("IsSelectable", 0);
        writer.StartStructure("Attribute0", "GraphicObjectAttribute");
        writer.AddValue("AttributeType", 2);
        writer.AddValue("Coordinate.X", 4.0);
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    GraphicObject object(reader);
    // Keys read before the cut still apply. IsVisible, never written, keeps its default of true,
    // and the start point's y keeps its default of 0.
    EXPECT_FALSE(object.IsSelectable());
    EXPECT_TRUE(object.IsVisible());
    ASSERT_NE(object.GetAttribute(GraphicAttributeTypeStartpoint), nullptr);
    EXPECT_EQ(object.GetAttribute(GraphicAttributeTypeStartpoint)->m_gc_Point.GetX(), 4.0f);
    EXPECT_EQ(object.GetAttribute(GraphicAttributeTypeStartpoint)->m_gc_Point.GetY(), 0.0f);
}

} // namespace
