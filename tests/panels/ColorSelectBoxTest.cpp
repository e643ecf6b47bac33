/*
 * Tests the colour selection panel on its own and inside a main window. They cover the six RGB and
 * HLS sliders, the current swatch and its history row, the hue wheel and lightness strip views
 * with their markers, the pipette, and the panel's document section. Most checks go through
 * ExpectColour, which requires the panel's getters, its sliders and the current swatch to agree on
 * one colour. Expected values are worked by hand from the HLS formulas in the comments, or taken
 * from ColorCalculation where a hand calculation would only repeat it.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ColorCalculation.h"
#include "ColorPickerPictures.h"
#include "ColorSelectBox.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "NamedControl.h"
#include "MainFrame.h"
#include "MaskBox.h"
#include "ObjectDocument.h"
#include "PaintBox.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "PointerEvents.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "WindowAnswer.h"

namespace {

QULabelSlider* Slider(const ColorSelectBox& box, const QString& colour)
{
    // Slider names are the colour name followed by Slider, for example RedSlider or HueSlider.
    return Named<QULabelSlider>(box, colour + "Slider");
}

QULabelSlider* Slider(const ColorSelectBox* box, const QString& colour) { return Slider(*box, colour); }

QUColorDragWidget* Current(const ColorSelectBox& box) { return Named<QUColorDragWidget>(box, "ColorWidget"); }

QUColorDragWidget* History(const ColorSelectBox& box, int i)
{
    // History swatches are named by index, HistoryWidget0 upwards.
    return Named<QUColorDragWidget>(box, QString("HistoryWidget%1").arg(i));
}

QUColorDragWidget* History(const ColorSelectBox* box, int i) { return History(*box, i); }

struct Colour
{
    int r, g, b, h, l, s;
};

std::string Describe(const Colour& c)
{
    // Each colour becomes one string, so a mismatch prints all six values at once.
    return QString::asprintf("rgb %d %d %d hls %d %d %d", c.r, c.g, c.b, c.h, c.l, c.s).toStdString();
}

Colour Shown(const ColorSelectBox& box)
{
    return {Slider(box, "Red")->GetValue(),       Slider(box, "Green")->GetValue(),
            Slider(box, "Blue")->GetValue(),      Slider(box, "Hue")->GetValue(),
            Slider(box, "Lightness")->GetValue(), Slider(box, "Saturation")->GetValue()};
}

Colour Held(const ColorSelectBox& box)
{
    return {box.GetRed(), box.GetGreen(), box.GetBlue(), box.GetHue(), box.GetLightness(), box.GetSaturation()};
}

// The panel's state agrees everywhere: its values, the six sliders and
// the current swatch.
void ExpectColour(const ColorSelectBox& box, const Colour& want, const std::string& where)
{
    EXPECT_EQ(Describe(Held(box)), Describe(want)) << where;
    EXPECT_EQ(Describe(Shown(box)), Describe(want)) << where;
    // The swatch colour packs red, green and blue into the low three bytes: 255/204/170 gives
    // 0xFFCCAA.
    EXPECT_EQ(Current(box)->GetColor(), Pixel(want.r << 16 | want.g << 8 | want.b)) << where;
}

void ExpectMarker(GraphicObjectPoint* marker, float x, float y, const std::string& where)
{
    float mx = 0;
    float my = 0;
    marker->GetPosition(mx, my);
    // A tolerance of 1e-3 allows for marker positions computed with sine and cosine.
    EXPECT_NEAR(mx, x, 1e-3) << where;
    EXPECT_NEAR(my, y, 1e-3) << where;
}

class ColorSelectBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is made.
        PanelTestWindow::App();
        // A panel with no parent and no storage; tests that need a window build one themselves.
        m_p_Box = std::make_unique<ColorSelectBox>(nullptr, nullptr);
    }
    DrawingArea* Wheel() { return Named<ImageFrame>(m_p_Box.get(), "ColorView")->GetDrawingArea(); }
    DrawingArea* Strip() { return Named<ImageFrame>(m_p_Box.get(), "LightnessView")->GetDrawingArea(); }

    std::unique_ptr<ColorSelectBox> m_p_Box;
};
} // namespace

TEST_F(ColorSelectBoxTest, StartsWithTheWarmLightColourAndABlackHistory)
{
    ColorSelectBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Color Selection");
    EXPECT_FALSE(box.isModal());
    // 255/204/170: max 1, min 2/3, so lightness 83.3, saturation 1/3 / (2 - 5/3) = 100 %,
    // hue (0.8 - 2/3) / (1/3) x 60 = 24 degrees.
    ExpectColour(box, {255, 204, 170, 24, 83, 100}, "start");
    // The strip marker's y is twice the lightness, 2 x 83 = 166, and x 20 is the middle of the
    // strip; at this lightness the marker is black.
    ExpectMarker(box.GetLightnessMarker(), 20, 166, "strip marker");
    EXPECT_EQ(box.GetLightnessMarker()->GetColor(), 0u);
    for (int i = 0; i < ColorSelectBox::HistorySize; ++i) {
        EXPECT_EQ(History(box, i)->GetColor(), 0u) << i;
        EXPECT_EQ(History(box, i)->size(), QSize(20, 20)) << i;
    }
    EXPECT_EQ(Current(box)->size(), QSize(48, 32));
    EXPECT_EQ(Named<ImageFrame>(box, "ColorView")->size(), QSize(250, 250));
    EXPECT_EQ(Named<ImageFrame>(box, "LightnessView")->size(), QSize(40, 202));
    // The wheel image is 201 pixels wide, with its centre at 100; the strip has two rows for each
    // lightness from 0 to 100, 202 rows in all.
    EXPECT_EQ(Named<ImageFrame>(box, "ColorView")->GetActualPixelBuffer()->GetWidth(), 201);
    EXPECT_EQ(Named<ImageFrame>(box, "LightnessView")->GetActualPixelBuffer()->GetHeight(), 202);
}

TEST_F(ColorSelectBoxTest, WheelPointsGiveHueByDirectionAndSaturationByDistance)
{
    // Hue counts counter-clockwise from straight above the centre (100, 100).
    const struct { int x, y, hue, saturation; } cases[] = {
        {100, 100, 0, 0},    // the centre: grey
        {100, 0, 0, 100},    // above
        {0, 100, 90, 100},   // left
        {100, 200, 180, 100}, // below
        {200, 100, 270, 100}, // right
        {100, 50, 0, 50},
        {150, 100, 270, 50},
        {100, 199, 180, 99},
        {0, 0, 45, 100},     // a corner, 141 from the centre: capped
        {0, 200, 135, 100},
        // The angle is kept as a float: 5/4 pi and 7/4 pi come out just
        // below 225 and 315 degrees and truncate.
        {200, 200, 224, 100},
        {200, 0, 314, 100},
        {101, 0, 359, 100},  // just right of straight above: -0.57 degrees
    };
    for (const auto& c : cases) {
        int hue = -1;
        int saturation = -1;
        // Outputs start at -1 so that an unwritten one fails; with centre 100 a point's distance
        // in pixels is its saturation, so (100, 50) gives 50.
        ColorPickerPictures::WheelPointToHueSaturation(c.x, c.y, 100, hue, saturation);
        EXPECT_EQ(hue, c.hue) << c.x << "," << c.y;
        EXPECT_EQ(saturation, c.saturation) << c.x << "," << c.y;
    }
}

TEST_F(ColorSelectBoxTest, WheelImageShowsHueAtHalfLightness)
{
    PixelBuffer* wheel = Named<ImageFrame>(m_p_Box.get(), "ColorView")->GetActualPixelBuffer();
    const struct { int x, y; Pixel colour; } cases[] = {
        {100, 0, 0xFF0000},   // hue 0: red
        {0, 100, 0x7FFF00},   // hue 90: r = (240 - 210) / 60 = 0.5 -> 127
        {100, 200, 0x00FFFF}, // hue 180
        {200, 100, 0x7F00FF}, // hue 270
        {100, 100, 0x7F7F7F}, // saturation 0: grey 0.5 x 255 = 127
        {0, 0, 0xFFBF00},     // hue 45: green 45/60 x 255 = 191
    };
    // The top byte is masked off, so only the colour is compared.
    for (const auto& c : cases)
        EXPECT_EQ(wheel->Get(c.x, c.y) & 0xFFFFFF, c.colour) << c.x << "," << c.y;
}

TEST_F(ColorSelectBoxTest, SlidersConvertBetweenRGBAndHLS)
{
    ColorSelectBox& box = *m_p_Box;
    // Worked by hand: m2 = L(1 + S) below half lightness, L + S - LS above;
    // m1 = 2L - m2; each channel truncated after x 255.
    const struct { bool rgb; int a, b, c; Colour want; } cases[] = {
        {true, 255, 0, 0, {255, 0, 0, 0, 50, 100}},
        {true, 0, 0, 255, {0, 0, 255, 240, 50, 100}},
        {true, 0, 255, 255, {0, 255, 255, 180, 50, 100}},
        {true, 128, 128, 128, {128, 128, 128, 0, 50, 0}},
        {true, 255, 255, 255, {255, 255, 255, 0, 100, 0}},
        {true, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {false, 0, 50, 100, {255, 0, 0, 0, 50, 100}},
        {false, 120, 50, 100, {0, 255, 0, 120, 50, 100}},
        {false, 60, 50, 100, {255, 255, 0, 60, 50, 100}},
        {false, 30, 50, 100, {255, 127, 0, 30, 50, 100}},
        {false, 0, 25, 100, {127, 0, 0, 0, 25, 100}},
        {false, 200, 100, 0, {255, 255, 255, 200, 100, 0}},
        {false, 0, 50, 0, {127, 127, 127, 0, 50, 0}},
        // 360 is the same colour as 0; the slider keeps what it was given.
        {false, 360, 50, 100, {255, 0, 0, 360, 50, 100}},
    };
    for (const auto& c : cases) {
        // Each case drives the three sliders of one model one after another; the other three
        // sliders and the swatch must follow from the final values.
        QULabelSlider* sliders[3] = {Slider(box, "Red"), Slider(box, "Green"), Slider(box, "Blue")};
        if (!c.rgb) {
            sliders[0] = Slider(box, "Hue");
            sliders[1] = Slider(box, "Lightness");
            sliders[2] = Slider(box, "Saturation");
        }
        // For hue 30 at L 0.5, S 1: m2 = 1 and m1 = 0, so green is 0 + (1 - 0) x 30/60 = 0.5,
        // truncated to 127; at L 0.25, m2 = 0.25 x 2 = 0.5 and red comes out 0.5, giving 127.
        sliders[0]->GetSlider()->setValue(c.a);
        sliders[1]->GetSlider()->setValue(c.b);
        sliders[2]->GetSlider()->setValue(c.c);
        // State carries over from case to case, but each case fixes all three values of its model,
        // so only the final state is checked.
        ExpectColour(box, c.want, Describe(c.want));
    }
}

TEST_F(ColorSelectBoxTest, MarkerStandsAtHueAndSaturationAndTheStripFollows)
{
    ColorSelectBox& box = *m_p_Box;
    const struct { int hue, lightness, saturation; float x, y; Pixel stripMarker; } cases[] = {
        {0, 50, 100, 100, 0, 0},
        {90, 33, 50, 50, 100, 0xFFFFFF}, // 33 and below: a white marker on the dark top
        {180, 34, 20, 100, 120, 0},
        {270, 0, 100, 200, 100, 0xFFFFFF},
        {360, 100, 100, 100, 0, 0},
        {45, 60, 0, 100, 100, 0},
    };
    for (const auto& c : cases) {
        Slider(box, "Hue")->GetSlider()->setValue(c.hue);
        Slider(box, "Lightness")->GetSlider()->setValue(c.lightness);
        Slider(box, "Saturation")->GetSlider()->setValue(c.saturation);
        const std::string where = std::to_string(c.hue) + " " + std::to_string(c.lightness);
        // The wheel marker stands at 100 - sin(h) x s, 100 - cos(h) x s: hue 90 at saturation 50
        // gives (50, 100), and hue 180 at 20 gives (100, 120).
        ExpectMarker(box.GetColorMarker(), c.x, c.y, where);
        ExpectMarker(box.GetLightnessMarker(), 20, float(2 * c.lightness), where);
        // The marker is white at lightness 33 and below, on the dark top of the strip, and black
        // from 34 up.
        EXPECT_EQ(box.GetLightnessMarker()->GetColor(), c.stripMarker) << where;
        // The strip shows the hue and saturation at every lightness, two rows each.
        PixelBuffer* strip = Named<ImageFrame>(box, "LightnessView")->GetActualPixelBuffer();
        for (int l : {0, 25, 50, 100}) {
            int r, g, b;
            ColorCalculation::HLSToRGB(c.hue, l, c.saturation, r, g, b);
            const Pixel want = Pixel(r << 16 | g << 8 | b);
            // Both rows of a level are checked, at the strip's first and last column, against
            // ColorCalculation's own conversion.
            EXPECT_EQ(strip->Get(0, 2 * l) & 0xFFFFFF, want) << where << " l " << l;
            EXPECT_EQ(strip->Get(39, 2 * l + 1) & 0xFFFFFF, want) << where << " l " << l;
        }
    }
}

TEST_F(ColorSelectBoxTest, PressAndDragOnTheWheelChooseHueAndSaturation)
{
    ColorSelectBox& box = *m_p_Box;
    box.show();
    QApplication::processEvents();
    // Lightness 83 is kept: L + S - LS = 1, 2L - 1 = 0.66; hue 90 gives
    // red 0.66 + 0.34 x 30/60 = 0.83 -> 211, green 255, blue 0.66 -> 168.
    Press(Wheel(), QPoint(0, 100));
    ExpectColour(box, {211, 255, 168, 90, 83, 100}, "press left");
    ExpectMarker(box.GetColorMarker(), 0, 100, "press left");
    // Dragging to the centre: hue 0, saturation 0: grey 0.83 x 255 = 211.
    DragTo(Wheel(), QPoint(100, 100));
    ExpectColour(box, {211, 211, 211, 0, 83, 0}, "drag to centre");
    // Release and hover change nothing.
    Release(Wheel(), QPoint(100, 0));
    Hover(Wheel(), QPoint(200, 100));
    ExpectColour(box, {211, 211, 211, 0, 83, 0}, "release and hover");
    // Beyond the image the nearest edge pixel counts: (200, 100), hue 270.
    Press(Wheel(), QPoint(220, 100));
    EXPECT_EQ(box.GetHue(), 270);
    EXPECT_EQ(box.GetSaturation(), 100);

    // Magnified twice and scrolled to the top left corner, window pixel
    // (1, 201) is image pixel (0, 100).
    Named<QSlider>(box, "ZoomSlider")->setValue(2);
    EXPECT_EQ(Named<ImageFrame>(box, "ColorView")->GetZoomFactor(), 2);
    Named<ImageFrame>(box, "ColorView")->GetBottomScrollbar()->setValue(0);
    Named<ImageFrame>(box, "ColorView")->GetRightScrollbar()->setValue(0);
    Press(Wheel(), QPoint(1, 201));
    EXPECT_EQ(box.GetHue(), 90);
    EXPECT_EQ(box.GetSaturation(), 100);
}

TEST_F(ColorSelectBoxTest, PressAndDragOnTheStripChooseLightness)
{
    ColorSelectBox& box = *m_p_Box;
    box.show();
    QApplication::processEvents();
    // 0/204/170: hue (2 + 170/204) x 60 = 169.99.. -> 169, saturation 100.
    Slider(box, "Red")->GetSlider()->setValue(0);
    const Colour before = Held(box);
    EXPECT_EQ(before.h, 169);
    EXPECT_EQ(before.s, 100);
    // Saturation 100 puts the marker on the rim, 100 from the centre, at the angle of hue 169.
    ExpectMarker(box.GetColorMarker(), 100 - std::sin(169 * M_PI / 180) * 100.0f,
                 100 - std::cos(169 * M_PI / 180) * 100.0f, "wheel marker");
    // Lightness is the strip row halved and held to 0..100: 201 gives 100 and 67 gives 33, while
    // -40 and 400 are held to 0 and 100. Only the first case presses; the rest drag with the
    // button still down.
    const struct { bool press; int y; int lightness; } cases[] = {
        {true, 0, 0}, {false, 201, 100}, {false, 100, 50}, {false, 67, 33}, {false, -40, 0}, {false, 400, 100},
    };
    for (const auto& c : cases) {
        if (c.press)
            Press(Strip(), QPoint(10, c.y));
        else
            DragTo(Strip(), QPoint(10, c.y));
        EXPECT_EQ(box.GetLightness(), c.lightness) << c.y;
        EXPECT_EQ(Slider(box, "Lightness")->GetValue(), c.lightness) << c.y;
        // Moving on the strip changes only lightness; hue and saturation stay as they were.
        EXPECT_EQ(box.GetHue(), before.h) << c.y;
        EXPECT_EQ(box.GetSaturation(), before.s) << c.y;
        int r, g, b;
        ColorCalculation::HLSToRGB(before.h, c.lightness, before.s, r, g, b);
        EXPECT_EQ(Current(box)->GetColor(), Pixel(r << 16 | g << 8 | b)) << c.y;
    }
    Release(Strip(), QPoint(10, 100));
    Hover(Strip(), QPoint(10, 100));
    // The last drag left 100, while the release at row 100 would have given 50, so release and
    // hover are not taken.
    EXPECT_EQ(box.GetLightness(), 100);
}

TEST_F(ColorSelectBoxTest, ColourDroppedOnTheCurrentSwatchUpdatesEverything)
{
    ColorSelectBox& box = *m_p_Box;
    emit Current(box)->ColorChanged(0xFF00FFFF); // a top byte is no part of the colour
    ExpectColour(box, {0, 255, 255, 180, 50, 100}, "dropped cyan");
    // Hue 180 at saturation 100 puts the marker straight below the centre, at (100, 200).
    ExpectMarker(box.GetColorMarker(), 100, 200, "dropped cyan");
    // The history swatches stand alone: a colour given to one changes only it.
    History(box, 3)->SetColor(0x123456);
    emit History(box, 3)->ColorChanged(0x123456);
    ExpectColour(box, {0, 255, 255, 180, 50, 100}, "history drop");
    EXPECT_EQ(History(box, 2)->GetColor(), 0u);
}

TEST_F(ColorSelectBoxTest, DraggedColoursEnterTheHistoryMostRecentFirst)
{
    ColorSelectBox& box = *m_p_Box;
    const int n = ColorSelectBox::HistorySize;
    for (int i = 1; i <= n + 2; ++i) {
        // Each drag start pushes the current swatch's colour to the front of the history: after
        // pushing 1, 2, ... n + 2, slot 0 holds n + 2 and the last slot holds 3.
        Current(box)->SetColor(Pixel(i));
        emit Current(box)->DragStarted(0xABCDEF); // the argument is not read
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(History(box, i)->GetColor(), Pixel(n + 2 - i)) << i; // 1 and 2 are gone
}

TEST_F(ColorSelectBoxTest, PipettePicksFromTheWindowImage)
{
    // A pick outside the image, or from an image without pixels, is black.
    const struct { int width, height; QPoint click; Colour want; } cases[] = {
        {30, 20, QPoint(7, 9), {0, 0, 255, 240, 50, 100}},
        {30, 20, QPoint(50, 30), {0, 0, 0, 0, 0, 0}},
        {0, 0, QPoint(0, 0), {0, 0, 0, 0, 0, 0}},
        {1, 1, QPoint(0, 0), {0, 0, 255, 240, 50, 100}},
    };
    for (const auto& c : cases) {
        // Each case builds its own view and panel on the stack; both are gone at the end of the
        // iteration.
        ImageFrame view(nullptr, 1, 60, 40);
        auto* image = new PixelBuffer(c.width, c.height, 32, false, false, false);
        // Blue, 0x0000FF, is hue 240 at lightness 50 and saturation 100.
        image->Set(7, 9, 0x0000FF);
        image->Set(0, 0, 0x0000FF);
        view.ReplacePixelbuffer(image);
        view.show();
        ColorSelectBox box(nullptr, view.GetGlobalStorage());
        // A middle-button press and release on the current swatch starts a pick; the next click on
        // the view supplies the colour.
        SendMouse(Current(box), QEvent::MouseButtonPress, QPoint(5, 5), Qt::MiddleButton, Qt::MiddleButton);
        SendMouse(Current(box), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::MiddleButton, Qt::NoButton);
        Press(view.GetDrawingArea(), c.click);
        Release(view.GetDrawingArea(), c.click);
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
        ExpectColour(box, c.want, where);
        // For blue the marker lands at 100 + 86.6, 100 + 50, about (186.6, 150); black, with
        // saturation 0, puts it at the centre.
        ExpectMarker(box.GetColorMarker(), 100 - std::sin(c.want.h * M_PI / 180) * float(c.want.s),
                     100 - std::cos(c.want.h * M_PI / 180) * float(c.want.s), where);
    }
}

TEST_F(ColorSelectBoxTest, DocumentCarriesCurrentColourAndHistory)
{
    ColorSelectBox& written = *m_p_Box;
    Current(written)->SetColor(0x336699);
    // The current colour is set on the swatch and then signalled, so the panel takes it; the
    // history swatches are set without a signal and must still be written and read back.
    emit Current(written)->ColorChanged(0x336699);
    for (int i = 0; i < ColorSelectBox::HistorySize; ++i)
        History(written, i)->SetColor(Pixel(0x010101 * (i + 1)));
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        EXPECT_EQ(written.WriteFile(&w, "ColorSelectBox"), 0);
        w.AddValue("After", 1);
    }));

    ColorSelectBox read(nullptr, nullptr);
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(read.LoadFile(reader), 0);
    // The first line after the section is After=1, so LoadFile stopped at the end of its own
    // structure.
    EXPECT_EQ(document.RemainingLines().value(0), "After=1");
    int h, l, s;
    // The expected HLS values come from ColorCalculation instead of being worked by hand.
    ColorCalculation::RGBToHLS(0x33, 0x66, 0x99, h, l, s);
    ExpectColour(read, {0x33, 0x66, 0x99, h, l, s}, "read back");
    for (int i = 0; i < ColorSelectBox::HistorySize; ++i)
        EXPECT_EQ(History(read, i)->GetColor(), Pixel(0x010101 * (i + 1))) << i;
}

TEST_F(ColorSelectBoxTest, DocumentValuesAreHeldToWhatTheSwatchesShow)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        w.StartStructure("ColorSelectBox", "ColorSelectBox");
        w.AddValue("HistoryColor017", 255);
        w.AddValue("HistoryColor018", 0x111111); // beyond the eighteen: ignored
        w.AddValue("HistoryColor-01", 0x222222);
        w.AddValue("HistoryColor", 0x333333); // no number reads as 0
        w.AddValue("HistoryColor005", "99999999999");
        w.AddValue("HistoryColor006", "-5");
        w.AddValue("HistoryColor007", "green");
        for (int i = 0; i < 200; ++i)
            w.AddValue(QString::asprintf("HistoryColor%03d", 1000 + i), 7); // too many entries
        w.StartStructure("Nested", "Something");
        w.AddValue("CurrentColor", 0x444444); // inside an unknown structure: skipped
        w.FinishStructure();
        w.AddValue("Unknown", 3);
        w.FinishStructure();
        w.AddValue("After", 1);
    }));
    ColorSelectBox& box = *m_p_Box;
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(box.LoadFile(reader), 0);
    EXPECT_EQ(document.RemainingLines().value(0), "After=1");
    ExpectColour(box, {255, 204, 170, 24, 83, 100}, "no current colour: kept");
    // Index 17 keeps 255 as blue, and the key without a number lands at 0. 99999999999 is held to
    // white, while -5 and green read as 0. Indices 1 and 16 get nothing, either from these keys or
    // from the entries numbered 1000 upwards.
    const struct { int index; Pixel colour; } cases[] = {
        {17, 0x0000FF}, {0, 0x333333}, {5, 0xFFFFFF}, {6, 0}, {7, 0}, {1, 0}, {16, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(History(m_p_Box.get(), c.index)->GetColor(), c.colour) << c.index;

    // An out-of-range current colour is held to white and shown as such.
    ObjectDocument big;
    ASSERT_TRUE(big.Write([&](TesselFileWriter& w) {
        w.StartStructure("ColorSelectBox", "ColorSelectBox");
        // 16777216 is 0x1000000, one past the largest colour 0xFFFFFF.
        w.AddValue("CurrentColor", "16777216");
        w.FinishStructure();
    }));
    reader = big.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    box.LoadFile(reader);
    ExpectColour(box, {255, 255, 255, 0, 100, 0}, "too large");
}

TEST_F(ColorSelectBoxTest, CloseHidesAndKeepsTheColour)
{
    ColorSelectBox& box = *m_p_Box;
    box.show();
    // From 255/204/170, green 0 leaves 0xFF00AA.
    Slider(box, "Green")->GetSlider()->setValue(0);
    box.ClosePressed();
    EXPECT_TRUE(box.isHidden());
    EXPECT_EQ(box.GetGreen(), 0);
    EXPECT_EQ(Current(box)->GetColor(), 0xFF00AAu);
}

TEST_F(ColorSelectBoxTest, NumbersTypedWithReturnTakeEffectAndKeepThePanelUp)
{
    ColorSelectBox& box = *m_p_Box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // 255/128/170: lightness (1 + 0.5) / 2 = 75, saturation 0.5 / (2 - 1.5) = 100,
    // hue 360 - (170 - 128) / 127 x 60 = 340.2.
    const struct { QULabelSlider* slider; const char* typed; Colour want; } cases[] = {
        {Slider(box, "Green"), "128", {255, 128, 170, 340, 75, 100}},
        {Slider(box, "Saturation"), "0", {191, 191, 191, 340, 75, 0}},
    };
    for (const auto& c : cases) {
        QLineEdit* field = c.slider->GetEdit();
        ASSERT_NE(field, nullptr);
        // The field's text is replaced: focus, select all, type, then Return, which applies it and
        // must leave the panel open.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(box.isVisible()) << c.typed;
        // In the second case, saturation 0 at lightness 75 gives grey 0.75 x 255 = 191.25,
        // truncated to 191, and hue 340 is kept.
        ExpectColour(box, c.want, c.typed);
    }
}

TEST_F(ColorSelectBoxTest, WindowDocumentCarriesThePanelsColours)
{
    PanelTestWindow test;
    auto* box = qobject_cast<ColorSelectBox*>(test.Window()->GetColorSelectBox());
    ASSERT_NE(box, nullptr);
    Slider(box, "Blue")->GetSlider()->setValue(0); // 255/204/0
    History(box, 17)->SetColor(0x00FF00);
    ObjectDocument document;
    // The whole window is written, including this panel's section.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(test.Window()->WriteFile(&w, "MainFrame"), 0); }));

    // Red and history slot 17 are changed after the write, so reading through the window must
    // bring back both.
    Slider(box, "Red")->GetSlider()->setValue(0);
    History(box, 17)->SetColor(0);
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    test.Window()->LoadFile(reader);
    // 255/204/0: hue (0.8 - 0) / 1 x 60 = 48, lightness 50, saturation 100.
    ExpectColour(*box, {255, 204, 0, 48, 50, 100}, "read back through the window");
    EXPECT_EQ(History(box, 17)->GetColor(), 0x00FF00u);
}

TEST_F(ColorSelectBoxTest, TheWindowsColourSwatchesOpenItsOwnPanel)
{
    PanelTestWindow test;
    MainFrame* window = test.Window();
    auto* select = qobject_cast<ColorSelectBox*>(window->GetColorSelectBox());
    ASSERT_NE(select, nullptr);
    auto* paint = qobject_cast<PaintBox*>(window->GetPanel(PanelFactory::PaintPanel));
    auto* mask = qobject_cast<MaskBox*>(window->GetPanel(PanelFactory::MaskPanel));
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(mask, nullptr);
    paint->show();
    mask->show();
    // The panel's own swatches and the fill tolerance swatch have no entry:
    // the first would only show the panel they sit in.
    const struct { const char* name; QUColorDragWidget* swatch; bool offered; } cases[] = {
        {"brush colour", paint->findChild<QUColorOrPattern*>("ColorChooser")->GetColorSwatch(), true},
        {"recolour from", paint->findChild<QUColorDragWidget*>("RecolorFromSwatch"), true},
        {"recolour to", paint->findChild<QUColorDragWidget*>("RecolorToSwatch"), true},
        {"fill tolerance colour", paint->findChild<QUColorDragWidget*>("FillColorSwatch"), false},
        {"safety tint", Named<QUColorDragWidget>(mask, "SafetyColorWidget"), true},
        {"selection tint", Named<QUColorDragWidget>(mask, "SelectionColorWidget"), true},
        {"current colour", Current(*select), false},
        {"history", History(select, 0), false},
    };
    for (const auto& c : cases) {
        // Each case starts with the panel hidden, so the panel can only be shown by the menu
        // entry.
        select->hide();
        QStringList offered;
        {
            // ChooseFromNextMenu is given the entry to choose, or an empty name to choose none,
            // and fills offered; the braces end answer's life right after the click.
            auto answer = ChooseFromNextMenu(c.offered ? "Open Select Box" : QString(), &offered);
            QTest::mouseClick(c.swatch, Qt::RightButton);
        }
        EXPECT_EQ(offered.contains("Open Select Box"), c.offered) << c.name;
        EXPECT_EQ(select->isVisible(), c.offered) << c.name;
        if (!c.offered)
            continue;
        // Once the panel is up the entry is gone.
        offered.clear();
        {
            // Nothing is chosen this time, and the menu must still offer other entries.
            auto answer = ChooseFromNextMenu(QString(), &offered);
            QTest::mouseClick(c.swatch, Qt::RightButton);
        }
        EXPECT_FALSE(offered.contains("Open Select Box")) << c.name;
        EXPECT_FALSE(offered.isEmpty()) << c.name;
    }
}
