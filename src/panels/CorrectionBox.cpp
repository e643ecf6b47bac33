/*
 * Lets the user shape 256-entry lookup tables with curve editors: either one lightness table used
 * for all three channels, or separate red, green and blue tables. The tables can be previewed
 * through the view's Zoom renderer and burned into the image with "Apply". Each editor's
 * CurveChanged copies its table into the panel's own array and hands the tables to the renderer.
 * The "Visible" box switches the renderer's correction on and off, and Disable turns it off on
 * hide, on a new image buffer or on a resize. Image histograms are taken on show, on a mode
 * change, on refresh and after Apply, and handed to all four editors; the mode and the editors'
 * curves are read and written through a section table.
 */
#include "CorrectionBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstring>

#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "PixelVector.h"
#include "QUCorrectionCurve.h"
#include "SectionTable.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace {

// Maps each value to itself, so a table that no editor has changed leaves colours as they are.
void SetIdentity(unsigned char* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)i;
}

} // namespace

CorrectionBox::CorrectionBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0), Tracer("CorrectionBox"),
      m_p_LightnessHistogram(std::make_unique<PixelVector>(32, 256)),
      m_p_RedHistogram(std::make_unique<PixelVector>(32, 256)),
      m_p_GreenHistogram(std::make_unique<PixelVector>(32, 256)),
      m_p_BlueHistogram(std::make_unique<PixelVector>(32, 256))
{
    LoadPosition("CorrectionBox");
    setWindowTitle(tr("Color Correction"));
    if (TraceActive())
        *this << "Correction Started\n";
    // All four tables start as identity, so a preview or an Apply before any curve edit changes
    // nothing.
    SetIdentity(m_uc_Red);
    SetIdentity(m_uc_Green);
    SetIdentity(m_uc_Blue);
    SetIdentity(m_uc_Lightness);
    BuildControls();
    // The base class withdraws the registration when the panel goes.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer) {
        StandardDialog* receiver = this;
        // Both messages reach OnMessageReceive, which switches the preview off.
        m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, receiver, "ImageNewBuffer");
        m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, receiver, "ImageResize");
    }
    // Starts with the lightness group, matching the radio button checked in BuildTypeGroup.
    m_p_LightnessGroup->show();
    m_p_ColorGroup->hide();
}

// The editors only point at the histograms; the view is gone by now, so
// nothing here may reach it.
CorrectionBox::~CorrectionBox() = default;

void CorrectionBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    // The groups are stacked in this order; only one of the lightness and colour groups is shown
    // at a time.
    top->addWidget(BuildTypeGroup(content));
    top->addWidget(BuildLightnessGroup(content));
    top->addWidget(BuildColorGroup(content));
    top->addWidget(BuildModeGroup(content));
}

QGroupBox* CorrectionBox::BuildTypeGroup(QWidget* content)
{
    QGroupBox* type = new QGroupBox(tr("Type"), content);
    QHBoxLayout* typeRow = new QHBoxLayout(type);
    m_p_TypeGroup = new QButtonGroup(type);
    m_p_TypeGroup->setObjectName("TypeGroup");
    QRadioButton* lightness = new QRadioButton(tr("Lightness"), type);
    QRadioButton* color = new QRadioButton(tr("Color"), type);
    // The button ids are the mode values, so idClicked hands ModeChanged the mode directly;
    // setChecked on a button does not emit it.
    m_p_TypeGroup->addButton(lightness, LightnessMode);
    m_p_TypeGroup->addButton(color, ColorMode);
    lightness->setChecked(true);
    // Beside the choices, but not one of them.
    QPushButton* refresh = new QPushButton(tr("Refresh Histogram"), type);
    refresh->setObjectName("RefreshButton");
    typeRow->addWidget(lightness);
    typeRow->addWidget(color);
    typeRow->addWidget(refresh);
    connect(m_p_TypeGroup, &QButtonGroup::idClicked, this, &CorrectionBox::ModeChanged);
    connect(refresh, &QPushButton::clicked, this, &CorrectionBox::RefreshHistogramPressed);
    return type;
}

QGroupBox* CorrectionBox::BuildLightnessGroup(QWidget* content)
{
    m_p_LightnessGroup = new QGroupBox(tr("Lightness"), content);
    m_p_LightnessGroup->setObjectName("LightnessGroup");
    new QVBoxLayout(m_p_LightnessGroup);
    // Editor kind 0 with a white curve, for the lightness table.
    m_p_LightnessCurve = new QUCorrectionCurve(m_p_LightnessGroup, m_p_GlobalStorage, 0, 0xFFFFFF);
    m_p_LightnessCurve->setObjectName("LightnessCurve");
    m_p_LightnessGroup->layout()->addWidget(m_p_LightnessCurve);
    connect(m_p_LightnessCurve, &QUCorrectionCurve::CurveChanged, this, &CorrectionBox::LightnessCurveChanged);
    return m_p_LightnessGroup;
}

QGroupBox* CorrectionBox::BuildColorGroup(QWidget* content)
{
    m_p_ColorGroup = new QGroupBox(tr("Color"), content);
    m_p_ColorGroup->setObjectName("ColorGroup");
    new QVBoxLayout(m_p_ColorGroup);
    const struct
    {
        QUCorrectionCurve** curve;
        const char* name;
        Pixel color;
        void (CorrectionBox::*changed)(unsigned char*);
    } curves[] = {
        {&m_p_RedCurve, "RedCurve", 0xFF0000, &CorrectionBox::RedCurveChanged},
        {&m_p_GreenCurve, "GreenCurve", 0x00FF00, &CorrectionBox::GreenCurveChanged},
        {&m_p_BlueCurve, "BlueCurve", 0x0000FF, &CorrectionBox::BlueCurveChanged},
    };
    // All three editors are created and named first; the second loop lays them out in table order
    // and routes each editor's CurveChanged to its own slot through the member pointer.
    for (const auto& c : curves) {
        *c.curve = new QUCorrectionCurve(m_p_ColorGroup, m_p_GlobalStorage, 1, c.color);
        (*c.curve)->setObjectName(c.name);
    }
    for (const auto& c : curves) {
        m_p_ColorGroup->layout()->addWidget(*c.curve);
        connect(*c.curve, &QUCorrectionCurve::CurveChanged, this, c.changed);
    }
    return m_p_ColorGroup;
}

QGroupBox* CorrectionBox::BuildModeGroup(QWidget* content)
{
    QGroupBox* mode = new QGroupBox(tr("Mode"), content);
    QHBoxLayout* modeRow = new QHBoxLayout(mode);
    m_p_VisibleBox = new QCheckBox(tr("Visible"), mode);
    m_p_VisibleBox->setObjectName("VisibleBox");
    QPushButton* apply = new QPushButton(tr("Apply"), mode);
    apply->setObjectName("ApplyButton");
    modeRow->addWidget(m_p_VisibleBox);
    modeRow->addWidget(apply);
    // Every change of the box, including the setChecked(false) calls in Disable and ApplyPressed,
    // reaches VisibleChecked.
    connect(m_p_VisibleBox, &QCheckBox::toggled, this, &CorrectionBox::VisibleChecked);
    connect(apply, &QPushButton::clicked, this, &CorrectionBox::ApplyPressed);
    return mode;
}

void CorrectionBox::showEvent(QShowEvent* event)
{
    // The histograms are taken again on each show, so they match the image as it is now.
    StandardDialog::showEvent(event);
    GetHistogram();
    TransferHistogramIntoBuffer();
}

void CorrectionBox::hideEvent(QHideEvent* event)
{
    // The preview is switched off before hiding, so the renderer does not go on correcting the
    // view while the panel is closed.
    Disable();
    StandardDialog::hideEvent(event);
}

void CorrectionBox::OnMessageReceive(QString name, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::number((quintptr)this) << "\n";
    // The preview belongs to the image it was set up on.
    if (name == "ImageResize" || name == "ImageNewBuffer")
        Disable();
}

// ---- view

void CorrectionBox::HandTablesToRenderer()
{
    // Without a storage record or a renderer, nothing is handed over.
    Zoom* zoom = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Zoom : nullptr;
    if (!zoom)
        return;
    // In lightness mode the one table serves all three channels.
    if (m_i_Mode == LightnessMode)
        zoom->SetCorrectionCurve(m_uc_Lightness, m_uc_Lightness, m_uc_Lightness);
    else
        zoom->SetCorrectionCurve(m_uc_Red, m_uc_Green, m_uc_Blue);
}

void CorrectionBox::RedrawView()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
}

void CorrectionBox::RedrawWhilePreviewing()
{
    // A table change needs a redraw only while the view shows the correction.
    if (m_b_Visible)
        RedrawView();
}

void CorrectionBox::Disable()
{
    // Returns at once when no preview is on, so repeated messages or hides do nothing.
    if (!m_b_Visible)
        return;
    // Unchecking emits toggled, which also runs VisibleChecked(false); the following steps leave
    // the same state either way.
    m_p_VisibleBox->setChecked(false);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetCorrectionEnabled(false);
    m_b_Visible = false;
    RedrawView();
}

// ---- curves

// The renderer gets the tables of the editor that changed last: the
// lightness curve for all three channels, or the three colour curves.
void CorrectionBox::TakeCurve(const char* trace, unsigned char* own, const unsigned char* table, bool lightness)
{
    if (TraceActive())
        *this << trace;
    // Copies all 256 entries; the editor's table pointer is not kept.
    memcpy(own, table, 256);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom) {
        // The tables chosen follow the kind of editor that changed, not m_i_Mode.
        if (lightness)
            m_p_GlobalStorage->m_p_Zoom->SetCorrectionCurve(m_uc_Lightness, m_uc_Lightness, m_uc_Lightness);
        else
            m_p_GlobalStorage->m_p_Zoom->SetCorrectionCurve(m_uc_Red, m_uc_Green, m_uc_Blue);
    }
    RedrawWhilePreviewing();
}

void CorrectionBox::LightnessCurveChanged(unsigned char* table)
{
    TakeCurve("Lighness Curve Changed\n", m_uc_Lightness, table, true);
}

void CorrectionBox::RedCurveChanged(unsigned char* table) { TakeCurve("Red Curve Changed\n", m_uc_Red, table, false); }

void CorrectionBox::GreenCurveChanged(unsigned char* table)
{
    TakeCurve("Green Curve Changed\n", m_uc_Green, table, false);
}

void CorrectionBox::BlueCurveChanged(unsigned char* table)
{
    TakeCurve("Blue Curve Changed\n", m_uc_Blue, table, false);
}

// ---- controls

void CorrectionBox::VisibleChecked(bool on)
{
    // Only switches whether the renderer uses the tables it already holds; the view is redrawn
    // both when turning on and when turning off.
    m_b_Visible = on;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetCorrectionEnabled(on);
    RedrawView();
}

void CorrectionBox::ModeChanged(int mode)
{
    m_i_Mode = mode;
    const bool lightness = mode == LightnessMode;
    m_p_LightnessGroup->setVisible(lightness);
    m_p_ColorGroup->setVisible(!lightness);
    // The renderer gets the new mode's tables at once, so the preview follows the switch without a
    // curve edit.
    HandTablesToRenderer();
    // Called after the groups are swapped, because the visible group has changed.
    ResizeDisplay();
    RedrawWhilePreviewing();
    // The histograms are taken again on each mode switch.
    GetHistogram();
    TransferHistogramIntoBuffer();
}

void CorrectionBox::ApplyPressed()
{
    if (TraceActive())
        *this << "Apply pressed\n";
    // Without an image, Apply does nothing.
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image)
        return;
    // Masks are honoured by the conversion itself.
    if (m_i_Mode == LightnessMode)
        image->ConvertColors(m_uc_Lightness, m_uc_Lightness, m_uc_Lightness);
    else
        image->ConvertColors(m_uc_Red, m_uc_Green, m_uc_Blue);
    RedrawView();
    // Unchecking turns the preview off through VisibleChecked, so the new pixels are not corrected
    // a second time on screen; the curves themselves stay as they are.
    m_p_VisibleBox->setChecked(false);
    // Even unchanged pixels count as a change: every "Apply" is one undo step.
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
    // The histograms now describe the corrected image.
    GetHistogram();
    TransferHistogramIntoBuffer();
}

void CorrectionBox::RefreshHistogramPressed()
{
    GetHistogram();
    TransferHistogramIntoBuffer();
}

// ---- histograms

void CorrectionBox::GetHistogram()
{
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image) {
        // Without an image, all four histograms are zeroed, so the editors show empty bins rather
        // than those of an earlier image.
        for (PixelVector* bins : {m_p_LightnessHistogram.get(), m_p_RedHistogram.get(), m_p_GreenHistogram.get(),
                                  m_p_BlueHistogram.get()})
            bins->Clean(0);
        return;
    }
    // The lightness histogram and the three channel histograms come from separate calls.
    image->HistogramBW(m_p_LightnessHistogram.get());
    image->HistogramRGB(m_p_RedHistogram.get(), m_p_GreenHistogram.get(), m_p_BlueHistogram.get());
}

void CorrectionBox::TransferHistogramIntoBuffer()
{
    // All four editors get their histogram, including those in the hidden group, and each is then
    // redrawn.
    m_p_LightnessCurve->SetHistogramIntoBuffer(m_p_LightnessHistogram.get());
    m_p_RedCurve->SetHistogramIntoBuffer(m_p_RedHistogram.get());
    m_p_GreenCurve->SetHistogramIntoBuffer(m_p_GreenHistogram.get());
    m_p_BlueCurve->SetHistogramIntoBuffer(m_p_BlueHistogram.get());
    for (QUCorrectionCurve* curve : {m_p_LightnessCurve, m_p_RedCurve, m_p_GreenCurve, m_p_BlueCurve})
        curve->Redraw();
}

// ---- documents

// The section is written by the panel and its four curve editors, which keep
// their points themselves; the table runs over the panel.
const SectionTable<CorrectionBox>& CorrectionBox::Section()
{
    using T = SectionTable<CorrectionBox>;
    // Builds one entry per editor from a pointer to the member that holds it; writing gives -1
    // when the editor reports any non-zero status.
    auto curve = [](const char* key, QUCorrectionCurve* CorrectionBox::*editor) {
        return T::Structure(
            key, "QUCorrectionCurve",
            [editor](TesselFileWriter& w, const QString& k, const CorrectionBox& box) {
                return (box.*editor)->WriteFile(&w, k) == 0 ? 0 : -1;
            },
            // Each editor announces its new table, which replaces the panel's copy.
            [editor](TesselFileWriter& reader, CorrectionBox& box) { (box.*editor)->LoadFile(&reader); });
    };
    // Static, so it is built once and shared by every panel; its entries reach a panel only
    // through their arguments.
    static const T table{
        // Any value but 0 stands for the colour curves.
        T::Value(
            "CurrentMode",
            [](TesselFileWriter& w, const QString& k, const CorrectionBox& box) { w.AddValue(k, box.m_i_Mode); },
            [](CorrectionBox& box, const QString& v) {
                // Any read value other than LightnessMode becomes ColorMode; for example, 1 and 7
                // both give ColorMode.
                box.m_i_Mode = NumberText::ToInt(v) == LightnessMode ? LightnessMode : ColorMode;
            }),
        curve("LightnessCorrection", &CorrectionBox::m_p_LightnessCurve),
        curve("RedCorrection", &CorrectionBox::m_p_RedCurve),
        curve("GreenCorrection", &CorrectionBox::m_p_GreenCurve),
        curve("BlueCorrection", &CorrectionBox::m_p_BlueCurve),
    };
    return table;
}

int CorrectionBox::WriteFile(TesselFileWriter* writer, QString name)
{
    // Writes the table's entries under the given key, with the type name "CorrectionBox".
    return Section().Write(writer, name, "CorrectionBox", *this);
}

int CorrectionBox::LoadFile(TesselFileWriter* reader)
{
    Section().Read(reader, *this);
    // m_i_Mode holds one of the two button ids, so the lookup finds a button; checking it emits no
    // idClicked, so ModeChanged is called directly to swap the groups, hand the loaded tables to
    // the renderer and take new histograms.
    m_p_TypeGroup->button(m_i_Mode)->setChecked(true);
    ModeChanged(m_i_Mode);
    // Always 0.
    return 0;
}
