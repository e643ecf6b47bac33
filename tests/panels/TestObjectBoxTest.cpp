/*
 * Tests the test-object panel inside a main window that has the real panels. SetUp loads a grey
 * picture, shows the window and takes the panel from the window's panel list. Each test then reads
 * the panel's hidden "Test" layer through GetTestLayer. The first test checks the layer's ten
 * objects, their colours and bounding boxes, and the copied icon. It also checks that, while
 * hidden, the layer is neither drawn nor moved by presses. The second test presses "Enable All"
 * and checks that the layer then takes the mouse input from the motive panel, so strokes on the
 * drawing area move whole objects or a single line end.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ApplicationStorage.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "NamedControl.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMultipoint.h"
#include "GraphicObjectPoint.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MotiveBox.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "TestObjectBox.h"

namespace
{
// The picture's fill colour. A shown pixel still equal to it means no object was painted there.
constexpr Pixel ObjectPaper = 0x808080;

// A main window with the real panels showing a grey 240 x 220 picture,
// large enough for every test object.
class TestObjectBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture never deletes this buffer; it is handed to the window on the next lines.
        auto* image = new PixelBuffer(240, 220, 32, true, false, false);
        image->Clean(ObjectPaper);
        m_p_Window->ReplaceNewImage(image, "grey.png");
        m_p_Window->resize(600, 500);
        m_p_Window->show();
        // Lets the window handle the show and resize before the panel is looked up and the tests
        // read the drawing area.
        QApplication::processEvents();
        // GetPanel returns a QWidget. qobject_cast gives null for a panel of another class, which
        // the next ASSERT then reports.
        m_p_Box = qobject_cast<TestObjectBox*>(m_p_Window->GetPanel(PanelFactory::TestObjectPanel));
        // A failed ASSERT in SetUp stops the setup, and gtest then skips the test body.
        ASSERT_NE(m_p_Box, nullptr);
    }
    GraphicObjectMain* Objects() { return m_p_Window->GetImageFrame()->GetGlobalStorage()->m_p_GraphicObjectMain; }
    DrawingArea* Area() { return m_p_Window->GetImageFrame()->GetDrawingArea(); }
    // Reads the drawing area's rendered image rather than the picture. The top byte is masked off
    // so only colour is compared: an opaque 0xFF808080 equals ObjectPaper.
    Pixel Shown(int x, int y) { return Area()->GetImage()->pixel(x, y) & 0xFFFFFF; }
    GraphicObject* Object(int i) { return m_p_Box->GetTestLayer()->GetObject(i); }
    // Formats a region as "startX,startY endX,endY", the form of the expected boxes below, e.g.
    // "101,102 140,155".
    static std::string Box(const RectRegion& r)
    {
        return std::to_string(r.GetStartX()) + "," + std::to_string(r.GetStartY()) + " " +
               std::to_string(r.GetEndX()) + "," + std::to_string(r.GetEndY());
    }

    PanelTestWindow m_Test;
    // Built from m_Test, so m_Test must stay declared above it, because members are constructed in
    // declaration order.
    MainFrame* m_p_Window = m_Test.Window();
    TestObjectBox* m_p_Box = nullptr;
};
} // namespace

TEST_F(TestObjectBoxTest, EveryWindowHoldsTheHiddenLayerWithOneObjectOfEachKind)
{
    EXPECT_EQ(m_p_Box->windowTitle(), "TestObjectBox");
    EXPECT_FALSE(m_p_Box->isVisible());
    GraphicObjectLayer* layer = m_p_Box->GetTestLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), "Test");
    EXPECT_FALSE(layer->IsVisible());

    // A null box means the object's size is not checked. Image objects also skip the colour check.
    struct Case { int type; Pixel colour; const char* box; };
    const Case cases[] = {
        {GraphicObjectTypePoint, 0, nullptr},
        {GraphicObjectTypeLine, 0, "10,33 60,79"},
        {GraphicObjectTypeLine, 0x0000F0, "68,33 110,79"},
        {GraphicObjectTypeLine, 0x00F000, "12,33 55,71"},
        {GraphicObjectTypeLine, 0xF00000, "55,44 87,53"},
        {GraphicObjectTypeRectangle, 0xF0F000, "101,102 140,155"},
        {GraphicObjectTypeEllipse, 0xF0F060, "140,160 190,202"},
        {GraphicObjectTypeImage, 0, nullptr},
        {GraphicObjectTypePolygon, 0xFFFF44, "66,60 150,103"},
        {GraphicObjectTypeSpline, 0x22FF77, "100,50 200,100"},
    };
    // An ASSERT rather than an EXPECT, since the loop below indexes ten objects and ten cases.
    ASSERT_EQ(layer->GetObjectCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Object(i)->GetObjectType(), cases[i].type) << i;
        if (cases[i].type != GraphicObjectTypeImage) {
            EXPECT_EQ(Object(i)->GetColor(), cases[i].colour) << i;
        }
        if (cases[i].box) {
            EXPECT_EQ(Box(Object(i)->GetSize()), cases[i].box) << i;
        }
    }
    float px = 0, py = 0;
    static_cast<GraphicObjectPoint*>(Object(0))->GetPosition(px, py);
    EXPECT_EQ(px, 100.0f);
    EXPECT_EQ(py, 100.0f);
    // Only object 1 may move its line ends; objects 2 to 4 must report false.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(static_cast<GraphicObjectLine*>(Object(i))->AllowsLineEndMovement(), i == 1) << i;
    EXPECT_TRUE(static_cast<GraphicObjectMultipoint*>(Object(8))->GetCoordinateCount() == 5);
    EXPECT_FALSE(static_cast<GraphicObjectMultipoint*>(Object(9))->IsClosedFigure());

    // The picture is a copy of the program icon, wholly selected; the
    // library's icon keeps no mask.
    PixelBuffer* picture = static_cast<GraphicObjectImage*>(Object(7))->GetImageData();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Object(7)->GetSize().GetStartX(), 12);
    EXPECT_EQ(Object(7)->GetSize().GetStartY(), 130);
    ASSERT_TRUE(picture->GetSelectionMaskActive());
    for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x)
            ASSERT_TRUE(picture->IsSelected(x, y)) << x << "," << y;
    // The returned buffer is held in a unique_ptr and deleted at the end of the test. Equal widths
    // but different pointers show the picture is a separate buffer.
    std::unique_ptr<PixelBuffer> icon(g_Application->m_p_IconLibrary->GetIcon("Tessel"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetWidth(), picture->GetWidth());
    EXPECT_FALSE(icon->GetSelectionMaskActive());
    EXPECT_NE(icon.get(), picture);

    // Hidden: nothing of it on screen, and presses do not reach it.
    EXPECT_EQ(Shown(120, 128), ObjectPaper);
    // The same kind of stroke moves the rectangle once the layer is enabled. Here its box must
    // stay as it was.
    Stroke(Area(), {QPoint(120, 128), QPoint(130, 138)});
    EXPECT_EQ(Box(Object(5)->GetSize()), "101,102 140,155");

    // The widgets stand but are tied to nothing.
    QTreeWidget* list = Named<QTreeWidget>(m_p_Box, "List");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Filters");
    EXPECT_EQ(list->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->child(1)->text(0), "12");
    // The first top-level item must not be selectable, while the second must be.
    EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(list->topLevelItem(1)->flags() & Qt::ItemIsSelectable);
}

// "Enable All" shows the layer and hands it the mouse: wholes move, only
// the first line gives up its ends one by one.
TEST_F(TestObjectBoxTest, EnableAllLetsTheMouseMoveTheObjects)
{
    // The motive panel is shown and made active first, so that enabling the test layer has an
    // input holder to take over from.
    MotiveBox* motives = qobject_cast<MotiveBox*>(m_p_Window->GetPanel(PanelFactory::MotivePanel));
    motives->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(motives));
    ASSERT_TRUE(motives->IsActive());

    QTest::mouseClick(Named<QPushButton>(m_p_Box, "EnableButton"), Qt::LeftButton);
    EXPECT_TRUE(m_p_Box->GetTestLayer()->IsVisible());
    EXPECT_TRUE(Objects()->IsVisible());
    EXPECT_EQ(Objects()->GetActiveInputLayer(), m_p_Box->GetTestLayer());
    // The motive panel that held the input stepped back.
    EXPECT_FALSE(motives->IsActive());
    EXPECT_FALSE(motives->GetMotiveLayer()->IsVisible());

    // The rectangle's inside moves it as a whole.
    Stroke(Area(), {QPoint(120, 128), QPoint(125, 131), QPoint(130, 138)});
    // The stroke drags from (120,128) to (130,138), a shift of 10,10. So 101,102 becomes 111,112
    // and 140,155 becomes 150,165.
    EXPECT_EQ(Box(Object(5)->GetSize()), "111,112 150,165");

    // The first line's start point follows the mouse alone.
    Stroke(Area(), {QPoint(10, 33), QPoint(15, 36), QPoint(20, 40)});
    GraphicObjectLine* line = static_cast<GraphicObjectLine*>(Object(1));
    // The press at (10,33) hits the first line's start point, and the release at (20,40) moves
    // only that point. The end point stays at x 60.
    EXPECT_EQ(line->GetStartPoint().GetX(), 20.0f);
    EXPECT_EQ(line->GetStartPoint().GetY(), 40.0f);
    EXPECT_EQ(line->GetEndPoint().GetX(), 60.0f);
}
