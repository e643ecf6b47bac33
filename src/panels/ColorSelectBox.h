#ifndef TESSEL_COLORSELECTBOX_H
#define TESSEL_COLORSELECTBOX_H

#include <QDialog>

#include "DocumentSection.h"
#include "Pixel.h"

class GlobalStorage;
class GraphicObjectPoint;
class ImageFrame;
class PixelBuffer;
class QSlider;
class QUColorDragWidget;
class QULabelSlider;
class TesselFileWriter;

// The colour picker of a main window: a hue/saturation wheel, a lightness
// strip, RGB and HLS sliders, the current colour and a history of the last
// colours dragged out of it. Colours leave it only by drag and drop.
class ColorSelectBox : public QDialog, public DocumentSection
{
    Q_OBJECT
public:
    static constexpr int HistorySize = 18;

    ColorSelectBox(QWidget* parent, GlobalStorage* storage);

    // The current colour and the history under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    static void* MouseEventArrivedCB(void* box, void* data);
    static void* LightnessMouseEventArrivedCB(void* box, void* data);

    GlobalStorage* GetGlobalStorage() const { return m_p_GlobalStorage; }
    int GetRed() const { return m_i_Red; }
    int GetGreen() const { return m_i_Green; }
    int GetBlue() const { return m_i_Blue; }
    int GetHue() const { return m_i_Hue; }
    int GetLightness() const { return m_i_Lightness; }
    int GetSaturation() const { return m_i_Saturation; }
    // The markers on the two views; the tests find the controls by their
    // object names: "ColorView", "LightnessView", "ZoomSlider", "ColorWidget",
    // "HistoryWidget<n>", "RedSlider" ... "SaturationSlider".
    GraphicObjectPoint* GetColorMarker() const { return m_p_ColorObject; }
    GraphicObjectPoint* GetLightnessMarker() const { return m_p_LightnessObject; }

public slots:
    void RGBSliderChanged(int);
    void HLSSliderChanged(int);
    void ZoomSliderChanged(int value);
    void ColorWidgetColorChanged(Pixel color);
    void StartedDrag(Pixel);
    void ClosePressed();

private:
    void* MouseEventArrived(void* data);
    void* LightnessMouseEventArrived(void* data);
    void CreateColorImage();
    void SetRGBSlider();
    void SetHLSSlider();
    void SetObject();
    void SetLightness();
    void SetColorWidget();
    void TakeRGB(int r, int g, int b);
    void TakeHLS(int hue, int lightness, int saturation);
    // True for a press or a drag on the view of the given record.
    static bool IsButtonEvent(GlobalStorage* storage);

    int m_i_Red = 255;
    int m_i_Green = 204;
    int m_i_Blue = 170;
    int m_i_Hue = 0;
    int m_i_Lightness = 0;
    int m_i_Saturation = 0;
    int m_i_Radius = 100;
    int m_i_StripWidth = 40;
    int m_i_StripHeight = 202;
    int m_i_ZoomFactor = 1;
    float m_f_LastX = 100.0f;
    float m_f_LastY = 100.0f;

    ImageFrame* m_p_ColorView = nullptr;
    ImageFrame* m_p_LightnessView = nullptr;
    PixelBuffer* m_p_ColorImage = nullptr;
    PixelBuffer* m_p_LightnessImage = nullptr;
    GlobalStorage* m_p_ColorStorage = nullptr;
    GlobalStorage* m_p_LightnessStorage = nullptr;
    GraphicObjectPoint* m_p_ColorObject = nullptr;
    GraphicObjectPoint* m_p_LightnessObject = nullptr;
    GlobalStorage* m_p_GlobalStorage;

    QSlider* m_p_ZoomSlider = nullptr;
    QUColorDragWidget* m_p_ColorWidget = nullptr;
    QUColorDragWidget* m_p_History[HistorySize] = {};
    QULabelSlider* m_p_RedSlider = nullptr;
    QULabelSlider* m_p_GreenSlider = nullptr;
    QULabelSlider* m_p_BlueSlider = nullptr;
    QULabelSlider* m_p_HueSlider = nullptr;
    QULabelSlider* m_p_LightnessSlider = nullptr;
    QULabelSlider* m_p_SaturationSlider = nullptr;
};

#endif
