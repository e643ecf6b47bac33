/*
 * Builds and drives the mask panel: two twin groups of controls, one per mask, and two radio
 * groups that choose what the paint tools paint and whether a mask stroke extends or reduces the
 * mask. The constructor creates the widgets through out-pointers into member fields and only then
 * connects them, so every slot can rely on its widget existing. Each Safety and Selection slot
 * forwards to one MaskKind-based helper. The helper reaches the current image's mask through
 * GlobalStorage, the tint settings through Zoom, and redraws through ImageFrame; when any of these
 * is absent, that part of the work is skipped. Paint and draw modes are written straight to
 * MaskSettings.
 */
#include "MaskBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "Zoom.h"

// The window pointer is kept only to find the colour select box that is handed to each colour
// widget, and it may be null.
MaskBox::MaskBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      Tracer("MaskBox"),
      m_p_MainFrame(window)
{
    *this << "Mask Started\n";
    LoadPosition("MaskBox");
    setWindowTitle(tr("Masks"));

    // Colours start from the class constants rather than from Zoom, and they are pushed into the
    // view so that panel and view agree from the first paint.
    m_px_SafetyColor = InitialSafetyColor;
    m_px_SelectionColor = InitialSelectionColor;
    if (Zoom* zoom = ViewZoom()) {
        zoom->SetSafetyMaskColor(m_px_SafetyColor);
        zoom->SetSelectionMaskColor(m_px_SelectionColor);
    }
    MaskSettings* settings = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_MaskSettings : nullptr;
    // Without GlobalStorage or MaskSettings the panel falls back to painting the image and
    // extending masks, and these values pick which radio buttons start checked.
    m_i_PaintMode = settings ? settings->GetPaintMode() : MaskSettings::PaintImage;
    const int drawMode = settings ? settings->GetDraw() : MaskSettings::DrawExtend;

    QWidget* content = GetContentWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* masks = new QHBoxLayout();
    layout->addLayout(masks);
    // CreateMaskGroup writes each new widget into the member whose address is passed, so the
    // connects below must come after both calls; before them those members are null.
    masks->addWidget(CreateMaskGroup(content, "Safety", tr("Safety Mask"), m_px_SafetyColor,
                                     {&m_p_SafetyVisible, &m_p_SafetyActive, &m_p_SafetyInvert, &m_p_SafetyClear,
                                      &m_p_SafetyColorWidget}));
    masks->addWidget(CreateMaskGroup(content, "Selection", tr("Selection Mask"), m_px_SelectionColor,
                                     {&m_p_SelectionVisible, &m_p_SelectionActive, &m_p_SelectionInvert,
                                      &m_p_SelectionClear, &m_p_SelectionColorWidget}));
    // QCheckBox::toggled fires on a programmatic setChecked as well as on clicks, so setting these
    // boxes from code also changes the view or the image.
    connect(m_p_SafetyVisible, &QCheckBox::toggled, this, &MaskBox::SafetyMaskVisibleClicked);
    connect(m_p_SafetyActive, &QCheckBox::toggled, this, &MaskBox::SafetyMaskActiveClicked);
    connect(m_p_SafetyInvert, &QPushButton::clicked, this, &MaskBox::SafetyMaskInvert);
    connect(m_p_SafetyClear, &QPushButton::clicked, this, &MaskBox::SafetyMaskClear);
    connect(m_p_SafetyColorWidget, &QUColorDragWidget::ColorChanged, this, &MaskBox::SafetyMaskColorChanged);
    connect(m_p_SelectionVisible, &QCheckBox::toggled, this, &MaskBox::SelectionMaskVisibleClicked);
    connect(m_p_SelectionActive, &QCheckBox::toggled, this, &MaskBox::SelectionMaskActiveClicked);
    connect(m_p_SelectionInvert, &QPushButton::clicked, this, &MaskBox::SelectionMaskInvert);
    connect(m_p_SelectionClear, &QPushButton::clicked, this, &MaskBox::SelectionMaskClear);
    connect(m_p_SelectionColorWidget, &QUColorDragWidget::ColorChanged, this, &MaskBox::SelectionMaskColorChanged);

    // The button id is the index in this list, and PaintModeChanged hands it to MaskSettings
    // unchanged, so the order Image, Safety Mask, Selection Mask must match the settings'
    // paint-mode numbering. The same holds for Extend and Reduce below.
    layout->addWidget(CreateChoiceGroup(content, "PaintMode", tr("Paint Mode Type"),
                                        {tr("Image"), tr("Safety Mask"), tr("Selection Mask")}, m_i_PaintMode,
                                        &m_p_PaintModeGroup));
    // idClicked reports only user clicks, so the setChecked done while building the group does not
    // reach the slot.
    connect(m_p_PaintModeGroup, &QButtonGroup::idClicked, this, &MaskBox::PaintModeChanged);
    m_p_DrawModeBox = CreateChoiceGroup(content, "DrawMode", tr("Mask Operation"), {tr("Extend"), tr("Reduce")},
                                        drawMode, &m_p_DrawModeGroup);
    layout->addWidget(m_p_DrawModeBox);
    connect(m_p_DrawModeGroup, &QButtonGroup::idClicked, this, &MaskBox::MaskDrawModeChanged);

    // Disables the draw-mode box at once when the starting paint mode is the image.
    SetSensitivity();
}

// Builds one mask's column: Visible and Active check boxes, Invert and Clear buttons, and a
// labelled colour widget preset to the given colour. Every widget is parented to the group, so Qt
// deletes them with it.
QGroupBox* MaskBox::CreateMaskGroup(QWidget* parent, const QString& mask, const QString& title, Pixel color,
                                    MaskControls controls)
{
    auto* group = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(group);
    *controls.visible = new QCheckBox(tr("Visible"), group);
    (*controls.visible)->setObjectName(mask + "VisibleBox");
    *controls.active = new QCheckBox(tr("Active"), group);
    (*controls.active)->setObjectName(mask + "ActiveBox");
    *controls.invert = new QPushButton(tr("Invert"), group);
    (*controls.invert)->setObjectName(mask + "InvertButton");
    *controls.clear = new QPushButton(tr("Clear"), group);
    (*controls.clear)->setObjectName(mask + "ClearButton");
    column->addWidget(*controls.visible);
    column->addWidget(*controls.active);
    column->addWidget(*controls.invert);
    column->addWidget(*controls.clear);
    auto* row = new QHBoxLayout();
    column->addLayout(row);
    row->addWidget(new QLabel(tr("Mask Color"), group));
    // Without a main window the colour widget gets a null select box.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    *controls.color = new QUColorDragWidget(group, 5, m_p_GlobalStorage, 0, 0, selectBox);
    (*controls.color)->setObjectName(mask + "ColorWidget");
    (*controls.color)->SetColor(color);
    row->addWidget(*controls.color);
    return group;
}

// Radio buttons get ids 0, 1, 2 and so on in the order of choices. Only the button whose id equals
// checked starts checked, so a value out of range leaves none checked. For example, choices
// Extend, Reduce with checked 1 checks Reduce. The QButtonGroup is returned through group and is
// parented to the box.
QGroupBox* MaskBox::CreateChoiceGroup(QWidget* parent, const QString& name, const QString& title,
                                      const QStringList& choices, int checked, QButtonGroup** group)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name + "Box");
    auto* column = new QVBoxLayout(box);
    *group = new QButtonGroup(box);
    (*group)->setObjectName(name + "Group");
    for (int id = 0; id < choices.size(); ++id) {
        auto* button = new QRadioButton(choices[id], box);
        button->setChecked(id == checked);
        (*group)->addButton(button, id);
        column->addWidget(button);
    }
    return box;
}

void MaskBox::OnMessageReceive(QString name, void*)
{
    *this << "Message Received member this = " << QString::asprintf("%p", static_cast<void*>(this)) << "\n";
    if (name == "ImageResize")
        return;
}

PixelBuffer* MaskBox::CurrentMask(MaskKind kind) const
{
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image)
        return nullptr;
    return kind == SafetyMask ? image->GetSafetyMask() : image->GetSelectionMask();
}

Zoom* MaskBox::ViewZoom() const
{
    return m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Zoom : nullptr;
}

void MaskBox::RedrawView()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
}

// Reads visibility from Zoom, not from the check box, so redraw decisions follow what the view
// actually draws; without a Zoom no tint counts as shown.
bool MaskBox::TintShown(MaskKind kind) const
{
    Zoom* zoom = ViewZoom();
    if (!zoom)
        return false;
    return kind == SafetyMask ? zoom->GetSafetyMaskVisible() : zoom->GetSelectionMaskVisible();
}

// The redraw happens even without a Zoom, because RedrawView checks ImageFrame on its own.
void MaskBox::ShowTint(MaskKind kind, bool on)
{
    if (Zoom* zoom = ViewZoom()) {
        if (kind == SafetyMask)
            zoom->SetSafetyMaskVisible(on);
        else
            zoom->SetSelectionMaskVisible(on);
    }
    RedrawView();
}

// Only the image's flag changes and nothing is redrawn. The panel keeps no copy, so the check box
// is the only record of it on this side.
void MaskBox::SetActive(MaskKind kind, bool on)
{
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image)
        return;
    if (kind == SafetyMask)
        image->SetSafetyMaskActive(on);
    else
        image->SetSelectionMaskActive(on);
}

// The conditional picks which colour field to assign. The view is redrawn only while that tint is
// shown, since a hidden tint's colour changes nothing on screen.
void MaskBox::SetTintColor(MaskKind kind, Pixel color)
{
    (kind == SafetyMask ? m_px_SafetyColor : m_px_SelectionColor) = color;
    if (Zoom* zoom = ViewZoom()) {
        if (kind == SafetyMask)
            zoom->SetSafetyMaskColor(color);
        else
            zoom->SetSelectionMaskColor(color);
    }
    if (TintShown(kind))
        RedrawView();
}

void MaskBox::ChangeMask(MaskKind kind, bool invert)
{
    PixelBuffer* mask = CurrentMask(kind);
    if (!mask)
        return;
    // Invert runs InvertBuffer on the mask, and clear fills it with 0 through Clean.
    if (invert)
        mask->InvertBuffer();
    else
        mask->Clean(0);
    // The storage is known to be non-null here because CurrentMask returned a mask. Receivers of
    // ImageChanged learn of the change, with this panel as sender, before the view is redrawn.
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
    if (TintShown(kind))
        RedrawView();
}

void MaskBox::SafetyMaskVisibleClicked(bool on) { ShowTint(SafetyMask, on); }
void MaskBox::SafetyMaskActiveClicked(bool on) { SetActive(SafetyMask, on); }
void MaskBox::SafetyMaskColorChanged(Pixel color) { SetTintColor(SafetyMask, color); }
void MaskBox::SafetyMaskInvert() { ChangeMask(SafetyMask, true); }
void MaskBox::SafetyMaskClear() { ChangeMask(SafetyMask, false); }
void MaskBox::SelectionMaskVisibleClicked(bool on) { ShowTint(SelectionMask, on); }
void MaskBox::SelectionMaskActiveClicked(bool on) { SetActive(SelectionMask, on); }
void MaskBox::SelectionMaskColorChanged(Pixel color) { SetTintColor(SelectionMask, color); }
void MaskBox::SelectionMaskInvert() { ChangeMask(SelectionMask, true); }
void MaskBox::SelectionMaskClear() { ChangeMask(SelectionMask, false); }

// The settings and the panel's own copy both take the id. SetSensitivity then enables the
// draw-mode box for any mode other than MaskSettings::PaintImage.
void MaskBox::PaintModeChanged(int id)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MaskSettings)
        m_p_GlobalStorage->m_p_MaskSettings->SetPaintMode(id);
    m_i_PaintMode = id;
    SetSensitivity();
}

// The draw mode lives only in MaskSettings; the panel keeps no copy, and nothing else changes.
void MaskBox::MaskDrawModeChanged(int id)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MaskSettings)
        m_p_GlobalStorage->m_p_MaskSettings->SetDraw(id);
}

void MaskBox::SetSensitivity()
{
    // Extending or reducing means something only while painting a mask.
    m_p_DrawModeBox->setEnabled(m_i_PaintMode != MaskSettings::PaintImage);
}
