/*
 * Keeps one colour in two forms, RGB (0..255 each) and HLS (hue 0..360, lightness and saturation
 * 0..100), and shows it on a hue/saturation wheel, a lightness strip, six sliders and a drag
 * swatch. Every input path (RGB sliders, HLS sliders, a press or drag on either view, a colour set
 * on the swatch, a loaded document) goes first through TakeRGB or TakeHLS, which clamp the input
 * and derive the other form. It then calls the Set* methods, which push the state out to the
 * controls it did not come from. The markers on the two views are created once in
 * CreateColorImage, which must run before SetObject or SetLightness touch them. Starting a drag
 * from the swatch pushes the current colour onto the history row.
 */
#include "ColorSelectBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Callback.h"
#include "ColorCalculation.h"
#include "ColorPickerPictures.h"
#include "GeoCoordinate.h"
#include "Geometry.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "MouseEvent.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QULabelSlider.h"
#include "QtUtilSpacer.h"
#include "RectRegion.h"
#include "TesselFileWriter.h"

namespace {
// Packs the channels as 0xRRGGBB with no clamping, so callers pass values already held to 0..255;
// 255, 204, 170 gives 0xFFCCAA.
Pixel PackRGB(int r, int g, int b)
{
    return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b);
}

// A small view showing one image, with the marker point on its own layer.
GraphicObjectPoint* AddMarker(ImageFrame* view, PixelBuffer* image, float x, float y, Pixel color)
{
    // Puts the picture into the view, creates a "default" layer in the view's own object record
    // and adds a point at (x, y) in buffer coordinates to the active input layer; the returned
    // point is the marker that the box moves later.
    view->ReplacePixelbuffer(image);
    GraphicObjectMain* objects = view->GetGlobalStorage()->m_p_GraphicObjectMain;
    objects->SetVisible(true);
    objects->CreateLayer("default");
    auto* marker = new GraphicObjectPoint(x, y);
    marker->SetColor(color);
    objects->GetActiveInputLayer()->AddObject(marker);
    return marker;
}
} // namespace

ColorSelectBox::ColorSelectBox(QWidget* parent, GlobalStorage* storage)
    : QDialog(parent),
      m_p_GlobalStorage(storage)
{
    setModal(false);
    setWindowTitle(tr("Color Selection"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(top);

    // The range 1..4 is used only as the zoom factor of the wheel view (see ZoomSliderChanged).
    m_p_ZoomSlider = new QSlider(Qt::Vertical, top);
    m_p_ZoomSlider->setObjectName("ZoomSlider");
    m_p_ZoomSlider->setRange(1, 4);
    m_p_ZoomSlider->setPageStep(1);
    m_p_ZoomSlider->setValue(1);
    m_p_ZoomSlider->setMaximumHeight(100);
    topLayout->addWidget(m_p_ZoomSlider);
    connect(m_p_ZoomSlider, &QSlider::valueChanged, this, &ColorSelectBox::ZoomSliderChanged);

    // The views are made with their pictures, not with a white one each.
    m_p_ColorImage = new PixelBuffer(2 * m_i_Radius + 1, 2 * m_i_Radius + 1, 32, false, false, true);
    // Shows the wheel buffer, which is 2 * radius + 1 pixels square (201 for the radius of 100),
    // so its centre pixel is (radius, radius).
    m_p_ColorView = new ImageFrame(top, 0, 0, 0, m_p_ColorImage);
    m_p_ColorView->setObjectName("ColorView");
    m_p_ColorView->setFixedSize(250, 250);
    topLayout->addWidget(m_p_ColorView);

    // The strip is 202 rows high, so the marker rows 0..200 that SetLightness uses fit inside it.
    m_p_LightnessImage = new PixelBuffer(m_i_StripWidth, m_i_StripHeight, 32, false, false, true);
    m_p_LightnessView = new ImageFrame(top, 3, m_i_StripWidth, m_i_StripHeight, m_p_LightnessImage);
    m_p_LightnessView->setObjectName("LightnessView");
    topLayout->addWidget(m_p_LightnessView);

    auto* history = new QGroupBox(tr("History"), top);
    auto* historyLayout = new QGridLayout(history);
    historyLayout->setContentsMargins(4, 4, 4, 4);
    // The history fills a two-column grid, with index i at row i / 2 and column i % 2, so the 18
    // entries take nine rows; index 0 holds the newest colour (see StartedDrag).
    for (int i = 0; i < HistorySize; ++i) {
        m_p_History[i] = new QUColorDragWidget(history, 1, m_p_GlobalStorage, 0, 0, nullptr);
        m_p_History[i]->setObjectName(QString("HistoryWidget%1").arg(i));
        m_p_History[i]->setFixedSize(20, 20);
        m_p_History[i]->SetColor(0);
        historyLayout->addWidget(m_p_History[i], i / 2, i % 2);
    }
    history->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    topLayout->addWidget(history);

    m_p_ColorWidget = new QUColorDragWidget(top, 1, m_p_GlobalStorage, 0, 0, nullptr);
    m_p_ColorWidget->setObjectName("ColorWidget");
    topLayout->addWidget(m_p_ColorWidget);
    // The swatch is both an input (ColorChanged) and the source of history entries (DragStarted).
    connect(m_p_ColorWidget, &QUColorDragWidget::ColorChanged, this, &ColorSelectBox::ColorWidgetColorChanged);
    connect(m_p_ColorWidget, &QUColorDragWidget::DragStarted, this, &ColorSelectBox::StartedDrag);
    // The sliders below are wider than this row: the spare room goes to its end.
    topLayout->addStretch(1);

    auto* sliders = new QWidget(this);
    auto* grid = new QGridLayout(sliders);
    grid->setContentsMargins(1, 1, 1, 1);
    // Column 1 stays empty as an 8-pixel gap between the RGB sliders in column 0 and the HLS
    // sliders in column 2.
    grid->setColumnMinimumWidth(1, 8);
    layout->addWidget(sliders);
    struct SliderPlace
    {
        QULabelSlider** slider;
        const char* name;
        const char* label;
        int row, column, max, init, width;
    };
    // The init values are placeholders; the end of the constructor sets every slider from the
    // start colour.
    const SliderPlace places[] = {
        {&m_p_RedSlider, "RedSlider", QT_TR_NOOP("Red"), 0, 0, 255, 255, 3},
        {&m_p_GreenSlider, "GreenSlider", QT_TR_NOOP("Green"), 1, 0, 255, 255, 3},
        {&m_p_BlueSlider, "BlueSlider", QT_TR_NOOP("Blue"), 2, 0, 255, 255, 3},
        {&m_p_HueSlider, "HueSlider", QT_TR_NOOP("Hue"), 0, 2, 360, 0, 5},
        {&m_p_LightnessSlider, "LightnessSlider", QT_TR_NOOP("Lightness"), 1, 2, 100, 0, 5},
        {&m_p_SaturationSlider, "SaturationSlider", QT_TR_NOOP("Saturation"), 2, 2, 100, 0, 5},
    };
    for (const SliderPlace& place : places) {
        *place.slider = new QULabelSlider(sliders, 3, 0, place.max, place.init, tr(place.label), place.width);
        (*place.slider)->setObjectName(place.name);
        grid->addWidget(*place.slider, place.row, place.column);
        // The column chooses the handler: column 0 holds the RGB sliders and column 2 the HLS
        // ones.
        if (place.column == 0)
            connect(*place.slider, &QULabelSlider::valueChanged, this, &ColorSelectBox::RGBSliderChanged);
        else
            connect(*place.slider, &QULabelSlider::valueChanged, this, &ColorSelectBox::HLSSliderChanged);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(5);
    layout->addLayout(buttons);
    buttons->addWidget(new QtUtilSpacer(true, false, this));
    auto* close = new QPushButton(tr("Close"), this);
    // Return in a number field confirms the number; it must not press "Close".
    close->setAutoDefault(false);
    buttons->addWidget(close);
    connect(close, &QPushButton::clicked, this, &ColorSelectBox::ClosePressed);

    // The order matters: the markers must exist before SetObject and SetLightness move them, and
    // HLS is derived from the start colour before any slider is set from it.
    CreateColorImage();
    m_i_Red = 255;
    m_i_Green = 204;
    m_i_Blue = 170;
    ColorCalculation::RGBToHLS(m_i_Red, m_i_Green, m_i_Blue, m_i_Hue, m_i_Lightness, m_i_Saturation);
    SetRGBSlider();
    SetHLSSlider();
    SetObject();
    SetLightness();
    SetColorWidget();
}

void ColorSelectBox::CreateColorImage()
{
    ColorPickerPictures::PaintHueWheel(m_p_ColorImage, m_i_Radius);
    // The marker starts at the wheel centre, which stands for zero saturation; SetObject later
    // uses this as the old position to redraw.
    m_f_LastX = float(m_i_Radius);
    m_f_LastY = float(m_i_Radius);
    m_p_ColorObject = AddMarker(m_p_ColorView, m_p_ColorImage, m_f_LastX, m_f_LastY, 0);
    m_p_ColorStorage = m_p_ColorView->GetGlobalStorage();
    // The box itself is the context pointer that the static trampolines cast back.
    m_p_ColorStorage->m_p_MouseEvent->AddEventCallback(Callback(MouseEventArrivedCB, this));

    // The strip marker sits at the horizontal middle, x = 20 for the width of 40.
    m_p_LightnessObject = AddMarker(m_p_LightnessView, m_p_LightnessImage, float(m_i_StripWidth / 2), 100.0f,
                                    0x003300);
    m_p_LightnessStorage = m_p_LightnessView->GetGlobalStorage();
    m_p_LightnessStorage->m_p_MouseEvent->AddEventCallback(Callback(LightnessMouseEventArrivedCB, this));
}

void ColorSelectBox::SetRGBSlider()
{
    m_p_RedSlider->SetValue(m_i_Red, "");
    m_p_GreenSlider->SetValue(m_i_Green, "");
    m_p_BlueSlider->SetValue(m_i_Blue, "");
}

void ColorSelectBox::SetHLSSlider()
{
    m_p_HueSlider->SetValue(m_i_Hue, "");
    m_p_LightnessSlider->SetValue(m_i_Lightness, "");
    m_p_SaturationSlider->SetValue(m_i_Saturation, "");
}

void ColorSelectBox::SetObject()
{
    // Hue is the angle and saturation the distance from the centre in pixels, so saturation 100
    // reaches the rim of the radius-100 wheel and hue 0 points straight up; for example, hue 90
    // with saturation 50 gives a = pi/2, x = 100 - 50 = 50 and y = 100, left of centre.
    const float a = float(Geometry::AngleDegreeToRadian(m_i_Hue));
    const float x = float(m_i_Radius) - std::sin(a) * float(m_i_Saturation);
    const float y = float(m_i_Radius) - std::cos(a) * float(m_i_Saturation);
    // Only the box spanning the old and new marker positions is redrawn, grown by 5 pixels and
    // clipped to the buffer's 0..2*radius range; this erases the old marker and paints the new
    // one.
    RectRegion region;
    region.SetXYXY(m_f_LastX, m_f_LastY, x, y);
    // Must be stored here, because the next call uses it as the old corner of its redraw box.
    m_f_LastX = x;
    m_f_LastY = y;
    m_p_ColorObject->MoveTo(x, y);
    region.Extend(5, 5, 5, 5);
    RectRegion clip;
    clip.SetXYXY(0, 0, 2 * m_i_Radius, 2 * m_i_Radius);
    region.ClipAt(clip);
    m_p_ColorView->RedrawBufferRegion(region);
}

void ColorSelectBox::SetLightness()
{
    // The strip depends on hue and saturation, so it is repainted on every change, not only when
    // lightness changes.
    ColorPickerPictures::PaintLightnessStrip(m_p_LightnessImage, m_i_Hue, m_i_Saturation);
    // Lightness maps to row 2 * lightness, from 0 to 200; LightnessMouseEventArrived inverts this
    // with y / 2.
    m_p_LightnessObject->MoveTo(float(m_i_StripWidth / 2), float(2 * m_i_Lightness));
    // The marker stays visible against the dark top of the strip.
    m_p_LightnessObject->SetColor(m_i_Lightness <= 33 ? 0xFFFFFF : 0);
    m_p_LightnessView->RedrawAll(false);
}

void ColorSelectBox::SetColorWidget()
{
    m_p_ColorWidget->SetColor(PackRGB(m_i_Red, m_i_Green, m_i_Blue));
}

void ColorSelectBox::TakeRGB(int r, int g, int b)
{
    // Clamps before HLS is derived, so both forms describe the same in-range colour.
    m_i_Red = std::clamp(r, 0, 255);
    m_i_Green = std::clamp(g, 0, 255);
    m_i_Blue = std::clamp(b, 0, 255);
    ColorCalculation::RGBToHLS(m_i_Red, m_i_Green, m_i_Blue, m_i_Hue, m_i_Lightness, m_i_Saturation);
}

void ColorSelectBox::TakeHLS(int hue, int lightness, int saturation)
{
    // Hue is held to 0..360, lightness and saturation to 0..100; a saturation above 100 becomes
    // 100, the rim.
    m_i_Hue = std::clamp(hue, 0, 360);
    m_i_Lightness = std::clamp(lightness, 0, 100);
    m_i_Saturation = std::clamp(saturation, 0, 100);
    ColorCalculation::HLSToRGB(m_i_Hue, m_i_Lightness, m_i_Saturation, m_i_Red, m_i_Green, m_i_Blue);
}

void ColorSelectBox::RGBSliderChanged(int)
{
    // The argument is ignored: all three sliders are read, so a change on any one of them gives
    // the full colour; the RGB sliders are not set back because they are the source.
    TakeRGB(m_p_RedSlider->GetValue(), m_p_GreenSlider->GetValue(), m_p_BlueSlider->GetValue());
    SetHLSSlider();
    SetObject();
    SetLightness();
    SetColorWidget();
}

void ColorSelectBox::HLSSliderChanged(int)
{
    // As with RGB, the HLS sliders are the source and are not rewritten; RGB is derived and pushed
    // to its sliders.
    TakeHLS(m_p_HueSlider->GetValue(), m_p_LightnessSlider->GetValue(), m_p_SaturationSlider->GetValue());
    SetRGBSlider();
    SetObject();
    SetLightness();
    SetColorWidget();
}

void ColorSelectBox::ZoomSliderChanged(int value)
{
    m_i_ZoomFactor = value;
    // Only the wheel view zooms; the strip keeps its scale.
    m_p_ColorView->SetZoomFactor(value);
}

void ColorSelectBox::ColorWidgetColorChanged(Pixel color)
{
    // The swatch is set back as well, with the same colour.
    TakeRGB(PixelRed(color), PixelGreen(color), PixelBlue(color));
    SetRGBSlider();
    SetHLSSlider();
    SetObject();
    SetLightness();
    SetColorWidget();
}

void ColorSelectBox::StartedDrag(Pixel)
{
    // Shifts the history one place towards the end, so the colour at index 17 drops out, then puts
    // the swatch's current colour at index 0; the colour passed with the signal is not used.
    for (int i = HistorySize - 1; i > 0; --i)
        m_p_History[i]->SetColor(m_p_History[i - 1]->GetColor());
    m_p_History[0]->SetColor(m_p_ColorWidget->GetColor());
}

void ColorSelectBox::ClosePressed()
{
    // Only hides the dialog; the object and its state stay and are shown as they were next time.
    hide();
}

void* ColorSelectBox::MouseEventArrivedCB(void* box, void* data)
{
    // box is the pointer registered in CreateColorImage.
    return static_cast<ColorSelectBox*>(box)->MouseEventArrived(data);
}

void* ColorSelectBox::LightnessMouseEventArrivedCB(void* box, void* data)
{
    return static_cast<ColorSelectBox*>(box)->LightnessMouseEventArrived(data);
}

bool ColorSelectBox::IsButtonEvent(GlobalStorage* storage)
{
    // Releases and plain motion are ignored, so only a press or a drag picks a colour.
    const int type = storage->m_p_MouseEvent->GetEventType();
    return type == MouseEvent::Press || type == MouseEvent::Drag;
}

void* ColorSelectBox::MouseEventArrived(void*)
{
    if (!IsButtonEvent(m_p_ColorStorage))
        return nullptr;
    int x = 0;
    int y = 0;
    m_p_ColorStorage->m_p_MouseEvent->GetLastBufferCoordinates(x, y);
    int hue = 0;
    int saturation = 0;
    // The buffer point gives hue and saturation while lightness is kept, so a click on the wheel
    // moves neither the strip marker's row nor the lightness slider.
    ColorPickerPictures::WheelPointToHueSaturation(x, y, m_i_Radius, hue, saturation);
    TakeHLS(hue, m_i_Lightness, saturation);
    SetRGBSlider();
    SetHLSSlider();
    SetObject();
    SetLightness();
    SetColorWidget();
    return nullptr;
}

void* ColorSelectBox::LightnessMouseEventArrived(void*)
{
    if (!IsButtonEvent(m_p_LightnessStorage))
        return nullptr;
    int x = 0;
    int y = 0;
    m_p_LightnessStorage->m_p_MouseEvent->GetLastBufferCoordinates(x, y);
    // The row divided by 2 is the lightness: row 150 gives 75, and row 201 gives 100 after
    // clamping; hue and saturation stay, so the wheel marker is not moved.
    TakeHLS(m_i_Hue, y / 2, m_i_Saturation);
    SetRGBSlider();
    SetHLSSlider();
    SetLightness();
    SetColorWidget();
    return nullptr;
}

int ColorSelectBox::WriteFile(TesselFileWriter* writer, QString name)
{
    // The result is StartStructure's status unless a later write fails, in which case it is -1;
    // the remaining values are still written.
    int status = writer->StartStructure(name, "ColorSelectBox");
    // Only the low 24 bits, 0xRRGGBB, are stored.
    if (writer->AddValue("CurrentColor", int(m_p_ColorWidget->GetColor() & 0xFFFFFF)) != 0)
        status = -1;
    for (int i = 0; i < HistorySize; ++i) {
        // The keys run from HistoryColor000 to HistoryColor017.
        if (writer->AddValue(QString::asprintf("HistoryColor%03d", i), int(m_p_History[i]->GetColor() & 0xFFFFFF)) != 0)
            status = -1;
    }
    if (writer->FinishStructure() != 0)
        status = -1;
    return status;
}

int ColorSelectBox::LoadFile(TesselFileWriter* writer)
{
    // Documents come from outside: a colour is held to what a swatch shows.
    auto color = [](const QString& text) { return Pixel(NumberText::ToIntWithin(text, 0, 0xFFFFFF)); };
    // Keys that are neither the current colour nor a history entry are skipped.
    writer->ReadStructure([&](const QString& key, const QString& value) {
        if (key == "CurrentColor") {
            m_p_ColorWidget->SetColor(color(value));
        } else if (key.startsWith("HistoryColor")) {
            // The prefix "HistoryColor" has 12 characters, so "HistoryColor007" gives index 7;
            // indexes outside 0..17 are dropped.
            const int index = NumberText::ToInt(key.mid(12));
            if (index >= 0 && index < HistorySize)
                m_p_History[index]->SetColor(color(value));
        }
    });
    // The state is rebuilt from whatever the swatch holds after reading, which is the previous
    // colour when the document had none; the swatch itself is not set again.
    const Pixel current = m_p_ColorWidget->GetColor();
    TakeRGB(PixelRed(current), PixelGreen(current), PixelBlue(current));
    SetRGBSlider();
    SetHLSSlider();
    SetObject();
    SetLightness();
    // Always 0, even when no key matched.
    return 0;
}
