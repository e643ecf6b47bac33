#ifndef TESSEL_EFFECTBOX_H
#define TESSEL_EFFECTBOX_H

#include "StandardDialog.h"

#include <functional>

#include "DocumentSection.h"
#include "EffectBoxState.h"
#include "Pixel.h"
#include "Tracer.h"

class Effects;
class GlobalStorage;
class MainFrame;
class PixelBuffer;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QUColorDragLabeledWidget;
class QUIconButton;
class QULabelSlider;
class TesselFileWriter;

// The four whole-image effects of a main window: comic, mosaic, colour
// reduction and black/white. The panel only keeps the settings and shows the
// options of one effect at a time; each run hands them to a fresh Effects
// object, which changes the window's current image in place.
class EffectBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    enum EffectMode
    {
        ComicMode = 0,
        MosaicMode = 1,
        ReduceMode = 2,
        BlackWhiteMode = 3,
        NumberOfModes = 4
    };

    EffectBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);

    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* reader) override;

    void SetWidgetToMode(int mode);
    void SetSensitivity();
    // Checks the "Calculation Mode" button of an index; another index checks none.
    void ComicSetEffectAlgorithmusWidget(int index);

    // What a run passes to the engine.
    static int ComicThreshold(int level);
    static int ComicAction(int radioIndex);

    // The settings and the effect whose options show; the tests find the
    // controls by their object names.
    const EffectBoxState& GetState() const { return m_State; }
    int GetShownMode() const { return m_i_ShownMode; }

public slots:
    void ActivateComic();
    void ActivateMosaic();
    void ActivateReduce();
    void ActivateBlackWhite();
    void ComicPreCalculationBoostCheckModeToggled(bool on);
    void ComicAlgorithmusChanged(int index);
    void ComicLineDetectionChanged(int level);
    void ComicLineDetectionToggled(bool on);
    void ComicDoEffect();
    void MosaicFormChanged(int form);
    void MosaicSizeChanged(int size);
    void MosaicVarySizeToggled(bool on);
    void MosaicShineFactorChanged(int factor);
    void MosaicDoEffect();
    void ReduceColorNumberChanged(int number);
    void ReduceLeastDifferenceChanged(int difference);
    void ReduceDoEffect();
    void BlackWhiteFromColorChanged(Pixel color);
    void BlackWhiteToColorChanged(Pixel color);
    void BlackWhiteCorrectionChecked(bool on);
    void BlackWhiteDoEffect();

private:
    // The controls, built from the settings in the order the window shows
    // them (EffectBoxControls.cpp).
    void BuildControls();
    void BuildOperationRow(QWidget* content);
    QGroupBox* BuildComicGroup(QWidget* content);
    QGroupBox* BuildMosaicGroup(QWidget* content);
    QGroupBox* BuildReduceGroup(QWidget* content);
    QGroupBox* BuildBlackWhiteGroup(QWidget* content);
    QULabelSlider* NewSlider(QWidget* parent, const char* name, int min, int max, int value, const QString& label);
    QPushButton* NewButton(QWidget* parent, const char* name, const QString& text);
    QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& text, bool on);
    // Sets the engine up, runs it on the current image under the wait
    // cursor, redraws and records the change.
    void RunEffect(const std::function<void(Effects&)>& setup, const std::function<void(Effects&, PixelBuffer*)>& run);

    MainFrame* m_p_MainFrame;
    int m_i_ShownMode = ComicMode;

    // Settings.
    EffectBoxState m_State;

    // Controls.
    QUIconButton* m_a_EffectButtons[NumberOfModes] = {};
    QGroupBox* m_a_OptionGroups[NumberOfModes] = {};
    QCheckBox* m_p_LineDetectionBox = nullptr;
    QULabelSlider* m_p_LineLevelSlider = nullptr;
    QCheckBox* m_p_PreBoostBox = nullptr;
    QButtonGroup* m_p_CalculationGroup = nullptr;
    QButtonGroup* m_p_FormGroup = nullptr;
    QULabelSlider* m_p_MosaicSizeSlider = nullptr;
    QCheckBox* m_p_VarySizeBox = nullptr;
    QULabelSlider* m_p_ShineSlider = nullptr;
    QULabelSlider* m_p_ColorsSlider = nullptr;
    QULabelSlider* m_p_DifferenceSlider = nullptr;
    QUColorDragLabeledWidget* m_p_FromSwatch = nullptr;
    QUColorDragLabeledWidget* m_p_ToSwatch = nullptr;
    QCheckBox* m_p_OpticalBox = nullptr;
};

#endif
