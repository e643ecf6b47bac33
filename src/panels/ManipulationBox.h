#ifndef TESSEL_MANIPULATIONBOX_H
#define TESSEL_MANIPULATIONBOX_H

#include "StandardDialog.h"

class GlobalStorage;
class GraphicObjectLayer;
class GraphicObjectRectangle;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUColorDragWidget;
class QtUtilReadOnlyLineEdit;
struct GraphicObjectMainEvent;

// Changes the size of one main window's image: scaling to a new size (a
// logarithmic slider or typed), cutting out the selection's bounding box, a
// dragged rectangle or a movable frame on the panel's own object layer
// "Manipulation-Frame" (into this window or a new one), and extending the
// image by coloured borders. Keeps nothing in documents.
class ManipulationBox : public StandardDialog
{
    Q_OBJECT
public:
    ManipulationBox(QWidget* parent, GlobalStorage* storage);
    ~ManipulationBox() override;

    void OnMessageReceive(QString name, void* data) override;

    // Delivers a cut-out to the chosen destination; takes it over.
    void HandleCuttedImage(PixelBuffer* image);
    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* event);
    void* GraphicObjectCallback(GraphicObjectMainEvent* event);

    void SetImageSize();
    void ReceivedNewImageSize();
    void SetFrameModeSensitivity();
    void DisplayFrameRectangle();
    void SetFrameIntoValidImage();
    void SetFrameToDefaultValue();
    // The extend fields' number: 0 unless it lies within 0..10000.
    static int GetIntFromText(QLineEdit* field);

    // The settings and the frame, for the window and the tests; the tests
    // find the controls by their object names.
    int GetCutDestination() const { return m_i_CutDestination; }
    bool IsFrameMode() const { return m_b_FrameMode; }
    GraphicObjectLayer* GetFrameLayer() const { return m_p_FrameLayer; }
    GraphicObjectRectangle* GetFrame() const { return m_p_Frame; }
    // The frame fields ("FrameField<n>") and the extend fields
    // ("ExtendField<n>") are numbered so.
    enum FrameField { FrameX, FrameY, FrameWidth, FrameHeight };
    enum ExtendField { ExtendTop, ExtendLeft, ExtendRight, ExtendBottom };

public slots:
    void DoSliderValueChanged(int value);
    void DoScale();
    void CutSelection();
    void CutRectangle();
    void CutDestinationChanged(int id);
    void FrameSelectionModeToggled(bool on);
    void FrameDoCut();
    void FrameReset();
    void FrameXTextChanged(const QString& text);
    void FrameYTextChanged(const QString& text);
    void FrameWidthTextChanged(const QString& text);
    void FrameHeightTextChanged(const QString& text);
    void ExtendDoExtend();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The controls (ManipulationBoxControls.cpp).
    void BuildControls();
    QGroupBox* BuildScaleGroup(QWidget* content);
    QGroupBox* BuildCutGroup(QWidget* content);
    QGroupBox* BuildFrameGroup(QWidget* cut);
    QGroupBox* BuildDestinationGroup(QWidget* cut);
    QGroupBox* BuildExtendGroup(QWidget* content);
    QLineEdit* NewField(QWidget* parent, const QString& name, const QString& text);
    PixelBuffer* Image() const;
    void TakeNewImage(PixelBuffer* image);
    void FrameTextChanged(int field, const QString& text);

    int m_i_CutDestination = 0;
    // The slider's steps: ten to the power of value / 50.
    static constexpr int SliderMinimum = -50, SliderMaximum = 50;
    int m_i_SliderValue = 0;
    bool m_b_FrameMode = false;
    bool m_b_UpdatingFields = false;
    GraphicObjectLayer* m_p_FrameLayer = nullptr;
    GraphicObjectRectangle* m_p_Frame = nullptr;

    QtUtilReadOnlyLineEdit* m_p_OriginalWidth = nullptr;
    QtUtilReadOnlyLineEdit* m_p_OriginalHeight = nullptr;
    QLineEdit* m_p_NewWidth = nullptr;
    QLineEdit* m_p_NewHeight = nullptr;
    QLabel* m_p_FactorLabel = nullptr;
    QCheckBox* m_p_FrameModeBox = nullptr;
    QLineEdit* m_a_FrameFields[4] = {};
    QPushButton* m_p_ResetButton = nullptr;
    QPushButton* m_p_DoCutButton = nullptr;
    QLineEdit* m_a_ExtendFields[4] = {};
    QUColorDragWidget* m_p_ExtendSwatch = nullptr;
};

#endif
