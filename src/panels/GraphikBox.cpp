/*
 * Implements the drawing panel. The constructor makes a hidden object layer, the figure
 * construction on it and a BufferPainter set from the default settings, then builds the controls.
 * Each Activate slot arms a selection type with SelectionEventArrivedCB as the callback and
 * switches the mode. A finished gesture reaches SelectionEventArrived, which picks a Draw method
 * by m_i_Mode; that method reads the selection's geometry and paints through PaintShape. The
 * setting slots keep m_State and the painter in step, and WriteFile and LoadFile share one Section
 * table, after which ApplyState pushes the read settings back into the controls and the painter.
 */
#include "GraphikBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QShowEvent>
#include <QSignalBlocker>

#include "BufferPainter.h"
#include "FigureConstruction.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectSpline.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MotiveBox.h"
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

GraphikBox::GraphikBox(QWidget* parent, GlobalStorage* storage, MainFrame* frame)
    : StandardDialog(parent, storage, 0), Tracer("GraphikBox"), m_p_MainFrame(frame)
{
    LoadPosition("GraphikBox");
    setWindowTitle(tr("Draw Graphic"));

    // The layer exists only when the storage has an object main; otherwise m_p_Layer stays null,
    // the construction gets a null layer and SetModeTo skips every visibility change. The layer
    // starts hidden and SetModeTo shows it only in Construct mode.
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_Layer = storage->m_p_GraphicObjectMain->CreateLayer("GraphicBox");
        m_p_Layer->SetVisible(false);
    }
    m_p_Construction = std::make_unique<FigureConstruction>(m_p_Layer);

    // The painter takes the default settings here so it matches the controls before any control
    // reports a change.
    m_p_Painter = std::make_unique<BufferPainter>();
    m_p_Painter->SetLineWidth(m_State.m_i_LineWidth);
    m_p_Painter->SetDrawInnerEnable(m_State.m_b_DrawInner);
    m_p_Painter->SetTransparencyEnable(m_State.m_b_TransparencyOn);
    m_p_Painter->SetTransparencyFactor(m_State.m_i_TransparencyFactor);

    BuildControls();
    // The colours are read from the choosers only after BuildControls, because the choosers exist
    // only from then on.
    m_p_Painter->SetBorderColor(m_p_LineChooser->GetColor());
    m_p_Painter->SetInnerColor(m_p_InnerChooser->GetColor());
    BuildConstructGroup(GetContentWidget());

    // The panel is still hidden here, so SetModeTo returns at once. The mode, NoTool by default,
    // takes effect when showEvent applies m_i_Mode.
    m_p_InnerGroup->hide();
    SetModeTo(NoTool);
}

// The window deletes its panels before the view: nothing of the view may
// call this panel afterwards. The construction's objects stay on the
// layer, which the view deletes.
GraphikBox::~GraphikBox()
{
    // Withdraws the short-time selection and every selection type from Point to FreeDraw. This
    // covers each type ActivateTool can arm, as long as those enum values stay contiguous. The
    // callbacks are built from the same functions and this pointer used when they were registered.
    if (m_p_GlobalStorage) {
        const Callback self(SelectionEventArrivedCB, this);
        if (Selection* selection = m_p_GlobalStorage->m_p_Selection) {
            selection->WithdrawShortTimeSelection(self);
            for (int type = Selection::Point; type <= Selection::FreeDraw; ++type)
                selection->DeactivateSelection(type, QString(), self);
        }
        ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
    }
}

void GraphikBox::OnMessageReceive(QString name, void*)
{
    // Messages are only traced; none changes the panel.
    if (TraceActive())
        *this << "GraphikBox::OnMessageReceive " << name << "\n";
}

void GraphikBox::showEvent(QShowEvent* event)
{
    // The base class handles the event first, then the mode kept while the panel was hidden is
    // applied.
    StandardDialog::showEvent(event);
    SetModeTo(m_i_Mode);
}

void GraphikBox::SetModeTo(int mode)
{
    // A hidden panel keeps its mode: showing it applies the mode again.
    if (!isVisible())
        return;
    // The layer's visibility is read before anything changes, so the end of the method can compare
    // it with the visibility the new mode wants.
    const bool layerVisible = m_p_Layer && m_p_Layer->IsVisible();
    // Every tool button is cleared and the inner group shown. Point and Line then hide the inner
    // group again, because they have no interior to fill. NoTool selects no button, and the range
    // test depends on Rectangle through FreeHand being 3 to 7, so Circle (6) takes the second
    // branch.
    for (QUIconButton* button : m_a_ToolButtons)
        button->SetSelected(false);
    m_p_InnerGroup->show();
    m_p_ConstructGroup->hide();
    m_i_Mode = mode;
    if (mode == Point || mode == Line) {
        m_p_InnerGroup->hide();
        ToolButton(mode)->SetSelected(true);
    } else if (mode >= Rectangle && mode <= FreeHand) {
        ToolButton(mode)->SetSelected(true);
    } else if (mode == Construct) {
        m_p_ConstructGroup->show();
        ToolButton(mode)->SetSelected(true);
        ConstructSetSensitivity();
    }
    // The groups just shown or hidden change the content's size first; only
    // then can the dialog shrink to it.
    GetContentWidget()->layout()->activate();
    ResizeDisplay();
    // The layer and the object main are shown only in Construct mode, and are changed only when
    // that differs from before. Going from Construct to Line hides both and redraws the whole
    // image; going from Line to Circle changes and redraws nothing.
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
    // The mode changes first. Then the construction starts Entering when it holds no points and no
    // figures, and Editing otherwise.
    SetModeTo(Construct);
    ConstructSwitchToMode(m_p_Construction->GetPoints().isEmpty() && m_p_Construction->GetFigures().isEmpty()
                              ? Entering
                              : Editing);
}

// ---- settings

void GraphikBox::LineThicknessChanged(int width)
{
    // Each setting slot stores the value in m_State, which documents keep, and passes it to the
    // painter.
    m_State.m_i_LineWidth = width;
    m_p_Painter->SetLineWidth(width);
}

void GraphikBox::DrawInnerChanged(bool on)
{
    m_State.m_b_DrawInner = on;
    m_p_Painter->SetDrawInnerEnable(on);
}

void GraphikBox::TransparencyEnableChanged(bool on)
{
    m_State.m_b_TransparencyOn = on;
    m_p_Painter->SetTransparencyEnable(on);
}

void GraphikBox::TransparencyFactorChanged(int factor)
{
    m_State.m_i_TransparencyFactor = factor;
    m_p_Painter->SetTransparencyFactor(factor);
}

// Colours and patterns go only to the painter; documents keep them through the choosers' own
// Structure entries in Section.
void GraphikBox::LineColorChanged(Pixel color) { m_p_Painter->SetBorderColor(color); }
void GraphikBox::LinePatternChanged(PixelBuffer* pattern) { m_p_Painter->SetBorderPattern(pattern); }
void GraphikBox::InnerColorChanged(Pixel color) { m_p_Painter->SetInnerColor(color); }
void GraphikBox::InnerPatternChanged(PixelBuffer* pattern) { m_p_Painter->SetInnerPattern(pattern); }

MotivePixelSource* GraphikBox::MotiveLayer() const
{
    // Null when there is no main frame or the motive panel is not a MotiveBox, since qobject_cast
    // returns null on a type mismatch.
    MotiveBox* motive =
        m_p_MainFrame ? qobject_cast<MotiveBox*>(m_p_MainFrame->GetPanel(PanelFactory::MotivePanel)) : nullptr;
    return motive ? motive->GetMotiveLayer() : nullptr;
}

void GraphikBox::LineModeChanged(BrushMode mode)
{
    // For brush mode 2 the painter gets the motive layer, which may be null, before the mode
    // itself is set.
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

PixelBuffer* GraphikBox::GetDestinationBuffer() { return PaintTarget::Prepare(m_p_GlobalStorage, m_p_Painter.get()); }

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
    // A null destination ends the call before anything is drawn. Otherwise the order is draw,
    // redraw only the painter's changed region, then report the image change.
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
    // Called from SelectionEventArrived after it has checked the selection pointer, which this and
    // the other Draw methods use unchecked.
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawPoint(target, x, y); });
}

void GraphikBox::DrawLine()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionLine(x1, y1, x2, y2);
    // A line that starts and ends on the same pixel is skipped; pressing and releasing at (5,5)
    // draws nothing. Point mode, by contrast, paints that single pixel.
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
    // The square's two corners are painted with the rectangle routine.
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
    // A circle is an ellipse with equal radii; r = 10 gives rx = ry = 10.
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawEllipse(target, cx, cy, r, r); });
}

void GraphikBox::DrawFreeDraw()
{
    PMemVector<PixelCoordinate>* list = m_p_GlobalStorage->m_p_Selection->GetSelectionPointList();
    // A missing or empty point list draws nothing and records no undo state.
    if (!list || list->GetCount() == 0)
        return;
    PaintShape([&](PixelBuffer* target) { m_p_Painter->DrawFreeFigure(target, list, true); });
}

void* GraphikBox::SelectionEventArrivedCB(void* panel, void* data)
{
    // Static entry for the selection, which passes the panel as a void pointer; a null panel
    // returns null.
    return panel ? static_cast<GraphikBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* GraphikBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    if (!event || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    // A finished selection paints nothing; in Construct mode it also returns the construction to
    // Idle.
    if (event->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        if (m_i_Mode == Construct)
            ConstructSwitchToMode(Idle);
        return nullptr;
    }
    // Only a completed gesture paints. Every other reason is ignored, and the callback always
    // returns null.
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

// ---- documents

SectionTable<GraphikBoxState> GraphikBox::Section()
{
    using S = GraphikBoxState;
    using T = SectionTable<S>;
    // Each colour chooser reads only a structure of its own type; the
    // figures whatever type their list names.
    return T{
        T::Number("LineWidth", &S::m_i_LineWidth, WidthMin, WidthMax),
        T::Structure(
            "LineColorWidget", "QUColorOrPattern",
            [this](TesselFileWriter& w, const QString& key, const S&) { return m_p_LineChooser->WriteFile(&w, key); },
            [this](TesselFileWriter& r, S&) { m_p_LineChooser->LoadFile(&r); }),
        T::Flag("DrawInner", &S::m_b_DrawInner),
        T::Structure(
            "InnerColorWidget", "QUColorOrPattern",
            [this](TesselFileWriter& w, const QString& key, const S&) { return m_p_InnerChooser->WriteFile(&w, key); },
            [this](TesselFileWriter& r, S&) { m_p_InnerChooser->LoadFile(&r); }),
        T::Flag("TransparencyOn", &S::m_b_TransparencyOn),
        T::Number("TransparencyFactor", &S::m_i_TransparencyFactor, FactorMin, FactorMax),
        T::Structure(
            "PolygonList", nullptr,
            [this](TesselFileWriter& w, const QString& key, const S&) {
                // The construction writes its figures under the key. Reading goes through
                // ConstructLoadFile, not the construction directly.
                return m_p_Construction->WriteFigures(&w, key);
            },
            [this](TesselFileWriter& r, S&) { ConstructLoadFile(&r); }),
    };
}

int GraphikBox::WriteFile(TesselFileWriter* writer, QString name)
{
    // Writes m_State and the structure entries under the section name, tagged "GraphikBox", and
    // returns the table's result.
    return Section().Write(writer, name, "GraphikBox", m_State);
}

int GraphikBox::LoadFile(TesselFileWriter* reader)
{
    // The table's result is not used; LoadFile always returns 0 after ApplyState has brought the
    // controls and the painter up to the values read.
    Section().Read(reader, m_State);
    ApplyState();
    return 0;
}

void GraphikBox::ApplyState()
{
    // A control that reports back stores the same value again.
    const GraphikBoxState read = m_State;
    // The slider is set, then the slot is called directly, so the painter gets the width whether
    // or not the slider reports it.
    m_p_LineWidthSlider->SetValue(read.m_i_LineWidth, "");
    LineThicknessChanged(read.m_i_LineWidth);
    {
        // The check boxes are blocked while they are set, so toggled fires no slot in the middle
        // of the update; the slots are called explicitly below.
        const QSignalBlocker b1(m_p_DrawInnerBox), b2(m_p_TransparencyBox);
        m_p_DrawInnerBox->setChecked(read.m_b_DrawInner);
        m_p_TransparencyBox->setChecked(read.m_b_TransparencyOn);
    }
    DrawInnerChanged(read.m_b_DrawInner);
    m_p_TransparencySlider->SetValue(read.m_i_TransparencyFactor, "");
    // Transparency is switched on or off before its factor is passed to the painter.
    TransparencyEnableChanged(read.m_b_TransparencyOn);
    TransparencyFactorChanged(read.m_i_TransparencyFactor);
}
