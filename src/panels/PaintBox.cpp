#include "PaintBox.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QRadioButton>

#include <algorithm>
#include <memory>

#include "ApplicationStorage.h"
#include "BrushShape.h"
#include "BufferFill.h"
#include "BufferPainter.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MouseEvent.h"
#include "PaintTarget.h"
#include "PixelBuffer.h"
#include "QUColorOrPattern.h"
#include "QUSelectIconButton.h"
#include "Selection.h"
#include "StrokeStepper.h"
#include "Zoom.h"

PaintBox::PaintBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("PaintBox"), m_p_MainFrame(window)
{
    LoadPosition("PaintBox");
    setWindowTitle(tr("Paint"));
    if (TraceActive())
        *this << "Paint Started\n";

    InitBrushShapeFree();
    m_o_PictureLink.SetParentCallback(Callback(FreeBrushPictureConnectionEventArrivedCB, this));

    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_OriginLayer = storage->m_p_GraphicObjectMain->CreateLayer("PaintBox");
        m_p_OriginMarker = new GraphicObjectPoint(0.0f, 0.0f);
        m_p_OriginLayer->AddObject(m_p_OriginMarker);
        m_p_OriginLayer->SetVisible(false);
    }

    m_p_Painter->SetLineWidth(1);
    m_p_Painter->SetDrawInnerEnable(false);
    m_p_Painter->SetTransparencyEnable(false);
    m_p_Painter->SetTransparencyFactor(m_State.m_i_TransparencyFactor);
    CreateBrushShape(m_State.m_i_BrushThickness);
    m_p_Painter->SetFilterWidth(m_State.m_i_FilterWidth);
    m_p_Painter->SetFilterNearDistanceActive(false);
    m_p_Painter->SetFilterNearDistance(m_State.m_i_FilterNearDistance);
    m_p_Painter->SetFilterAlgorithm(m_State.m_i_FilterAlgorithm);
    m_p_Painter->SetRecolorParameter(m_State.m_px_RecolorFrom, m_State.m_px_RecolorTo, m_State.m_i_RecolorDistance);

    BuildControls();
    m_p_ColorChooser->SetColor(0x335577);
    m_p_Painter->SetBorderColor(m_p_ColorChooser->GetColor());
    m_p_Painter->SetInnerColor(m_p_ColorChooser->GetColor());

    SetFreeBrushShapeIcon(m_p_FreeFigure.get());
    SetSensitivity();

    for (int g = GroupFill; g < NumberOfGroups; ++g)
        m_a_Groups[g]->hide();
}

// The window deletes its panels before the view: a selection still armed
// with this panel must not call it afterwards. The origin layer belongs to
// the view.
PaintBox::~PaintBox()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection) {
        const Callback self(SelectionEventArrivedCB, this);
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(self);
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection(Selection::Point, QString(), self);
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection(Selection::Continuous, QString(), self);
    }
}

void PaintBox::OnMessageReceive(QString name, void*)
{
    if (TraceActive())
        *this << "PaintBox::OnMessageReceive " << name << "\n";
}

// ---- tool modes

void PaintBox::ActivateTool(int mode, int selectionType, const QString& name, int usedMaskDepth)
{
    SetWidgetToMode(mode);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateSelection(selectionType, name,
                                                            Callback(SelectionEventArrivedCB, this));
    PixelBuffer* image = CurrentImage();
    if (image && usedMaskDepth == 1)
        image->CreateUsedPixelMask(1, false);
    if (image && usedMaskDepth == 32) {
        image->CreateUsedPixelMask(32, true);
        TransparencyMaskClear();
    }
}

void PaintBox::ActivateBrush() { ActivateTool(Brush, Selection::Continuous, tr("Brush"), 1); }
void PaintBox::ActivateFill() { ActivateTool(Fill, Selection::Point, tr("Fill"), 1); }
void PaintBox::ActivateLightness() { ActivateTool(Lightness, Selection::Continuous, tr("Lightness"), 1); }
void PaintBox::ActivateSaturation() { ActivateTool(Saturation, Selection::Continuous, tr("Saturation"), 1); }
void PaintBox::ActivateFilter() { ActivateTool(Filter, Selection::Continuous, tr("Filter"), 32); }
void PaintBox::ActivateSpeckle() { ActivateTool(Speckle, Selection::Continuous, tr("Speckle"), 32); }
void PaintBox::ActivateAirBrush() { ActivateTool(AirBrush, Selection::Continuous, tr("Airbrush"), 32); }
void PaintBox::ActivateSmear() { ActivateTool(Smear, Selection::Continuous, tr("Smear"), 0); }
void PaintBox::ActivateRecolor() { ActivateTool(Recolor, Selection::Continuous, tr("Change Color"), 1); }

void PaintBox::ActivateCopy()
{
    SetWidgetToMode(Copy);
    ArmOriginPick();
}

void PaintBox::CopyBrushNewOrigin()
{
    DisableCopyBrushPoint();
    ArmOriginPick();
}

void PaintBox::ArmOriginPick()
{
    m_b_PickingOrigin = true;
    m_b_OffsetPending = true;
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!selection)
        return;
    selection->DeactivateSelection();
    selection->ActivateShortTimeSelection(Selection::Point, tr("Select Original Point"),
                                          Callback(SelectionEventArrivedCB, this));
}

void PaintBox::TransparencyMaskClear()
{
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    PixelBuffer* used = image->GetUsedPixelMask();
    if (m_i_ToolMode == Filter && used && used->GetDepth() == 32 && used->HasEqualSize(image))
        used->CopyFrom(image, false, false, false);
    image->UsedPixelMaskClean();
}

// ---- brush shapes

void PaintBox::SelectShape(int style)
{
    m_State.m_i_BrushShapeStyle = style;
    CreateBrushShape(m_State.m_i_BrushThickness);
    SetSensitivity();
}

void PaintBox::BrushShapeCircleSelected() { SelectShape(Circle); }
void PaintBox::BrushShapeSquareSelected() { SelectShape(Square); }
void PaintBox::BrushShapeVerticalSelected() { SelectShape(Vertical); }
void PaintBox::BrushShapeHorizontalSelected() { SelectShape(Horizontal); }
void PaintBox::BrushShapeNWSESelected() { SelectShape(NWSE); }
void PaintBox::BrushShapeSWNESelected() { SelectShape(SWNE); }
void PaintBox::BrushShapeFreeSelected() { SelectShape(Free); }

void PaintBox::CreateBrushShape(int size)
{
    const int n = std::clamp(size, PaintBoxState::ThicknessMin, PaintBoxState::ThicknessMax);
    m_p_Painter->SetBrushShape(BrushShape::Make(m_State.m_i_BrushShapeStyle, n, m_p_FreeFigure.get()).release());
}

void PaintBox::BrushSize(int& width, int& height) const
{
    width = height = 0;
    if (PixelBuffer* shape = m_p_Painter->GetBrushShape())
        shape->GetWidthHeight(width, height);
}

void PaintBox::InitBrushShapeFree()
{
    IconLibrary* icons = g_Application ? g_Application->m_p_IconLibrary : nullptr;
    std::unique_ptr<PixelBuffer> figure(icons ? icons->GetIcon("BrushStyleFree") : nullptr);
    if (!figure || !figure->IsValid() || figure->GetDepth() != 32) {
        // Without the icon the figure is a filled square.
        figure = std::make_unique<PixelBuffer>(FreeIconSize, FreeIconSize, 32, true, false, false);
        figure->GetSelectionMask()->Clean(1);
    } else {
        BrushShape::FigureFromDrawing(figure.get());
    }
    m_p_FreeFigure = std::move(figure);
}

void PaintBox::ReplaceFreeFigure(std::unique_ptr<PixelBuffer> figure)
{
    if (!BrushShape::IsUsableFigure(figure.get()))
        return;
    m_p_FreeFigure = std::move(figure);
    SetFreeBrushShapeIcon(m_p_FreeFigure.get());
    if (m_State.m_i_BrushShapeStyle == Free)
        CreateBrushShape(m_State.m_i_BrushThickness);
}

void PaintBox::BrushShapeFreeImageDropped(PixelBuffer* image)
{
    if (!image)
        return;
    ReplaceFreeFigure(std::make_unique<PixelBuffer>(image));
}

void PaintBox::BrushShapeFreeMenuSelected(int index)
{
    if (!m_p_FreeFigure)
        return;
    switch (index) {
    case 0: {
        MainFrame* child = MainFrame::NewPicture(m_p_FreeFigure.get());
        // The link serves one window: a window still linked from an earlier
        // "Edit" is let go by the link itself.
        if (child)
            child->SetParentPicture(&m_o_PictureLink);
        break;
    }
    case 1: {
        FileLoader loader(nullptr);
        const QString name = loader.AskForFilename(false, "");
        if (!name.isEmpty() && loader.SaveFile(name, m_p_FreeFigure.get()) != 0)
            // In place with only its sync unconfirmed, it was saved all the same.
            ShowFileFailure(tr("Tessel: Save Free Figure"),
                            (loader.IsSaveInPlace() ? tr("The free figure was saved as %1: %2.")
                                                    : tr("The free figure could not be saved as %1: %2."))
                                .arg(name, loader.GetSaveFailureText()));
        break;
    }
    case 2: {
        FileLoaderOptions options;
        FileLoader loader(nullptr);
        const QString name = loader.AskForFilename(true, "");
        if (name.isEmpty())
            break;
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(name, &options));
        if (!image) {
            ShowFileFailure(tr("Tessel: Load Free Figure"),
                            tr("%1 could not be loaded: %2.").arg(name, loader.GetLoadFailureText()));
            break;
        }
        if (image->GetSelectionMask() && options.m_i_SelectionFromFile == 0)
            image->GetSelectionMask()->Clean(1);
        ReplaceFreeFigure(std::move(image));
        break;
    }
    default:
        break;
    }
}

// The figure stays as it was; the user is told why the file did not go
// through. The name comes from outside: shown as text, never as markup.
void PaintBox::ShowFileFailure(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void* PaintBox::FreeBrushPictureConnectionEventArrivedCB(void* panel, void* message)
{
    return panel ? static_cast<PaintBox*>(panel)->FreeBrushPictureConnectionEventArrived(message) : nullptr;
}

void* PaintBox::FreeBrushPictureConnectionEventArrived(void* message)
{
    PictureUpdateMessage* update = static_cast<PictureUpdateMessage*>(message);
    if (!update)
        return nullptr;
    if (update->m_i_Code == PictureUpdateMessage::ImageHandedOver)
        BrushShapeFreeImageDropped(update->m_p_Picture);
    else if (update->m_i_Code == PictureUpdateMessage::ChildEnds)
        m_o_PictureLink.CleanChild();
    return nullptr;
}

// ---- strokes

PixelBuffer* PaintBox::CurrentImage() const { return PaintTarget::CurrentImage(m_p_GlobalStorage); }

PixelBuffer* PaintBox::PrepareTarget() { return PaintTarget::Prepare(m_p_GlobalStorage, m_p_Painter.get()); }

// The filter reads the neighbourhood from the 32-bit used-pixel mask, which
// must hold the picture as it is now: an undo or a new buffer since the tool
// was chosen would otherwise bring old or blank pixels back.
void PaintBox::PrepareFilterCopy()
{
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    PixelBuffer* used = image->GetUsedPixelMask();
    PixelBuffer* flags = used ? used->GetUsedPixelMask() : nullptr;
    // A copy of another size, or one without touched flags of its own (the
    // painter would mark into the copy it reads), is dropped and made anew.
    if (used && used->GetDepth() == 32
        && !(used->HasEqualSize(image) && flags && flags->GetDepth() == 1 && flags->HasEqualSize(image)))
        image->CreateUsedPixelMask(1, false);
    image->CreateUsedPixelMask(32, true);
    used = image->GetUsedPixelMask();
    if (!used)
        return;
    used->CopyFrom(image, false, false, false);
    if (m_State.m_i_ClearMode == PaintBoxState::ClearAutomatic)
        image->UsedPixelMaskClean();
}

void PaintBox::SendImageChanged() { PaintTarget::SendImageChanged(m_p_GlobalStorage, this); }

void PaintBox::Redraw(const RectRegion& region) { PaintTarget::Redraw(m_p_GlobalStorage, region); }

void* PaintBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<PaintBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* PaintBox::SelectionEventArrived(void* data)
{
    SelectionCallbackData* event = static_cast<SelectionCallbackData*>(data);
    if (!event || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    if (event->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        DisableCopyBrushPoint();
        return nullptr;
    }
    if (event->m_i_Reason == SelectionCallbackData::NoReason)
        return nullptr;
    m_i_LastEventType = m_p_GlobalStorage->m_p_Selection->GetMouseEventType();
    if (m_i_LastEventType == MouseEvent::Press) {
        m_o_Stroke.Forget();
        if (m_i_ToolMode == Filter)
            PrepareFilterCopy();
    }
    switch (m_i_ToolMode) {
    case Brush: DrawBrush(); break;
    case Fill: FillAtPoint(); break;
    case Lightness:
    case Saturation:
    case Filter:
    case Recolor: DrawSpecial(m_i_ToolMode); break;
    case Speckle: DrawSpeckle(); break;
    case AirBrush: DrawAirBrush(); break;
    case Smear: DrawSmear(); break;
    case Copy: PaintCopyEvent(m_i_LastEventType); break;
    default: break;
    }
    if (m_i_LastEventType == MouseEvent::Release && m_i_ToolMode != Fill && m_i_ToolMode >= Brush
        && m_i_ToolMode <= Recolor)
        SendImageChanged();
    if (m_i_LastEventType == MouseEvent::Release) {
        m_o_Stroke.Forget();
        if (m_State.m_i_ClearMode == PaintBoxState::ClearAutomatic)
            TransparencyMaskClear();
    } else if (m_i_LastEventType == MouseEvent::Press || m_i_LastEventType == MouseEvent::Drag) {
        int x, y;
        m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
        m_o_Stroke.Remember(x, y);
    }
    return nullptr;
}

RectRegion PaintBox::StrokeStep(const std::function<void(int x, int y)>& draw)
{
    int x, y, w, h;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    BrushSize(w, h);
    return m_o_Stroke.Step(x, y, w, h, m_State.m_b_Continuous, [&](int sx, int sy) {
        draw(sx, sy);
        return m_p_Painter->GetChangedRegion();
    });
}

void PaintBox::DrawBrush()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    // Without transparency nothing is marked or skipped: pixels that an
    // earlier stroke marked in manual clear mode are painted like any other.
    m_p_Painter->SetOneTimeDraw(m_State.m_b_TransparencyOn);
    Redraw(StrokeStep([&](int x, int y) { m_p_Painter->DrawBrush(target, x, y); }));
}

void PaintBox::DrawSpecial(int mode)
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->ResetBrushModes();
    switch (mode) {
    case Lightness: m_p_Painter->SetLightnessMode(true); break;
    case Saturation: m_p_Painter->SetSaturationMode(true); break;
    case Filter: m_p_Painter->SetFilterMode(true); break;
    case Recolor: m_p_Painter->SetRecolorMode(true); break;
    default: break;
    }
    m_p_Painter->SetOneTimeDraw(true);
    const RectRegion region =
        StrokeStep([&](int x, int y) { m_p_Painter->DrawBrush(target, x, y); });
    m_p_Painter->ResetBrushModes();
    Redraw(region);
}

void PaintBox::DrawSpeckle()
{
    m_p_Painter->SetSpeckleParameter(m_State.m_i_SpeckleSize, m_i_SpeckleDensityMaximum - m_State.m_i_SpeckleDensity);
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_State.m_b_TransparencyOn && m_State.m_b_UseMask);
    Redraw(StrokeStep([&](int x, int y) { m_p_Painter->DrawSpeckle(target, x, y); }));
}

void PaintBox::DrawAirBrush()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_State.m_b_TransparencyOn);
    // The spray is centred on the brush size, not on the shape.
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    const int half = m_State.m_i_BrushThickness / 2;
    x -= half;
    y -= half;
    if (m_State.m_b_Continuous && m_o_Stroke.HasPrevious() && x == m_o_Stroke.GetPreviousX() - half
        && y == m_o_Stroke.GetPreviousY() - half)
        return;
    m_p_Painter->DrawAirBrush(target, x, y);
    Redraw(m_p_Painter->GetChangedRegion());
}

void PaintBox::DrawSmear()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    MaskSettings* masks = m_p_GlobalStorage->m_p_MaskSettings;
    const int mode = masks ? masks->GetPaintMode() : MaskSettings::PaintImage;
    if (mode == MaskSettings::PaintSafetyMask || mode == MaskSettings::PaintSelectionMask)
        return;
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    m_p_Painter->SetMaskMode(false, false);
    if (!m_o_Stroke.HasPrevious())
        return;
    m_p_Painter->SetSmearParameter(m_State.m_i_SmearStrength);
    int x, y, w, h;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    BrushSize(w, h);
    StrokeStepper::Centre(x, y, w, h);
    int px = m_o_Stroke.GetPreviousX(), py = m_o_Stroke.GetPreviousY();
    StrokeStepper::Centre(px, py, w, h);
    if (px == x && py == y)
        return;
    // The smear always fills the gap: it drags colour along the way.
    Redraw(StrokeStepper::Line(px, py, x, y, [&](int sx, int sy) {
        m_p_Painter->DrawSmear(image, sx, sy, px - x, py - y);
        return m_p_Painter->GetChangedRegion();
    }));
}

void PaintBox::DrawCopy()
{
    m_p_Painter->SetCopyBrushParameter(m_i_CopyDX, m_i_CopyDY);
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_State.m_b_TransparencyOn);
    Redraw(StrokeStep([&](int x, int y) { m_p_Painter->DrawCopyBrush(target, x, y); }));
}

void PaintBox::FillAtPoint()
{
    BufferFill fill;
    fill.SetColorDistance(m_State.m_i_FillDistance);
    fill.SetColorDistanceColor(m_State.m_px_FillDistanceColor);
    fill.SetColorDistanceFrom(m_p_FillStartPoint->isChecked() ? 0 : 1);
    m_p_Painter->SetOneTimeDraw(false);
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    PixelBuffer* image = CurrentImage();
    if (image && x >= 0 && y >= 0 && x < image->GetWidth() && y < image->GetHeight()) {
        PixelBuffer mark(image, 1, false, false, true);
        if (mark.IsValid()) {
            fill.m_p_Image = image;
            fill.m_p_MarkBuffer = &mark;
            fill.m_ui_FillValue = 1;
            fill.m_ui_ReplaceColor = image->Get(x, y);
            fill.StartFill(x, y);
            RectRegion region = fill.GetChangedRegion();
            PixelBuffer* target = PrepareTarget();
            if (target && !region.IsEmpty())
                m_p_Painter->DrawMarkedPixel(target, &mark, &region);
            Redraw(fill.GetChangedRegion());
        }
    }
    // Every click is a step of its own, even one that changed nothing.
    SendImageChanged();
}

void PaintBox::PaintCopyEvent(int eventType)
{
    Selection* selection = m_p_GlobalStorage->m_p_Selection;
    int x, y;
    selection->GetSelectionPoint(x, y);
    if (eventType == MouseEvent::Hover) {
        if (!m_b_PickingOrigin && m_p_OriginLayer) {
            m_p_OriginLayer->SetVisible(true);
            if (m_b_OffsetPending)
                MoveMarker(m_i_CopyDX, m_i_CopyDY);
            else
                MoveMarker(x + m_i_CopyDX, y + m_i_CopyDY);
        }
        return;
    }
    if (m_b_PickingOrigin) {
        m_b_PickingOrigin = false;
        selection->GetSelectionPoint(m_i_CopyDX, m_i_CopyDY);
        selection->DeactivateSelection();
        if (m_p_GlobalStorage->m_p_GraphicObjectMain)
            m_p_GlobalStorage->m_p_GraphicObjectMain->SetVisible(true);
        if (m_p_OriginLayer)
            m_p_OriginLayer->SetVisible(true);
        MoveMarker(x, y);
        selection->ActivateSelection(Selection::Continuous, tr("Copy"), Callback(SelectionEventArrivedCB, this));
        return;
    }
    if (m_b_OffsetPending) {
        m_b_OffsetPending = false;
        m_i_CopyDX -= x;
        m_i_CopyDY -= y;
    }
    if (m_p_OriginLayer)
        m_p_OriginLayer->SetVisible(true);
    MoveMarker(x + m_i_CopyDX, y + m_i_CopyDY);
    DrawCopy();
}

void PaintBox::RedrawMarker()
{
    if (m_p_OriginMarker && m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        Redraw(m_p_GlobalStorage->m_p_Zoom->GetObjectPointZoomSize(m_p_OriginMarker));
}

void PaintBox::DisableCopyBrushPoint()
{
    if (!m_p_OriginLayer)
        return;
    m_p_OriginLayer->SetVisible(false);
    RedrawMarker();
}

void PaintBox::MoveMarker(int x, int y)
{
    if (!m_p_OriginMarker)
        return;
    RedrawMarker();
    m_p_OriginMarker->MoveTo((float)x, (float)y);
    RedrawMarker();
}

// ---- documents

int PaintBox::WriteFile(TesselFileWriter* writer, QString name)
{
    // The nested structures write image entries of their own; a failed one
    // fails the document, which then keeps the file it replaces.
    PaintBoxSection section{m_State, m_p_ColorChooser, &m_p_FreeFigure};
    return PaintBoxSection::Table().Write(writer, name, "PaintBox", section);
}

int PaintBox::LoadFile(TesselFileWriter* reader)
{
    PaintBoxSection section{m_State, m_p_ColorChooser, &m_p_FreeFigure};
    PaintBoxSection::Table().Read(reader, section);
    m_State = section;
    ApplyLoadedSettings();
    return 0;
}
