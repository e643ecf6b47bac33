#ifndef TESSEL_BLENDBOX_H
#define TESSEL_BLENDBOX_H

#include "ObjectLayerPanel.h"

#include <vector>

#include "BlendPoint.h"
#include "Pixel.h"

class GlobalStorage;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QUColorDragLabeledWidget;
class QULabelSlider;
class TesselFileWriter;

// Colour blend from the window: the user places coloured points on the
// panel's object layer, colours them with the swatch, moves them with the
// view's object editing and presses "Blend", which fills the image with the
// colours interpolated between them.
class BlendBox : public ObjectLayerPanel
{
    Q_OBJECT
public:
    BlendBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);

    // The point layer; -1 when it could not be written.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // Besides the end of the mode: the swatch follows a single selected point.
    void GraphicObjectCallback(GraphicObjectMainEvent* event) override;

    // The blend points of the layer's point objects in layer order, as the
    // blend takes them.
    static std::vector<BlendPoint> MakeBlendPoints(GraphicObjectLayer* layer);

    // The settings; the tests find the controls by their object names.
    bool IsTransparencyOn() const { return m_b_TransparencyOn; }
    int GetTransparencyFactor() const { return m_i_TransparencyFactor; }
    bool IsSmooth() const { return m_b_Smooth; }

    static constexpr Pixel InitialColor = 0xAAFFAA;

public slots:
    void BlendButtonPressed();
    void ColorChanged(Pixel color);
    void TransparencyEnableChanged(bool on);
    void TransparencyFactorChanged(int factor);
    void DoSmoothingToggled(bool on);

protected:
    // A point where the view was clicked, in the swatch's colour.
    GraphicObject* NewObject(Selection* selection) override;
    void SetSensitivity() override;

private:
    static const SectionTable<BlendBox>& Section();
    void BuildControls();

    QUColorDragLabeledWidget* m_p_ColorWidget = nullptr;
    QCheckBox* m_p_SelectionMaskBox = nullptr;
    QCheckBox* m_p_TransparencyBox = nullptr;
    QULabelSlider* m_p_TransparencySlider = nullptr;
    QCheckBox* m_p_SmoothBox = nullptr;
    QPushButton* m_p_BlendButton = nullptr;

    MainFrame* m_p_MainFrame;
    bool m_b_TransparencyOn = false;
    bool m_b_Smooth = true;
    int m_i_TransparencyFactor = 50;
};

#endif
