// The construction of polygons and splines in the shapes panel: its states
// and their transitions, point editing, painting the figures, the figures
// in documents, and the paths that re-enter the panel from its callbacks.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "FigureConstruction.h"
#include "GraphikBox.h"
#include "GraphikBoxFixture.h"
#include "MotiveBox.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "QUColorOrPattern.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "TestObjectBox.h"

namespace {

// Builds one "(x,y)" pair per stored coordinate, in order, each value cut to an int by the cast
// (45.9 becomes 45). For points (10,10) and (50,10) it gives "(10,10)(50,10)", and for a figure
// with no coordinates it gives an empty string.
std::string Coordinates(GraphicObjectMultipoint* figure)
{
    std::string s;
    for (int i = 0; i < figure->GetCoordinateCount(); ++i) {
        const GeoCoordinate c = figure->GetCoordinate(i);
        s += std::string("(").append(std::to_string((int)c.GetX())) + "," + std::to_string((int)c.GetY()) + ")";
    }
    return s;
}

// A figure structure as a document holds it, with the point texts given.
void WriteFigure(TesselFileWriter& w, const char* key, int objectType, std::initializer_list<const char*> points)
{
    // The structure's type name follows the object type. Only GraphicObjectTypeSpline is written
    // as "GraphicObjectSpline"; every other number, including the 5 the hostile-document test
    // passes, goes under the polygon name. This lets a document claim one kind in its name and
    // another in ObjectType.
    w.StartStructure(key, objectType == GraphicObjectTypeSpline ? "GraphicObjectSpline" : "GraphicObjectPolygon");
    w.AddValue("ObjectType", objectType);
    w.StartStructure("Attribute", "GraphicObjectAttribute");
    w.AddValue("AttributeType", 7);
    w.StartStructure("PointList", "GeoCoordinateList");
    // Each point text is written unparsed as a "Point" value, so the reader gets texts such as
    // "nan,1" or "1e30,5" exactly as given.
    for (const char* p : points)
        w.AddValue("Point", p);
    // The three finishes close PointList, Attribute and the figure, in the reverse of the order
    // they were opened.
    w.FinishStructure();
    w.FinishStructure();
    w.FinishStructure();
}

// Helpers over GraphikBoxFixture that reach the window's object manager, press series of points,
// and read the enabled state of the construction controls.
class GraphikBoxConstruct : public GraphikBoxFixture
{
protected:
    // The object manager of the fixture's own window, reached through its global storage.
    GraphicObjectMain* Objects() { return m_p_Storage->m_p_GraphicObjectMain; }
    // The same lookup for any window, used where a second window is built and closed inside a
    // test.
    static GraphicObjectMain* Objects(MainFrame* window)
    {
        return window->GetImageFrame()->GetGlobalStorage()->m_p_GraphicObjectMain;
    }
    // Presses in turn, each a press and release at one place.
    void Clicks(const std::vector<QPoint>& points)
    {
        // Each point gets its own press and release. Pressing the same point twice in a row is how
        // the tests close a figure on its last point.
        for (QPoint p : points)
            Click(p);
    }
    // The enabled state of the construction controls, in the order
    // "Start new", "Draw into Image", "edit", "add", "delete", "Closed Figure", "Spline".
    std::string Sensitivity()
    {
        // One character per control, '1' when enabled and '0' otherwise, in the fixed order of the
        // vector below. For example, "0000011" means that only the Closed Figure and Spline boxes
        // can be used.
        std::string s;
        for (QWidget* w : std::vector<QWidget*>{Named<QPushButton>(m_p_Panel, "NewButton"), Named<QPushButton>(m_p_Panel, "DrawButton"),
                                                Named<QPushButton>(m_p_Panel, "EditButton"), Named<QPushButton>(m_p_Panel, "AddButton"),
                                                Named<QPushButton>(m_p_Panel, "DeleteButton"), Named<QCheckBox>(m_p_Panel, "ClosedBox"),
                                                Named<QCheckBox>(m_p_Panel, "SplineBox")})
            s += w->isEnabled() ? '1' : '0';
        return s;
    }
    void SelectOnly(GraphicObject* object)
    {
        // Clearing every selection first makes the given object the only selected one. The
        // sensitivity counts below depend on the exact number of selected objects.
        Objects()->DeselectAllObjects();
        object->SelectObject(true);
        // As a press on the object would report it.
        m_p_Panel->ConstructSetSensitivity();
    }
};

} // namespace

TEST_F(GraphikBoxConstruct, FigureIsEnteredPointByPointAndClosedOnItsLastPoint)
{
    // On a panel with no stored figures, "Complex" starts in Entering, shows the construction
    // group and makes both the construction layer and the object manager visible.
    m_p_Panel->ActivateConstruct();
    EXPECT_EQ(m_p_Panel->GetMode(), GraphikBox::Construct);
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Entering);
    EXPECT_FALSE(Named<QGroupBox>(m_p_Panel, "ConstructGroup")->isHidden());
    EXPECT_TRUE(m_p_Panel->GetLayer()->IsVisible());
    EXPECT_TRUE(Objects()->IsVisible());
    // While a figure is being entered, only the two shape boxes are enabled.
    EXPECT_EQ(Sensitivity(), "0000011");

    // Two separate presses give two points and one line joining them, so while entering there is
    // one line fewer than there are points.
    Clicks({QPoint(10, 10), QPoint(50, 10)});
    EXPECT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 2);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines().size(), 1);
    // The rubber band follows the pointer from the last point.
    Hover(QPoint(40, 30));
    // The rubber band runs from the last entered point, (50,10), to the pointer at (40,30).
    GraphicObjectLine* band = m_p_Panel->GetConstruction().GetRubberBand();
    EXPECT_TRUE(band->IsVisible());
    EXPECT_EQ(band->GetStartPoint().GetX(), 50.0f);
    EXPECT_EQ(band->GetEndPoint().GetY(), 30.0f);

    // The first press adds (30,40). The second press on that same point closes the figure without
    // adding a fourth point, so the stored figure has three coordinates.
    Clicks({QPoint(30, 40), QPoint(30, 40)});
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetPoints().isEmpty());
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetLines().isEmpty());
    // Closing moves the entered points into one stored figure and empties the point and line
    // lists.
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 1);
    GraphicObjectMultipoint* figure = m_p_Panel->GetConstruction().GetFigures()[0];
    // With the boxes as they start, the stored figure is a closed polygon.
    EXPECT_NE(dynamic_cast<GraphicObjectPolygon*>(figure), nullptr);
    EXPECT_TRUE(figure->IsClosedFigure());
    EXPECT_EQ(Coordinates(figure), "(10,10)(50,10)(30,40)");
    // After storing, the construction layer holds the object input.
    EXPECT_EQ(Objects()->GetActiveInputLayer(), m_p_Panel->GetLayer());
    // In editing with nothing selected, only "Start new" and "Draw into Image" are enabled.
    EXPECT_EQ(Sensitivity(), "1100000");
    // Entering and storing figures paints nothing, so no change has been counted.
    EXPECT_EQ(m_i_Changes, 0);

    // A one-point figure closed on itself is dropped.
    Named<QPushButton>(m_p_Panel, "NewButton")->click();
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Entering);
    // The first press adds (5,5); the second closes on it. The one-point figure is dropped, so the
    // figure count stays at 1 and no points are left.
    Clicks({QPoint(5, 5), QPoint(5, 5)});
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 1);
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetPoints().isEmpty());

    // "Complex" again with stored figures goes straight to editing.
    m_p_Panel->ActivateLine();
    // Another tool ends the construction and hides its layer, but the stored figure remains. That
    // figure is why the next "Complex" lands in Editing.
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Idle);
    EXPECT_FALSE(m_p_Panel->GetLayer()->IsVisible());
    m_p_Panel->ActivateConstruct();
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
}

TEST_F(GraphikBoxConstruct, AnotherToolMidEntryStoresTheFigureAsTheBoxesSay)
{
    // One entry run: the two box states, the points pressed, and how many figures the run should
    // add.
    struct Case
    {
        bool closed, spline;
        std::vector<QPoint> points;
        int figures;
    };
    // The runs are an open two-point polygon (one figure), a closed three-point spline (one
    // figure), and a closed entry of a single point, which stores nothing.
    const Case cases[] = {
        {false, false, {{10, 10}, {20, 30}}, 1},
        {true, true, {{10, 10}, {20, 30}, {40, 5}}, 1},
        {true, false, {{10, 10}}, 0},
    };
    for (const Case& c : cases) {
        m_p_Panel->ActivateConstruct();
        // From the second run on, stored figures send activation to Editing, so a new polygon is
        // started explicitly to get back to Entering.
        if (m_p_Panel->GetConstructState() != GraphikBox::Entering)
            m_p_Panel->ConstructNewPolygon();
        Named<QCheckBox>(m_p_Panel, "ClosedBox")->setChecked(c.closed);
        Named<QCheckBox>(m_p_Panel, "SplineBox")->setChecked(c.spline);
        // The spline preview is visible exactly when the Spline box is checked.
        EXPECT_EQ(m_p_Panel->GetConstruction().GetSplinePreview()->IsVisible(), c.spline);
        const int before = m_p_Panel->GetConstruction().GetFigures().size();
        Clicks(c.points);
        if (c.spline) {
            // The preview holds one coordinate per point pressed so far, for example 3 in the
            // spline run.
            EXPECT_EQ(m_p_Panel->GetConstruction().GetSplinePreview()->GetCoordinateCount(), (int)c.points.size());
        }
        // Changing the tool in the middle of an entry stores the entered points as a figure shaped
        // by the boxes, then leaves the construction idle with its layer hidden.
        m_p_Panel->ActivateRectangle();
        EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Idle);
        EXPECT_FALSE(m_p_Panel->GetLayer()->IsVisible());
        ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), before + c.figures);
        if (!c.figures)
            continue;
        // The figure just added is the last one in the list, and it keeps the box states and every
        // pressed point.
        GraphicObjectMultipoint* figure = m_p_Panel->GetConstruction().GetFigures().last();
        EXPECT_EQ(figure->IsClosedFigure(), c.closed);
        EXPECT_EQ(dynamic_cast<GraphicObjectSpline*>(figure) != nullptr, c.spline);
        EXPECT_EQ(figure->GetCoordinateCount(), (int)c.points.size());
    }
    // The rectangle tool paints as ever afterwards.
    Stroke({QPoint(2, 2), QPoint(6, 6)});
    EXPECT_EQ(Image()->Get(2, 2), LineInk);
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(GraphikBoxConstruct, PointsAreEditedInsertedAndDeleted)
{
    m_p_Panel->ActivateConstruct();
    // Four corners, then a repeat of (10,30), close a rectangle-shaped polygon:
    // (10,10),(40,10),(40,30),(10,30).
    Clicks({QPoint(10, 10), QPoint(40, 10), QPoint(40, 30), QPoint(10, 30), QPoint(10, 30)});
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 1);
    GraphicObjectMultipoint* figure = m_p_Panel->GetConstruction().GetFigures()[0];

    // "edit" opens the selected figure as points, one line per point.
    // "delete" counts selected objects against points as an unsigned number.
    SelectOnly(figure);
    // With only the figure selected, "edit" and "delete" join "Start new" and "Draw into Image".
    // "add" stays off because no point is selected.
    EXPECT_EQ(Sensitivity(), "1110100");
    Named<QPushButton>(m_p_Panel, "EditButton")->click();
    EXPECT_EQ(m_p_Panel->GetConstruction().GetEditedFigure(), figure);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 4);
    // The figure is closed, so it opens with four lines for four points: the fourth line joins the
    // last point back to the first. While it is edited, the figure is greyed and cannot be
    // selected.
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines().size(), 4);
    EXPECT_FALSE(figure->IsSelectable());
    EXPECT_EQ(figure->GetColor(), 0x777777u);
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    // With a figure open, the shape boxes come back on. "add" and "delete" wait for a selected
    // point.
    EXPECT_EQ(Sensitivity(), "1110011");

    // One point selected: "add" and "delete" are on; three: "delete" is off.
    SelectOnly(m_p_Panel->GetConstruction().GetPoints()[1]);
    EXPECT_EQ(Sensitivity(), "1111111");
    // Points 0 to 2 are selected, which together with point 1 from before makes three of the four
    // points. With that selection, "delete" turns off.
    for (int i = 0; i < 3; ++i)
        m_p_Panel->GetConstruction().GetPoints()[i]->SelectObject(true);
    m_p_Panel->ConstructSetSensitivity();
    EXPECT_EQ(Sensitivity(), "1110011");

    // Deleting two points keeps two and joins the lines round them.
    Objects()->DeselectAllObjects();
    m_p_Panel->GetConstruction().GetPoints()[1]->SelectObject(true);
    m_p_Panel->GetConstruction().GetPoints()[3]->SelectObject(true);
    m_p_Panel->ConstructDeletePoint();
    ASSERT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 2);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines()[0]->GetEndPoint().GetX(), 40.0f);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines()[0]->GetEndPoint().GetY(), 30.0f);
    // Never fewer than two.
    m_p_Panel->GetConstruction().GetPoints()[0]->SelectObject(true);
    // Point 0 is selected here, but with only two points left the delete leaves both.
    m_p_Panel->ConstructDeletePoint();
    EXPECT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 2);

    // "add" after point 0: pressed points go in after it, a press on the
    // last inserted one ends the insertion and stores the figure.
    SelectOnly(m_p_Panel->GetConstruction().GetPoints()[0]);
    Named<QPushButton>(m_p_Panel, "AddButton")->click();
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Inserting);
    // "add" after point 0 sets the insert index to 0, and only the shape boxes stay enabled while
    // inserting.
    EXPECT_EQ(m_p_Panel->GetConstruction().GetInsertIndex(), 0);
    EXPECT_EQ(Sensitivity(), "0000011");
    // (25,2) and (45,20) go in after point 0, in the order pressed. The repeated press on (45,20),
    // the last inserted point, ends the insertion. The result is (10,10)(25,2)(45,20)(40,30).
    Clicks({QPoint(25, 2), QPoint(45, 20), QPoint(45, 20)});
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetPoints().isEmpty());
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 1);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetFigures()[0], figure); // the same polygon, reused
    EXPECT_EQ(Coordinates(figure), "(10,10)(25,2)(45,20)(40,30)");
    // Storing the figure gives it back selectable, with colour 0 in place of the editing grey.
    EXPECT_TRUE(figure->IsSelectable());
    EXPECT_EQ(figure->GetColor(), 0u);

    // Switching to a spline while editing replaces the polygon at the end.
    SelectOnly(figure);
    // "edit" with the figure selected opens it again as points.
    m_p_Panel->ConstructEditPoint();
    Named<QCheckBox>(m_p_Panel, "SplineBox")->setChecked(true);
    Named<QCheckBox>(m_p_Panel, "ClosedBox")->setChecked(false);
    // With Closed Figure unchecked, the line that joins the last point to the first is hidden.
    EXPECT_FALSE(m_p_Panel->GetConstruction().GetLines().last()->IsVisible());
    // "edit" while the figure is open stores the points back. Because the Spline box is now
    // checked, the polygon is replaced by an open spline with the same four coordinates, and the
    // list still holds one figure.
    m_p_Panel->ConstructEditPoint();
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 1);
    GraphicObjectMultipoint* spline = m_p_Panel->GetConstruction().GetFigures()[0];
    EXPECT_NE(dynamic_cast<GraphicObjectSpline*>(spline), nullptr);
    EXPECT_FALSE(spline->IsClosedFigure());
    EXPECT_EQ(Coordinates(spline), "(10,10)(25,2)(45,20)(40,30)");

    // A selected figure is deleted with "delete".
    SelectOnly(spline);
    // When a figure is selected rather than points, "delete" removes the whole figure from the
    // list.
    m_p_Panel->ConstructDeletePoint();
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetFigures().isEmpty());
}

TEST_F(GraphikBoxConstruct, MovingAPointDragsItsTwoLines)
{
    m_p_Panel->ActivateConstruct();
    // Three points, closed with a second press on (40,30).
    Clicks({QPoint(10, 10), QPoint(40, 10), QPoint(40, 30), QPoint(40, 30)});
    SelectOnly(m_p_Panel->GetConstruction().GetFigures()[0]);
    m_p_Panel->ConstructEditPoint();
    ASSERT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 3);
    // Press on point 1 and drag it by (5, 6).
    Stroke({QPoint(40, 10), QPoint(43, 13), QPoint(45, 16)});
    const GeoCoordinate moved = m_p_Panel->GetConstruction().GetPoints()[1]->GetPosition();
    EXPECT_EQ(moved.GetX(), 45.0f);
    EXPECT_EQ(moved.GetY(), 16.0f);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines()[0]->GetEndPoint().GetX(), 45.0f);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetLines()[1]->GetStartPoint().GetY(), 16.0f);
    // Stored back by "edit" with no figure selected.
    Objects()->DeselectAllObjects();
    // "edit" with no figure selected writes the moved points back into the stored figure.
    m_p_Panel->ConstructEditPoint();
    EXPECT_EQ(Coordinates(m_p_Panel->GetConstruction().GetFigures()[0]), "(10,10)(45,16)(40,30)");
}

TEST_F(GraphikBoxConstruct, DrawIntoImagePaintsEveryStoredFigureOnce)
{
    // Filling is on, so the closed figure is painted filled. The open one is painted only as its
    // line.
    Named<QCheckBox>(m_p_Panel, "DrawInnerBox")->setChecked(true);
    m_p_Panel->ActivateConstruct();
    // The first figure is a closed rectangle outline from (10,10) to (40,30).
    Clicks({QPoint(10, 10), QPoint(40, 10), QPoint(40, 30), QPoint(10, 30), QPoint(10, 30)});
    Named<QPushButton>(m_p_Panel, "NewButton")->click();
    Named<QCheckBox>(m_p_Panel, "ClosedBox")->setChecked(false);
    // With Closed Figure unchecked, the second figure is an open vertical line at x=50 from y=5 to
    // y=40.
    Clicks({QPoint(50, 5), QPoint(50, 40), QPoint(50, 40)});
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 2);
    EXPECT_EQ(m_i_Changes, 0);
    // One press paints both stored figures in a single counted change.
    Named<QPushButton>(m_p_Panel, "DrawButton")->click();
    Expected expected(Image()->GetWidth(), Image()->GetHeight());
    expected.Rectangle(10, 10, 40, 30, 1, true);
    for (int y = 5; y <= 40; ++y)
        expected.Set(50, y, LineInk);
    EXPECT_EQ(expected.Compare(Image()), "");
    EXPECT_EQ(m_i_Changes, 1);
    // The figures stay for another run.
    EXPECT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 2);
    // Painting keeps the figures on the layer, so it still holds four objects.
    EXPECT_EQ(m_p_Panel->GetLayer()->GetObjectCount(), 4); // rubber band, preview, two figures
}

TEST_F(GraphikBoxConstruct, ReentrantSwitchesStayClean)
{
    // The extra layer must stay empty through every round. This shows that no construction objects
    // leak into whichever layer takes the input.
    GraphicObjectLayer* other = Objects()->CreateLayer("Other");
    for (int round = 0; round < 100; ++round) {
        m_p_Panel->ActivateConstruct();
        if (m_p_Panel->GetConstructState() != GraphikBox::Entering)
            m_p_Panel->ConstructNewPolygon();
        // o, from 0 to 6, shifts the points each round so that successive figures differ.
        const int o = round % 7;
        // Three points are left unclosed, so every round starts mid-entry.
        Clicks({QPoint(5 + o, 5), QPoint(30, 8 + o), QPoint(20, 30)});
        switch (round % 4) {
        case 0: // another tool arms the selection: reason 2 mid-entry
            m_p_Panel->ActivateEllipse();
            break;
        case 1: // "edit" stores the points and takes the object input
            // This first "edit" stores the three entered points as a figure. After selecting that
            // figure, the second "edit" opens it again.
            m_p_Panel->ConstructEditPoint();
            SelectOnly(m_p_Panel->GetConstruction().GetFigures().last());
            m_p_Panel->ConstructEditPoint();
            // another layer takes the object input: event 5 mid-edit
            Objects()->SetActiveLayer("Other");
            Objects()->ActivateInput(true);
            break;
        case 2: // closed on the last point, then the tool changes while editing
            // A second press on (20,30) closes the figure on its last point.
            Click(QPoint(20, 30));
            SelectOnly(m_p_Panel->GetConstruction().GetFigures().last());
            m_p_Panel->ConstructEditPoint();
            SelectOnly(m_p_Panel->GetConstruction().GetPoints()[0]);
            Named<QPushButton>(m_p_Panel, "AddButton")->click();
            EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Inserting) << round;
            Click(QPoint(12, 40));
            // The freehand tool is chosen while a point is being inserted.
            m_p_Panel->ActivateFreeDraw();
            break;
        default: // the spline box flips mid-entry, then "Complex" again
            // The branch runs on rounds where round % 4 is 3. Spline is checked when round % 8 is
            // 3 (rounds 3, 11, ...) and unchecked when it is 7 (rounds 7, 15, ...).
            Named<QCheckBox>(m_p_Panel, "SplineBox")->setChecked(round % 8 == 3);
            m_p_Panel->ActivateConstruct();
            break;
        }
        // Whatever path the round took, points are left only when a figure is open for editing.
        EXPECT_TRUE(m_p_Panel->GetConstruction().GetPoints().isEmpty() || m_p_Panel->GetConstructState() == GraphikBox::Editing)
            << round;
        // Keep the layer small: the figures go with "delete".
        if (m_p_Panel->GetConstructState() != GraphikBox::Editing)
            m_p_Panel->ActivateConstruct();
        Objects()->DeselectAllObjects();
        for (GraphicObjectMultipoint* figure : m_p_Panel->GetConstruction().GetFigures())
            figure->SelectObject(true);
        m_p_Panel->ConstructDeletePoint();
        // Deleting all selected figures must leave at most one, so the layer does not grow over
        // the hundred rounds.
        ASSERT_LE(m_p_Panel->GetConstruction().GetFigures().size(), 1) << round;
    }
    EXPECT_EQ(other->GetObjectCount(), 0);
    // No round painted anything.
    EXPECT_EQ(m_i_Changes, 0);
}

// The construction and the panels with objects of their own take the object
// input from each other: the holder is told and steps back at once, and
// switching it off later leaves the construction its input.
TEST_F(GraphikBoxConstruct, ObjectPanelsAndTheConstructionHandTheInputOver)
{
    // qobject_cast returns null if the panel is not of that class. The assertion then stops the
    // test before any use.
    MotiveBox* motive = qobject_cast<MotiveBox*>(m_p_Window->GetPanel(PanelFactory::MotivePanel));
    TestObjectBox* test = qobject_cast<TestObjectBox*>(m_p_Window->GetPanel(PanelFactory::TestObjectPanel));
    ASSERT_TRUE(motive && test);
    // This value is the callback the construction installs. Comparing it with the object manager's
    // current callback shows who holds the input.
    const Callback construction(GraphikBox::GraphicObjectCallbackCB, m_p_Panel);
    for (int round = 0; round < 100; ++round) {
        // The motive panel is shown and activated first, so that it holds the object input.
        motive->show();
        Named<QCheckBox>(motive, "ActiveBox")->setChecked(true);
        ASSERT_TRUE(motive->IsActive()) << round;
        m_p_Panel->ActivateConstruct();
        if (m_p_Panel->GetConstructState() != GraphikBox::Entering)
            m_p_Panel->ConstructNewPolygon();
        // Activating the construction makes the motive panel step back at once and hide its layer.
        EXPECT_FALSE(motive->IsActive()) << round;
        EXPECT_FALSE(motive->GetMotiveLayer()->IsVisible()) << round;

        // Three points and a repeated (20,30) close a figure, which puts the panel in Editing.
        Clicks({QPoint(5, 5), QPoint(30, 8), QPoint(20, 30), QPoint(20, 30)});
        ASSERT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing) << round;
        motive->hide();
        // Hiding the motive panel after it has stepped back leaves the input with the
        // construction.
        EXPECT_EQ(Objects()->GetActiveInputLayer(), m_p_Panel->GetLayer()) << round;
        EXPECT_TRUE(Objects()->GetEventCallback() == construction) << round;

        // Another layer takes the input mid-edit: the construction ends.
        if (round % 2)
            test->Activate();
        else
            motive->show();
        EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Idle) << round;
        EXPECT_FALSE(Objects()->GetEventCallback() == construction) << round;

        m_p_Panel->ActivateConstruct();
        Objects()->DeselectAllObjects();
        for (GraphicObjectMultipoint* figure : m_p_Panel->GetConstruction().GetFigures())
            figure->SelectObject(true);
        m_p_Panel->ConstructDeletePoint();
        // Every stored figure is selected and deleted, so each round starts with an empty list.
        ASSERT_TRUE(m_p_Panel->GetConstruction().GetFigures().isEmpty()) << round;
    }
    // The motive layer gained no objects from the handovers.
    EXPECT_EQ(motive->GetMotiveLayer()->GetObjectCount(), 0);
    EXPECT_EQ(m_i_Changes, 0);
}

// ---- documents

TEST_F(GraphikBoxConstruct, NewPanelWritesItsSettingsInOrder)
{
    ObjectDocument document;
    // WriteFile returns 0 on success, and the lambda writes the panel's section into the document.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Panel->WriteFile(&w, "GraphikBox"), 0); }));
    ASSERT_TRUE(document.OpenAtFirstStructure());
    // The keys of a fresh panel, in the order written. LineWidth 1, DrawInner 0, TransparencyOn 0
    // and TransparencyFactor 50 are its starting settings, and the braces give the structure type
    // of each nested section.
    const QStringList expected = {"LineWidth=1",       "LineColorWidget{QUColorOrPattern}",
                                  "DrawInner=0",       "InnerColorWidget{QUColorOrPattern}",
                                  "TransparencyOn=0",  "TransparencyFactor=50",
                                  "PolygonList{PolygonList}"};
    EXPECT_EQ(document.Entries(), expected);
}

TEST_F(GraphikBoxConstruct, SettingsAndFiguresTravelToAnotherWindow)
{
    Named<QULabelSlider>(m_p_Panel, "LineWidthSlider")->GetSlider()->setValue(4);
    Named<QCheckBox>(m_p_Panel, "DrawInnerBox")->setChecked(true);
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(true);
    Named<QULabelSlider>(m_p_Panel, "TransparencySlider")->GetSlider()->setValue(30);
    // Colour values are set directly on the choosers; they must come back unchanged in the other
    // window.
    Named<QUColorOrPattern>(m_p_Panel, "LineChooser")->SetColor(0x123456);
    Named<QUColorOrPattern>(m_p_Panel, "InnerChooser")->SetColor(0x654321);
    m_p_Panel->ActivateConstruct();
    // The first figure is a closed three-point polygon.
    Clicks({QPoint(10, 10), QPoint(40, 10), QPoint(25, 30), QPoint(25, 30)});
    Named<QPushButton>(m_p_Panel, "NewButton")->click();
    Named<QCheckBox>(m_p_Panel, "ClosedBox")->setChecked(false);
    Named<QCheckBox>(m_p_Panel, "SplineBox")->setChecked(true);
    // The second figure is an open spline: three points, with the repeated (60,40) ending the
    // entry.
    Clicks({QPoint(5, 40), QPoint(30, 44), QPoint(60, 40), QPoint(60, 40)});
    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 2);

    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Panel->WriteFile(&w, "GraphikBox"), 0); }));
    // The panel of a second window loads the section this panel wrote.
    GraphikBox* b = PanelOf(OtherWindow());
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(b->LoadFile(reader), 0);
    // "<end>" shows that loading consumed the whole section and nothing after it.
    EXPECT_EQ(document.NextKey(), "<end>");

    EXPECT_EQ(b->GetState().m_i_LineWidth, 4);
    EXPECT_EQ(Named<QULabelSlider>(b, "LineWidthSlider")->GetValue(), 4);
    EXPECT_TRUE(b->GetState().m_b_DrawInner);
    EXPECT_TRUE(Named<QCheckBox>(b, "DrawInnerBox")->isChecked());
    EXPECT_TRUE(b->GetState().m_b_TransparencyOn);
    EXPECT_EQ(b->GetState().m_i_TransparencyFactor, 30);
    EXPECT_EQ(Named<QUColorOrPattern>(b, "LineChooser")->GetColor(), 0x123456u);
    EXPECT_EQ(Named<QUColorOrPattern>(b, "InnerChooser")->GetColor(), 0x654321u);
    ASSERT_EQ(b->GetConstruction().GetFigures().size(), 2);
    EXPECT_NE(dynamic_cast<GraphicObjectPolygon*>(b->GetConstruction().GetFigures()[0]), nullptr);
    EXPECT_TRUE(b->GetConstruction().GetFigures()[0]->IsClosedFigure());
    EXPECT_EQ(Coordinates(b->GetConstruction().GetFigures()[0]), "(10,10)(40,10)(25,30)");
    EXPECT_NE(dynamic_cast<GraphicObjectSpline*>(b->GetConstruction().GetFigures()[1]), nullptr);
    EXPECT_FALSE(b->GetConstruction().GetFigures()[1]->IsClosedFigure());
    EXPECT_EQ(Coordinates(b->GetConstruction().GetFigures()[1]), "(5,40)(30,44)(60,40)");
    EXPECT_EQ(b->GetConstruction().GetFigures()[1]->GetObjectType(), GraphicObjectTypeSpline);
    // The layer holds four objects: the rubber band, the spline preview and the two loaded
    // figures.
    EXPECT_EQ(b->GetLayer()->GetObjectCount(), 4);
    // Loading changes no state.
    EXPECT_EQ(b->GetConstructState(), GraphikBox::Idle);

    // Loading into a panel that is editing drops the points in progress
    // and the old figures, and keeps the state.
    SelectOnly(m_p_Panel->GetConstruction().GetFigures()[0]);
    // The panel is opened for editing on its first figure before loading.
    m_p_Panel->ConstructEditPoint();
    ASSERT_FALSE(m_p_Panel->GetConstruction().GetPoints().isEmpty());
    reader = document.OpenAtFirstStructure();
    // Loading replaces the figures with the two read from the document and closes the figure that
    // was open.
    m_p_Panel->LoadFile(reader);
    EXPECT_TRUE(m_p_Panel->GetConstruction().GetPoints().isEmpty());
    EXPECT_EQ(m_p_Panel->GetConstruction().GetEditedFigure(), nullptr);
    EXPECT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 2);
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    // Still four objects, so the old figures and points did not stay on the layer next to the
    // loaded ones.
    EXPECT_EQ(m_p_Panel->GetLayer()->GetObjectCount(), 4);
}

TEST_F(GraphikBoxConstruct, WindowDocumentCarriesTheFigures)
{
    Named<QULabelSlider>(m_p_Panel, "LineWidthSlider")->GetSlider()->setValue(3);
    m_p_Panel->ActivateConstruct();
    Clicks({QPoint(10, 10), QPoint(40, 10), QPoint(25, 30), QPoint(25, 30)});
    const QString path = m_Home.filePath("figures.tessel");
    ASSERT_EQ(m_p_Window->SaveFile(path), 0);
    MainFrame* other = MainFrame::NewPicture(path);
    ASSERT_TRUE(other);
    m_l_Extra.push_back(other);
    GraphikBox* b = PanelOf(other);
    EXPECT_EQ(b->GetState().m_i_LineWidth, 3);
    ASSERT_EQ(b->GetConstruction().GetFigures().size(), 1);
    EXPECT_EQ(Coordinates(b->GetConstruction().GetFigures()[0]), "(10,10)(40,10)(25,30)");
}

TEST_F(GraphikBoxConstruct, HostileDocumentsAreClampedOrRefused)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        w.StartStructure("GraphikBox", "GraphikBox");
        // Values out of range or malformed: a huge line width, a negative transparency factor, and
        // a non-number for DrawInner.
        w.AddValue("LineWidth", 1000000);
        w.AddValue("TransparencyFactor", -5);
        w.AddValue("DrawInner", "0x");
        // A colour section with an unknown structure type. Loading leaves the line colour at
        // LineInk.
        w.StartStructure("LineColorWidget", "Strange");
        w.AddValue("LineWidth", 7);
        w.FinishStructure();
        w.StartStructure("PolygonList", "PolygonList");
        // The claimed count of 99 is not trusted: only the three figures that load are stored.
        w.AddValue("NumberOfObjects", 99);
        // Non-finite and far points, in a polygon that claims to be an image.
        WriteFigure(w, "Polygon", 5, {"nan,1", "1e30,5", "inf,2", "3,4", "-1e30,-1e30", "3,-inf"});
        WriteFigure(w, "Spline", 8, {"7,7"});
        WriteFigure(w, "Spline", 8, {"1e30,1e30", "5,5", "-1e30,3", "20,-1e30"});
        // A kind the list does not hold.
        w.StartStructure("Ellipse", "GraphicObjectEllipse");
        w.AddValue("ObjectType", 4);
        w.FinishStructure();
        w.FinishStructure();
        w.FinishStructure();
        w.AddValue("After", 1);
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    m_p_Panel->LoadFile(reader);
    // The reader is left at "After", the first key past the panel's section.
    EXPECT_EQ(document.NextKey(), "After");
    // The width of 1000000 is limited to 30, and the slider shows the same value.
    EXPECT_EQ(m_p_Panel->GetState().m_i_LineWidth, 30);
    EXPECT_EQ(Named<QULabelSlider>(m_p_Panel, "LineWidthSlider")->GetValue(), 30);
    // -5 becomes 0, and "0x" reads as false.
    EXPECT_EQ(m_p_Panel->GetState().m_i_TransparencyFactor, 0);
    EXPECT_FALSE(m_p_Panel->GetState().m_b_DrawInner);
    EXPECT_EQ(Named<QUColorOrPattern>(m_p_Panel, "LineChooser")->GetColor(), LineInk);

    ASSERT_EQ(m_p_Panel->GetConstruction().GetFigures().size(), 3);
    GraphicObjectMultipoint* far = m_p_Panel->GetConstruction().GetFigures()[0];
    // The type 5 written in the document is loaded as a polygon.
    EXPECT_EQ(far->GetObjectType(), GraphicObjectTypePolygon);
    EXPECT_EQ(Coordinates(far), "(1000000,5)(3,4)(-1000000,-1000000)");
    // The one-point spline is kept in the list with its single coordinate.
    EXPECT_EQ(m_p_Panel->GetConstruction().GetFigures()[1]->GetCoordinateCount(), 1);

    // All four spline points are finite, so each is kept, with far values limited to ±1000000.
    EXPECT_EQ(Coordinates(m_p_Panel->GetConstruction().GetFigures()[2]), "(1000000,1000000)(5,5)(-1000000,3)(20,-1000000)");

    // Painting them, wide and filled, stays inside the image and does not
    // hang; the one-point spline is left out.
    Named<QCheckBox>(m_p_Panel, "DrawInnerBox")->setChecked(true);
    m_p_Panel->ActivateConstruct();
    ASSERT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Editing);
    Named<QPushButton>(m_p_Panel, "DrawButton")->click();
    // Painting the far figures wide and filled ends, and counts exactly one change.
    EXPECT_EQ(m_i_Changes, 1);

    // Editing the one-point figure and leaving gives it back selectable.
    GraphicObjectMultipoint* single = m_p_Panel->GetConstruction().GetFigures()[1];
    SelectOnly(single);
    m_p_Panel->ConstructEditPoint();
    // Editing the one-point figure gives a single point.
    EXPECT_EQ(m_p_Panel->GetConstruction().GetPoints().size(), 1);
    // Leaving through another tool ends the editing and restores the figure's state.
    m_p_Panel->ActivatePoint();
    EXPECT_EQ(m_p_Panel->GetConstructState(), GraphikBox::Idle);
    EXPECT_TRUE(single->IsSelectable());
    EXPECT_EQ(single->GetColor(), 0u);
}

// A figure whose pattern cannot be written fails the section, so that the
// save is not taken for a success.
TEST_F(GraphikBoxConstruct, SectionThatCannotBeWrittenFails)
{
    // A 4×4 pattern filled with one colour becomes the inner style, so that the panel's section
    // carries a pattern.
    PixelBuffer pattern(4, 4, 32, false, false, false);
    pattern.Clean(0x112233);
    Named<QUColorOrPattern>(m_p_Panel, "InnerChooser")->SetPattern(&pattern);
    QTemporaryDir dir;
    TesselFileWriter writer;
    // The path names a subdirectory that does not exist inside the temporary directory. Opening
    // still reports 0, and the failure shows up only at Close.
    ASSERT_EQ(writer.OpenForWrite(dir.filePath("missing/shapes.tessel")), 0);
    EXPECT_EQ(m_p_Panel->WriteFile(&writer, "GraphikBox"), 0);
    // The pattern is held in memory; the document that cannot be written
    // fails as a whole.
    EXPECT_EQ(writer.Close(), -1);
    EXPECT_FALSE(writer.GetFailure().isEmpty());
}

// A window closed in any state of the construction goes without touching
// freed objects, and leaves the other windows as they were.
TEST_F(GraphikBoxConstruct, WindowClosedMidConstructionIsClean)
{
    // The construction states are used as ints so that one loop can cover all three.
    for (int state : {GraphikBox::Entering, GraphikBox::Editing, GraphikBox::Inserting}) {
        MainFrame* other = OtherWindow();
        GraphikBox* b = PanelOf(other);
        // The second window gets its own 40×30 white image to press on.
        PixelBuffer* image = new PixelBuffer(40, 30, 32, false, false, true);
        image->Clean(White);
        other->ReplaceNewImage(image, "other.png");
        other->show();
        b->show();
        b->ActivateConstruct();
        DrawingArea* area = other->GetImageFrame()->GetDrawingArea();
        // Each one-point stroke on the second window's view adds one point: (5,5), (20,5) and
        // (20,20).
        for (QPoint p : {QPoint(5, 5), QPoint(20, 5), QPoint(20, 20)})
            ::Stroke(area, {p});
        if (state != GraphikBox::Entering) {
            ::Stroke(area, {QPoint(20, 20)});
            Objects(other)->DeselectAllObjects();
            b->GetConstruction().GetFigures()[0]->SelectObject(true);
            b->ConstructEditPoint();
        }
        if (state == GraphikBox::Inserting) {
            Objects(other)->DeselectAllObjects();
            // Selecting point 1 and pressing "add" puts the second panel into Inserting.
            b->GetConstruction().GetPoints()[1]->SelectObject(true);
            b->ConstructSetSensitivity();
            Named<QPushButton>(b, "AddButton")->click();
        }
        ASSERT_EQ(b->GetConstructState(), state);
        // The window leaves the application frame, and its entry is dropped from m_l_Extra before
        // it is deleted here.
        m_p_Frame->RemoveMainFrame(other);
        m_l_Extra.pop_back();
        delete other;
    }
    // This window's panel works on as before.
    m_p_Panel->ActivateLine();
    Stroke({QPoint(5, 5), QPoint(15, 5)});
    EXPECT_EQ(Image()->Get(10, 5), LineInk);
}
