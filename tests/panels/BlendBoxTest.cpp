/*
 * Drives the colour blend panel of a full main window through its buttons, check boxes, slider,
 * swatch and clicks on the view. Each blend is checked pixel by pixel against the Blend engine run
 * on a copy of the same image with the same settings. The fixture loads a 40 x 30 patterned image
 * before every test, and its helpers add points to the panel's layer either directly or by mouse.
 * Other tests cover activation, recolouring and deleting points, undo states, change messages,
 * document round trips and coordinates held to the int range.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Blend.h"
#include "BlendBox.h"
#include "ChangeCounter.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "NamedControl.h"
#include "MessageServer.h"
#include "ObjectDocument.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragLabeledWidget.h"
#include "QUColorDragWidget.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "Undo.h"

namespace {

// A small picture with some structure, so that transparency and the
// selection limit show in the result.
void PaintPattern(PixelBuffer* image)
{
    // Red rises with x in steps of 6 and green with y in steps of 8, while blue alternates 200 and
    // 40 in a checkerboard: pixel (7, 3) is 42, 24, 40, since 7 + 3 is even.
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            image->SetRaw(x, y, MakePixel(x * 6, y * 8, (x + y) % 2 ? 200 : 40));
}

// A main window showing a 40 x 30 patterned image with a selection mask.
class BlendBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The panel is the window's own, reached by its factory key; a failed cast stops the test
        // here.
        m_p_Box = qobject_cast<BlendBox*>(m_p_Window->GetPanel(PanelFactory::BlendPanel));
        ASSERT_NE(m_p_Box, nullptr);
        // Unlike the bare image built later with three false flags, this one has a selection mask,
        // which the tests clean and fill.
        auto* image = new PixelBuffer(40, 30, 32, true, true, true);
        PaintPattern(image);
        m_p_Window->ReplaceNewImage(image, "pattern.png");
        m_p_Window->show();
        // Pending events are handled so the shown window and its view are in place before a test
        // clicks on it.
        QApplication::processEvents();
    }
    // A panel action that leaves an override cursor set fails the test at its end.
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetActualPixelBuffer(); }
    QWidget* Area() { return m_p_Window->GetImageFrame()->GetDrawingArea(); }
    int UndoIndex() { return m_p_Window->GetUndo()->GetActualImageIndex(); }
    GraphicObjectLayer* Layer() { return m_p_Box->GetLayer(); }

    // A point placed with the mouse: "Add", then a click on the view.
    void PlacePoint(QPoint at)
    {
        Named<QPushButton>(m_p_Box, "AddButton")->click();
        Stroke(Area(), {at});
    }
    GraphicObjectPoint* AddPoint(float x, float y, Pixel colour)
    {
        // Points added this way bypass the mouse, so a test can use fractional and far-off
        // coordinates.
        auto* point = new GraphicObjectPoint(x, y);
        Layer()->AddObject(point);
        point->SetColor(colour);
        return point;
    }
    QPoint Position(int i)
    {
        float x = 0, y = 0;
        // Assumes object i is a point; the float position is truncated toward zero, so 35.9 gives
        // 35.
        static_cast<GraphicObjectPoint*>(Layer()->GetObject(i))->GetPosition(x, y);
        return QPoint(int(x), int(y));
    }
    // Sets a check box as a user click would, with its signal.
    static void Check(QCheckBox* box, bool on)
    {
        // click() toggles the box and emits its signals as a user would; a box already in the
        // wanted state gets no click, since a click would flip it back.
        if (box->isChecked() != on)
            box->click();
    }

    PanelTestWindow m_Test;
    // m_Test is declared before this member, so the window exists when the pointer is taken from
    // it.
    MainFrame* m_p_Window = m_Test.Window();
    BlendBox* m_p_Box = nullptr;
};

} // namespace

TEST_F(BlendBoxTest, StartsInactiveWithTheGivenSettings)
{
    BlendBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Color Blend");
    EXPECT_EQ(box.GetPositionKey(), "BlendBox");
    EXPECT_EQ(Named<QGroupBox>(box, "ObjectGroup")->title(), "Point ");
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "ColorWidget")->GetColor(), 0xAAFFAAu);
    EXPECT_FALSE(Named<QCheckBox>(box, "SelectionMaskBox")->isChecked());
    EXPECT_FALSE(Named<QCheckBox>(box, "TransparencyBox")->isChecked());
    EXPECT_FALSE(box.IsTransparencyOn());
    EXPECT_EQ(Named<QULabelSlider>(box, "TransparencySlider")->GetValue(), 50);
    EXPECT_EQ(box.GetTransparencyFactor(), 50);
    EXPECT_TRUE(Named<QCheckBox>(box, "SmoothBox")->isChecked());
    EXPECT_TRUE(box.IsSmooth());
    EXPECT_FALSE(box.IsActive());
    EXPECT_FALSE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(box, "BlendButton")->isEnabled());
    ASSERT_NE(Layer(), nullptr);
    EXPECT_EQ(Layer()->GetName(), "BlendLayer");
    EXPECT_FALSE(Layer()->IsVisible());

    // The menu entry is found by its text; if several actions carry it, the last one found is
    // used.
    QAction* menu = nullptr;
    for (QAction* action : m_p_Window->findChildren<QAction*>())
        if (action->text() == "Blend")
            menu = action;
    ASSERT_NE(menu, nullptr);
    menu->trigger();
    EXPECT_TRUE(box.IsActive());
    EXPECT_TRUE(Layer()->IsVisible());
    EXPECT_EQ(Storage()->m_p_GraphicObjectMain->GetActiveInputLayer(), Layer());
    EXPECT_TRUE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
    // Hiding deactivates the panel and its layer, but the layer is not handed back as input layer.
    box.hide();
    EXPECT_FALSE(box.IsActive());
    EXPECT_FALSE(Layer()->IsVisible());
    EXPECT_EQ(Storage()->m_p_GraphicObjectMain->GetActiveInputLayer(), Layer()) << "still the last input layer";
    EXPECT_FALSE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
}

// Clicks place points in the swatch's colour of the moment; "Blend" needs two.
TEST_F(BlendBoxTest, ClicksPlacePointsInTheSwatchColour)
{
    m_p_Box->show();
    PlacePoint({5, 6});
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Layer()->GetObject(0)->GetObjectType(), GraphicObjectTypePoint);
    EXPECT_EQ(Position(0), QPoint(5, 6));
    EXPECT_EQ(Layer()->GetObject(0)->GetColor(), 0xAAFFAAu);
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "BlendButton")->isEnabled());

    // The new swatch colour applies only to points placed from now on; the first point keeps its
    // colour.
    Named<QUColorDragLabeledWidget>(m_p_Box, "ColorWidget")->SetColor(0x123456);
    PlacePoint({30, 20});
    ASSERT_EQ(Layer()->GetObjectCount(), 2);
    EXPECT_EQ(Position(1), QPoint(30, 20));
    EXPECT_EQ(Layer()->GetObject(1)->GetColor(), 0x123456u);
    EXPECT_EQ(Layer()->GetObject(0)->GetColor(), 0xAAFFAAu);
    // Two points are the fewest a blend takes, so the button is enabled only now.
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "BlendButton")->isEnabled());

    // "Add" arms one click only.
    Stroke(Area(), {{10, 10}});
    EXPECT_EQ(Layer()->GetObjectCount(), 2);
}

// The panel gives the pixels of the engine run directly on the same image
// with the points' positions truncated, and one undo state per blend.
TEST_F(BlendBoxTest, BlendGivesTheEnginesPixelsAndOneUndoState)
{
    // x and y are the floats stored in the point; ix and iy are their truncations, which the
    // engine receives through BlendPoint.
    struct P
    {
        float x, y;
        int ix, iy; // as the engine must see them
        Pixel colour;
    };
    // Each case sets smoothing, transparency with its factor, and the selection limit; the last
    // case places both points outside the 40 x 30 image, at x -20 and 60.
    const struct Case
    {
        const char* name;
        std::vector<P> points;
        bool smooth, transparency;
        int factor;
        bool onlySelected;
    } cases[] = {
        {"two points", {{3, 4, 3, 4, 0xFF0000}, {35.9f, 25.5f, 35, 25, 0x0000FF}}, true, false, 50, false},
        {"two points, hard", {{3, 4, 3, 4, 0xFF0000}, {35, 25, 35, 25, 0x0000FF}}, false, false, 50, false},
        {"three points", {{12.7f, 3.2f, 12, 3, 0x00FF00}, {2, 27, 2, 27, 0xFF00FF}, {37, 20, 37, 20, 0x00FFFF}},
         true, false, 50, false},
        {"four points, hard",
         {{5, 5, 5, 5, 0x102030}, {34, 6, 34, 6, 0xF0E0D0}, {33, 26, 33, 26, 0x00A000}, {6, 24, 6, 24, 0xFFFF00}},
         false, false, 50, false},
        {"transparent", {{12.7f, 3.2f, 12, 3, 0x00FF00}, {2, 27, 2, 27, 0xFF00FF}, {37, 20, 37, 20, 0x00FFFF}},
         true, true, 30, false},
        {"selection only", {{3, 4, 3, 4, 0xFF0000}, {35, 25, 35, 25, 0x0000FF}, {20, 2, 20, 2, 0xFFFFFF}}, false,
         false, 50, true},
        {"two points, selection only", {{-20, 4, -20, 4, 0xFF0000}, {60, 25, 60, 25, 0x0000FF}}, true, true, 75,
         true},
    };
    m_p_Box->show();
    // Counts messages sent through the window's message server, so each blend can be shown to send
    // exactly one.
    ChangeCounter changes(Storage()->m_p_MessageServer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the untouched pattern, a fresh band selection and an empty layer,
        // so no result of an earlier case carries over.
        PaintPattern(Image());
        // A selected band of rows 10 to 19.
        Image()->GetSelectionMask()->Clean(0);
        for (int y = 10; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                Image()->GetSelectionMask()->SetRaw(x, y, 1);
        Named<QPushButton>(m_p_Box, "DeleteAllButton")->click();
        std::vector<BlendPoint> expectedPoints;
        for (const P& p : c.points) {
            AddPoint(p.x, p.y, p.colour);
            // The engine gets the truncated ints while the layer keeps the floats, so a case with
            // 35.9 checks that the panel truncates the same way.
            expectedPoints.emplace_back(p.ix, p.iy, p.colour);
        }
        Check(Named<QCheckBox>(m_p_Box, "SmoothBox"), c.smooth);
        Check(Named<QCheckBox>(m_p_Box, "TransparencyBox"), c.transparency);
        Named<QULabelSlider>(m_p_Box, "TransparencySlider")->GetSlider()->setValue(c.factor);
        Check(Named<QCheckBox>(m_p_Box, "SelectionMaskBox"), c.onlySelected);

        // The expected image is a copy blended directly by the engine with the same settings; the
        // panel's result must match it pixel for pixel.
        std::unique_ptr<PixelBuffer> expected(new PixelBuffer(Image()));
        Blend blend;
        blend.SetBlendPointList(expectedPoints.data(), int(expectedPoints.size()));
        blend.SetPixelBuffer(expected.get());
        blend.SetOnlyInSelectionMask(c.onlySelected);
        blend.SetTransparency(c.transparency, c.factor);
        blend.SetSmooth(c.smooth);
        blend.DoBlend();

        const int before = UndoIndex(), messages = changes.m_i_Count;
        m_p_Box->BlendButtonPressed();
        EXPECT_EQ(changes.m_i_Count, messages + 1);
        // The undo index grows by one per blend but is expected to stop at 9, however many cases
        // have run before.
        EXPECT_EQ(UndoIndex(), std::min(before + 1, 9));
        int differing = 0, changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                differing += Image()->Get(x, y) != expected->Get(x, y);
                changed += expected->Get(x, y) != MakePixel(x * 6, y * 8, (x + y) % 2 ? 200 : 40);
            }
        EXPECT_EQ(differing, 0);
        // At least one pixel must differ from the pattern, so a blend that did nothing cannot pass
        // by matching an equally untouched copy.
        EXPECT_GT(changed, 0);
        if (c.onlySelected) {
            // (7, 3) lies above the selected rows 10 to 19, so with the limit on it keeps its
            // pattern value.
            EXPECT_EQ(Image()->Get(7, 3), MakePixel(42, 24, 40)) << "outside the selection";
        }
        EXPECT_EQ(Layer()->GetObjectCount(), int(c.points.size())) << "the points stay";
    }
}

// Fewer than two points, or a selection limit with nothing selected: no
// pixel is written, nothing is sent and no undo state arises.
TEST_F(BlendBoxTest, BlendThatWritesNothingLeavesNoUndoState)
{
    m_p_Box->show();
    ChangeCounter changes(Storage()->m_p_MessageServer);
    const int before = UndoIndex();
    std::unique_ptr<PixelBuffer> original(new PixelBuffer(Image()));

    AddPoint(5, 5, 0xFF0000);
    // An ellipse in the layer is no blend point, so it does not count as a second point.
    Layer()->AddObject(new GraphicObjectEllipse(10, 10, 20, 20)); // no blend point
    m_p_Box->BlendButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 0) << "one point";

    AddPoint(30, 20, 0x0000FF);
    // The limit is switched on and the mask then cleaned, so the limit finds nothing selected.
    Named<QCheckBox>(m_p_Box, "SelectionMaskBox")->setChecked(true);
    Image()->GetSelectionMask()->Clean(0);
    m_p_Box->BlendButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 0) << "two points, empty selection";
    // A third point still writes nothing while the selection is empty.
    AddPoint(5, 25, 0x00FF00);
    m_p_Box->BlendButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 0) << "three points, empty selection";

    EXPECT_EQ(UndoIndex(), before);
    // Every pixel is compared with the copy taken before the first press.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Image()->Get(x, y), original->Get(x, y)) << x << "," << y;

    // An image without a selection mask has nothing selected either.
    auto* bare = new PixelBuffer(20, 20, 32, false, false, false);
    bare->Clean(0x808080);
    m_p_Window->ReplaceNewImage(bare, "bare.png");
    QApplication::processEvents();
    // With the limit still checked, the bare image gets no blend; only after it is unchecked does
    // the next press write and send one message.
    m_p_Box->BlendButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 0);
    EXPECT_EQ(Image()->Get(10, 10), 0x808080u);
    Named<QCheckBox>(m_p_Box, "SelectionMaskBox")->setChecked(false);
    m_p_Box->BlendButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 1);
}

// The swatch shows the colour of a point picked on the view; a colour chosen
// then goes to every selected point.
TEST_F(BlendBoxTest, SwatchFollowsTheSelectedPointAndRecoloursTheSelection)
{
    m_p_Box->show();
    AddPoint(8, 8, 0x102030);
    AddPoint(30, 8, 0x405060);
    AddPoint(20, 24, 0x708090);
    // A click on the view at a point's position selects that point and loads its colour into the
    // swatch.
    Stroke(Area(), {{30, 8}});
    ASSERT_TRUE(Layer()->GetObject(1)->IsSelected());
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(m_p_Box, "ColorWidget")->GetColor(), 0x405060u);

    Layer()->GetObject(0)->SelectObject(true);
    // Emitting the inner swatch's signal stands for a colour chosen on it; every selected point
    // takes it and the unselected third point keeps its own.
    emit Named<QUColorDragLabeledWidget>(m_p_Box, "ColorWidget")->GetSwatch()->ColorChanged(0xABCDEF);
    EXPECT_EQ(Layer()->GetObject(0)->GetColor(), 0xABCDEFu);
    EXPECT_EQ(Layer()->GetObject(1)->GetColor(), 0xABCDEFu);
    EXPECT_EQ(Layer()->GetObject(2)->GetColor(), 0x708090u);

    // Nothing selected: nothing changes.
    for (int i = 0; i < 3; ++i)
        Layer()->GetObject(i)->SelectObject(false);
    // The panel's slot is called directly, with no point selected to receive the colour.
    m_p_Box->ColorChanged(0x000001);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Layer()->GetObject(i)->GetColor(), 0x000001u) << i;

    // Delete takes the selected points.
    Layer()->GetObject(2)->SelectObject(true);
    // Only the selected third point goes; two remain, still enough to blend.
    Named<QPushButton>(m_p_Box, "DeleteButton")->click();
    EXPECT_EQ(Layer()->GetObjectCount(), 2);
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "BlendButton")->isEnabled());
    Layer()->GetObject(0)->SelectObject(true);
    // Point 0 is selected again before this delete, leaving a single point, too few to blend.
    Named<QPushButton>(m_p_Box, "DeleteButton")->click();
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "BlendButton")->isEnabled());
}

// A document keeps the points and their colours, not the settings.
TEST_F(BlendBoxTest, DocumentKeepsThePointsOnly)
{
    m_p_Box->show();
    AddPoint(12.5f, 3.25f, 0x112233);
    AddPoint(30, 20, 0x445566);
    Check(Named<QCheckBox>(m_p_Box, "TransparencyBox"), true);
    Check(Named<QCheckBox>(m_p_Box, "SmoothBox"), false);
    ObjectDocument document;
    // Write runs the lambda against a writer; the After value follows the panel's section so that
    // reading can show where LoadFile stops.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        EXPECT_EQ(m_p_Box->WriteFile(&w, "BlendBox"), 0);
        w.AddValue("After", 1);
    }));
    QString type;
    ASSERT_TRUE(document.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "BlendBox");
    // Only the object layer is written, with no entries for transparency, smoothing or the
    // selection limit.
    EXPECT_EQ(document.Entries(), QStringList({"ObjectLayer{GraphicObjectLayer}"}));

    // The layer and a setting are changed after writing, so the load must restore the points while
    // the setting stays as last set.
    Named<QPushButton>(m_p_Box, "DeleteAllButton")->click();
    AddPoint(1, 1, 0xFFFFFF);
    Check(Named<QCheckBox>(m_p_Box, "TransparencyBox"), false);
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(m_p_Box->LoadFile(reader), 0);
    // LoadFile has read exactly its own structure, leaving the next key for the caller.
    EXPECT_EQ(document.NextKey(), "After");
    ASSERT_EQ(Layer()->GetObjectCount(), 2);
    float x = 0, y = 0;
    static_cast<GraphicObjectPoint*>(Layer()->GetObject(0))->GetPosition(x, y);
    // Fractional positions come back unchanged, not truncated.
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, 3.25f);
    EXPECT_EQ(Layer()->GetObject(0)->GetColor(), 0x112233u);
    EXPECT_EQ(Position(1), QPoint(30, 20));
    EXPECT_EQ(Layer()->GetObject(1)->GetColor(), 0x445566u);
    EXPECT_FALSE(m_p_Box->IsTransparencyOn()) << "settings are not in the document";
    EXPECT_FALSE(m_p_Box->IsSmooth());
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "BlendButton")->isEnabled());
}

// Coordinates from a document may be any float: the blend takes them held
// to the int range, and not-a-number as 0, instead of an undefined cast.
TEST_F(BlendBoxTest, PointsBeyondAnyImageBlendWithoutFault)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This is 1073741823; every coordinate beyond it in either direction is expected to come out
    // as plus or minus this value.
    const int limit = (1 << 30) - 1;
    m_p_Box->show();
    AddPoint(1e30f, -1e30f, 0xFF0000);
    AddPoint(-inf, inf, 0x00FF00);
    AddPoint(nan, 7.9f, 0x0000FF);
    // -3.9 truncates toward zero to -3, and 2e9 lies above the limit, so it is held to the limit.
    AddPoint(-3.9f, 2e9f, 0xFFFFFF);
    Layer()->AddObject(new GraphicObjectEllipse(0, 0, 5, 5));
    // The view draws them as well.
    m_p_Box->DeleteButtonPressed();
    QApplication::processEvents();
    // The ellipse is skipped, so only the four points are returned, in layer order.
    const std::vector<BlendPoint> points = BlendBox::MakeBlendPoints(Layer());
    const int expected[4][2] = {{limit, -limit}, {-limit, limit}, {0, 7}, {-3, limit}};
    ASSERT_EQ(points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].m_i_X, expected[i][0]) << i;
        EXPECT_EQ(points[i].m_i_Y, expected[i][1]) << i;
        EXPECT_EQ(points[i].m_i_HullFlag, 0);
    }
    ChangeCounter changes(Storage()->m_p_MessageServer);
    m_p_Box->BlendButtonPressed();
    // Even with these coordinates the blend runs and sends one message.
    EXPECT_EQ(changes.m_i_Count, 1);
}

// A section that cannot be written is reported, so that the save is not
// taken for a success.
TEST_F(BlendBoxTest, WriteFailureIsReported)
{
    // A writer that was never opened makes WriteFile return -1.
    TesselFileWriter closed;
    EXPECT_EQ(m_p_Box->WriteFile(&closed, "BlendBox"), -1);
}
