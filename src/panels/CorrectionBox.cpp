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
#include <utility>

#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "PixelVector.h"
#include "QUCorrectionCurve.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace {

void SetIdentity(unsigned char* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)i;
}

} // namespace

CorrectionBox::CorrectionBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0), Tracer("CorrectionBox"),
      m_p_LightnessHistogram(new PixelVector(32, 256)), m_p_RedHistogram(new PixelVector(32, 256)),
      m_p_GreenHistogram(new PixelVector(32, 256)), m_p_BlueHistogram(new PixelVector(32, 256))
{
    LoadPosition("CorrectionBox");
    setWindowTitle(tr("Color Correction"));
    if (TraceActive())
        *this << "Correction Started\n";
    SetIdentity(m_uc_Red);
    SetIdentity(m_uc_Green);
    SetIdentity(m_uc_Blue);
    SetIdentity(m_uc_Lightness);
    BuildControls();
    // The base class withdraws the registration when the panel goes.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer) {
        StandardDialog* receiver = this;
        m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, receiver, "ImageNewBuffer");
        m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, receiver, "ImageResize");
    }
    m_p_LightnessGroup->show();
    m_p_ColorGroup->hide();
}

// The editors only point at the histograms; the view is gone by now, so
// nothing here may reach it.
CorrectionBox::~CorrectionBox()
{
    delete m_p_LightnessHistogram;
    delete m_p_RedHistogram;
    delete m_p_GreenHistogram;
    delete m_p_BlueHistogram;
}

void CorrectionBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);

    QGroupBox* type = new QGroupBox(tr("Type"), content);
    QHBoxLayout* typeRow = new QHBoxLayout(type);
    m_p_TypeGroup = new QButtonGroup(type);
    QRadioButton* lightness = new QRadioButton(tr("Lightness"), type);
    QRadioButton* color = new QRadioButton(tr("Color"), type);
    m_p_TypeGroup->addButton(lightness, LightnessMode);
    m_p_TypeGroup->addButton(color, ColorMode);
    lightness->setChecked(true);
    // Beside the choices, but not one of them.
    m_p_RefreshButton = new QPushButton(tr("Refresh Histogram"), type);
    typeRow->addWidget(lightness);
    typeRow->addWidget(color);
    typeRow->addWidget(m_p_RefreshButton);
    connect(m_p_TypeGroup, &QButtonGroup::idClicked, this, &CorrectionBox::ModeChanged);
    connect(m_p_RefreshButton, &QPushButton::clicked, this, &CorrectionBox::RefreshHistogramPressed);
    top->addWidget(type);

    m_p_LightnessGroup = new QGroupBox(tr("Lightness"), content);
    new QVBoxLayout(m_p_LightnessGroup);
    m_p_LightnessCurve = new QUCorrectionCurve(m_p_LightnessGroup, m_p_GlobalStorage, 0, 0xFFFFFF);
    m_p_LightnessGroup->layout()->addWidget(m_p_LightnessCurve);
    connect(m_p_LightnessCurve, &QUCorrectionCurve::CurveChanged, this, &CorrectionBox::LightnessCurveChanged);
    top->addWidget(m_p_LightnessGroup);

    m_p_ColorGroup = new QGroupBox(tr("Color"), content);
    new QVBoxLayout(m_p_ColorGroup);
    m_p_RedCurve = new QUCorrectionCurve(m_p_ColorGroup, m_p_GlobalStorage, 1, 0xFF0000);
    m_p_GreenCurve = new QUCorrectionCurve(m_p_ColorGroup, m_p_GlobalStorage, 1, 0x00FF00);
    m_p_BlueCurve = new QUCorrectionCurve(m_p_ColorGroup, m_p_GlobalStorage, 1, 0x0000FF);
    m_p_ColorGroup->layout()->addWidget(m_p_RedCurve);
    m_p_ColorGroup->layout()->addWidget(m_p_GreenCurve);
    m_p_ColorGroup->layout()->addWidget(m_p_BlueCurve);
    connect(m_p_RedCurve, &QUCorrectionCurve::CurveChanged, this, &CorrectionBox::RedCurveChanged);
    connect(m_p_GreenCurve, &QUCorrectionCurve::CurveChanged, this, &CorrectionBox::GreenCurveChanged);
    connect(m_p_BlueCurve, &QUCorrectionCurve::CurveChanged, this, &CorrectionBox::BlueCurveChanged);
    top->addWidget(m_p_ColorGroup);

    QGroupBox* mode = new QGroupBox(tr("Mode"), content);
    QHBoxLayout* modeRow = new QHBoxLayout(mode);
    m_p_VisibleBox = new QCheckBox(tr("Visible"), mode);
    m_p_ApplyButton = new QPushButton(tr("Apply"), mode);
    modeRow->addWidget(m_p_VisibleBox);
    modeRow->addWidget(m_p_ApplyButton);
    connect(m_p_VisibleBox, &QCheckBox::toggled, this, &CorrectionBox::VisibleChecked);
    connect(m_p_ApplyButton, &QPushButton::clicked, this, &CorrectionBox::ApplyPressed);
    top->addWidget(mode);
}

void CorrectionBox::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    GetHistogram();
    TransferHistogramIntoBuffer();
}

void CorrectionBox::hideEvent(QHideEvent* event)
{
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
    Zoom* zoom = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Zoom : nullptr;
    if (!zoom)
        return;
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
    if (m_b_Visible)
        RedrawView();
}

void CorrectionBox::Disable()
{
    if (!m_b_Visible)
        return;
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
    memcpy(own, table, 256);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom) {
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
    HandTablesToRenderer();
    ResizeDisplay();
    RedrawWhilePreviewing();
    GetHistogram();
    TransferHistogramIntoBuffer();
}

void CorrectionBox::ApplyPressed()
{
    if (TraceActive())
        *this << "Apply pressed\n";
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image)
        return;
    // Masks are honoured by the conversion itself.
    if (m_i_Mode == LightnessMode)
        image->ConvertColors(m_uc_Lightness, m_uc_Lightness, m_uc_Lightness);
    else
        image->ConvertColors(m_uc_Red, m_uc_Green, m_uc_Blue);
    RedrawView();
    m_p_VisibleBox->setChecked(false);
    // Even unchanged pixels count as a change: every "Apply" is one undo step.
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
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
        for (PixelVector* bins : {m_p_LightnessHistogram, m_p_RedHistogram, m_p_GreenHistogram, m_p_BlueHistogram})
            bins->Clean(0);
        return;
    }
    image->HistogramBW(m_p_LightnessHistogram);
    image->HistogramRGB(m_p_RedHistogram, m_p_GreenHistogram, m_p_BlueHistogram);
}

void CorrectionBox::TransferHistogramIntoBuffer()
{
    m_p_LightnessCurve->SetHistogramIntoBuffer(m_p_LightnessHistogram);
    m_p_RedCurve->SetHistogramIntoBuffer(m_p_RedHistogram);
    m_p_GreenCurve->SetHistogramIntoBuffer(m_p_GreenHistogram);
    m_p_BlueCurve->SetHistogramIntoBuffer(m_p_BlueHistogram);
    for (QUCorrectionCurve* curve : {m_p_LightnessCurve, m_p_RedCurve, m_p_GreenCurve, m_p_BlueCurve})
        curve->Redraw();
}

// ---- documents

int CorrectionBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "CorrectionBox") == 0 ? 0 : -1;
    writer->AddValue("CurrentMode", m_i_Mode);
    const std::pair<QUCorrectionCurve*, const char*> curves[] = {{m_p_LightnessCurve, "LightnessCorrection"},
                                                                 {m_p_RedCurve, "RedCorrection"},
                                                                 {m_p_GreenCurve, "GreenCorrection"},
                                                                 {m_p_BlueCurve, "BlueCorrection"}};
    for (const auto& [curve, key] : curves)
        if (curve->WriteFile(writer, key) != 0)
            result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int CorrectionBox::LoadFile(TesselFileWriter* reader)
{
    int mode = m_i_Mode;
    reader->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "CurrentMode")
                mode = NumberText::ToInt(value);
        },
        [&](const QString& key, const QString& type) {
            if (type != "QUCorrectionCurve")
                return false;
            // Each editor announces its new table, which replaces the panel's copy.
            QUCorrectionCurve* curve = key == "LightnessCorrection" ? m_p_LightnessCurve
                                       : key == "RedCorrection"     ? m_p_RedCurve
                                       : key == "GreenCorrection"   ? m_p_GreenCurve
                                       : key == "BlueCorrection"    ? m_p_BlueCurve
                                                                    : nullptr;
            if (!curve)
                return false;
            curve->LoadFile(reader);
            return true;
        });
    // Any value but 0 stands for the colour curves.
    mode = mode == LightnessMode ? LightnessMode : ColorMode;
    m_p_TypeGroup->button(mode)->setChecked(true);
    ModeChanged(mode);
    return 0;
}
