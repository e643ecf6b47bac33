/*
 * Drives the mask panel inside a full main window and checks what its controls change. The
 * paint-mode and draw-mode radio groups write through to the shared mask settings. The invert and
 * clear buttons change only a mask that exists, and each adds one undo state and one change
 * message. The active and visible check boxes switch the mask effect and the tinted view, and the
 * tests check the effect on the next brush stroke. Tests that touch masks first install a white
 * image with ShowImage, because the masks belong to the window's current image.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "ChangeCounter.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskBox.h"
#include "NamedControl.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "PaintBox.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "Undo.h"
#include "WindowAnswer.h"

namespace {

// Averages two colours channel by channel, rounding down and dropping alpha. For example, white
// with black gives 255 >> 1 = 127 per channel, so 0x7F7F7F, which is the value the colour-change
// test expects.
Pixel Tint(Pixel a, Pixel b)
{
    // Each channel sum fits in 9 bits, so the shift right brings it back under 256 before it is
    // moved into place, and no channel spills into its neighbour.
    return (((a >> 16 & 0xFF) + (b >> 16 & 0xFF)) >> 1) << 16 | (((a >> 8 & 0xFF) + (b >> 8 & 0xFF)) >> 1) << 8 |
           (((a & 0xFF) + (b & 0xFF)) >> 1);
}

// m_Test must stay declared before m_p_Window, because m_p_Window's initializer calls
// m_Test.Window() and members are built in declaration order.
class MaskBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qobject_cast yields null if the panel is not a MaskBox, and the assert below then stops
        // the test before its body runs.
        m_p_Box = qobject_cast<MaskBox*>(m_p_Window->GetPanel(PanelFactory::MaskPanel));
        ASSERT_NE(m_p_Box, nullptr);
    }
    // These accessors go through the image frame on every call, so after ShowImage they return the
    // new image and its masks.
    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    PixelBuffer* Image() { return Storage()->m_p_PixelBuffer; }
    MaskSettings* Settings() { return Storage()->m_p_MaskSettings; }
    // A white image with the masks asked for, shown in the window.
    void ShowImage(int width, int height, bool selection, bool safety)
    {
        // The two flags decide which masks exist; the invert test relies on a mask getter
        // returning null when its flag was false.
        auto* image = new PixelBuffer(width, height, 32, selection, safety, true);
        image->Clean(0xFFFFFF);
        // Replacing the image is what the panel and the accessors above act on from here on.
        m_p_Window->ReplaceNewImage(image, "white.png");
        m_p_Window->show();
        // Processing events lets the view lay itself out and draw before Shown reads it.
        QApplication::processEvents();
    }
    // What the view shows at an image pixel (zoom 1, not scrolled).
    Pixel Shown(int x, int y)
    {
        // The alpha byte is masked off, so every comparison is on RGB only.
        return m_p_Window->GetImageFrame()->GetDrawingArea()->GetImage()->pixel(x, y) & 0xFFFFFF;
    }
    // On the indicator: a radio button takes clicks only on its circle and text.
    void ClickRadio(QButtonGroup* group, int id)
    {
        QAbstractButton* button = group->button(id);
        // The x offset of 6 with a vertically centred y assumes the radio indicator sits near the
        // button's left edge.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    PanelTestWindow m_Test;
    MainFrame* m_p_Window = m_Test.Window();
    MaskBox* m_p_Box = nullptr;
};
} // namespace

TEST_F(MaskBoxTest, StartsPaintingTheImageWithTheOperationDisabled)
{
    MaskBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Masks");
    EXPECT_EQ(box.GetPositionKey(), "MaskBox");
    EXPECT_EQ(Named<QUColorDragWidget>(box, "SafetyColorWidget")->GetColor(), 0xFFAA33u);
    EXPECT_EQ(Named<QUColorDragWidget>(box, "SelectionColorWidget")->GetColor(), MaskBox::InitialSelectionColor);
    // The two start colours must differ, or the tint test could not tell which mask is shown.
    EXPECT_NE(MaskBox::InitialSelectionColor, MaskBox::InitialSafetyColor);
    for (const char* name : {"SafetyVisibleBox", "SafetyActiveBox", "SelectionVisibleBox", "SelectionActiveBox"})
        EXPECT_FALSE(Named<QCheckBox>(box, name)->isChecked()) << name;
    EXPECT_EQ(Named<QButtonGroup>(box, "PaintModeGroup")->checkedId(), 0);
    EXPECT_EQ(Named<QButtonGroup>(box, "DrawModeGroup")->checkedId(), 0);
    // The draw-mode box starts disabled because paint mode 0 is image painting, which the radio
    // test shows disables it.
    EXPECT_FALSE(Named<QGroupBox>(box, "DrawModeBox")->isEnabled());
    EXPECT_EQ(Named<QButtonGroup>(box, "PaintModeGroup")->button(2)->text(), "Selection Mask");
    EXPECT_EQ(Named<QButtonGroup>(box, "DrawModeGroup")->button(1)->text(), "Reduce");
}

TEST_F(MaskBoxTest, RadioButtonsChooseWhereAndHowThePaintToolsPaint)
{
    MaskBox& box = *m_p_Box;
    box.show();
    // Mouse clicks only reach buttons on a shown, exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The rows run in order and each builds on the state left by the one before. Picking Image in
    // row 4 disables the draw box but leaves Reduce set. Row 6 then sets Extend while the
    // selection mask stays the paint target.
    const struct { bool paint; int id; int paintMode; int drawMode; bool operationEnabled; } cases[] = {
        {true, 1, MaskSettings::PaintSafetyMask, MaskSettings::DrawExtend, true},
        {false, 1, MaskSettings::PaintSafetyMask, MaskSettings::DrawReduce, true},
        {true, 2, MaskSettings::PaintSelectionMask, MaskSettings::DrawReduce, true},
        {true, 0, MaskSettings::PaintImage, MaskSettings::DrawReduce, false},
        {true, 2, MaskSettings::PaintSelectionMask, MaskSettings::DrawReduce, true},
        {false, 0, MaskSettings::PaintSelectionMask, MaskSettings::DrawExtend, true},
    };
    for (const auto& c : cases) {
        ClickRadio(Named<QButtonGroup>(box, c.paint ? "PaintModeGroup" : "DrawModeGroup"), c.id);
        const std::string where = (c.paint ? "paint " : "draw ") + std::to_string(c.id);
        EXPECT_EQ(Settings()->GetPaintMode(), c.paintMode) << where;
        EXPECT_EQ(Settings()->GetDraw(), c.drawMode) << where;
        // Settings and the panel's own getter must agree after every click.
        EXPECT_EQ(box.GetPaintMode(), c.paintMode) << where;
        EXPECT_EQ(Named<QGroupBox>(box, "DrawModeBox")->isEnabled(), c.operationEnabled) << where;
    }
}

TEST_F(MaskBoxTest, ChoicesStartFromTheViewSettings)
{
    // Paint mode 7 and draw mode 9 match no button, so checkedId is -1, yet the draw box is still
    // enabled. Among the values tried, only paint mode 0 disables it.
    const struct { int paint, draw, paintChecked, drawChecked; bool enabled; } cases[] = {
        {2, 1, 2, 1, true},
        {1, 0, 1, 0, true},
        {7, 9, -1, -1, true}, // values no button stands for: none checked
    };
    for (const auto& c : cases) {
        Settings()->SetPaintMode(c.paint);
        Settings()->SetDraw(c.draw);
        // A fresh panel is built after the settings change, so its constructor is what reads them;
        // it is destroyed at the end of each pass.
        MaskBox box(nullptr, Storage(), m_p_Window);
        EXPECT_EQ(Named<QButtonGroup>(box, "PaintModeGroup")->checkedId(), c.paintChecked) << c.paint;
        EXPECT_EQ(Named<QButtonGroup>(box, "DrawModeGroup")->checkedId(), c.drawChecked) << c.draw;
        EXPECT_EQ(Named<QGroupBox>(box, "DrawModeBox")->isEnabled(), c.enabled) << c.paint;
    }
}

TEST_F(MaskBoxTest, InvertAndClearChangeOnlyAnExistingMaskAndRecordEachChange)
{
    struct Case { bool selection; bool safety; bool onSelection; bool invert; };
    // The rows cover both masks with both buttons, plus the case where the target mask is absent
    // and only the other one exists.
    const Case cases[] = {
        {true, true, true, true}, {true, true, true, false}, {true, true, false, true}, {true, true, false, false},
        {false, true, true, true}, {false, true, true, false}, // no selection mask
        {true, false, false, true}, {true, false, false, false}, // no safety mask
    };
    for (const Case& c : cases) {
        ShowImage(9, 3, c.selection, c.safety);
        PixelBuffer* target = c.onSelection ? Image()->GetSelectionMask() : Image()->GetSafetyMask();
        PixelBuffer* other = c.onSelection ? Image()->GetSafetyMask() : Image()->GetSelectionMask();
        // Opposite corners are marked, (8,2) in the target and (0,0) in the other mask, so one
        // check sees the target change and the other mask left alone.
        if (target)
            target->Set(8, 2, 1);
        if (other)
            other->Set(0, 0, 1);
        // The undo index and the counter are taken after setup, so only the button click is
        // measured.
        const int states = m_p_Window->GetUndo()->GetActualImageIndex();
        ChangeCounter changes(Storage()->m_p_MessageServer);
        QPushButton* button = c.onSelection ? (c.invert ? Named<QPushButton>(m_p_Box, "SelectionInvertButton")
                                                        : Named<QPushButton>(m_p_Box, "SelectionClearButton"))
                                            : (c.invert ? Named<QPushButton>(m_p_Box, "SafetyInvertButton")
                                                        : Named<QPushButton>(m_p_Box, "SafetyClearButton"));
        button->click();
        const std::string where = button->text().toStdString() + (c.onSelection ? " selection" : " safety") +
                                  (target ? "" : " (absent)");
        // Exactly one message and one undo state when the mask exists, none when it is absent.
        EXPECT_EQ(changes.m_i_Count, target ? 1 : 0) << where;
        EXPECT_EQ(m_p_Window->GetUndo()->GetActualImageIndex(), states + (target ? 1 : 0)) << where;
        if (target) {
            // Invert turns (8,2) from 1 to 0 and the unset (0,0) and (4,1) from 0 to 1; clear
            // leaves all three at 0.
            EXPECT_EQ(target->Get(8, 2), 0u) << where;
            EXPECT_EQ(target->Get(0, 0), c.invert ? 1u : 0u) << where;
            EXPECT_EQ(target->Get(4, 1), c.invert ? 1u : 0u) << where;
        }
        if (other) {
            EXPECT_EQ(other->Get(0, 0), 1u) << where; // the other mask is untouched
            EXPECT_EQ(other->Get(8, 2), 0u) << where;
        }
    }
}

TEST_F(MaskBoxTest, InvertingTwiceRestoresTheMaskInTwoUndoStates)
{
    ShowImage(11, 5, true, true);
    Image()->GetSelectionMask()->Set(3, 4, 1);
    // Snapshot of the mask before the clicks; CompareBuffer returning true after the second invert
    // is taken here as equality.
    PixelBuffer before(Image()->GetSelectionMask());
    const int states = m_p_Window->GetUndo()->GetActualImageIndex();
    Named<QPushButton>(m_p_Box, "SelectionInvertButton")->click();
    EXPECT_FALSE(Image()->GetSelectionMask()->CompareBuffer(&before, false));
    Named<QPushButton>(m_p_Box, "SelectionInvertButton")->click();
    EXPECT_TRUE(Image()->GetSelectionMask()->CompareBuffer(&before, false));
    // Two inverts leave two undo states; they are not folded into one even though the mask ends
    // where it began.
    EXPECT_EQ(m_p_Window->GetUndo()->GetActualImageIndex(), states + 2);
}

TEST_F(MaskBoxTest, ActiveSwitchesTheMaskEffectOfTheCurrentImageOnly)
{
    ShowImage(4, 4, true, true);
    ChangeCounter changes(Storage()->m_p_MessageServer);
    Named<QCheckBox>(m_p_Box, "SafetyActiveBox")->click();
    EXPECT_TRUE(Image()->GetSafetyMaskActive());
    EXPECT_FALSE(Image()->GetSelectionMaskActive());
    // Protected pixels are now skipped by painting.
    Image()->GetSafetyMask()->Set(1, 1, 1);
    Image()->Set(1, 1, 0x123456);
    Image()->Set(2, 1, 0x123456);
    EXPECT_EQ(Image()->Get(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Image()->Get(2, 1) & 0xFFFFFF, 0x123456u);
    Named<QCheckBox>(m_p_Box, "SelectionActiveBox")->click();
    EXPECT_TRUE(Image()->GetSelectionMaskActive());
    Named<QCheckBox>(m_p_Box, "SafetyActiveBox")->click();
    EXPECT_FALSE(Image()->GetSafetyMaskActive());
    // Toggling the active boxes three times sends no change message.
    EXPECT_EQ(changes.m_i_Count, 0);
}

TEST_F(MaskBoxTest, ViewShowsTheMasksTinted)
{
    ShowImage(6, 4, true, true);
    // (1,1) has safety only, (2,1) selection only, (3,1) both, and (0,0) neither.
    Image()->GetSafetyMask()->Set(1, 1, 1);
    Image()->GetSelectionMask()->Set(2, 1, 1);
    Image()->GetSafetyMask()->Set(3, 1, 1);
    Image()->GetSelectionMask()->Set(3, 1, 1);
    const Pixel safety = 0xFFAA33;
    const Pixel selection = MaskBox::InitialSelectionColor;
    const Pixel white = 0xFFFFFF;
    // Each tint is the mean of image and mask colour; the selection tint goes first.
    const struct { QCheckBox* check; Pixel p1, p2, p3; } cases[] = {
        {Named<QCheckBox>(m_p_Box, "SafetyVisibleBox"), Tint(white, safety), white, Tint(white, safety)},
        {Named<QCheckBox>(m_p_Box, "SelectionVisibleBox"), Tint(white, safety), Tint(white, selection),
         Tint(Tint(white, selection), safety)},
        {Named<QCheckBox>(m_p_Box, "SafetyVisibleBox"), white, Tint(white, selection), Tint(white, selection)},
        {Named<QCheckBox>(m_p_Box, "SelectionVisibleBox"), white, white, white},
    };
    // The toggles run in order: safety on, selection on, safety off, selection off. The final row
    // shows all tints gone.
    for (const auto& c : cases) {
        c.check->click();
        EXPECT_EQ(Shown(1, 1), c.p1) << c.check->isChecked();
        EXPECT_EQ(Shown(2, 1), c.p2) << c.check->isChecked();
        EXPECT_EQ(Shown(3, 1), c.p3) << c.check->isChecked();
        EXPECT_EQ(Shown(0, 0), white);
    }
    // Hand-worked for the safety colour over white: 255, (255+170)/2, (255+51)/2.
    EXPECT_EQ(Tint(white, safety), 0xFFD499u);
}

TEST_F(MaskBoxTest, ColourChangeRedrawsOnlyWhenTheTintIsShown)
{
    ShowImage(6, 4, true, true);
    Image()->GetSafetyMask()->Set(1, 1, 1);
    // A pixel changed behind the view's back shows whether the view was redrawn.
    Image()->Set(4, 2, 0);
    emit Named<QUColorDragWidget>(m_p_Box, "SafetyColorWidget")->ColorChanged(0x000000);
    EXPECT_EQ(m_p_Box->GetSafetyColor(), 0u);
    // The expected white means a colour change with the safety tint hidden does not redraw; the
    // message names the wrong outcome.
    EXPECT_EQ(Shown(4, 2), 0xFFFFFFu) << "redrawn with the tint hidden";
    Named<QCheckBox>(m_p_Box, "SafetyVisibleBox")->click();
    // Showing the tint redraws: white averaged with the new black is 0x7F7F7F, and (4,2) now shows
    // its 0.
    EXPECT_EQ(Shown(1, 1), 0x7F7F7Fu); // the new colour
    EXPECT_EQ(Shown(4, 2), 0u);

    Image()->Set(5, 2, 0);
    emit Named<QUColorDragWidget>(m_p_Box, "SelectionColorWidget")->ColorChanged(0x0000FF);
    // A selection colour change while the selection tint is hidden does not redraw either.
    EXPECT_EQ(Shown(5, 2), 0xFFFFFFu) << "redrawn with the selection tint hidden";
    emit Named<QUColorDragWidget>(m_p_Box, "SafetyColorWidget")->ColorChanged(0xFFFFFF);
    // A safety colour change with the safety tint shown does redraw, so (5,2) shows 0 and (1,1)
    // becomes the average of white with white.
    EXPECT_EQ(Shown(5, 2), 0u);
    EXPECT_EQ(Shown(1, 1), 0xFFFFFFu);
}

TEST_F(MaskBoxTest, TinyImagesAndImagesWithoutMasksAreHandled)
{
    // Zero-sized and one-pixel images, each with both masks and with none.
    const struct { int w, h; bool masks; } cases[] = {{0, 0, true}, {1, 1, true}, {0, 0, false}, {1, 1, false}};
    for (const auto& c : cases) {
        ShowImage(c.w, c.h, c.masks, c.masks);
        ChangeCounter changes(Storage()->m_p_MessageServer);
        for (const char* name : {"SafetyVisibleBox", "SelectionVisibleBox", "SafetyInvertButton",
                                 "SelectionInvertButton", "SafetyActiveBox", "SafetyClearButton",
                                 "SelectionClearButton"})
            Named<QAbstractButton>(m_p_Box, name)->click();
        // With masks, the two inverts and the two clears send one message each, giving 4; the
        // check boxes send none, and with no masks nothing is sent.
        EXPECT_EQ(changes.m_i_Count, c.masks ? 4 : 0) << c.w;
        // setChecked resets the boxes so that the next pass's click turns them on again.
        Named<QCheckBox>(m_p_Box, "SafetyVisibleBox")->setChecked(false);
        Named<QCheckBox>(m_p_Box, "SelectionVisibleBox")->setChecked(false);
        Named<QCheckBox>(m_p_Box, "SafetyActiveBox")->setChecked(false);
    }
    // A single pixel inverted shows tinted.
    ShowImage(1, 1, true, true);
    Named<QCheckBox>(m_p_Box, "SafetyVisibleBox")->click();
    Named<QPushButton>(m_p_Box, "SafetyInvertButton")->click();
    EXPECT_EQ(Image()->GetSafetyMask()->Get(0, 0), 1u);
    // The single inverted pixel shows white tinted with the start safety colour.
    EXPECT_EQ(Shown(0, 0), 0xFFD499u);
}

TEST_F(MaskBoxTest, MaskSwatchesOpenTheWindowsColourSelection)
{
    QWidget* select = m_p_Window->GetColorSelectBox();
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->isHidden());
    m_p_Box->show();
    QStringList offered;
    {
        // The braces keep this answer object alive only for the right click on the swatch.
        auto answer = ChooseFromNextMenu("Open Select Box", &offered);
        QTest::mouseClick(Named<QUColorDragWidget>(m_p_Box, "SelectionColorWidget"), Qt::RightButton);
    }
    EXPECT_TRUE(offered.contains("Open Select Box"));
    EXPECT_TRUE(select->isVisible());
}

TEST_F(MaskBoxTest, ChoicesTakeEffectOnTheNextBrushStroke)
{
    auto* paint = qobject_cast<PaintBox*>(m_p_Window->GetPanel(PanelFactory::PaintPanel));
    ASSERT_NE(paint, nullptr);
    // A square brush of thickness 3 covers the 3 x 3 block that inSquare tests.
    paint->ActivateBrush();
    paint->ThicknessChanged(3);
    paint->BrushShapeSquareSelected();
    const Pixel brush = paint->findChild<QUColorOrPattern*>("ColorChooser")->GetColor();
    // The brush colour must differ from white, or painted and unpainted pixels would look the
    // same.
    ASSERT_NE(brush & 0xFFFFFF, 0xFFFFFFu);
    DrawingArea* area = m_p_Window->GetImageFrame()->GetDrawingArea();
    // A stroke of a single point is a click.
    auto click = [area](QPoint p) { Stroke(area, {p}); };
    auto inSquare = [](int x, int y, int cx, int cy) { return std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1; };
    m_p_Box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Box));

    // "Selection Mask" and "Reduce": the stroke clears selection bits and
    // leaves the image alone.
    ShowImage(16, 10, true, true);
    Image()->GetSelectionMask()->Clean(1);
    ClickRadio(Named<QButtonGroup>(m_p_Box, "PaintModeGroup"), 2);
    ClickRadio(Named<QButtonGroup>(m_p_Box, "DrawModeGroup"), 1);
    click(QPoint(5, 5));
    // Only the 3 x 3 block around (5,5) loses its selection bits, and the image stays white
    // everywhere.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(Image()->GetSelectionMask()->Get(x, y), inSquare(x, y, 5, 5) ? 0u : 1u) << x << "," << y;
            EXPECT_EQ(Image()->Get(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
        }

    // "Image" with the safety mask active: the protected pixel is skipped,
    // and reached again once the mask is switched off.
    ShowImage(16, 10, true, true);
    Image()->GetSafetyMask()->Set(10, 5, 1);
    ClickRadio(Named<QButtonGroup>(m_p_Box, "PaintModeGroup"), 0);
    Named<QCheckBox>(m_p_Box, "SafetyActiveBox")->click();
    click(QPoint(10, 5));
    // The 5 x 5 window around (10,5) checks that painting stops at the 3 x 3 square and skips the
    // protected centre.
    for (int y = 3; y <= 7; ++y)
        for (int x = 8; x <= 12; ++x) {
            const bool painted = inSquare(x, y, 10, 5) && !(x == 10 && y == 5);
            EXPECT_EQ(Image()->Get(x, y) & 0xFFFFFF, painted ? brush & 0xFFFFFF : 0xFFFFFFu) << x << "," << y;
        }
    Named<QCheckBox>(m_p_Box, "SafetyActiveBox")->click();
    click(QPoint(10, 5));
    EXPECT_EQ(Image()->Get(10, 5) & 0xFFFFFF, brush & 0xFFFFFF);
    // Switching the safety effect off lets the brush reach (10,5) but leaves its mask bit set.
    EXPECT_EQ(Image()->GetSafetyMask()->Get(10, 5), 1u);
}
