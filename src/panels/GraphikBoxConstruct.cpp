// The construction of polygons and splines: its states, the mouse input
// that enters and inserts points, the figures made of them and kept on the
// panel's layer, and the figures' list in documents.
#include "GraphikBox.h"

#include <QCheckBox>
#include <QPushButton>

#include <memory>

#include "BufferPainter.h"
#include "FigureOutline.h"
#include "GeoCoordinateList.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "TesselFileWriter.h"

namespace {

constexpr unsigned EditedColor = 0x777777;

bool IsFigure(GraphicObject* object)
{
    return dynamic_cast<GraphicObjectPolygon*>(object) || dynamic_cast<GraphicObjectSpline*>(object);
}

// A figure read from a document keeps only points it can be painted with.
void KeepSanePoints(GraphicObjectMultipoint* figure)
{
    GeoCoordinateList* list = figure->GetCoordinateList();
    if (!list)
        return;
    GeoCoordinateList points = *list;
    FigureOutline::KeepSanePoints(points);
    figure->RemoveAllCoordinates();
    for (int i = 0; i < points.GetCount(); ++i)
        figure->AddCoordinate(points.Get(i));
}

} // namespace

// ---- construction: states

// Arms the panel's own point input; a callback of the panel that still held
// the selection ends the previous construction first (reason 2).
void GraphikBox::ConstructTakeSelection()
{
    GraphicObjectMain* objects = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    TellObjectInputHolder();
    if (objects) {
        objects->ActivateInput(false);
        objects->SetEventCallback(Callback());
    }
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateSelection(4, tr("Construct complex Figures"),
                                                            Callback(SelectionEventArrivedCB, this));
}

// Another panel holding the object input (motives, red eyes) is told that
// the construction takes it, as any taker tells it: it steps back now
// instead of keeping its layer on show and later switching off an input
// that has become the construction's.
void GraphikBox::TellObjectInputHolder()
{
    GraphicObjectMain* objects = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    if (!objects || !m_p_Layer)
        return;
    const Callback holder = objects->GetEventCallback();
    if (!holder.IsEmpty() && !(holder == Callback(GraphicObjectCallbackCB, this)))
        objects->SetActiveLayer(m_p_Layer->GetName());
}

void GraphikBox::ConstructSwitchToMode(int state)
{
    if (!m_p_Layer)
        return;
    GraphicObjectMain* objects = m_p_GlobalStorage->m_p_GraphicObjectMain;
    switch (state) {
    case Idle:
        m_p_Layer->SetVisible(false);
        ConstructPointsToPolygon();
        ConstructReCalcConstructSpline();
        if (!m_i_Busy)
            RedrawAll();
        break;
    case Entering:
        m_i_Busy = 1;
        m_p_RubberOrigin = nullptr;
        m_p_RubberBand->SetVisible(false);
        if (objects) {
            objects->ActivateInput(false);
            objects->DeselectAllObjects();
        }
        ConstructTakeSelection();
        m_p_Layer->SetVisible(true);
        m_i_Busy = 0;
        ConstructReCalcConstructSpline();
        RedrawAll();
        m_i_InsertIndex = -1;
        break;
    case Inserting:
        m_i_Busy = 1;
        m_p_RubberBand->SetPosition(-1.0f, -1.0f, -1.0f, -1.0f);
        m_p_RubberBand->SetVisible(true);
        ConstructTakeSelection();
        m_p_Layer->SetVisible(true);
        m_i_Busy = 0;
        ConstructReCalcConstructSpline();
        RedrawAll();
        break;
    case Editing:
        // Taking the layer reports the end of input (event 5) to the panel
        // itself, and taking the object input ends the panel's point input
        // (reason 2): both store the points as a figure, inside this switch.
        m_i_Busy = 1;
        TellObjectInputHolder();
        if (objects)
            objects->SetEventCallback(Callback(GraphicObjectCallbackCB, this));
        m_p_RubberOrigin = nullptr;
        m_p_RubberBand->SetVisible(false);
        if (objects) {
            objects->SetActiveLayer("GraphicBox");
            objects->ActivateInput(true);
        }
        m_p_Layer->SetVisible(true);
        m_i_Busy = 0;
        ConstructReCalcConstructSpline();
        RedrawAll();
        break;
    default:
        return;
    }
    m_i_ConstructState = state;
    ConstructSetSensitivity();
}

void* GraphikBox::GraphicObjectCallbackCB(void* panel, void* data)
{
    if (panel && data)
        static_cast<GraphikBox*>(panel)->GraphicObjektCallback(static_cast<GraphicObjectMainEvent*>(data));
    return nullptr;
}

void GraphikBox::GraphicObjektCallback(GraphicObjectMainEvent* event)
{
    if (event->m_i_Type == 5) {
        ConstructSwitchToMode(Idle);
    } else if (event->m_i_Type == 0) {
        const int i = m_l_Points.indexOf(static_cast<GraphicObjectPoint*>(event->m_p_Object));
        if (i < 0 || m_l_Lines.isEmpty() || i >= m_l_Lines.size())
            return;
        GraphicObjectLine* before = m_l_Lines[i > 0 ? i - 1 : m_l_Lines.size() - 1];
        GraphicObjectLine* after = m_l_Lines[i];
        const GeoCoordinate position = m_l_Points[i]->GetPosition();
        RectRegion region = before->GetSize();
        region.AddRegion(after->GetSize());
        before->SetEndPoint(position);
        after->SetStartPoint(position);
        region.AddRegion(before->GetSize());
        region.AddRegion(after->GetSize());
        ConstructSetLastLinesVisible();
        region.AddRegion(ConstructReCalcConstructSpline());
        Redraw(region);
        return;
    }
    ConstructSetSensitivity();
}

// ---- construction: mouse input in states 1 and 3

GraphicObjectPoint* GraphikBox::NewConstructPoint(int index, float x, float y)
{
    GraphicObjectPoint* point = new GraphicObjectPoint(x, y);
    m_l_Points.insert(index, point);
    m_p_Layer->AddObject(point);
    return point;
}

GraphicObjectLine* GraphikBox::NewConstructLine(int index, float x1, float y1, float x2, float y2)
{
    GraphicObjectLine* line = new GraphicObjectLine(x1, y1, x2, y2);
    line->SetSelectable(false);
    m_l_Lines.insert(index, line);
    m_p_Layer->AddObject(line);
    return line;
}

void GraphikBox::DrawConstruct()
{
    if (!m_p_Layer || (m_i_ConstructState != Entering && m_i_ConstructState != Inserting))
        return;
    Selection* selection = m_p_GlobalStorage->m_p_Selection;
    const int type = selection->GetMouseEventType();
    int ix = 0, iy = 0;
    selection->GetSelectionPoint(ix, iy);
    const float x = (float)ix, y = (float)iy;
    RectRegion region;

    if (type == 3) {
        if (!m_l_Points.isEmpty() && m_p_RubberOrigin) {
            region = m_p_RubberBand->GetSize();
            const GeoCoordinate origin = m_p_RubberOrigin->GetPosition();
            m_p_RubberBand->SetPosition(origin.GetX(), origin.GetY(), x, y);
            m_p_RubberBand->SetVisible(true);
            region.AddRegion(m_p_RubberBand->GetSize());
        }
    } else if (type == 0) {
        if (m_l_Points.isEmpty()) {
            m_p_RubberOrigin = NewConstructPoint(0, x, y);
            region = m_p_RubberOrigin->GetSize();
        } else if (m_i_ConstructState == Inserting && m_i_InsertIndex >= 0 && m_i_InsertIndex < m_l_Points.size()
                   && m_i_InsertIndex < m_l_Lines.size()) {
            const int i = m_i_InsertIndex;
            GraphicObjectPoint* p = m_l_Points[i];
            const GeoCoordinate at = p->GetPosition();
            if (at.GetX() == x && at.GetY() == y) {
                GraphicObjectLine* line = m_l_Lines[i];
                line->SetPosition(at.GetX(), at.GetY(), m_l_Points[(i + 1) % m_l_Points.size()]->GetPosition().GetX(),
                                  m_l_Points[(i + 1) % m_l_Points.size()]->GetPosition().GetY());
                m_p_RubberOrigin = nullptr;
                region = line->GetSize();
                ConstructSwitchToMode(Editing);
                m_i_InsertIndex = -1;
            } else {
                GraphicObjectPoint* added = NewConstructPoint(i + 1, x, y);
                m_l_Lines[i]->SetEndPoint(x, y);
                NewConstructLine(i + 1, x, y, x, y);
                m_p_RubberOrigin = added;
                m_i_InsertIndex = i + 1;
                region = added->GetSize();
                region.AddRegion(p->GetSize());
            }
        } else if (m_i_ConstructState == Entering) {
            GraphicObjectPoint* last = m_l_Points.last();
            const GeoCoordinate at = last->GetPosition();
            if (at.GetX() == x && at.GetY() == y) {
                const GeoCoordinate first = m_l_Points.first()->GetPosition();
                NewConstructLine(m_l_Lines.size(), at.GetX(), at.GetY(), first.GetX(), first.GetY());
                m_p_RubberOrigin = nullptr;
                region = last->GetSize();
                region.AddRegion(m_l_Points.first()->GetSize());
                ConstructSwitchToMode(Editing);
            } else {
                GraphicObjectPoint* added = NewConstructPoint(m_l_Points.size(), x, y);
                NewConstructLine(m_l_Lines.size(), at.GetX(), at.GetY(), x, y);
                m_p_RubberOrigin = added;
                region = added->GetSize();
                region.AddRegion(last->GetSize());
            }
        }
    }
    region.AddRegion(ConstructReCalcConstructSpline());
    ConstructSetLastLinesVisible();
    Redraw(region);
}

// ---- construction: figures and points

void GraphikBox::ConstructPointsToPolygon()
{
    if (!m_p_Layer)
        return;
    if (m_l_Points.size() < 2) {
        ConstructDeleteCurvePoints();
        // A figure opened with fewer than two points goes back as it was,
        // selectable again, instead of staying grey and out of reach.
        if (m_p_EditedFigure) {
            m_p_EditedFigure->SetSelectable(true);
            m_p_EditedFigure->SetColor(0);
        }
        m_p_EditedFigure = nullptr;
        return;
    }
    const bool spline = m_p_SplineBox->isChecked();
    GraphicObjectMultipoint* figure = m_p_EditedFigure;
    if (figure && (dynamic_cast<GraphicObjectSpline*>(figure) != nullptr) == spline) {
        figure->RemoveAllCoordinates();
        figure->SetSelectable(true);
        figure->SetColor(0);
    } else {
        if (figure) {
            m_p_EditedFigure = nullptr;
            ConstructRemoveObject(figure);
        }
        figure = spline ? static_cast<GraphicObjectMultipoint*>(new GraphicObjectSpline())
                        : static_cast<GraphicObjectMultipoint*>(new GraphicObjectPolygon());
        m_p_Layer->AddObject(figure);
        m_l_Figures.append(figure);
    }
    for (GraphicObjectPoint* point : m_l_Points)
        figure->AddCoordinate(point->GetPosition());
    figure->SetClosedFigure(m_p_ClosedBox->isChecked());
    ConstructDeleteCurvePoints();
    ConstructReCalcConstructSpline();
    m_p_EditedFigure = nullptr;
}

void GraphikBox::ContructPolygonToPoints(GraphicObjectMultipoint* figure)
{
    m_p_EditedFigure = figure;
    if (!figure)
        return;
    ConstructDeleteCurvePoints();
    const int n = figure->GetCoordinateCount();
    for (int i = 0; i < n; ++i) {
        const GeoCoordinate c = figure->GetCoordinate(i);
        const GeoCoordinate next = figure->GetCoordinate((i + 1) % n);
        NewConstructPoint(m_l_Points.size(), c.GetX(), c.GetY());
        NewConstructLine(m_l_Lines.size(), c.GetX(), c.GetY(), next.GetX(), next.GetY());
    }
    if (n == 0)
        return;
    figure->SetSelectable(false);
    figure->SetColor(EditedColor);
    m_p_ClosedBox->setChecked(figure->IsClosedFigure());
    m_p_SplineBox->setChecked(dynamic_cast<GraphicObjectSpline*>(figure) != nullptr);
    ConstructReCalcConstructSpline();
    ConstructSetLastLinesVisible();
}

void GraphikBox::DeleteLayerObject(GraphicObject* object)
{
    m_p_Layer->RemoveObject(object);
    delete object;
}

void GraphikBox::ConstructDeleteCurvePoints()
{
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
    ConstructSetLastLinesVisible();
    ConstructSetSensitivity();
}

void GraphikBox::ConstructRemoveObject(GraphicObject* object)
{
    if (!object || !m_p_Layer)
        return;
    m_p_Layer->RemoveObject(object);
    GraphicObjectMultipoint* figure = dynamic_cast<GraphicObjectMultipoint*>(object);
    if (figure && m_l_Figures.removeAll(figure) > 0) {
        if (m_p_EditedFigure == figure)
            m_p_EditedFigure = nullptr;
        delete figure;
    }
}

void GraphikBox::ConstructDeleteAllPolygons()
{
    m_p_EditedFigure = nullptr;
    const QList<GraphicObjectMultipoint*> figures = m_l_Figures;
    m_l_Figures.clear();
    for (GraphicObjectMultipoint* figure : figures)
        DeleteLayerObject(figure);
}

void GraphikBox::ConstructSetLastLinesVisible()
{
    const int n = m_l_Lines.size();
    if (n == 0)
        return;
    if (n > 1)
        m_l_Lines[n - 2]->SetVisible(true);
    m_l_Lines[n - 1]->SetVisible(m_i_ConstructState == Entering || m_p_ClosedBox->isChecked());
}

RectRegion GraphikBox::ConstructReCalcConstructSpline()
{
    RectRegion region;
    if (!m_p_SplinePreview)
        return region;
    if (!m_p_SplineBox->isChecked()) {
        m_p_SplinePreview->SetVisible(false);
        return region;
    }
    m_p_SplinePreview->SetVisible(true);
    m_p_SplinePreview->RemoveAllCoordinates();
    for (GraphicObjectPoint* point : m_l_Points)
        m_p_SplinePreview->AddCoordinate(point->GetPosition());
    m_p_SplinePreview->SetClosedFigure(m_p_ClosedBox->isChecked());
    if (!m_l_Points.isEmpty())
        region = m_p_SplinePreview->GetSize();
    return region;
}

void GraphikBox::ConstructSetSensitivity()
{
    if (!m_p_NewButton)
        return;
    int n = 0;
    GraphicObject* first = nullptr;
    if (m_p_Layer)
        n = m_p_Layer->GetNumberOfSelectedObjects(first);
    const bool points = !m_l_Points.isEmpty();
    const bool inputting = m_i_ConstructState == Entering || m_i_ConstructState == Inserting;
    const bool editing = m_i_ConstructState == Editing;
    m_p_NewButton->setEnabled(!inputting);
    m_p_DrawButton->setEnabled(editing ? !m_l_Figures.isEmpty() : (!inputting && points));
    m_p_EditButton->setEnabled(editing && ((n >= 1 && IsFigure(first)) || points));
    m_p_AddButton->setEnabled(editing && n == 1 && dynamic_cast<GraphicObjectPoint*>(first) != nullptr);
    // Unsigned on purpose: more objects selected than points counts as enough.
    m_p_DeleteButton->setEnabled(editing && n >= 1 && (uint32_t)(m_l_Points.size() - n) >= 2u);
    const bool boxes = inputting || (editing && points);
    m_p_ClosedBox->setEnabled(boxes);
    m_p_SplineBox->setEnabled(boxes);
}

// ---- construction: buttons

void GraphikBox::ConstructNewPolygon()
{
    ConstructPointsToPolygon();
    ConstructDeleteCurvePoints();
    m_i_InsertIndex = -1;
    ConstructSwitchToMode(Entering);
}

void GraphikBox::ConstructEditPoint()
{
    if (!m_p_Layer)
        return;
    GraphicObjectMain* objects = m_p_GlobalStorage->m_p_GraphicObjectMain;
    GraphicObject* first = nullptr;
    const int n = m_p_Layer->GetNumberOfSelectedObjects(first);
    GraphicObjectMultipoint* figure = dynamic_cast<GraphicObjectMultipoint*>(first);
    if (n == 1 && IsFigure(first) && m_l_Figures.contains(figure)) {
        if (!m_l_Points.isEmpty() && m_p_EditedFigure)
            ConstructPointsToPolygon();
        ContructPolygonToPoints(figure);
        if (objects)
            objects->DeselectAllObjects();
        RedrawAll();
    } else if (!m_l_Points.isEmpty()) {
        ConstructPointsToPolygon();
        ConstructSwitchToMode(Editing);
        if (objects)
            objects->DeselectAllObjects();
        RedrawAll();
    }
}

void GraphikBox::ConstructAddPoint()
{
    if (!m_p_Layer || m_i_ConstructState == Entering || m_i_ConstructState == Inserting)
        return;
    GraphicObject* first = nullptr;
    m_p_Layer->GetNumberOfSelectedObjects(first);
    const int i = m_l_Points.indexOf(dynamic_cast<GraphicObjectPoint*>(first));
    if (!first || i < 0 || i >= m_l_Lines.size())
        return;
    m_i_InsertIndex = i;
    m_p_RubberOrigin = m_l_Points[i];
    m_l_Lines[i]->SetEndPoint(m_l_Lines[i]->GetStartPoint());
    ConstructSwitchToMode(Inserting);
    ConstructSetLastLinesVisible();
}

void GraphikBox::ConstructDeletePoint()
{
    if (!m_p_Layer || m_i_ConstructState == Entering || m_i_ConstructState == Inserting)
        return;
    QList<GraphicObjectPoint*> points;
    QList<GraphicObjectMultipoint*> figures;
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
        ConstructRemoveObject(figure);
    for (GraphicObjectPoint* point : points) {
        if (m_l_Points.size() <= 2)
            break;
        const int i = m_l_Points.indexOf(point);
        // Each point owns the line that leaves it; a figure opened for
        // editing has one line per point.
        if (i < 0 || m_l_Lines.size() != m_l_Points.size())
            continue;
        GraphicObjectLine* before = m_l_Lines[i > 0 ? i - 1 : m_l_Lines.size() - 1];
        GraphicObjectLine* line = m_l_Lines[i];
        before->SetEndPoint(line->GetEndPoint());
        if (m_p_RubberOrigin == point)
            m_p_RubberOrigin = nullptr;
        m_l_Lines.removeAt(i);
        m_l_Points.removeAt(i);
        DeleteLayerObject(line);
        DeleteLayerObject(point);
    }
    ConstructSetLastLinesVisible();
    ConstructReCalcConstructSpline();
    RedrawAll();
    ConstructSetSensitivity();
}

void GraphikBox::ConstructDrawPolygon()
{
    if (m_i_ConstructState != Editing || m_l_Figures.isEmpty())
        return;
    PixelBuffer* target = GetDestinationBuffer();
    if (!target)
        return;
    RectRegion total;
    for (GraphicObjectMultipoint* figure : m_l_Figures) {
        GeoCoordinateList* points = figure->GetCoordinateList();
        const bool spline = dynamic_cast<GraphicObjectSpline*>(figure) != nullptr;
        if (points && FigureOutline::Draw(*m_p_Painter, target, *points, spline, figure->IsClosedFigure()))
            total.AddRegion(m_p_Painter->GetChangedRegion());
    }
    Redraw(total);
    SendImageChanged();
}

void GraphikBox::ConstructClosedFigureChanged(bool)
{
    ConstructSetLastLinesVisible();
    RedrawAll();
}

void GraphikBox::ConstructSplineChanged(bool)
{
    ConstructReCalcConstructSpline();
    RedrawAll();
}

// ---- the figures in documents

int GraphikBox::ConstructWriteFile(TesselFileWriter* writer, const QString& key)
{
    int result = writer->StartStructure(key, "PolygonList") == 0 ? 0 : -1;
    writer->AddValue("NumberOfObjects", (int)m_l_Figures.size());
    for (GraphicObjectMultipoint* figure : m_l_Figures) {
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

int GraphikBox::ConstructLoadFile(TesselFileWriter* reader)
{
    ConstructDeleteCurvePoints();
    if (m_p_Layer)
        ConstructDeleteAllPolygons();
    reader->ReadStructure([](const QString&, const QString&) {},
                          [&](const QString& key, const QString&) {
                              std::unique_ptr<GraphicObjectMultipoint> figure;
                              if (key == "Polygon")
                                  figure = std::make_unique<GraphicObjectPolygon>(reader);
                              else if (key == "Spline")
                                  figure = std::make_unique<GraphicObjectSpline>(reader);
                              else
                                  return false;
                              if (!m_p_Layer)
                                  return true;
                              KeepSanePoints(figure.get());
                              figure->SetColor(0);
                              figure->SetSelectable(true);
                              m_l_Figures.append(figure.get());
                              m_p_Layer->AddObject(figure.release());
                              return true;
                          });
    ConstructReCalcConstructSpline();
    ConstructSetSensitivity();
    if (m_p_Layer && m_p_Layer->IsVisible())
        RedrawAll();
    return 0;
}

