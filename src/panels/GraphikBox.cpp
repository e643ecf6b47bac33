#include "GraphikBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "BufferPainter.h"
#include "GeoCoordinateList.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MotiveBox.h"
#include "MouseEvent.h"
#include "NumberText.h"
#include "ObjectLayerInput.h"
#include "PMemVector.h"
#include "PaintTarget.h"
#include "PixelBuffer.h"
#include "PixelCoordinate.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "Selection.h"
#include "TesselFileWriter.h"

namespace {

// Control ranges; values read from documents are held to them as well.
constexpr int WidthMin = 0, WidthMax = 30;
constexpr int FactorMin = 0, FactorMax = 100;
constexpr unsigned EditedColor = 0x777777;
// Figure points from documents stay within this distance of the image
// origin, far beyond any image, so that painting converts them to pixels
// without overflow.
constexpr float CoordinateLimit = 1.0e6f;

struct ToolEntry
{
    int mode;
    const char* icon;
    const char* tip;
};
// In the order the buttons stand in the panel, filled row by row.
const ToolEntry Tools[GraphikBox::NumberOfTools] = {
    {GraphikBox::Point, "GraphPoint", QT_TRANSLATE_NOOP("GraphikBox", "Point")},
    {GraphikBox::Line, "GraphLine", QT_TRANSLATE_NOOP("GraphikBox", "Line")},
    {GraphikBox::Quadrat, "GraphQuadrat", QT_TRANSLATE_NOOP("GraphikBox", "Quadrat")},
    {GraphikBox::Rectangle, "GraphRectangle", QT_TRANSLATE_NOOP("GraphikBox", "Rectangle")},
    {GraphikBox::Circle, "GraphCircle", QT_TRANSLATE_NOOP("GraphikBox", "Circle")},
    {GraphikBox::Ellipse, "GraphEllipse", QT_TRANSLATE_NOOP("GraphikBox", "Ellipse")},
    {GraphikBox::FreeHand, "GraphFree", QT_TRANSLATE_NOOP("GraphikBox", "Free Hand")},
    {GraphikBox::Construct, "GraphConstruct", QT_TRANSLATE_NOOP("GraphikBox", "Complex")},
};


// Truncated toward zero, as figures are painted; the clamp keeps the
// conversion defined for any float.
int ToPixel(float v)
{
    if (std::isnan(v))
        return 0;
    return (int)std::clamp(v, -CoordinateLimit, CoordinateLimit);
}

bool IsFigure(GraphicObject* object)
{
    return dynamic_cast<GraphicObjectPolygon*>(object) || dynamic_cast<GraphicObjectSpline*>(object);
}

// A figure read from a document keeps only points it can be painted with.
void KeepSanePoints(GraphicObjectMultipoint* figure)
{
    const int n = figure->GetCoordinateCount();
    std::vector<GeoCoordinate> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i) {
        const GeoCoordinate c = figure->GetCoordinate(i);
        if (!std::isfinite(c.GetX()) || !std::isfinite(c.GetY()))
            continue;
        kept.emplace_back(std::clamp(c.GetX(), -CoordinateLimit, CoordinateLimit),
                          std::clamp(c.GetY(), -CoordinateLimit, CoordinateLimit));
    }
    figure->RemoveAllCoordinates();
    for (const GeoCoordinate& c : kept)
        figure->AddCoordinate(c);
}

} // namespace

GraphikBox::GraphikBox(QWidget* parent, GlobalStorage* storage, MainFrame* frame)
    : StandardDialog(parent, storage, 0), Tracer("GraphikBox"), m_p_MainFrame(frame)
{
    LoadPosition("GraphikBox");
    setWindowTitle(tr("Draw Graphic"));

    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_Layer = storage->m_p_GraphicObjectMain->CreateLayer("GraphicBox");
        m_p_Layer->SetVisible(false);
        m_p_RubberBand = new GraphicObjectLine(0.0f, 0.0f, 0.0f, 0.0f);
        m_p_RubberBand->SetVisible(false);
        m_p_RubberBand->SetSelectable(false);
        m_p_Layer->AddObject(m_p_RubberBand);
        m_p_SplinePreview = new GraphicObjectSpline();
        m_p_SplinePreview->SetVisible(false);
        m_p_SplinePreview->SetSelectable(false);
        m_p_Layer->AddObject(m_p_SplinePreview);
    }

    m_p_Painter = new BufferPainter();
    m_p_Painter->SetLineWidth(m_i_LineWidth);
    m_p_Painter->SetDrawInnerEnable(false);
    m_p_Painter->SetTransparencyEnable(false);
    m_p_Painter->SetTransparencyFactor(m_i_TransparencyFactor);

    BuildControls();
    m_p_Painter->SetBorderColor(m_p_LineChooser->GetColor());
    m_p_Painter->SetInnerColor(m_p_InnerChooser->GetColor());
    BuildConstructGroup(GetContentWidget());

    m_p_InnerGroup->hide();
    SetModeTo(NoTool);
}

// The window deletes its panels before the view: nothing of the view may
// call this panel afterwards. The construction's objects stay on the
// layer, which the view deletes.
GraphikBox::~GraphikBox()
{
    if (m_p_GlobalStorage) {
        const Callback self(SelectionEventArrivedCB, this);
        if (Selection* selection = m_p_GlobalStorage->m_p_Selection) {
            selection->WithdrawShortTimeSelection(self);
            for (int type = Selection::Point; type <= Selection::FreeDraw; ++type)
                selection->DeactivateSelection(type, QString(), self);
        }
        ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
    }
    m_l_Points.clear();
    m_l_Lines.clear();
    m_l_Figures.clear();
    delete m_p_Painter;
}

void GraphikBox::OnMessageReceive(QString name, void*)
{
    if (TraceActive())
        *this << "GraphikBox::OnMessageReceive " << name << "\n";
}

// ---- controls

void GraphikBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;

    QGroupBox* graphics = new QGroupBox(tr("Graphics"), content);
    QGridLayout* grid = new QGridLayout(graphics);
    grid->setSpacing(3);
    void (GraphikBox::*activators[NumberOfTools + 1])() = {
        nullptr,
        &GraphikBox::ActivatePoint,   &GraphikBox::ActivateLine,    &GraphikBox::ActivateRectangle,
        &GraphikBox::ActivateQuadrat, &GraphikBox::ActivateEllipse, &GraphikBox::ActivateCircle,
        &GraphikBox::ActivateFreeDraw, &GraphikBox::ActivateConstruct};
    for (int i = 0; i < NumberOfTools; ++i) {
        QUIconButton* button = new QUIconButton(graphics, Tools[i].icon, tr(Tools[i].tip), 0, nullptr);
        m_a_ToolButtons[Tools[i].mode - 1] = button;
        grid->addWidget(button, i / 2, i % 2);
        connect(button, &QUIconButton::clicked, this, activators[Tools[i].mode]);
    }
    top->addWidget(graphics);

    QGroupBox* line = new QGroupBox(tr("Line Style"), content);
    QVBoxLayout* lineColumn = new QVBoxLayout(line);
    m_p_LineWidthSlider = new QULabelSlider(line, 3, WidthMin, WidthMax, m_i_LineWidth, tr("Line Width"), 6);
    lineColumn->addWidget(m_p_LineWidthSlider);
    m_p_LineChooser = new QUColorOrPattern(line, m_p_GlobalStorage, selectBox);
    m_p_LineChooser->SetColor(0x00FF00);
    lineColumn->addWidget(m_p_LineChooser);
    connect(m_p_LineWidthSlider, &QULabelSlider::valueChanged, this, &GraphikBox::LineThicknessChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ColorChanged, this, &GraphikBox::LineColorChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ImageDropped, this, &GraphikBox::LinePatternChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ModeChange, this, &GraphikBox::LineModeChanged);
    top->addWidget(line);

    m_p_InnerGroup = new QGroupBox(tr("Inner Style"), content);
    QVBoxLayout* innerColumn = new QVBoxLayout(m_p_InnerGroup);
    m_p_DrawInnerBox = new QCheckBox(tr("Draw Inner"), m_p_InnerGroup);
    innerColumn->addWidget(m_p_DrawInnerBox);
    m_p_InnerChooser = new QUColorOrPattern(m_p_InnerGroup, m_p_GlobalStorage, selectBox);
    m_p_InnerChooser->SetColor(0x0044FF);
    innerColumn->addWidget(m_p_InnerChooser);
    connect(m_p_DrawInnerBox, &QCheckBox::toggled, this, &GraphikBox::DrawInnerChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ColorChanged, this, &GraphikBox::InnerColorChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ImageDropped, this, &GraphikBox::InnerPatternChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ModeChange, this, &GraphikBox::InnerModeChanged);
    top->addWidget(m_p_InnerGroup);

    QGroupBox* transparency = new QGroupBox(tr("Transparency"), content);
    QVBoxLayout* transparencyColumn = new QVBoxLayout(transparency);
    m_p_TransparencyBox = new QCheckBox(tr("Enable"), transparency);
    transparencyColumn->addWidget(m_p_TransparencyBox);
    m_p_TransparencySlider =
        new QULabelSlider(transparency, 3, FactorMin, FactorMax, m_i_TransparencyFactor, tr("Factor"), 6);
    transparencyColumn->addWidget(m_p_TransparencySlider);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &GraphikBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &GraphikBox::TransparencyFactorChanged);
    top->addWidget(transparency);
}

void GraphikBox::BuildConstructGroup(QWidget* content)
{
    m_p_ConstructGroup = new QGroupBox(tr("Construction"), content);
    QVBoxLayout* column = new QVBoxLayout(m_p_ConstructGroup);

    QGroupBox* polygon = new QGroupBox(tr("Polygon"), m_p_ConstructGroup);
    QHBoxLayout* polygonRow = new QHBoxLayout(polygon);
    m_p_NewButton = new QPushButton(tr("Start new"), polygon);
    m_p_DrawButton = new QPushButton(tr("Draw into Image"), polygon);
    polygonRow->addWidget(m_p_NewButton);
    polygonRow->addWidget(m_p_DrawButton);
    column->addWidget(polygon);

    QGroupBox* points = new QGroupBox(tr("Points"), m_p_ConstructGroup);
    QHBoxLayout* pointsRow = new QHBoxLayout(points);
    m_p_EditButton = new QPushButton(tr("edit"), points);
    m_p_AddButton = new QPushButton(tr("add"), points);
    m_p_DeleteButton = new QPushButton(tr("delete"), points);
    pointsRow->addWidget(m_p_EditButton);
    pointsRow->addWidget(m_p_AddButton);
    pointsRow->addWidget(m_p_DeleteButton);
    column->addWidget(points);

    QWidget* boxes = new QWidget(m_p_ConstructGroup);
    QHBoxLayout* boxRow = new QHBoxLayout(boxes);
    boxRow->setContentsMargins(2, 2, 2, 2);
    m_p_ClosedBox = new QCheckBox(tr("Closed Figure"), boxes);
    m_p_ClosedBox->setChecked(true);
    m_p_SplineBox = new QCheckBox(tr("Spline"), boxes);
    boxRow->addWidget(m_p_ClosedBox);
    boxRow->addWidget(m_p_SplineBox);
    column->addWidget(boxes);

    connect(m_p_NewButton, &QPushButton::clicked, this, &GraphikBox::ConstructNewPolygon);
    connect(m_p_DrawButton, &QPushButton::clicked, this, &GraphikBox::ConstructDrawPolygon);
    connect(m_p_EditButton, &QPushButton::clicked, this, &GraphikBox::ConstructEditPoint);
    connect(m_p_AddButton, &QPushButton::clicked, this, &GraphikBox::ConstructAddPoint);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &GraphikBox::ConstructDeletePoint);
    connect(m_p_ClosedBox, &QCheckBox::toggled, this, &GraphikBox::ConstructClosedFigureChanged);
    connect(m_p_SplineBox, &QCheckBox::toggled, this, &GraphikBox::ConstructSplineChanged);
    GetContentWidget()->layout()->addWidget(m_p_ConstructGroup);
    ConstructSetSensitivity();
}

QUIconButton* GraphikBox::GetToolButton(int mode) const
{
    return mode >= 1 && mode <= NumberOfTools ? m_a_ToolButtons[mode - 1] : nullptr;
}

void GraphikBox::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    SetModeTo(m_i_Mode);
}

void GraphikBox::SetModeTo(int mode)
{
    // A hidden panel keeps its mode: showing it applies the mode again.
    if (!isVisible())
        return;
    const bool layerVisible = m_p_Layer && m_p_Layer->IsVisible();
    for (QUIconButton* button : m_a_ToolButtons)
        button->SetSelected(false);
    m_p_InnerGroup->show();
    m_p_ConstructGroup->hide();
    m_i_Mode = mode;
    if (mode == Point || mode == Line) {
        m_p_InnerGroup->hide();
        GetToolButton(mode)->SetSelected(true);
    } else if (mode >= Rectangle && mode <= FreeHand) {
        GetToolButton(mode)->SetSelected(true);
    } else if (mode == Construct) {
        m_p_ConstructGroup->show();
        GetToolButton(mode)->SetSelected(true);
        ConstructSetSensitivity();
    }
    // The groups just shown or hidden change the content's size first; only
    // then can the dialog shrink to it.
    GetContentWidget()->layout()->activate();
    ResizeDisplay();
    const bool wanted = mode == Construct;
    if (m_p_Layer && layerVisible != wanted) {
        if (m_p_GlobalStorage->m_p_GraphicObjectMain)
            m_p_GlobalStorage->m_p_GraphicObjectMain->SetVisible(wanted);
        m_p_Layer->SetVisible(wanted);
        RedrawAll();
    }
}

// ---- tools

void GraphikBox::ActivateTool(int selectionType, const QString& name, int mode)
{
    // Armed first: a callback that held the selection, this panel's own
    // included, ends under the mode it was armed in.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateSelection(selectionType, name,
                                                            Callback(SelectionEventArrivedCB, this));
    SetModeTo(mode);
}

void GraphikBox::ActivatePoint() { ActivateTool(Selection::Point, tr("Point"), Point); }
void GraphikBox::ActivateLine() { ActivateTool(Selection::Line, tr("Line"), Line); }
void GraphikBox::ActivateRectangle() { ActivateTool(Selection::Rectangle, tr("Rectangle"), Rectangle); }
void GraphikBox::ActivateQuadrat() { ActivateTool(Selection::Square, tr("Quadrat"), Quadrat); }
void GraphikBox::ActivateEllipse() { ActivateTool(Selection::Ellipse, tr("Ellipse"), Ellipse); }
void GraphikBox::ActivateCircle() { ActivateTool(Selection::Circle, tr("Circle"), Circle); }
void GraphikBox::ActivateFreeDraw() { ActivateTool(Selection::FreeDraw, tr("Free"), FreeHand); }

void GraphikBox::ActivateConstruct()
{
    SetModeTo(Construct);
    ConstructSwitchToMode(m_l_Points.isEmpty() && m_l_Figures.isEmpty() ? Entering : Editing);
}

// ---- settings

void GraphikBox::LineThicknessChanged(int width)
{
    m_i_LineWidth = width;
    m_p_Painter->SetLineWidth(width);
}

void GraphikBox::DrawInnerChanged(bool on)
{
    m_i_DrawInner = on ? 1 : 0;
    m_p_Painter->SetDrawInnerEnable(on);
}

void GraphikBox::TransparencyEnableChanged(bool on)
{
    m_i_TransparencyOn = on ? 1 : 0;
    m_p_Painter->SetTransparencyEnable(on);
}

void GraphikBox::TransparencyFactorChanged(int factor)
{
    m_i_TransparencyFactor = factor;
    m_p_Painter->SetTransparencyFactor(factor);
}

void GraphikBox::LineColorChanged(Pixel color) { m_p_Painter->SetBorderColor(color); }
void GraphikBox::LinePatternChanged(PixelBuffer* pattern) { m_p_Painter->SetBorderPattern(pattern); }
void GraphikBox::InnerColorChanged(Pixel color) { m_p_Painter->SetInnerColor(color); }
void GraphikBox::InnerPatternChanged(PixelBuffer* pattern) { m_p_Painter->SetInnerPattern(pattern); }

MotivePixelSource* GraphikBox::MotiveLayer() const
{
    MotiveBox* motive =
        m_p_MainFrame ? qobject_cast<MotiveBox*>(m_p_MainFrame->GetPanel(PanelFactory::MotivePanel)) : nullptr;
    return motive ? motive->GetMotiveLayer() : nullptr;
}

void GraphikBox::LineModeChanged(BrushMode mode)
{
    if (mode == 2)
        m_p_Painter->SetBorderMotiveLayer(MotiveLayer());
    m_p_Painter->SetBorderDrawMode(mode);
}

void GraphikBox::InnerModeChanged(BrushMode mode)
{
    if (mode == 2)
        m_p_Painter->SetInnerMotiveLayer(MotiveLayer());
    m_p_Painter->SetInnerDrawMode(mode);
}

// ---- painting shapes

PixelBuffer* GraphikBox::GetDestinationBuffer() { return PaintTarget::Prepare(m_p_GlobalStorage, m_p_Painter); }

void GraphikBox::Redraw(const RectRegion& region) { PaintTarget::Redraw(m_p_GlobalStorage, region); }

void GraphikBox::RedrawAll()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
}

void GraphikBox::SendImageChanged() { PaintTarget::SendImageChanged(m_p_GlobalStorage, this); }

// Without the mask the paint mode names nothing changes, so no undo state
// is recorded either.
template <typename Draw> void GraphikBox::PaintShape(Draw draw)
{
    PixelBuffer* target = GetDestinationBuffer();
    if (!target)
        return;
    draw(target);
    Redraw(m_p_Painter->GetChangedRegion());
    SendImageChanged();
}

void GraphikBox::DrawPoint()
{
    int x = 0, y = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawPoint(target, x, y); });
}

void GraphikBox::DrawLine()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionLine(x1, y1, x2, y2);
    if (x1 == x2 && y1 == y2)
        return;
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawLine(target, x1, y1, x2, y2); });
}

void GraphikBox::DrawRectangle()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionRectangle(x1, y1, x2, y2);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawRectangle(target, x1, y1, x2, y2); });
}

void GraphikBox::DrawQuadrat()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionQuadrat(x1, y1, x2, y2);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawRectangle(target, x1, y1, x2, y2); });
}

void GraphikBox::DrawEllipse()
{
    int cx = 0, cy = 0, rx = 0, ry = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionEllipse(cx, cy, rx, ry);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawEllipse(target, cx, cy, rx, ry); });
}

void GraphikBox::DrawCircle()
{
    int cx = 0, cy = 0, r = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionCircle(cx, cy, r);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawEllipse(target, cx, cy, r, r); });
}

void GraphikBox::DrawFreeDraw()
{
    PMemVector<PixelCoordinate>* list = m_p_GlobalStorage->m_p_Selection->GetSelectionPointList();
    if (!list || list->GetCount() == 0)
        return;
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawFreeFigure(target, list, true); });
}

void* GraphikBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<GraphikBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* GraphikBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    if (!event || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    if (event->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        if (m_i_Mode == Construct)
            ConstructSwitchToMode(Idle);
        return nullptr;
    }
    if (event->m_i_Reason != SelectionCallbackData::GestureDone)
        return nullptr;
    switch (m_i_Mode) {
    case Point: DrawPoint(); break;
    case Line: DrawLine(); break;
    case Rectangle: DrawRectangle(); break;
    case Quadrat: DrawQuadrat(); break;
    case Ellipse: DrawEllipse(); break;
    case Circle: DrawCircle(); break;
    case FreeHand: DrawFreeDraw(); break;
    case Construct: DrawConstruct(); break;
    default: break;
    }
    return nullptr;
}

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
    if (event->m_i_Type == GraphicObjectMainEvent::InputEnded) {
        ConstructSwitchToMode(Idle);
    } else if (event->m_i_Type == GraphicObjectMainEvent::Moving) {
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

    if (type == MouseEvent::Hover) {
        if (!m_l_Points.isEmpty() && m_p_RubberOrigin) {
            region = m_p_RubberBand->GetSize();
            const GeoCoordinate origin = m_p_RubberOrigin->GetPosition();
            m_p_RubberBand->SetPosition(origin.GetX(), origin.GetY(), x, y);
            m_p_RubberBand->SetVisible(true);
            region.AddRegion(m_p_RubberBand->GetSize());
        }
    } else if (type == MouseEvent::Press) {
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
        const int n = figure->GetCoordinateCount();
        if (n < 2)
            continue;
        if (dynamic_cast<GraphicObjectSpline*>(figure)) {
            m_p_Painter->DrawSpline(target, figure->GetCoordinateList(), figure->IsClosedFigure());
        } else {
            PMemVector<PixelCoordinate> points(n);
            for (int i = 0; i < n; ++i) {
                const GeoCoordinate c = figure->GetCoordinate(i);
                const PixelCoordinate p = {ToPixel(c.GetX()), ToPixel(c.GetY())};
                points.AddTail(&p);
            }
            m_p_Painter->DrawFreeFigure(target, &points, figure->IsClosedFigure());
        }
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

// ---- documents

int GraphikBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "GraphikBox") == 0 ? 0 : -1;
    writer->AddValue("LineWidth", m_i_LineWidth);
    if (m_p_LineChooser->WriteFile(writer, "LineColorWidget") != 0)
        result = -1;
    writer->AddValue("DrawInner", m_i_DrawInner != 0);
    if (m_p_InnerChooser->WriteFile(writer, "InnerColorWidget") != 0)
        result = -1;
    writer->AddValue("TransparencyOn", m_i_TransparencyOn != 0);
    writer->AddValue("TransparencyFactor", m_i_TransparencyFactor);
    if (ConstructWriteFile(writer) != 0)
        result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GraphikBox::ConstructWriteFile(TesselFileWriter* writer)
{
    int result = writer->StartStructure("PolygonList", "PolygonList") == 0 ? 0 : -1;
    writer->AddValue("NumberOfObjects", (int)m_l_Figures.size());
    for (GraphicObjectMultipoint* figure : m_l_Figures) {
        const char* key = dynamic_cast<GraphicObjectSpline*>(figure)    ? "Spline"
                          : dynamic_cast<GraphicObjectPolygon*>(figure) ? "Polygon"
                                                                        : nullptr;
        if (key && figure->WriteFile(writer, key) != 0)
            result = -1;
    }
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GraphikBox::LoadFile(TesselFileWriter* reader)
{
    // Documents come from outside: numbers are held to the controls' ranges.
    reader->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "LineWidth")
                m_i_LineWidth = NumberText::ToIntWithin(value, WidthMin, WidthMax);
            else if (key == "DrawInner")
                m_i_DrawInner = TesselFileWriter::atob(value) ? 1 : 0;
            else if (key == "TransparencyOn")
                m_i_TransparencyOn = TesselFileWriter::atob(value) ? 1 : 0;
            else if (key == "TransparencyFactor")
                m_i_TransparencyFactor = NumberText::ToIntWithin(value, FactorMin, FactorMax);
        },
        [&](const QString& key, const QString& type) {
            if (key == "LineColorWidget" && type == "QUColorOrPattern") {
                m_p_LineChooser->LoadFile(reader);
                return true;
            }
            if (key == "InnerColorWidget" && type == "QUColorOrPattern") {
                m_p_InnerChooser->LoadFile(reader);
                return true;
            }
            if (key == "PolygonList") {
                ConstructLoadFile(reader);
                return true;
            }
            return false;
        });

    const int width = m_i_LineWidth, inner = m_i_DrawInner, transparency = m_i_TransparencyOn;
    const int factor = m_i_TransparencyFactor;
    m_p_LineWidthSlider->SetValue(width, "");
    LineThicknessChanged(width);
    {
        const QSignalBlocker b1(m_p_DrawInnerBox), b2(m_p_TransparencyBox);
        m_p_DrawInnerBox->setChecked(inner != 0);
        m_p_TransparencyBox->setChecked(transparency != 0);
    }
    DrawInnerChanged(inner != 0);
    m_p_TransparencySlider->SetValue(factor, "");
    TransparencyEnableChanged(transparency != 0);
    TransparencyFactorChanged(factor);
    return 0;
}

int GraphikBox::ConstructLoadFile(TesselFileWriter* reader)
{
    ConstructDeleteCurvePoints();
    if (m_p_Layer)
        ConstructDeleteAllPolygons();
    reader->ReadStructure([](const QString&, const QString&) {},
                          [&](const QString& key, const QString&) {
                              GraphicObjectMultipoint* figure = nullptr;
                              if (key == "Polygon")
                                  figure = new GraphicObjectPolygon(reader);
                              else if (key == "Spline")
                                  figure = new GraphicObjectSpline(reader);
                              else
                                  return false;
                              if (!m_p_Layer) {
                                  delete figure;
                                  return true;
                              }
                              KeepSanePoints(figure);
                              figure->SetColor(0);
                              figure->SetSelectable(true);
                              m_l_Figures.append(figure);
                              m_p_Layer->AddObject(figure);
                              return true;
                          });
    ConstructReCalcConstructSpline();
    ConstructSetSensitivity();
    if (m_p_Layer && m_p_Layer->IsVisible())
        RedrawAll();
    return 0;
}
