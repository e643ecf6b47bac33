#ifndef TESSEL_ZOOMBOX_H
#define TESSEL_ZOOMBOX_H

#include <QString>

#include "StandardDialog.h"
#include "ZoomSteps.h"

class GlobalStorage;
class QLabel;
class QPushButton;
class QSlider;

// The zoom panel of a main window, built hidden with the window. Its slider
// holds the window's zoom step: the window's "<" and ">" keys and toolbar
// buttons move it whether the panel is shown or not. It also fits the whole
// image into the view and zooms to an area dragged in the view. It keeps
// nothing in documents.
class ZoomBox : public StandardDialog, public ZoomSteps
{
    Q_OBJECT
public:
    ZoomBox(QWidget* parent, GlobalStorage* storage);
    ~ZoomBox() override;

    // "ZoomChanged": the window set the view's factor itself; the slider follows.
    void OnMessageReceive(QString name, void* data) override;

    // The largest zoom factor at which size image pixels fit into room screen
    // pixels; 1 (one to one) when either is not positive.
    static int CalculateMaximumZoomFactor(int size, int room);
    // Slider positions -5..0 stand for the factors -7..-2.
    static int FactorFromSliderValue(int value) { return value >= 1 ? value : value - 2; }
    static int SliderValueFromFactor(int factor) { return factor < 0 ? factor + 2 : factor; }

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);

    // The tests find the controls by their object names: "ZoomSlider",
    // "FactorLabel", "EntireImageButton", "SelectAreaButton".
    int GetSliderValue() const { return m_i_SliderValue; }
    int GetZoomFactor() const { return m_i_ZoomFactor; }

public slots:
    void ZoomInOneStep() override;
    void ZoomOutOneStep() override;
    void DoSliderValueChanged(int value);
    void EntireImagePressed();
    void SelectAreaPressed();

private:
    // Moves the slider to a factor the view has or is about to get, without
    // zooming the view through the slider's signal.
    void MirrorFactor(int factor);

    int m_i_SliderValue = 1;
    int m_i_ZoomFactor = 1;
    bool m_b_UpdatingSlider = false;
    int m_i_MaximumZoomFactor = 10;
    int m_i_MinimumZoomFactor = -7;

    QSlider* m_p_Slider = nullptr;
    QLabel* m_p_FactorLabel = nullptr;
    QPushButton* m_p_EntireImageButton = nullptr;
    QPushButton* m_p_SelectAreaButton = nullptr;
};

#endif
