// The construction of polygons and splines: its states, the mouse input
// that enters and inserts points, and the buttons. The points and figures
// themselves are the construction's, on the panel's layer; the panel says
// which state it is in and what the boxes ask for.
#include "GraphikBox.h"

#include <QCheckBox>
#include <QPushButton>

#include <memory>

#include "BufferPainter.h"
#include "FigureConstruction.h"
#include "FigureOutline.h"
#include "GeoCoordinateList.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "MouseEvent.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "TesselFileWriter.h"

namespace {

// A figure read from a document keeps only points it can be painted with.
void KeepSanePoints(GraphicObjectMultipoint* figure)
{
    // The points are filtered in a copy, then the figure is emptied and refilled from that copy in
    // the same order; a figure without a list keeps what it has.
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
    // Order matters: TellObjectInputHolder reads the current event callback, so it must run before
    // the callback is cleared here. Afterwards the object input is off and has no callback, and
    // the selection's continuous mouse events go to SelectionEventArrivedCB with this panel.
    GraphicObjectMain* objects = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    TellObjectInputHolder();
    if (objects) {
        objects->ActivateInput(false);
        objects->SetEventCallback(Callback());
    }
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateSelection(Selection::Continuous, tr("Construct complex Figures"),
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
    // A holder that is empty or is this panel's own GraphicObjectCallbackCB needs no telling; any
    // other holder is told by making this panel's layer the active one.
    const Callback holder = objects->GetEventCallback();
    if (!holder.IsEmpty() && !(holder == Callback(GraphicObjectCallbackCB, this)))
        objects->SetActiveLayer(m_p_Layer->GetName());
}

void GraphikBox::ConstructSwitchToMode(int state)
{
    // Without a layer nothing changes, not even the stored state.
    if (!m_p_Layer)
        return;
    GraphicObjectMain* objects = m_p_GlobalStorage->m_p_GraphicObjectMain;
    switch (state) {
    // Idle hides the layer, stores the entered points as a figure and recomputes the spline
    // preview from the emptied points. When this runs nested inside another switch, m_i_Busy is 1
    // and the redraw is left to that outer switch.
    case Idle:
        m_p_Layer->SetVisible(false);
        ConstructPointsToPolygon();
        ConstructReCalcConstructSpline();
        if (!m_i_Busy)
            RedrawAll();
        break;
    case Entering:
        // m_i_Busy stays 1 while the input is taken over, so any switch to Idle nested in those
        // calls skips its own RedrawAll; the single redraw comes after it is reset.
        m_i_Busy = 1;
        m_p_Construction->DropRubberBand();
        if (objects) {
            objects->ActivateInput(false);
            objects->DeselectAllObjects();
        }
        ConstructTakeSelection();
        m_p_Layer->SetVisible(true);
        m_i_Busy = 0;
        ConstructReCalcConstructSpline();
        RedrawAll();
        m_p_Construction->SetInsertIndex(-1);
        break;
    case Inserting:
        m_i_Busy = 1;
        // Unlike Entering, Inserting leaves the insert index as it is; ConstructAddPoint calls
        // StartInsertion before switching here.
        m_p_Construction->ShowRubberBandForInsertion();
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
        // From here on GraphicObjectMain reports its events to GraphicObjektCallback, which
        // follows moved points and returns to Idle when the input ends.
        if (objects)
            objects->SetEventCallback(Callback(GraphicObjectCallbackCB, this));
        m_p_Construction->DropRubberBand();
        if (objects) {
            objects->SetActiveLayer("GraphicBox");
            objects->ActivateInput(true);
        }
        m_p_Layer->SetVisible(true);
        m_i_Busy = 0;
        ConstructReCalcConstructSpline();
        RedrawAll();
        break;
    // An unknown state returns before it is stored, so m_i_ConstructState only takes Idle,
    // Entering, Inserting or Editing here.
    default:
        return;
    }
    // Stored last, so a nested switch to Idle inside the cases above is overwritten by the state
    // that was asked for.
    m_i_ConstructState = state;
    ConstructSetSensitivity();
}

void* GraphikBox::GraphicObjectCallbackCB(void* panel, void* data)
{
    // Trampoline for the object input: panel is the GraphikBox given to Callback and data the
    // event; either being null is ignored, and the result is always nullptr.
    if (panel && data)
        static_cast<GraphikBox*>(panel)->GraphicObjektCallback(static_cast<GraphicObjectMainEvent*>(data));
    return nullptr;
}

void GraphikBox::GraphicObjektCallback(GraphicObjectMainEvent* event)
{
    // The end of object input still reaches ConstructSetSensitivity after the switch to Idle;
    // event types other than these two only refresh the buttons.
    if (event->m_i_Type == GraphicObjectMainEvent::InputEnded) {
        ConstructSwitchToMode(Idle);
    } else if (event->m_i_Type == GraphicObjectMainEvent::Moving) {
        RectRegion region;
        // FollowPoint fills region with the area the moved point touched; when it returns false
        // nothing is redrawn. The spline preview's changed area is added, so only their union is
        // repainted.
        if (!m_p_Construction->FollowPoint(event->m_p_Object, region))
            return;
        ConstructSetLastLinesVisible();
        region.AddRegion(ConstructReCalcConstructSpline());
        Redraw(region);
        return;
    }
    ConstructSetSensitivity();
}

// ---- construction: mouse input in states 1 and 3

void GraphikBox::DrawConstruct()
{
    // Mouse events count only while points are entered or inserted; in Idle and Editing the
    // selection's events are dropped.
    if (!m_p_Layer || (m_i_ConstructState != Entering && m_i_ConstructState != Inserting))
        return;
    Selection* selection = m_p_GlobalStorage->m_p_Selection;
    const int type = selection->GetMouseEventType();
    int ix = 0, iy = 0;
    selection->GetSelectionPoint(ix, iy);
    // The selection reports whole pixels; the construction takes them as floats.
    const float x = (float)ix, y = (float)iy;
    RectRegion region;
    // A hover moves the rubber band and yields its area; a press adds a point, and a press whose
    // result is Closed moves on to Editing. Any other event type only refreshes the spline and the
    // closing lines.
    if (type == MouseEvent::Hover) {
        region = m_p_Construction->HoverAt(x, y);
    } else if (type == MouseEvent::Press) {
        const bool inserting = m_i_ConstructState == Inserting;
        if (m_p_Construction->PressAt(x, y, inserting, region) == FigureConstruction::Closed)
            ConstructSwitchToMode(Editing);
    }
    region.AddRegion(ConstructReCalcConstructSpline());
    // After the possible switch to Editing, so the closing lines follow the new state.
    ConstructSetLastLinesVisible();
    Redraw(region);
}

// ---- construction: figures and points

void GraphikBox::ConstructPointsToPolygon()
{
    if (!m_p_Layer)
        return;
    // Example: a single entered point is dropped rather than stored, since a figure needs at least
    // two.
    if (m_p_Construction->GetPoints().size() < 2) {
        ConstructDeleteCurvePoints();
        // A figure opened with fewer than two points goes back as it was,
        // selectable again, instead of staying grey and out of reach.
        m_p_Construction->ReleaseEditedFigure();
        return;
    }
    // The figure's kind and closure come from the two check boxes as they stand now, not as they
    // were while the points were entered.
    m_p_Construction->StoreFigure(m_p_SplineBox->isChecked(), m_p_ClosedBox->isChecked());
    ConstructDeleteCurvePoints();
    ConstructReCalcConstructSpline();
    m_p_Construction->SetEditedFigure(nullptr);
}

void GraphikBox::ContructPolygonToPoints(GraphicObjectMultipoint* figure)
{
    // The edited figure is set before the null test, so a null figure clears it. Held points are
    // discarded before opening; if OpenFigure fails, the points stay empty and the check boxes
    // keep their values.
    m_p_Construction->SetEditedFigure(figure);
    if (!figure)
        return;
    ConstructDeleteCurvePoints();
    if (!m_p_Construction->OpenFigure(figure))
        return;
    // The boxes take the figure's closure and kind, so storing it again keeps both; a box that
    // changes emits toggled, which redraws through ConstructClosedFigureChanged or
    // ConstructSplineChanged.
    m_p_ClosedBox->setChecked(figure->IsClosedFigure());
    m_p_SplineBox->setChecked(dynamic_cast<GraphicObjectSpline*>(figure) != nullptr);
    ConstructReCalcConstructSpline();
    ConstructSetLastLinesVisible();
}

void GraphikBox::ConstructDeleteCurvePoints()
{
    m_p_Construction->DeletePoints();
    ConstructSetLastLinesVisible();
    ConstructSetSensitivity();
}

void GraphikBox::ConstructSetLastLinesVisible()
{
    // The closing lines show while a figure is being entered, otherwise only when the figure is
    // closed.
    m_p_Construction->SetLastLinesVisible(m_i_ConstructState == Entering || m_p_ClosedBox->isChecked());
}

RectRegion GraphikBox::ConstructReCalcConstructSpline()
{
    return m_p_Construction->UpdateSplinePreview(m_p_SplineBox->isChecked(), m_p_ClosedBox->isChecked());
}

void GraphikBox::ConstructSetSensitivity()
{
    // Before BuildConstructGroup has made the buttons there is nothing to set.
    if (!m_p_NewButton)
        return;
    int n = 0;
    GraphicObject* first = nullptr;
    // n is the number of selected objects on the layer; first is passed to IsFigure and the point
    // test below.
    if (m_p_Layer)
        n = m_p_Layer->GetNumberOfSelectedObjects(first);
    const int count = (int)m_p_Construction->GetPoints().size();
    const bool points = count > 0;
    const bool inputting = m_i_ConstructState == Entering || m_i_ConstructState == Inserting;
    const bool editing = m_i_ConstructState == Editing;
    m_p_NewButton->setEnabled(!inputting);
    // While editing, Draw needs stored figures; in any other state it needs entered points and no
    // running input.
    m_p_DrawButton->setEnabled(editing ? !m_p_Construction->GetFigures().isEmpty() : (!inputting && points));
    m_p_EditButton->setEnabled(editing && ((n >= 1 && m_p_Construction->IsFigure(first)) || points));
    m_p_AddButton->setEnabled(editing && n == 1 && dynamic_cast<GraphicObjectPoint*>(first) != nullptr);
    // Unsigned on purpose: more objects selected than points counts as enough.
    m_p_DeleteButton->setEnabled(editing && n >= 1 && (uint32_t)(count - n) >= 2u);
    // The closed and spline boxes are usable while points are entered or inserted, and in Editing
    // only when points are held.
    const bool boxes = inputting || (editing && points);
    m_p_ClosedBox->setEnabled(boxes);
    m_p_SplineBox->setEnabled(boxes);
}

// ---- construction: buttons

void GraphikBox::ConstructNewPolygon()
{
    // Held points are stored as a figure first, so starting anew does not lose them; then the
    // point list is emptied and input begins.
    ConstructPointsToPolygon();
    ConstructDeleteCurvePoints();
    m_p_Construction->SetInsertIndex(-1);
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
    const bool points = !m_p_Construction->GetPoints().isEmpty();
    // Exactly one selected object that is one of the construction's figures is opened; points held
    // for a figure opened earlier are stored back into it first. Otherwise any held points are
    // stored and Editing is entered again.
    if (n == 1 && m_p_Construction->IsFigure(first) && m_p_Construction->GetFigures().contains(figure)) {
        if (points && m_p_Construction->GetEditedFigure())
            ConstructPointsToPolygon();
        ContructPolygonToPoints(figure);
        if (objects)
            objects->DeselectAllObjects();
        RedrawAll();
    } else if (points) {
        ConstructPointsToPolygon();
        ConstructSwitchToMode(Editing);
        if (objects)
            objects->DeselectAllObjects();
        RedrawAll();
    }
}

void GraphikBox::ConstructAddPoint()
{
    // Ignored while points are being entered or inserted.
    if (!m_p_Layer || m_i_ConstructState == Entering || m_i_ConstructState == Inserting)
        return;
    GraphicObject* first = nullptr;
    m_p_Layer->GetNumberOfSelectedObjects(first);
    // StartInsertion gets the first selected object; if it refuses, the state stays as it is.
    if (!m_p_Construction->StartInsertion(first))
        return;
    ConstructSwitchToMode(Inserting);
    // After the switch, so the closing lines follow the Inserting state.
    ConstructSetLastLinesVisible();
}

void GraphikBox::ConstructDeletePoint()
{
    if (!m_p_Layer || m_i_ConstructState == Entering || m_i_ConstructState == Inserting)
        return;
    // After DeleteSelected the point count may differ, so closing lines, spline preview and
    // buttons are all refreshed.
    m_p_Construction->DeleteSelected();
    ConstructSetLastLinesVisible();
    ConstructReCalcConstructSpline();
    RedrawAll();
    ConstructSetSensitivity();
}

void GraphikBox::ConstructDrawPolygon()
{
    const QList<GraphicObjectMultipoint*>& figures = m_p_Construction->GetFigures();
    // Only stored figures are painted, and only in Editing.
    if (m_i_ConstructState != Editing || figures.isEmpty())
        return;
    PixelBuffer* target = GetDestinationBuffer();
    if (!target)
        return;
    RectRegion total;
    // Each figure is painted with its own kind and closure; one without coordinates, or for which
    // Draw returns false, adds nothing to the redrawn region. SendImageChanged follows once, after
    // all figures.
    for (GraphicObjectMultipoint* figure : figures) {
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
    // The toggled value is unused; the box is read again through isChecked.
    ConstructSetLastLinesVisible();
    RedrawAll();
}

void GraphikBox::ConstructSplineChanged(bool)
{
    ConstructReCalcConstructSpline();
    RedrawAll();
}

// ---- the figures in documents

int GraphikBox::ConstructLoadFile(TesselFileWriter* reader)
{
    // Points and, with a layer, all figures are dropped before reading, so a loaded document
    // replaces the construction instead of adding to it.
    ConstructDeleteCurvePoints();
    if (m_p_Layer)
        m_p_Construction->DeleteAllFigures();
    // The first callback ignores what it gets; the second makes a figure for each "Polygon" or
    // "Spline" key, which reads its own data from reader, and returns false for any other key.
    reader->ReadStructure([](const QString&, const QString&) {},
                          [&](const QString& key, const QString&) {
                              std::unique_ptr<GraphicObjectMultipoint> figure;
                              if (key == "Polygon")
                                  figure = std::make_unique<GraphicObjectPolygon>(reader);
                              else if (key == "Spline")
                                  figure = std::make_unique<GraphicObjectSpline>(reader);
                              else
                                  return false;
                              KeepSanePoints(figure.get());
                              // The unique_ptr hands the new figure over to the construction.
                              m_p_Construction->AddFigure(std::move(figure));
                              return true;
                          });
    ConstructReCalcConstructSpline();
    ConstructSetSensitivity();
    if (m_p_Layer && m_p_Layer->IsVisible())
        RedrawAll();
    // Always 0, whatever was read.
    return 0;
}
