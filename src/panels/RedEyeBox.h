#ifndef TESSEL_REDEYEBOX_H
#define TESSEL_REDEYEBOX_H

#include "ObjectLayerPanel.h"

class GlobalStorage;
class QGroupBox;
class QPushButton;
class QULabelSlider;
class TesselFileWriter;

// Red-eye reduction from the window: the user marks each eye with an ellipse
// on the panel's layer "RedEyelayer", adjusts them with the view's object
// editing and presses "Reduce", which recolours the red pixels inside them.
class RedEyeBox : public ObjectLayerPanel
{
    Q_OBJECT
public:
    RedEyeBox(QWidget* parent, GlobalStorage* storage);

    // The ellipse layer and the darkening; -1 when the layer could not be written.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // The setting; the tests find the controls by their object names.
    int GetDarkening() const { return m_i_Darkening; }

    static constexpr int DarkeningMin = 0, DarkeningMax = 5;

public slots:
    void ReduceButtonPressed();
    void DarkeningSliderMoved(int value);

protected:
    // The ellipse of the drag's centre and radii.
    GraphicObject* NewObject(Selection* selection) override;
    void SetSensitivity() override;

private:
    static const SectionTable<RedEyeBox>& Section();

    QULabelSlider* m_p_DarkeningSlider = nullptr;
    QPushButton* m_p_ReduceButton = nullptr;
    int m_i_Darkening = 1;
};

#endif
