/*
 * Builds polygons and splines on a graphic layer from clicked points, and reopens them for
 * editing. During construction each corner is a GraphicObjectPoint in m_l_Points, and line i in
 * m_l_Lines, unselectable, runs from point i to point i + 1. A rubber band runs from
 * m_p_RubberOrigin to the mouse, and a spline preview mirrors the points. StoreFigure copies the
 * points into a polygon or spline kept in m_l_Figures, and OpenFigure turns a figure back into
 * points and lines. Points, lines and figures made here are removed from the layer and deleted
 * here as well.
 */
#include "FigureConstruction.h"

#include "GeoCoordinate.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "TesselFileWriter.h"

FigureConstruction::FigureConstruction(GraphicObjectLayer* layer) : m_p_Layer(layer)
{
    if (!m_p_Layer)
        return;
    // The rubber band and the spline preview are made once, hidden and unselectable, and shown
    // only when needed; without a layer neither exists.
    m_p_RubberBand = new GraphicObjectLine(0.0f, 0.0f, 0.0f, 0.0f);
    m_p_RubberBand->SetVisible(false);
    m_p_RubberBand->SetSelectable(false);
    m_p_Layer->AddObject(m_p_RubberBand);
    m_p_SplinePreview = new GraphicObjectSpline();
    m_p_SplinePreview->SetVisible(false);
    m_p_SplinePreview->SetSelectable(false);
    m_p_Layer->AddObject(m_p_SplinePreview);
}

bool FigureConstruction::IsFigure(GraphicObject* object) const
{
    return dynamic_cast<GraphicObjectPolygon*>(object) || dynamic_cast<GraphicObjectSpline*>(object);
}

GraphicObjectPoint* FigureConstruction::NewPoint(int index, float x, float y)
{
    GraphicObjectPoint* point = new GraphicObjectPoint(x, y);
    m_l_Points.insert(index, point);
    m_p_Layer->AddObject(point);
    return point;
}

GraphicObjectLine* FigureConstruction::NewLine(int index, float x1, float y1, float x2, float y2)
{
    GraphicObjectLine* line = new GraphicObjectLine(x1, y1, x2, y2);
    line->SetSelectable(false);
    m_l_Lines.insert(index, line);
    m_p_Layer->AddObject(line);
    return line;
}

void FigureConstruction::DeleteLayerObject(GraphicObject* object)
{
    m_p_Layer->RemoveObject(object);
    delete object;
}

// ---- input

FigureConstruction::Press FigureConstruction::PressAt(float x, float y, bool inserting, RectRegion& region)
{
    if (!m_p_Layer)
        return Ignored;
    if (m_l_Points.isEmpty()) {
        m_p_RubberOrigin = NewPoint(0, x, y);
        region = m_p_RubberOrigin->GetSize();
        return Added;
    }
    if (inserting) {
        // Inserting needs a valid point with a line leaving it at m_i_InsertIndex, as
        // StartInsertion leaves it.
        if (m_i_InsertIndex < 0 || m_i_InsertIndex >= m_l_Points.size() || m_i_InsertIndex >= m_l_Lines.size())
            return Ignored;
        const int i = m_i_InsertIndex;
        GraphicObjectPoint* p = m_l_Points[i];
        const GeoCoordinate at = p->GetPosition();
        // A second press on the point just inserted ends the insertion. Worked: points A, B, C
        // with lines AB, BC, CA, inserting after A. A press at X gives points A, X, B, C, a line
        // from A to X and a zero-length line at X; pressing X again points that line at B.
        if (at.GetX() == x && at.GetY() == y) {
            // The line after the last inserted point goes back to the next one.
            GraphicObjectLine* line = m_l_Lines[i];
            const GeoCoordinate next = m_l_Points[(i + 1) % m_l_Points.size()]->GetPosition();
            line->SetPosition(at.GetX(), at.GetY(), next.GetX(), next.GetY());
            m_p_RubberOrigin = nullptr;
            m_i_InsertIndex = -1;
            region = line->GetSize();
            return Closed;
        }
        GraphicObjectPoint* added = NewPoint(i + 1, x, y);
        m_l_Lines[i]->SetEndPoint(x, y);
        NewLine(i + 1, x, y, x, y);
        m_p_RubberOrigin = added;
        m_i_InsertIndex = i + 1;
        region = added->GetSize();
        region.AddRegion(p->GetSize());
        return Added;
    }
    GraphicObjectPoint* last = m_l_Points.last();
    const GeoCoordinate at = last->GetPosition();
    // A press exactly on the last point closes the figure with a line back to the first point, so
    // a closed figure has as many lines as points.
    if (at.GetX() == x && at.GetY() == y) {
        const GeoCoordinate first = m_l_Points.first()->GetPosition();
        NewLine(m_l_Lines.size(), at.GetX(), at.GetY(), first.GetX(), first.GetY());
        m_p_RubberOrigin = nullptr;
        region = last->GetSize();
        region.AddRegion(m_l_Points.first()->GetSize());
        return Closed;
    }
    // Otherwise the point is appended with a line from the previous last point; the returned
    // region covers both points for repainting.
    GraphicObjectPoint* added = NewPoint(m_l_Points.size(), x, y);
    NewLine(m_l_Lines.size(), at.GetX(), at.GetY(), x, y);
    m_p_RubberOrigin = added;
    region = added->GetSize();
    region.AddRegion(last->GetSize());
    return Added;
}

RectRegion FigureConstruction::HoverAt(float x, float y)
{
    RectRegion region;
    if (m_l_Points.isEmpty() || !m_p_RubberOrigin)
        return region;
    // The band's old extent is taken before the move, so the region repaints both where it was and
    // where it is.
    region = m_p_RubberBand->GetSize();
    const GeoCoordinate origin = m_p_RubberOrigin->GetPosition();
    m_p_RubberBand->SetPosition(origin.GetX(), origin.GetY(), x, y);
    m_p_RubberBand->SetVisible(true);
    region.AddRegion(m_p_RubberBand->GetSize());
    return region;
}

bool FigureConstruction::FollowPoint(GraphicObject* object, RectRegion& region)
{
    // Any object of the layer may have moved: a figure is no point.
    const int i = m_l_Points.indexOf(dynamic_cast<GraphicObjectPoint*>(object));
    // Point i has line i - 1 arriving and line i leaving; for point 0 the arriving line is taken
    // as the last one. A point without a leaving line returns false.
    if (i < 0 || m_l_Lines.isEmpty() || i >= m_l_Lines.size())
        return false;
    GraphicObjectLine* before = m_l_Lines[i > 0 ? i - 1 : m_l_Lines.size() - 1];
    GraphicObjectLine* after = m_l_Lines[i];
    const GeoCoordinate position = m_l_Points[i]->GetPosition();
    region = before->GetSize();
    region.AddRegion(after->GetSize());
    before->SetEndPoint(position);
    after->SetStartPoint(position);
    region.AddRegion(before->GetSize());
    region.AddRegion(after->GetSize());
    return true;
}

bool FigureConstruction::StartInsertion(GraphicObject* selected)
{
    const int i = m_l_Points.indexOf(dynamic_cast<GraphicObjectPoint*>(selected));
    if (!selected || i < 0 || i >= m_l_Lines.size())
        return false;
    m_i_InsertIndex = i;
    m_p_RubberOrigin = m_l_Points[i];
    // Line i collapses onto its start, at the selected point, until PressAt sets its end to the
    // next inserted point.
    m_l_Lines[i]->SetEndPoint(m_l_Lines[i]->GetStartPoint());
    return true;
}

void FigureConstruction::DropRubberBand()
{
    m_p_RubberOrigin = nullptr;
    if (m_p_RubberBand)
        m_p_RubberBand->SetVisible(false);
}

void FigureConstruction::ShowRubberBandForInsertion()
{
    if (!m_p_RubberBand)
        return;
    m_p_RubberBand->SetPosition(-1.0f, -1.0f, -1.0f, -1.0f);
    m_p_RubberBand->SetVisible(true);
}

// ---- points and figures

void FigureConstruction::DeletePoints()
{
    // The lists are cleared even without a layer; the rubber band exists whenever the layer does.
    if (m_p_Layer) {
        for (GraphicObjectPoint* point : m_l_Points)
            DeleteLayerObject(point);
        for (GraphicObjectLine* line : m_l_Lines)
            DeleteLayerObject(line);
        m_p_RubberBand->SetVisible(false);
    }
    m_l_Points.clear();
    m_l_Lines.clear();
    m_p_RubberOrigin = nullptr;
    m_i_InsertIndex = -1;
}

void FigureConstruction::StoreFigure(bool spline, bool closed)
{
    if (!m_p_Layer)
        return;
    GraphicObjectMultipoint* figure = m_p_EditedFigure;
    // The edited figure is reused only when it has the requested kind; its coordinates are
    // replaced and its edit look is undone. Otherwise it is removed and deleted, and a new figure
    // is made, which does not become m_p_EditedFigure.
    if (figure && (dynamic_cast<GraphicObjectSpline*>(figure) != nullptr) == spline) {
        figure->RemoveAllCoordinates();
        figure->SetSelectable(true);
        figure->SetColor(0);
    } else {
        if (figure) {
            m_p_EditedFigure = nullptr;
            RemoveObject(figure);
        }
        figure = spline ? static_cast<GraphicObjectMultipoint*>(new GraphicObjectSpline())
                        : static_cast<GraphicObjectMultipoint*>(new GraphicObjectPolygon());
        m_p_Layer->AddObject(figure);
        m_l_Figures.append(figure);
    }
    // The stored figure takes the point positions in list order, not the points themselves, which
    // stay in the layer.
    for (GraphicObjectPoint* point : m_l_Points)
        figure->AddCoordinate(point->GetPosition());
    figure->SetClosedFigure(closed);
}

void FigureConstruction::ReleaseEditedFigure()
{
    if (m_p_EditedFigure) {
        m_p_EditedFigure->SetSelectable(true);
        m_p_EditedFigure->SetColor(0);
    }
    m_p_EditedFigure = nullptr;
}

bool FigureConstruction::OpenFigure(GraphicObjectMultipoint* figure)
{
    // This adds one point and one line per coordinate, the last line wrapping to the first point,
    // so an opened figure adds as many lines as points, as DeleteSelected requires.
    const int n = figure->GetCoordinateCount();
    for (int i = 0; i < n; ++i) {
        const GeoCoordinate c = figure->GetCoordinate(i);
        const GeoCoordinate next = figure->GetCoordinate((i + 1) % n);
        NewPoint(m_l_Points.size(), c.GetX(), c.GetY());
        NewLine(m_l_Lines.size(), c.GetX(), c.GetY(), next.GetX(), next.GetY());
    }
    // An empty figure adds nothing and keeps its look.
    if (n == 0)
        return false;
    figure->SetSelectable(false);
    figure->SetColor(EditedColor);
    return true;
}

void FigureConstruction::RemoveObject(GraphicObject* object)
{
    if (!object || !m_p_Layer)
        return;
    // Any object is taken off the layer, but only a figure listed in m_l_Figures is deleted; any
    // other object is only removed.
    m_p_Layer->RemoveObject(object);
    GraphicObjectMultipoint* figure = dynamic_cast<GraphicObjectMultipoint*>(object);
    if (figure && m_l_Figures.removeAll(figure) > 0) {
        if (m_p_EditedFigure == figure)
            m_p_EditedFigure = nullptr;
        delete figure;
    }
}

void FigureConstruction::DeleteAllFigures()
{
    m_p_EditedFigure = nullptr;
    // The list is copied and cleared before the deletes, so it never holds a freed pointer.
    const QList<GraphicObjectMultipoint*> figures = m_l_Figures;
    m_l_Figures.clear();
    for (GraphicObjectMultipoint* figure : figures)
        DeleteLayerObject(figure);
}

void FigureConstruction::AddFigure(std::unique_ptr<GraphicObjectMultipoint> figure)
{
    if (!m_p_Layer || !figure)
        return;
    figure->SetColor(0);
    figure->SetSelectable(true);
    // The layer takes over the object; without a layer, the unique_ptr deletes it on return.
    m_l_Figures.append(figure.get());
    m_p_Layer->AddObject(figure.release());
}

void FigureConstruction::DeleteSelected()
{
    if (!m_p_Layer)
        return;
    QList<GraphicObjectPoint*> points;
    QList<GraphicObjectMultipoint*> figures;
    // Selected objects are collected first and deleted afterwards, so removing objects from the
    // layer does not shift the indices being walked.
    for (int i = 0; i < m_p_Layer->GetObjectCount(); ++i) {
        GraphicObject* object = m_p_Layer->GetObject(i);
        if (!object || !object->IsSelected())
            continue;
        if (GraphicObjectPoint* point = dynamic_cast<GraphicObjectPoint*>(object); m_l_Points.contains(point))
            points.append(point);
        else if (GraphicObjectMultipoint* figure = dynamic_cast<GraphicObjectMultipoint*>(object);
                 m_l_Figures.contains(figure))
            figures.append(figure);
    }
    for (GraphicObjectMultipoint* figure : figures)
        RemoveObject(figure);
    for (GraphicObjectPoint* point : points) {
        // Deletion stops once two points remain.
        if (m_l_Points.size() <= 2)
            break;
        const int i = m_l_Points.indexOf(point);
        // Each point owns the line that leaves it; a figure opened for
        // editing has one line per point.
        if (i < 0 || m_l_Lines.size() != m_l_Points.size())
            continue;
        GraphicObjectLine* before = m_l_Lines[i > 0 ? i - 1 : m_l_Lines.size() - 1];
        GraphicObjectLine* line = m_l_Lines[i];
        // Removing point i stretches the arriving line to where line i ended. Worked: A, B, C, D
        // with lines AB, BC, CD, DA; deleting C turns BC into BD and deletes CD and C.
        before->SetEndPoint(line->GetEndPoint());
        if (m_p_RubberOrigin == point)
            m_p_RubberOrigin = nullptr;
        m_l_Lines.removeAt(i);
        m_l_Points.removeAt(i);
        DeleteLayerObject(line);
        DeleteLayerObject(point);
    }
}

// ---- what shows

void FigureConstruction::SetLastLinesVisible(bool last)
{
    const int n = m_l_Lines.size();
    if (n == 0)
        return;
    if (n > 1)
        m_l_Lines[n - 2]->SetVisible(true);
    m_l_Lines[n - 1]->SetVisible(last);
}

RectRegion FigureConstruction::UpdateSplinePreview(bool spline, bool closed)
{
    RectRegion region;
    if (!m_p_SplinePreview)
        return region;
    if (!spline) {
        m_p_SplinePreview->SetVisible(false);
        return region;
    }
    m_p_SplinePreview->SetVisible(true);
    m_p_SplinePreview->RemoveAllCoordinates();
    for (GraphicObjectPoint* point : m_l_Points)
        m_p_SplinePreview->AddCoordinate(point->GetPosition());
    m_p_SplinePreview->SetClosedFigure(closed);
    if (!m_l_Points.isEmpty())
        region = m_p_SplinePreview->GetSize();
    return region;
}

// ---- documents

int FigureConstruction::WriteFigures(TesselFileWriter* writer, const QString& key) const
{
    // The result is 0 only when the start, every figure write and the finish all return 0. A
    // failure does not stop the writing, and the structure is always finished.
    int result = writer->StartStructure(key, "PolygonList") == 0 ? 0 : -1;
    writer->AddValue("NumberOfObjects", (int)m_l_Figures.size());
    for (GraphicObjectMultipoint* figure : m_l_Figures) {
        // Spline is tested before polygon; a figure of neither class is counted in NumberOfObjects
        // but writes nothing.
        const char* kind = dynamic_cast<GraphicObjectSpline*>(figure)    ? "Spline"
                           : dynamic_cast<GraphicObjectPolygon*>(figure) ? "Polygon"
                                                                         : nullptr;
        if (kind && figure->WriteFile(writer, kind) != 0)
            result = -1;
    }
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}
