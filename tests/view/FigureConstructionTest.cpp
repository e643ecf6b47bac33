// Polygons and splines built point by point on a layer, without a window:
// entering, closing, inserting, moving and deleting points, the figures
// stored from them, and what the layer holds after each step.
#include "FigureConstruction.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Coordinates are truncated to int, so the tests compare short strings such as "(10,10)".
std::string Text(GeoCoordinate c) { return std::string("(").append(std::to_string((int)c.GetX())) + "," + std::to_string((int)c.GetY()) + ")"; }

// The construction's point objects in order.
std::string Points(const FigureConstruction& c)
{
    std::string s;
    for (GraphicObjectPoint* p : c.GetPoints())
        s += Text(p->GetPosition());
    return s;
}

// Each line as start-end followed by a space.
std::string Lines(const FigureConstruction& c)
{
    std::string s;
    for (GraphicObjectLine* l : c.GetLines())
        s += Text(l->GetStartPoint()) + "-" + Text(l->GetEndPoint()) + " ";
    return s;
}

// The coordinates the figure itself stores, as opposed to the point objects on the layer.
std::string Coordinates(GraphicObjectMultipoint* figure)
{
    std::string s;
    for (int i = 0; i < figure->GetCoordinateCount(); ++i)
        s += Text(figure->GetCoordinate(i));
    return s;
}

// Builds a polygon off the layer, to be handed over as a unique_ptr.
std::unique_ptr<GraphicObjectMultipoint> Polygon(std::initializer_list<GeoCoordinate> points, bool closed)
{
    auto figure = std::make_unique<GraphicObjectPolygon>();
    for (GeoCoordinate p : points)
        figure->AddCoordinate(p);
    figure->SetClosedFigure(closed);
    return figure;
}

class FigureConstructionTest : public ::testing::Test
{
protected:
    // Declared before m_Construction, so the layer is built first and destroyed last, outliving
    // the construction that points to it.
    GraphicObjectLayer m_Layer{"Figures"};
    FigureConstruction m_Construction{&m_Layer};

    // Opens the only figure for editing, as "edit" does.
    GraphicObjectMultipoint* OpenOnly(std::initializer_list<GeoCoordinate> points)
    {
        m_Construction.AddFigure(Polygon(points, true));
        GraphicObjectMultipoint* figure = m_Construction.GetFigures().last();
        m_Construction.SetEditedFigure(figure);
        // Opening succeeds only for a figure with points, and it makes the point and line objects
        // the tests then read.
        EXPECT_TRUE(m_Construction.OpenFigure(figure));
        return figure;
    }
};

} // namespace

TEST_F(FigureConstructionTest, PointsAreEnteredAndClosedOnTheLastOne)
{
    // The rubber band and the spline preview, hidden.
    ASSERT_EQ(m_Layer.GetObjectCount(), 2);
    EXPECT_FALSE(m_Construction.GetRubberBand()->IsVisible());
    EXPECT_FALSE(m_Construction.GetSplinePreview()->IsVisible());

    RectRegion region;
    // false starts a new figure rather than inserting. Each press reports what it did and widens
    // region by the area to repaint.
    EXPECT_EQ(m_Construction.PressAt(10, 10, false, region), FigureConstruction::Added);
    EXPECT_FALSE(region.IsEmpty());
    EXPECT_EQ(m_Construction.PressAt(50, 10, false, region), FigureConstruction::Added);
    EXPECT_EQ(Lines(m_Construction), "(10,10)-(50,10) ");

    // Hovering moves the band from the last point to the pointer.
    const RectRegion hover = m_Construction.HoverAt(40, 30);
    EXPECT_FALSE(hover.IsEmpty());
    EXPECT_TRUE(m_Construction.GetRubberBand()->IsVisible());
    EXPECT_EQ(Text(m_Construction.GetRubberBand()->GetStartPoint()), "(50,10)");
    EXPECT_EQ(Text(m_Construction.GetRubberBand()->GetEndPoint()), "(40,30)");

    EXPECT_EQ(m_Construction.PressAt(30, 40, false, region), FigureConstruction::Added);
    // Pressing the last point again closes the figure and adds the line back to the first point.
    EXPECT_EQ(m_Construction.PressAt(30, 40, false, region), FigureConstruction::Closed);
    EXPECT_EQ(Points(m_Construction), "(10,10)(50,10)(30,40)");
    EXPECT_EQ(Lines(m_Construction), "(10,10)-(50,10) (50,10)-(30,40) (30,40)-(10,10) ");
    // The band has no origin any more: the pointer moves it no longer.
    EXPECT_TRUE(m_Construction.HoverAt(0, 0).IsEmpty());

    // The first flag false keeps the polygon kind, and the second true stores it closed.
    m_Construction.StoreFigure(false, true);
    ASSERT_EQ(m_Construction.GetFigures().size(), 1);
    GraphicObjectMultipoint* figure = m_Construction.GetFigures()[0];
    EXPECT_NE(dynamic_cast<GraphicObjectPolygon*>(figure), nullptr);
    EXPECT_TRUE(figure->IsClosedFigure());
    EXPECT_EQ(Coordinates(figure), "(10,10)(50,10)(30,40)");
    // The layer holds the band and preview (2), the points (3), the lines (3) and the stored
    // figure (1).
    EXPECT_EQ(m_Layer.GetObjectCount(), 2 + 3 + 3 + 1);

    m_Construction.DeletePoints();
    EXPECT_TRUE(m_Construction.GetPoints().isEmpty());
    EXPECT_TRUE(m_Construction.GetLines().isEmpty());
    // The 3 points and 3 lines go; the band, the preview and the figure stay.
    EXPECT_EQ(m_Layer.GetObjectCount(), 3);
}

TEST_F(FigureConstructionTest, PointsGoInAfterTheChosenOneUntilTheLastIsPressedAgain)
{
    // While open, the figure cannot be selected and is drawn in EditedColor.
    GraphicObjectMultipoint* figure = OpenOnly({{10, 10}, {40, 10}, {40, 30}});
    EXPECT_FALSE(figure->IsSelectable());
    EXPECT_EQ(figure->GetColor(), FigureConstruction::EditedColor);
    // One line per point, the last back to the first.
    EXPECT_EQ(Lines(m_Construction), "(10,10)-(40,10) (40,10)-(40,30) (40,30)-(10,10) ");

    // Insertion starts only from one of the construction's points, never from a figure.
    EXPECT_FALSE(m_Construction.StartInsertion(figure));
    ASSERT_TRUE(m_Construction.StartInsertion(m_Construction.GetPoints()[0]));
    EXPECT_EQ(m_Construction.GetInsertIndex(), 0);
    RectRegion region;
    // Each point goes in after the one inserted before it, so the index moves from 0 to 1 and then
    // to 2.
    EXPECT_EQ(m_Construction.PressAt(25, 2, true, region), FigureConstruction::Added);
    EXPECT_EQ(m_Construction.GetInsertIndex(), 1);
    EXPECT_EQ(m_Construction.PressAt(45, 20, true, region), FigureConstruction::Added);
    EXPECT_EQ(Points(m_Construction), "(10,10)(25,2)(45,20)(40,10)(40,30)");
    // Pressing the last inserted point again ends the insertion, and the index returns to -1.
    EXPECT_EQ(m_Construction.PressAt(45, 20, true, region), FigureConstruction::Closed);
    EXPECT_EQ(m_Construction.GetInsertIndex(), -1);
    EXPECT_EQ(Lines(m_Construction),
              "(10,10)-(25,2) (25,2)-(45,20) (45,20)-(40,10) (40,10)-(40,30) (40,30)-(10,10) ");
    // With no insertion going on a press inserts nothing.
    EXPECT_EQ(m_Construction.PressAt(1, 1, true, region), FigureConstruction::Ignored);

    // Stored as the same kind: the edited figure itself, given back.
    m_Construction.StoreFigure(false, false);
    ASSERT_EQ(m_Construction.GetFigures().size(), 1);
    EXPECT_EQ(m_Construction.GetFigures()[0], figure);
    EXPECT_EQ(Coordinates(figure), "(10,10)(25,2)(45,20)(40,10)(40,30)");
    // The second flag false stores the figure open, and giving it back restores selection and
    // colour 0.
    EXPECT_FALSE(figure->IsClosedFigure());
    EXPECT_TRUE(figure->IsSelectable());
    EXPECT_EQ(figure->GetColor(), 0u);
}

TEST_F(FigureConstructionTest, AnotherKindReplacesTheEditedFigure)
{
    OpenOnly({{1, 2}, {3, 4}});
    // The count is taken before storing, to show that the replacement leaves it unchanged.
    const int objects = m_Layer.GetObjectCount();
    // The spline flag meets an edited polygon: a new spline takes the coordinates, and the polygon
    // goes.
    m_Construction.StoreFigure(true, false);
    ASSERT_EQ(m_Construction.GetFigures().size(), 1);
    GraphicObjectMultipoint* spline = m_Construction.GetFigures()[0];
    EXPECT_NE(dynamic_cast<GraphicObjectSpline*>(spline), nullptr);
    EXPECT_EQ(Coordinates(spline), "(1,2)(3,4)");
    // The replaced figure is no longer the edited one.
    EXPECT_EQ(m_Construction.GetEditedFigure(), nullptr);
    EXPECT_EQ(m_Layer.GetObjectCount(), objects); // one figure out, one in
}

TEST_F(FigureConstructionTest, DeletingPointsJoinsTheirLinesAndKeepsTwo)
{
    GraphicObjectMultipoint* figure = OpenOnly({{10, 10}, {40, 10}, {40, 30}, {10, 30}});
    // Deleting points 1 and 3 of four leaves (10,10) and (40,30), and their neighbours' lines are
    // joined.
    m_Construction.GetPoints()[1]->SelectObject(true);
    m_Construction.GetPoints()[3]->SelectObject(true);
    m_Construction.DeleteSelected();
    EXPECT_EQ(Points(m_Construction), "(10,10)(40,30)");
    EXPECT_EQ(Lines(m_Construction), "(10,10)-(40,30) (40,30)-(10,10) ");
    m_Construction.GetPoints()[0]->SelectObject(true);
    // Deleting another point would leave one, so the construction keeps two.
    m_Construction.DeleteSelected();
    EXPECT_EQ(m_Construction.GetPoints().size(), 2);

    // A selected figure goes, with its place as the edited one.
    figure->SelectObject(true);
    m_Construction.DeleteSelected();
    EXPECT_TRUE(m_Construction.GetFigures().isEmpty());
    EXPECT_EQ(m_Construction.GetEditedFigure(), nullptr);
    // What remains is the band and preview, 2 points and 2 lines; the figure is gone.
    EXPECT_EQ(m_Layer.GetObjectCount(), 2 + 2 + 2);
}

TEST_F(FigureConstructionTest, LinesFollowAMovedPoint)
{
    OpenOnly({{10, 10}, {40, 10}, {40, 30}});
    GraphicObjectPoint* point = m_Construction.GetPoints()[0];
    // Moving a point leaves its lines behind. FollowPoint moves the lines at both of its ends and
    // widens region.
    point->MoveOffset(5, 6);
    RectRegion region;
    ASSERT_TRUE(m_Construction.FollowPoint(point, region));
    EXPECT_FALSE(region.IsEmpty());
    EXPECT_EQ(Lines(m_Construction), "(15,16)-(40,10) (40,10)-(40,30) (40,30)-(15,16) ");
    // A figure is not one of the construction's points, so FollowPoint returns false.
    EXPECT_FALSE(m_Construction.FollowPoint(m_Construction.GetFigures()[0], region));
}

TEST_F(FigureConstructionTest, LastLinesAndSplinePreviewShowAsAsked)
{
    OpenOnly({{10, 10}, {40, 10}, {40, 30}});
    m_Construction.SetLastLinesVisible(false);
    EXPECT_TRUE(m_Construction.GetLines()[1]->IsVisible());
    EXPECT_FALSE(m_Construction.GetLines()[2]->IsVisible());
    m_Construction.SetLastLinesVisible(true);
    EXPECT_TRUE(m_Construction.GetLines()[2]->IsVisible());

    // The first flag shows the preview, and the second false leaves it open; it takes the three
    // points.
    EXPECT_FALSE(m_Construction.UpdateSplinePreview(true, false).IsEmpty());
    GraphicObjectSpline* preview = m_Construction.GetSplinePreview();
    EXPECT_TRUE(preview->IsVisible());
    EXPECT_FALSE(preview->IsClosedFigure());
    EXPECT_EQ(Coordinates(preview), "(10,10)(40,10)(40,30)");
    // Hiding the preview returns an empty region.
    EXPECT_TRUE(m_Construction.UpdateSplinePreview(false, false).IsEmpty());
    EXPECT_FALSE(preview->IsVisible());
}

// A figure without points opens as nothing and stays as it was; giving
// back the edited figure makes it selectable again.
TEST_F(FigureConstructionTest, EmptyFigureOpensAsNothing)
{
    // A spline without coordinates, handed over directly.
    m_Construction.AddFigure(std::make_unique<GraphicObjectSpline>());
    GraphicObjectMultipoint* empty = m_Construction.GetFigures()[0];
    m_Construction.SetEditedFigure(empty);
    // It has no points, so opening fails and the figure stays selectable.
    EXPECT_FALSE(m_Construction.OpenFigure(empty));
    EXPECT_TRUE(empty->IsSelectable());
    // OpenOnly adds a second figure and makes it the edited one.
    GraphicObjectMultipoint* figure = OpenOnly({{1, 1}});
    m_Construction.ReleaseEditedFigure();
    EXPECT_TRUE(figure->IsSelectable());
    EXPECT_EQ(figure->GetColor(), 0u);
    EXPECT_EQ(m_Construction.GetEditedFigure(), nullptr);
    m_Construction.DeleteAllFigures();
    m_Construction.DeletePoints();
    // With both figures and the points deleted, only the band and the preview remain.
    EXPECT_EQ(m_Layer.GetObjectCount(), 2);
}

// Without a layer nothing is built and a figure handed over is dropped.
TEST(FigureConstructionWithoutLayer, BuildsNothing)
{
    // A null layer: every call must be harmless, and the figure handed over is not kept.
    FigureConstruction construction(nullptr);
    RectRegion region;
    EXPECT_EQ(construction.PressAt(1, 1, false, region), FigureConstruction::Ignored);
    EXPECT_TRUE(construction.HoverAt(1, 1).IsEmpty());
    construction.AddFigure(Polygon({{1, 1}, {2, 2}}, false));
    EXPECT_TRUE(construction.GetFigures().isEmpty());
    construction.StoreFigure(true, true);
    construction.DeletePoints();
    construction.DeleteSelected();
    EXPECT_TRUE(construction.UpdateSplinePreview(true, true).IsEmpty());
}
