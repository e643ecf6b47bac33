// The shapes panel: the eight tools drawn with real mouse events on the view
// and checked against shapes worked out here, the settings and figures in
// documents, and hostile documents.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ApplicationFrame.h"
#include "BufferPainter.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "GraphikBox.h"
#include "GraphikBoxFixture.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "ToolPanelFactory.h"


// ---- the eight tools

TEST_F(GraphikBoxFixture, EveryToolPaintsItsShapeWithOneUndoState)
{
    // One tool run: a name for failure messages, the tool, the line width, whether the inside is
    // filled, the pointer path of the stroke, and a function that draws the expected shape.
    struct Case
    {
        const char* name;
        int mode;
        int width;
        bool inner;
        std::vector<QPoint> path;
        std::function<void(Expected&)> shape;
    };
    // Only the first and last points of each path decide the shape. The line runs (5,30) to
    // (40,30), width 3. The diagonal has 21 pixels (10+i, i) from (10,0) to (30,20). The rectangle
    // spans (10,10)-(30,22). The square dragged 12 across and 4 down gets side 12. The ellipse has
    // radii 10 and 6. The circle dragged by (3,4) gets radius 5. The free-hand path outlines
    // (10,10)-(30,25) and is filled.
    const Case cases[] = {
        {"point", GraphikBox::Point, 1, false, {{12, 7}}, [](Expected& e) { e.Set(12, 7, LineInk); }},
        {"line", GraphikBox::Line, 3, false, {{5, 30}, {20, 34}, {40, 30}},
         [](Expected& e) { e.HorizontalLine(5, 40, 30, 3); }},
        {"diagonal", GraphikBox::Line, 1, false, {{30, 20}, {10, 0}},
         [](Expected& e) {
             for (int i = 0; i <= 20; ++i)
                 e.Set(10 + i, i, LineInk);
         }},
        {"rectangle", GraphikBox::Rectangle, 2, true, {{30, 22}, {20, 5}, {10, 10}},
         [](Expected& e) { e.Rectangle(10, 10, 30, 22, 2, true); }},
        {"square", GraphikBox::Quadrat, 1, false, {{40, 10}, {52, 14}},
         [](Expected& e) { e.Rectangle(40, 10, 52, 22, 1, false); }},
        {"ellipse", GraphikBox::Ellipse, 1, true, {{40, 30}, {50, 36}},
         [](Expected& e) { e.Ellipse(40, 30, 10, 6, 1, true); }},
        {"circle", GraphikBox::Circle, 2, false, {{20, 40}, {23, 44}},
         [](Expected& e) { e.Ellipse(20, 40, 5, 5, 2, false); }},
        {"free hand", GraphikBox::FreeHand, 1, true, {{10, 10}, {30, 10}, {30, 25}, {10, 25}},
         [](Expected& e) { e.Rectangle(10, 10, 30, 25, 1, true); }},
    };
    // Each run starts from a white image with the change count at zero. It must give exactly one
    // change and one new undo state.
    for (const Case& c : cases) {
        Image()->Clean(White);
        m_i_Changes = 0;
        Named<QULabelSlider>(m_p_Panel, "LineWidthSlider")->GetSlider()->setValue(c.width);
        Named<QCheckBox>(m_p_Panel, "DrawInnerBox")->setChecked(c.inner);
        ChooseTool(c.mode);
        const int before = UndoIndex();
        Stroke(c.path);
        Expected expected(Image()->GetWidth(), Image()->GetHeight());
        c.shape(expected);
        EXPECT_EQ(expected.Compare(Image()), "") << c.name;
        EXPECT_EQ(m_i_Changes, 1) << c.name;
        EXPECT_EQ(UndoIndex(), before + 1) << c.name;
    }
    // After the loop, only the last tool chosen shows as selected.
    EXPECT_TRUE(ToolButton(m_p_Panel, GraphikBox::FreeHand)->GetSelected());
    EXPECT_FALSE(ToolButton(m_p_Panel, GraphikBox::Circle)->GetSelected());
}

TEST_F(GraphikBoxFixture, LineWithoutMovementPaintsAndRecordsNothing)
{
    // A single press, and a stroke that ends where it began, give the line tool no length. Nothing
    // is painted and no change is counted.
    m_p_Panel->ActivateLine();
    Click(QPoint(20, 20));
    Stroke({QPoint(20, 20), QPoint(30, 30), QPoint(20, 20)});
    EXPECT_EQ(Expected(Image()->GetWidth(), Image()->GetHeight()).Compare(Image()), "");
    EXPECT_EQ(m_i_Changes, 0);
    // A click in rectangle mode paints the one-pixel rectangle the gesture gives.
    m_p_Panel->ActivateRectangle();
    // The rectangle tool paints the single pixel at (20,20) from one click.
    Click(QPoint(20, 20));
    EXPECT_EQ(Image()->Get(20, 20), LineInk);
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(GraphikBoxFixture, MaskModesPaintTheMaskAndLeaveTheImage)
{
    Named<QCheckBox>(m_p_Panel, "DrawInnerBox")->setChecked(true);
    m_p_Panel->ActivateRectangle();
    PixelBuffer* mask = Image()->GetSelectionMask();
    // The mask starts fully set. Reducing with a filled rectangle clears exactly the area from x
    // 10 to 20 and y 10 to 15, bounds included.
    mask->Clean(1);
    Masks()->SetPaintMode(MaskSettings::PaintSelectionMask);
    Masks()->SetDraw(MaskSettings::DrawReduce);
    Stroke({QPoint(10, 10), QPoint(20, 15)});
    for (int y = 0; y < mask->GetHeight(); ++y)
        for (int x = 0; x < mask->GetWidth(); ++x)
            ASSERT_EQ(mask->Get(x, y) != 0, !(x >= 10 && x <= 20 && y >= 10 && y <= 15)) << x << "," << y;
    Masks()->SetDraw(MaskSettings::DrawExtend);
    m_p_Panel->ActivateCircle();
    // Extending with a small circle around (15,12) sets the mask there again. The image stays
    // white, yet each of the two strokes counts a change.
    Stroke({QPoint(15, 12), QPoint(15, 14)});
    EXPECT_NE(mask->Get(15, 12), 0u);
    EXPECT_EQ(Expected(Image()->GetWidth(), Image()->GetHeight()).Compare(Image()), "");
    EXPECT_EQ(m_i_Changes, 2);

    // An image without the mask: nothing changes, nothing is recorded.
    NewImage(30, 20, false, false);
    m_p_Panel->ActivateRectangle();
    Stroke({QPoint(2, 2), QPoint(12, 12)});
    EXPECT_EQ(Expected(30, 20).Compare(Image()), "");
    EXPECT_EQ(m_i_Changes, 0);
    // Puts the paint mode back to the image.
    Masks()->SetPaintMode(MaskSettings::PaintImage);
}

TEST_F(GraphikBoxFixture, TransparencyAndMotiveReachThePainter)
{
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(true);
    // At a factor of 100 the painted pixel at (5,5) stays White, although one change is still
    // counted.
    Named<QULabelSlider>(m_p_Panel, "TransparencySlider")->GetSlider()->setValue(100);
    EXPECT_TRUE(m_p_Panel->GetState().m_b_TransparencyOn);
    EXPECT_EQ(m_p_Panel->GetState().m_i_TransparencyFactor, 100);
    m_p_Panel->ActivateRectangle();
    Stroke({QPoint(5, 5), QPoint(9, 9)});
    EXPECT_EQ(Image()->Get(5, 5), White); // fully transparent
    EXPECT_EQ(m_i_Changes, 1);
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(false);

    // A motive source without motives paints nothing, and draws no crash.
    m_p_Panel->LineModeChanged(BrushMode(2));
    Stroke({QPoint(20, 5), QPoint(29, 9)});
    EXPECT_EQ(Expected(Image()->GetWidth(), Image()->GetHeight()).Compare(Image()), "");
    // Going back to BrushMode(0) paints the same stroke with LineInk.
    m_p_Panel->LineModeChanged(BrushMode(0));
    Stroke({QPoint(20, 5), QPoint(29, 9)});
    EXPECT_EQ(Image()->Get(20, 5), LineInk);
}

TEST_F(GraphikBoxFixture, HiddenPanelKeepsItsModeUntilShown)
{
    m_p_Panel->hide();
    // While the panel is hidden, activating a tool leaves the mode at NoTool and the button
    // unselected.
    m_p_Panel->ActivateEllipse();
    EXPECT_EQ(m_p_Panel->GetMode(), GraphikBox::NoTool);
    EXPECT_FALSE(ToolButton(m_p_Panel, GraphikBox::Ellipse)->GetSelected());
    // The selection is armed all the same: a gesture paints under the old mode (none).
    Stroke({QPoint(20, 20), QPoint(30, 25)});
    EXPECT_EQ(m_i_Changes, 0);
    m_p_Panel->show();
    // Line mode hides the group for the inside style. Hiding and showing the panel again keeps
    // Line selected and the construction group hidden.
    m_p_Panel->ActivateLine();
    EXPECT_TRUE(Named<QGroupBox>(m_p_Panel, "InnerGroup")->isHidden());
    m_p_Panel->hide();
    m_p_Panel->show();
    EXPECT_TRUE(ToolButton(m_p_Panel, GraphikBox::Line)->GetSelected());
    EXPECT_TRUE(Named<QGroupBox>(m_p_Panel, "ConstructGroup")->isHidden());
}

TEST_F(GraphikBoxFixture, PanelFitsTheGroupsOfEachMode)
{
    // What the panel shows of its content; on a screen too low for it the
    // panel scrolls instead, so it is never taller than the screen.
    auto content = [this] { return m_p_Panel->GetContentWidget()->minimumSizeHint().height(); };
    // The available screen height is the upper bound on the panel's height.
    const int screen = m_p_Panel->screen()->availableGeometry().height();
    m_p_Panel->ActivateRectangle();
    const int rectangle = content();
    EXPECT_LE(m_p_Panel->height(), screen);
    m_p_Panel->ActivateLine();
    // The rectangle's content height is the reference. Line mode is lower, construction mode is
    // higher, and going back to the rectangle gives exactly the same height.
    EXPECT_LT(content(), rectangle); // no inner style
    m_p_Panel->ActivateConstruct();
    EXPECT_GT(content(), rectangle);
    EXPECT_LE(m_p_Panel->height(), screen);
    m_p_Panel->ActivateRectangle();
    EXPECT_EQ(content(), rectangle);
}
