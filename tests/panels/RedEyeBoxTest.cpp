/*
 * Tests the red-eye panel inside a real main window. The fixture paints a 40 x 30 grey-blue image
 * with a red disc, hands it to the window and shows it. It also gives shortcuts to the panel's
 * ellipse layer, the image, the drawing area and the undo position. Tests drive the panel through
 * its named controls, its menu entry and mouse strokes on the view. They then compare the pixels
 * with the reduction engine run directly on a copy, count change messages on the message server,
 * and write and read the panel through a document. TearDown fails any test that leaves an override
 * cursor set.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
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
#include "QULabelSlider.h"
#include "RedEyeBox.h"
#include "RedEyeMarks.h"
#include "RedEyeReduction.h"
#include "TesselFileWriter.h"
#include "Undo.h"

namespace {

// Ground tones count as red to the engine (hue below 30): a grey-blue ground
// shows what lies outside the eye.
constexpr Pixel Ground = 0x90B0C0;
// The disc colour; the reduction test checks that disc pixels outside the ellipse's box keep
// exactly this value.
constexpr Pixel Red = 0xD01010;

// Walks every QAction below the window and returns the first whose visible text matches. It
// returns null when none does, so callers assert on the result before triggering it.
QAction* MenuEntry(MainFrame* window, const QString& text)
{
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A main window showing a grey-blue 40 x 30 image with a red disc of
// radius 5 round (12, 12).
class RedEyeBoxTest : public ::testing::Test
{
protected:
    // The panel is fetched first so that a missing factory entry stops the test before any image
    // work. processEvents lets the shown window and panels settle before the test body runs.
    void SetUp() override
    {
        // An ASSERT in SetUp ends this test when the cast fails, so every body may dereference
        // m_p_Box.
        m_p_Box = qobject_cast<RedEyeBox*>(m_p_Window->GetPanel(PanelFactory::RedEyePanel));
        ASSERT_NE(m_p_Box, nullptr);
        auto* image = new PixelBuffer(40, 30, 32, true, true, true);
        PaintFace(image);
        m_p_Window->ReplaceNewImage(image, "face.png");
        m_p_Window->show();
        QApplication::processEvents();
    }
    // A test that pushes a busy cursor and never restores it fails here rather than spoiling later
    // tests.
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    // Static so that tests can repaint the live image between runs. The test (x-12)^2 + (y-12)^2
    // <= 25 includes rim pixels such as (12, 7) and (7, 12), which the reduction test uses as
    // points outside a smaller box.
    static void PaintFace(PixelBuffer* image)
    {
        image->Clean(Ground);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x - 12) * (x - 12) + (y - 12) * (y - 12) <= 25)
                    image->SetRaw(x, y, Red);
    }

    // Each shortcut asks the window's image frame anew on every call, so it follows the image
    // after a replacement.
    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetActualPixelBuffer(); }
    QWidget* Area() { return m_p_Window->GetImageFrame()->GetDrawingArea(); }
    // The undo position: a rise of one means exactly one new undo state.
    int UndoIndex() { return m_p_Window->GetUndo()->GetActualImageIndex(); }
    GraphicObjectLayer* Layer() { return m_p_Box->GetLayer(); }

    // An ellipse drawn with the mouse: "Add", then a drag from the centre.
    void DrawEllipse(QPoint centre, QPoint corner)
    {
        // "Add" arms a single gesture; Stroke presses at the centre and releases at the corner.
        // The ellipse spans the centre plus and minus the drag, so (10, 10) to (14, 13) gives the
        // box 6, 7 to 14, 13.
        Named<QPushButton>(m_p_Box, "AddButton")->click();
        Stroke(Area(), {centre, corner});
    }
    // Checks that index i exists, holds an ellipse and has exactly the given integer box; the
    // ASSERT returns from the helper only, so callers assert the count themselves.
    void ExpectBox(int i, int x1, int y1, int x2, int y2)
    {
        ASSERT_LT(i, Layer()->GetObjectCount());
        GraphicObject* object = Layer()->GetObject(i);
        EXPECT_EQ(object->GetObjectType(), GraphicObjectTypeEllipse);
        RectRegion box = object->GetSize();
        EXPECT_EQ(box.GetStartX(), x1);
        EXPECT_EQ(box.GetStartY(), y1);
        EXPECT_EQ(box.GetEndX(), x2);
        EXPECT_EQ(box.GetEndY(), y2);
    }

    // m_Test is declared before m_p_Window, so it is built first and Window() is valid when
    // m_p_Window is initialised; swapping the two declarations would read an unbuilt member.
    PanelTestWindow m_Test;
    MainFrame* m_p_Window = m_Test.Window();
    RedEyeBox* m_p_Box = nullptr;
};

} // namespace

TEST_F(RedEyeBoxTest, StartsInactiveWithItsLayerHidden)
{
    RedEyeBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Red Eye Reduction");
    // The key is compared verbatim with what the panel returns.
    EXPECT_EQ(box.GetPositionKey(), "RedExeBox");
    EXPECT_EQ(Named<QGroupBox>(box, "ObjectGroup")->title(), "Elliptic Region ");
    // Darkening starts at 1, and the slider shows the same value.
    EXPECT_EQ(box.GetDarkening(), 1);
    EXPECT_EQ(Named<QULabelSlider>(box, "DarkeningSlider")->GetValue(), 1);
    EXPECT_FALSE(box.IsActive());
    EXPECT_FALSE(Named<QCheckBox>(box, "ActiveBox")->isChecked());
    EXPECT_FALSE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(box, "ReduceButton")->isEnabled());
    // The layer exists and is named before any activation, but it stays hidden while the panel is
    // inactive.
    ASSERT_NE(Layer(), nullptr);
    EXPECT_EQ(Layer()->GetName(), "RedEyelayer");
    EXPECT_FALSE(Layer()->IsVisible());
}

// Showing activates, hiding deactivates, the menu re-activates a visible
// panel, and another object panel taking the input ends this one's mode.
TEST_F(RedEyeBoxTest, ActivationFollowsShowingTheMenuAndOtherObjectPanels)
{
    RedEyeBox& box = *m_p_Box;
    GraphicObjectMain* objects = Storage()->m_p_GraphicObjectMain;
    QAction* menu = MenuEntry(m_p_Window, "Red Eye Reduction");
    ASSERT_NE(menu, nullptr);

    // Triggering the menu shows and activates the panel. The object main becomes visible and takes
    // this panel's layer as its input.
    menu->trigger();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.IsActive());
    EXPECT_TRUE(Layer()->IsVisible());
    EXPECT_TRUE(objects->IsVisible());
    EXPECT_EQ(objects->GetActiveInputLayer(), Layer());
    EXPECT_TRUE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(box, "ReduceButton")->isEnabled()); // no ellipse yet

    // Unchecking ActiveBox deactivates while the panel stays visible: the layer hides and the
    // ellipse controls are disabled.
    Named<QCheckBox>(box, "ActiveBox")->setChecked(false);
    EXPECT_FALSE(box.IsActive());
    EXPECT_FALSE(Layer()->IsVisible());
    EXPECT_FALSE(Named<QGroupBox>(box, "ObjectGroup")->isEnabled());
    // A second trigger on a visible but inactive panel activates it instead of hiding it.
    menu->trigger();
    EXPECT_TRUE(box.IsActive()) << "the menu activates a visible, inactive panel";
    EXPECT_EQ(objects->GetActiveInputLayer(), Layer());

    // The blend panel takes the object input.
    BlendBox* blend = qobject_cast<BlendBox*>(m_p_Window->GetPanel(PanelFactory::BlendPanel));
    ASSERT_NE(blend, nullptr);
    // Activating the blend panel moves the object input to its layer and clears this panel's
    // checkbox as well as its active state.
    blend->DoActivate();
    EXPECT_TRUE(blend->IsActive());
    EXPECT_FALSE(box.IsActive());
    EXPECT_FALSE(Named<QCheckBox>(box, "ActiveBox")->isChecked());
    EXPECT_FALSE(Layer()->IsVisible());
    EXPECT_EQ(objects->GetActiveInputLayer(), blend->GetLayer());

    // Switching this one off now leaves the blend panel's input alone.
    box.hide();
    EXPECT_EQ(objects->GetActiveInputLayer(), blend->GetLayer());
    EXPECT_TRUE(blend->IsActive());
    // Showing the panel again reactivates it and takes the input back, so the blend panel goes
    // inactive.
    box.show();
    EXPECT_TRUE(box.IsActive());
    EXPECT_FALSE(blend->IsActive());
}

TEST_F(RedEyeBoxTest, DragOnTheViewAddsTheEllipseAroundItsStart)
{
    // Showing activates the panel, so strokes on the view reach its layer.
    m_p_Box->show();
    // The box is the centre plus and minus (4, 3): 6, 7 to 14, 13.
    DrawEllipse({10, 10}, {14, 13});
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    ExpectBox(0, 6, 7, 14, 13);
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "ReduceButton")->isEnabled());

    // "Add" arms one gesture only: a second drag adds nothing.
    Stroke(Area(), {{30, 20}, {33, 22}});
    // A stroke without a prior "Add" leaves the count at one.
    EXPECT_EQ(Layer()->GetObjectCount(), 1);
    // A drag toward the upper left: the half extents are 3 and 2, and the box is normalised to 27,
    // 18 to 33, 22.
    DrawEllipse({30, 20}, {27, 18});
    ASSERT_EQ(Layer()->GetObjectCount(), 2);
    ExpectBox(1, 27, 18, 33, 22);
}

// The panel gives the pixels of the engine run directly on the same image
// with the same eyes, at every darkening, and one undo state per change.
TEST_F(RedEyeBoxTest, ReduceGivesTheEnginesPixelsAndOneUndoState)
{
    m_p_Box->show();
    // The drag from (12, 12) with half extents (4, 3) gives the box 8, 9 to 16, 15, which the
    // engine's eye region below repeats.
    DrawEllipse({12, 12}, {16, 15});
    // Counts change messages on the window's message server from here on.
    ChangeCounter changes(Storage()->m_p_MessageServer);
    // Runs darkening values 0 to 5, the full slider range shown by the clamping test.
    for (int darkening = 0; darkening <= 5; ++darkening) {
        SCOPED_TRACE("darkening " + std::to_string(darkening));
        Named<QULabelSlider>(m_p_Box, "DarkeningSlider")->GetSlider()->setValue(darkening);
        ASSERT_EQ(m_p_Box->GetDarkening(), darkening);
        // The expected image is the engine's result on a copy of the current image, taken before
        // the click.
        std::unique_ptr<PixelBuffer> expected(new PixelBuffer(Image()));
        RectRegion eye;
        eye.SetXYXY(8, 9, 16, 15); // the box of the drag from (12, 12) to (16, 15)
        RedEyeReduction reduction;
        reduction.SetEyeRegions({eye});
        reduction.SetImage(expected.get());
        reduction.SetDarkeningFactor(darkening);
        RectRegion region;
        // Reduce reports the changed area in region. A non-empty region proves the engine changed
        // something, so equal pixels are not a trivial match.
        reduction.Reduce(region);
        ASSERT_FALSE(region.IsEmpty());

        // Both counters are read per darkening, so each click must add exactly one message and one
        // undo state.
        const int before = UndoIndex(), messages = changes.m_i_Count;
        Named<QPushButton>(m_p_Box, "ReduceButton")->click();
        EXPECT_EQ(changes.m_i_Count, messages + 1);
        EXPECT_EQ(UndoIndex(), before + 1);
        // Counts every pixel where the panel's result and the engine's copy differ; zero is
        // required.
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                differing += Image()->Get(x, y) != expected->Get(x, y);
        EXPECT_EQ(differing, 0);
        // Back to the red disc for the next darkening.
        PaintFace(Image());
    }
    // Outside the ellipse's box the disc keeps its red.
    Named<QPushButton>(m_p_Box, "ReduceButton")->click();
    // (12, 7) and (7, 12) lie on the disc but outside the box's rows 9..15 and columns 8..16, so
    // they stay red, while the centre (12, 12) changes.
    EXPECT_EQ(Image()->Get(12, 7), Red);
    EXPECT_EQ(Image()->Get(7, 12), Red);
    EXPECT_NE(Image()->Get(12, 12), Red);
    // Reducing does not consume the ellipses in the layer.
    EXPECT_EQ(m_p_Box->GetLayer()->GetObjectCount(), 1) << "the ellipses stay";
}

// Nothing red under the ellipse, or an ellipse beside the image: no pixel
// changes, nothing is sent and no undo state arises.
TEST_F(RedEyeBoxTest, ReductionThatChangesNothingLeavesNoUndoState)
{
    m_p_Box->show();
    ChangeCounter changes(Storage()->m_p_MessageServer);
    const int before = UndoIndex();
    std::unique_ptr<PixelBuffer> original(new PixelBuffer(Image()));
    // The boxes are placed straight into the layer as floats, bypassing the mouse, so out-of-range
    // and huge coordinates reach the reduction.
    const struct { float x1, y1, x2, y2; } boxes[] = {
        {25, 15, 35, 25},           // no red inside
        {-50, -50, -10, -10},       // beside the image
        {1e30f, 1e30f, 2e30f, 2e30f}, // absurd, as a document may hold
        {-1e30f, 40, 1e30f, 60},    // wider than any int, below the image
    };
    // Each box replaces the layer's contents and calls the slot directly; the message count must
    // stay zero through all four boxes.
    for (const auto& b : boxes) {
        Layer()->DeleteAllObjects();
        Layer()->AddObject(new GraphicObjectEllipse(b.x1, b.y1, b.x2, b.y2));
        m_p_Box->ReduceButtonPressed();
        EXPECT_EQ(changes.m_i_Count, 0) << b.x1 << "," << b.y1;
    }
    // An empty layer: the button is off, and the slot does nothing either.
    m_p_Box->DeleteAllButtonPressed();
    // With the layer emptied, the button is disabled; calling the slot anyway is also checked.
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "ReduceButton")->isEnabled());
    m_p_Box->ReduceButtonPressed();
    EXPECT_EQ(changes.m_i_Count, 0);
    // No undo state was added across all five attempts.
    EXPECT_EQ(UndoIndex(), before);
    // Every pixel still matches the copy taken before the first attempt.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Image()->Get(x, y), original->Get(x, y)) << x << "," << y;
}

TEST_F(RedEyeBoxTest, DeleteRemovesTheSelectedEllipsesAndDeleteAllTheRest)
{
    m_p_Box->show();
    // Three ellipses at x 0, 10 and 20, each 6 wide and 6 tall, so none overlaps another.
    for (int i = 0; i < 3; ++i)
        Layer()->AddObject(new GraphicObjectEllipse(float(i * 10), 0, float(i * 10 + 6), 6));
    // Selecting the first and third means Delete must keep the middle one; the pointer itself is
    // compared, not just the count.
    Layer()->GetObject(0)->SelectObject(true);
    Layer()->GetObject(2)->SelectObject(true);
    GraphicObject* kept = Layer()->GetObject(1);
    Named<QPushButton>(m_p_Box, "DeleteButton")->click();
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Layer()->GetObject(0), kept);
    Named<QPushButton>(m_p_Box, "DeleteButton")->click(); // nothing selected: nothing goes
    EXPECT_EQ(Layer()->GetObjectCount(), 1);
    // One ellipse is left, so Reduce stays enabled.
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "ReduceButton")->isEnabled());
    // Delete All removes unselected ellipses too and disables Reduce.
    Named<QPushButton>(m_p_Box, "DeleteAllButton")->click();
    EXPECT_EQ(Layer()->GetObjectCount(), 0);
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "ReduceButton")->isEnabled());
}

TEST_F(RedEyeBoxTest, DocumentKeepsEllipsesAndDarkening)
{
    m_p_Box->show();
    // The second drag gives half extents (2, 1), so its box is 28, 19 to 32, 21.
    DrawEllipse({10, 10}, {14, 13});
    DrawEllipse({30, 20}, {32, 21});
    Named<QULabelSlider>(m_p_Box, "DarkeningSlider")->GetSlider()->setValue(3);

    ObjectDocument document;
    // WriteFile returns 0 on success. The "After" value follows the panel's section so that
    // reading can show where the section ends.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        EXPECT_EQ(m_p_Box->WriteFile(&w, "RedEyeBox"), 0);
        w.AddValue("After", 1);
    }));
    QString type;
    TesselFileWriter* reader = document.OpenAtFirstStructure(&type);
    ASSERT_TRUE(reader);
    EXPECT_EQ(type, "RedEyeBox");
    // The section holds exactly the layer structure and the darkening, in that order.
    EXPECT_EQ(document.Entries(), QStringList({"ObjectLayer{GraphicObjectLayer}", "DarkeningValue=3"}));

    // Read back over other contents, which the layer's replace.
    const std::vector<RectRegion> written = RedEyeMarks::GetEyeRegions(Layer());
    // The same panel is reused. It is emptied, given one foreign ellipse and darkening 0, so the
    // load has to replace both the layer and the value.
    RedEyeBox* copy = m_p_Box;
    Named<QPushButton>(copy, "DeleteAllButton")->click();
    copy->GetLayer()->AddObject(new GraphicObjectEllipse(0, 0, 2, 2));
    Named<QULabelSlider>(copy, "DarkeningSlider")->GetSlider()->setValue(0);
    reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    // LoadFile returns 0 and leaves the reader at the first key after the section.
    EXPECT_EQ(copy->LoadFile(reader), 0);
    EXPECT_EQ(document.NextKey(), "After");
    EXPECT_EQ(copy->GetDarkening(), 3);
    EXPECT_EQ(Named<QULabelSlider>(copy, "DarkeningSlider")->GetValue(), 3);
    // Reduce is enabled after the load because the layer now holds ellipses.
    EXPECT_TRUE(Named<QPushButton>(copy, "ReduceButton")->isEnabled());
    const std::vector<RectRegion> read = RedEyeMarks::GetEyeRegions(copy->GetLayer());
    ASSERT_EQ(read.size(), 2u);
    // The two boxes drawn above, in drawing order; the foreign 0, 0 to 2, 2 ellipse is gone.
    const int boxes[2][4] = {{6, 7, 14, 13}, {28, 19, 32, 21}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].GetStartX(), boxes[i][0]);
        EXPECT_EQ(read[i].GetStartY(), boxes[i][1]);
        EXPECT_EQ(read[i].GetEndX(), boxes[i][2]);
        EXPECT_EQ(read[i].GetEndY(), boxes[i][3]);
    }
}

TEST_F(RedEyeBoxTest, DocumentValuesBeyondTheSliderAreHeldToIt)
{
    // Values above 5 become 5, values below 0 become 0, a number beyond int becomes 5, and a
    // non-number gives 0.
    const struct { const char* value; int darkening; } cases[] = {
        {"99", 5}, {"-4", 0}, {"99999999999", 5}, {"2", 2}, {"x", 0},
    };
    for (const auto& c : cases) {
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            // Built by hand: an unknown nested structure with its own DarkeningValue 4 comes
            // before the real value, and the expected darkening follows the outer value alone.
            w.StartStructure("RedEyeBox", "RedEyeBox");
            w.StartStructure("Unknown", "Strange");
            w.AddValue("DarkeningValue", 4);
            w.FinishStructure();
            w.AddValue("DarkeningValue", c.value);
            w.FinishStructure();
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_TRUE(reader);
        // The return value is not checked here; only the darkening and the slider are compared.
        m_p_Box->LoadFile(reader);
        EXPECT_EQ(m_p_Box->GetDarkening(), c.darkening) << c.value;
        EXPECT_EQ(Named<QULabelSlider>(m_p_Box, "DarkeningSlider")->GetValue(), c.darkening) << c.value;
    }
}

// A section that cannot be written is reported, so that the save is not
// taken for a success.
TEST_F(RedEyeBoxTest, WriteFailureIsReported)
{
    // A writer with nothing opened; WriteFile must return -1 for it.
    TesselFileWriter closed;
    EXPECT_EQ(m_p_Box->WriteFile(&closed, "RedEyeBox"), -1);
}

// The window's document carries both object panels' marks to the window
// that opens it.
TEST_F(RedEyeBoxTest, WindowDocumentCarriesTheEyesAndTheBlendPoints)
{
    m_p_Box->show();
    DrawEllipse({10, 10}, {14, 13});
    Named<QULabelSlider>(m_p_Box, "DarkeningSlider")->GetSlider()->setValue(4);
    BlendBox* blend = qobject_cast<BlendBox*>(m_p_Window->GetPanel(PanelFactory::BlendPanel));
    // The blend point has fractional coordinates and a colour, all compared exactly after the
    // reload.
    auto* point = new GraphicObjectPoint(12.5f, 7.0f);
    blend->GetLayer()->AddObject(point);
    point->SetColor(0x336699);
    // The temporary directory and the saved file are removed when dir leaves scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("marks.tessel");
    // SaveFile returns 0 when the window's document is written.
    ASSERT_EQ(m_p_Window->SaveFile(path), 0);

    // Opens the saved file in a new main window, whose panels load the sections.
    MainFrame* other = MainFrame::NewPicture(path);
    ASSERT_TRUE(other);
    auto* eyes = qobject_cast<RedEyeBox*>(other->GetPanel(PanelFactory::RedEyePanel));
    auto* points = qobject_cast<BlendBox*>(other->GetPanel(PanelFactory::BlendPanel));
    EXPECT_EQ(eyes->GetDarkening(), 4);
    ASSERT_EQ(eyes->GetLayer()->GetObjectCount(), 1);
    // Start x 6 and end y 13 match the box of the drag from (10, 10) to (14, 13).
    RectRegion box = eyes->GetLayer()->GetObject(0)->GetSize();
    EXPECT_EQ(box.GetStartX(), 6);
    EXPECT_EQ(box.GetEndY(), 13);
    ASSERT_EQ(points->GetLayer()->GetObjectCount(), 1);
    float x = 0, y = 0;
    static_cast<GraphicObjectPoint*>(points->GetLayer()->GetObject(0))->GetPosition(x, y);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, 7.0f);
    EXPECT_EQ(points->GetLayer()->GetObject(0)->GetColor(), 0x336699u);
    EXPECT_FALSE(eyes->GetLayer()->IsVisible()) << "the marks stay hidden until the panel is opened";
    // The new window is taken off the application frame before it is deleted.
    g_Application->m_p_ApplicationFrame->RemoveMainFrame(other);
    delete other;
}
