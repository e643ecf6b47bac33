#ifndef TESSEL_EFFECTBOX_H
#define TESSEL_EFFECTBOX_H

#include "StandardDialog.h"

#include <functional>

#include "DocumentSection.h"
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

// The effect panel's settings, as documents keep them.
struct EffectBoxState
{
    bool m_b_PreCalculationBoost = false;
    bool m_b_LineDetection = true;
    int m_i_CalculationMode = 0;
    int m_i_LineDetectionLevel = 20;
    int m_i_MosaicSize = 5;
    int m_i_MosaicForm = 0;
    bool m_b_VarySize = true;
    int m_i_ShineThrough = 0;
    int m_i_NumberOfColors = 10;
    int m_i_LeastDifference = 15;
    Pixel m_px_FromColor = 0x000000;
    Pixel m_px_ToColor = 0xFFFFFF;
    bool m_b_OpticalCorrection = false;
};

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

    // Control ranges; values read from documents are held to them as well.
    static constexpr int LineLevelMin = 1, LineLevelMax = 100;
    static constexpr int MosaicSizeMin = 1, MosaicSizeMax = 10;
    static constexpr int ShineMin = 0, ShineMax = 10;
    static constexpr int ColorsMin = 2, ColorsMax = 100;
    static constexpr int DifferenceMin = 1, DifferenceMax = 50;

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

    // The settings and controls, for the tests.
    int GetShownMode() const { return m_i_ShownMode; }
    bool IsPreCalculationBoost() const { return m_State.m_b_PreCalculationBoost; }
    bool IsLineDetection() const { return m_State.m_b_LineDetection; }
    int GetCalculationMode() const { return m_State.m_i_CalculationMode; }
    int GetLineDetectionLevel() const { return m_State.m_i_LineDetectionLevel; }
    int GetMosaicSize() const { return m_State.m_i_MosaicSize; }
    int GetMosaicForm() const { return m_State.m_i_MosaicForm; }
    bool IsVarySize() const { return m_State.m_b_VarySize; }
    int GetShineThrough() const { return m_State.m_i_ShineThrough; }
    int GetNumberOfColors() const { return m_State.m_i_NumberOfColors; }
    int GetLeastDifference() const { return m_State.m_i_LeastDifference; }
    Pixel GetFromColor() const { return m_State.m_px_FromColor; }
    Pixel GetToColor() const { return m_State.m_px_ToColor; }
    bool IsOpticalCorrection() const { return m_State.m_b_OpticalCorrection; }

    QUIconButton* GetEffectButton(int mode) const;
    QGroupBox* GetOptionGroup(int mode) const;
    QCheckBox* GetLineDetectionBox() const { return m_p_LineDetectionBox; }
    QULabelSlider* GetLineLevelSlider() const { return m_p_LineLevelSlider; }
    QCheckBox* GetPreBoostBox() const { return m_p_PreBoostBox; }
    QButtonGroup* GetCalculationGroup() const { return m_p_CalculationGroup; }
    QPushButton* GetComicButton() const { return m_p_ComicButton; }
    QButtonGroup* GetFormGroup() const { return m_p_FormGroup; }
    QULabelSlider* GetMosaicSizeSlider() const { return m_p_MosaicSizeSlider; }
    QCheckBox* GetVarySizeBox() const { return m_p_VarySizeBox; }
    QULabelSlider* GetShineSlider() const { return m_p_ShineSlider; }
    QPushButton* GetMosaicButton() const { return m_p_MosaicButton; }
    QULabelSlider* GetColorsSlider() const { return m_p_ColorsSlider; }
    QULabelSlider* GetDifferenceSlider() const { return m_p_DifferenceSlider; }
    QPushButton* GetReduceButton() const { return m_p_ReduceButton; }
    QUColorDragLabeledWidget* GetFromSwatch() const { return m_p_FromSwatch; }
    QUColorDragLabeledWidget* GetToSwatch() const { return m_p_ToSwatch; }
    QCheckBox* GetOpticalBox() const { return m_p_OpticalBox; }
    QPushButton* GetBlackWhiteButton() const { return m_p_BlackWhiteButton; }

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
    void BuildControls();
    QULabelSlider* NewSlider(QWidget* parent, int min, int max, int value, const QString& label);
    QPushButton* NewButton(QWidget* parent, const QString& text);
    QCheckBox* NewCheckBox(QWidget* parent, const QString& text, bool on);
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
    QPushButton* m_p_ComicButton = nullptr;
    QButtonGroup* m_p_FormGroup = nullptr;
    QULabelSlider* m_p_MosaicSizeSlider = nullptr;
    QCheckBox* m_p_VarySizeBox = nullptr;
    QULabelSlider* m_p_ShineSlider = nullptr;
    QPushButton* m_p_MosaicButton = nullptr;
    QULabelSlider* m_p_ColorsSlider = nullptr;
    QULabelSlider* m_p_DifferenceSlider = nullptr;
    QPushButton* m_p_ReduceButton = nullptr;
    QUColorDragLabeledWidget* m_p_FromSwatch = nullptr;
    QUColorDragLabeledWidget* m_p_ToSwatch = nullptr;
    QCheckBox* m_p_OpticalBox = nullptr;
    QPushButton* m_p_BlackWhiteButton = nullptr;
};

#endif
