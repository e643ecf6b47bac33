/*
 * Holds the settings of four whole-image effects in m_State and shows the options of one effect at
 * a time. Each option slot writes a single field of m_State, and each run slot passes those fields
 * through RunEffect. RunEffect builds a fresh Effects object, runs it on the shared image under
 * the wait cursor, redraws the frame and sends "ImageChanged". WriteFile and LoadFile hand the
 * settings to EffectBoxState, and LoadFile then pushes the read values back into the controls. The
 * control pointers are null until built, so the constructor builds the controls before anything
 * touches them.
 */
#include "EffectBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>

#include <cmath>

#include "Effects.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QtUtility.h"

EffectBox::EffectBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("EffectBox"), m_p_MainFrame(window)
{
    LoadPosition("EffectBox");
    setWindowTitle(tr("Effect"));
    if (TraceActive())
        *this << "Effect Started\n";
    // BuildControls comes before SetSensitivity and SetWidgetToMode, because both dereference
    // control pointers that stay null until it has run.
    BuildControls();
    SetSensitivity();
    SetWidgetToMode(ComicMode);
}

// The panel registers for no message; the hook only leaves a trace.
void EffectBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::number((quintptr)this) << "\n";
}

// ---- showing

void EffectBox::SetWidgetToMode(int mode)
{
    // The mode is stored even when it is out of range; such a mode hides every option group and
    // selects no effect button.
    m_i_ShownMode = mode;
    for (int i = 0; i < NumberOfModes; ++i) {
        m_a_OptionGroups[i]->hide();
        m_a_EffectButtons[i]->SetSelected(false);
    }
    if (mode >= 0 && mode < NumberOfModes) {
        m_a_OptionGroups[mode]->show();
        m_a_EffectButtons[mode]->SetSelected(true);
    }
    ResizeDisplay();
    SetSensitivity();
}

void EffectBox::SetSensitivity()
{
    // Both controls follow the line-detection flag, so they are disabled while it is off. LoadFile
    // and the line-detection toggle call this to keep them in step.
    m_p_LineLevelSlider->setEnabled(m_State.m_b_LineDetection);
    m_p_PreBoostBox->setEnabled(m_State.m_b_LineDetection);
}

void EffectBox::ComicSetEffectAlgorithmusWidget(int index)
{
    // An exclusive group keeps one button checked; a stored index that no
    // button stands for shows none.
    m_p_CalculationGroup->setExclusive(false);
    for (QAbstractButton* button : m_p_CalculationGroup->buttons())
        button->setChecked(m_p_CalculationGroup->id(button) == index);
    m_p_CalculationGroup->setExclusive(true);
}

int EffectBox::ComicThreshold(int level)
{
    // Truncated exp(level / 16.66 + 4). The default level 20 gives exp(5.2005), about 181; level 1
    // gives 57 and level 100 about 22079.
    return (int)std::exp(double(level) / 16.66 + 4.0);
}

// Example: the "Flatten" button, index 1, returns engine action 0. Index 0, and any index outside
// 1..3 such as a stored value that checks no button, falls to the default and returns 1.
int EffectBox::ComicAction(int radioIndex)
{
    // The engine numbers its actions 0 flatten, 1 keep, 2 boost, 3 both;
    // the buttons list "Copy" first.
    switch (radioIndex) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 1;
    }
}

// ---- slots

void EffectBox::ActivateComic() { SetWidgetToMode(ComicMode); }
void EffectBox::ActivateMosaic() { SetWidgetToMode(MosaicMode); }
void EffectBox::ActivateReduce() { SetWidgetToMode(ReduceMode); }
void EffectBox::ActivateBlackWhite() { SetWidgetToMode(BlackWhiteMode); }

void EffectBox::ComicPreCalculationBoostCheckModeToggled(bool on) { m_State.m_b_PreCalculationBoost = on; }
void EffectBox::ComicAlgorithmusChanged(int index) { m_State.m_i_CalculationMode = index; }
void EffectBox::ComicLineDetectionChanged(int level) { m_State.m_i_LineDetectionLevel = level; }

void EffectBox::ComicLineDetectionToggled(bool on)
{
    m_State.m_b_LineDetection = on;
    SetSensitivity();
}

void EffectBox::MosaicFormChanged(int form)
{
    // Only the two form radio ids are taken; any other value leaves the previous form in place.
    if (form == 0 || form == 1)
        m_State.m_i_MosaicForm = form;
}

void EffectBox::MosaicSizeChanged(int size) { m_State.m_i_MosaicSize = size; }
void EffectBox::MosaicVarySizeToggled(bool on) { m_State.m_b_VarySize = on; }
void EffectBox::MosaicShineFactorChanged(int factor) { m_State.m_i_ShineThrough = factor; }
void EffectBox::ReduceColorNumberChanged(int number) { m_State.m_i_NumberOfColors = number; }
void EffectBox::ReduceLeastDifferenceChanged(int difference) { m_State.m_i_LeastDifference = difference; }
void EffectBox::BlackWhiteFromColorChanged(Pixel color) { m_State.m_px_FromColor = color; }
void EffectBox::BlackWhiteToColorChanged(Pixel color) { m_State.m_px_ToColor = color; }
void EffectBox::BlackWhiteCorrectionChecked(bool on) { m_State.m_b_OpticalCorrection = on; }

// ---- runs

void EffectBox::RunEffect(const std::function<void(Effects&)>& setup,
                          const std::function<void(Effects&, PixelBuffer*)>& run)
{
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    // Without storage or an image nothing happens: no wait cursor, no redraw and no message.
    if (!image)
        return;
    // A fresh engine is made for each run, so a run sees only what its setup lambda sets.
    Effects effects;
    setup(effects);
    // The window records the undo state while the wait cursor still shows.
    const QtUtility::WaitingCursor waiting;
    run(effects, image);
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

void EffectBox::ComicDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            // The stored level goes through ComicThreshold, so the default 20 reaches the engine
            // as 181.
            e.SetComicBlackLineLevel(m_State.m_b_LineDetection, ComicThreshold(m_State.m_i_LineDetectionLevel));
            // The radio index is remapped by ComicAction, and the pre-boost flag is passed as 1 or
            // 0.
            e.SetComicAlgorithmus(ComicAction(m_State.m_i_CalculationMode), m_State.m_b_PreCalculationBoost ? 1 : 0);
        },
        [](Effects& e, PixelBuffer* image) { e.DoComicEffect(image); });
}

void EffectBox::MosaicDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            // Any non-zero stored form counts as 1.
            e.SetMosaicForm(m_State.m_i_MosaicForm != 0 ? 1 : 0);
            e.SetMosaicShineThrough(m_State.m_i_ShineThrough);
            e.SetMosaicSize(m_State.m_i_MosaicSize, m_State.m_b_VarySize);
        },
        [](Effects& e, PixelBuffer* image) { e.DoMosaicEffect(image); });
}

void EffectBox::ReduceDoEffect()
{
    // The colour count is not part of the setup; it is passed with the run call itself.
    RunEffect([this](Effects& e) { e.SetColorReduceLeastDifference(m_State.m_i_LeastDifference); },
              [this](Effects& e, PixelBuffer* image) { e.DoColorReduce(image, m_State.m_i_NumberOfColors); });
}

void EffectBox::BlackWhiteDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            e.SetBlackWhiteColors(m_State.m_px_FromColor, m_State.m_px_ToColor);
            e.SetBlackWhiteOpticalCorrection(m_State.m_b_OpticalCorrection);
        },
        [](Effects& e, PixelBuffer* image) { e.DoBlackWhiteEffect(image); });
}

// ---- documents

int EffectBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return m_State.Write(writer, name);
}

int EffectBox::LoadFile(TesselFileWriter* reader)
{
    m_State.Read(reader);

    // Setting a check box reports back and stores the same value again.
    ComicSetEffectAlgorithmusWidget(m_State.m_i_CalculationMode);
    m_p_PreBoostBox->setChecked(m_State.m_b_PreCalculationBoost);
    m_p_LineLevelSlider->SetValue(m_State.m_i_LineDetectionLevel, "");
    m_p_LineDetectionBox->setChecked(m_State.m_b_LineDetection);
    m_p_MosaicSizeSlider->SetValue(m_State.m_i_MosaicSize, "");
    // The != 0 test keeps the button id at 0 or 1, the only two ids in m_p_FormGroup.
    m_p_FormGroup->button(m_State.m_i_MosaicForm != 0 ? 1 : 0)->setChecked(true);
    m_p_VarySizeBox->setChecked(m_State.m_b_VarySize);
    m_p_ShineSlider->SetValue(m_State.m_i_ShineThrough, "");
    m_p_ColorsSlider->SetValue(m_State.m_i_NumberOfColors, "");
    m_p_DifferenceSlider->SetValue(m_State.m_i_LeastDifference, "");
    m_p_FromSwatch->SetColor(m_State.m_px_FromColor);
    m_p_ToSwatch->SetColor(m_State.m_px_ToColor);
    m_p_OpticalBox->setChecked(m_State.m_b_OpticalCorrection);
    // Called explicitly because setChecked on the line-detection box reports nothing when the box
    // already has the loaded state.
    SetSensitivity();
    // Always 0; this method passes on no failure from the read.
    return 0;
}
