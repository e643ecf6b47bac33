/*
 * Tests the effect panel: which effect's icon button and option group show, how the comic level
 * and calculation button map to engine values, and whether each run from the panel gives the same
 * pixels as the Effects engine called directly, as one undo state under a wait cursor. Further
 * tests write the settings into a document, read them into a second window, and read hostile
 * documents whose values must be held to the controls' ranges. The fixture builds a
 * PanelTestWindow and finds the panel; tests that click or run first call ShowPicture so the
 * window holds a picture and is on screen. Controls are found by their object names through Named.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "DrawingArea.h"
#include "EffectBox.h"
#include "Effects.h"
#include "GlobalStorage.h"
#include "ChangeCounter.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragLabeledWidget.h"
#include "QUColorDragWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "Undo.h"

namespace {

// The cursor shown when the window records the change as an undo state.
struct CursorAtChange
{
    // The receiver is registered under this object's address and the destructor removes it, so an
    // instance lives on the stack for just the run it observes.
    explicit CursorAtChange(MessageServer* server) : m_p_Server(server)
    {
        server->AddMessageReceiver(Take, this, "ImageChanged");
    }
    ~CursorAtChange() { m_p_Server->RemoveMessageReceiver(this); }
    // Called for each "ImageChanged" message with the registered object as self; it records the
    // shape of the override cursor at that moment, or -1 when none is set.
    static void* Take(void* self, QString, void*)
    {
        const QCursor* cursor = QApplication::overrideCursor();
        static_cast<CursorAtChange*>(self)->m_i_Shape = cursor ? cursor->shape() : -1;
        return nullptr;
    }
    MessageServer* m_p_Server;
    // -2 until the first message, so a test can tell "never notified" apart from "notified with no
    // override cursor".
    int m_i_Shape = -2;
};

// Smooth ramps with a dark block: outlines for the comic, many colours for
// the reduction, brightness steps for black/white.
PixelBuffer* NewPicture(bool selection)
{
    // 36 by 28 pixels; with selection true the picture also gets a mask that the block below
    // fills.
    auto* image = new PixelBuffer(36, 28, 32, selection, false, true);
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) {
            // Red is x*7, green y*9+x and blue x*y, each taken mod 256. For x=3, y=2 that gives
            // 21, 21 and 6, so 0x151506.
            Pixel p = Pixel((x * 7) % 256) << 16 | Pixel((y * 9 + x) % 256) << 8 | Pixel((x * y) % 256);
            // A 10 by 10 block, columns 10 to 19 and rows 8 to 17, overwritten with one dark
            // colour.
            if (x >= 10 && x < 20 && y >= 8 && y < 18)
                p = 0x101820;
            image->SetRaw(x, y, p);
        }
    // Mask value 1 for columns 0 to 17, 18 of the 36 columns; the mask is switched on only after
    // it is filled.
    if (selection) {
        // The left half is selected.
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                image->GetSelectionMask()->SetRaw(x, y, x < 18 ? 1 : 0);
        image->SetSelectionMaskActive(true);
    }
    // The caller takes the new buffer: the tests either hand it to the window or hold it in a
    // unique_ptr.
    return image;
}

// Buttons are named by mode index, so mode 2 is looked up as "EffectButton2"; the same scheme
// names the option groups.
QUIconButton* EffectButton(const EffectBox& box, int mode)
{
    return Named<QUIconButton>(box, QString("EffectButton%1").arg(mode));
}

QGroupBox* OptionGroup(const EffectBox& box, int mode)
{
    return Named<QGroupBox>(box, QString("OptionGroup%1").arg(mode));
}

class EffectBoxTest : public ::testing::Test
{
protected:
    // An ASSERT here ends the test before its body runs, so no test uses a null panel.
    void SetUp() override
    {
        m_p_Box = qobject_cast<EffectBox*>(m_p_Window->GetPanel(PanelFactory::EffectPanel));
        ASSERT_NE(m_p_Box, nullptr);
    }
    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    // Read from the global storage on each call instead of being kept in a member.
    PixelBuffer* Image() { return Storage()->m_p_PixelBuffer; }
    // processEvents lets the show take effect before a test clicks or checks visibility.
    void ShowPicture(bool selection)
    {
        m_p_Window->ReplaceNewImage(NewPicture(selection), "picture.png");
        m_p_Window->show();
        m_p_Box->show();
        QApplication::processEvents();
    }
    int UndoIndex() { return m_p_Window->GetUndo()->GetActualImageIndex(); }

    // m_Test is declared before m_p_Window, so it is built first; m_p_Window's initializer calls
    // m_Test.Window() and would read an unbuilt fixture if the order were swapped.
    PanelTestWindow m_Test;
    MainFrame* m_p_Window = m_Test.Window();
    EffectBox* m_p_Box = nullptr;
};

} // namespace

TEST_F(EffectBoxTest, StartsWithTheComicOptionsAndTheirDefaults)
{
    EffectBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Effect");
    EXPECT_EQ(box.GetPositionKey(), "EffectBox");
    EXPECT_EQ(box.GetShownMode(), EffectBox::ComicMode);
    // Only mode 0, the comic, starts with its button selected and its options shown.
    for (int m = 0; m < EffectBox::NumberOfModes; ++m) {
        EXPECT_EQ(EffectButton(box, m)->GetSelected(), m == 0) << m;
        EXPECT_EQ(OptionGroup(box, m)->isHidden(), m != 0) << m;
    }
    EXPECT_EQ(EffectButton(box, EffectBox::ReduceMode)->toolTip(), "Reduce Color");
    EXPECT_TRUE(Named<QCheckBox>(box, "LineDetectionBox")->isChecked());
    // Level 20 is the default; it becomes threshold 181 in the run tests.
    EXPECT_EQ(Named<QULabelSlider>(box, "LineLevelSlider")->GetValue(), 20);
    EXPECT_FALSE(Named<QCheckBox>(box, "PreBoostBox")->isChecked());
    EXPECT_EQ(Named<QButtonGroup>(box, "CalculationGroup")->checkedId(), 0);
    EXPECT_EQ(Named<QButtonGroup>(box, "FormGroup")->checkedId(), 0);
    EXPECT_EQ(Named<QULabelSlider>(box, "MosaicSizeSlider")->GetValue(), 5);
    EXPECT_TRUE(Named<QCheckBox>(box, "VarySizeBox")->isChecked());
    EXPECT_EQ(Named<QULabelSlider>(box, "ShineSlider")->GetValue(), 0);
    EXPECT_EQ(Named<QULabelSlider>(box, "ColorsSlider")->GetValue(), 10);
    EXPECT_EQ(Named<QULabelSlider>(box, "DifferenceSlider")->GetValue(), 15);
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "FromSwatch")->GetColor(), 0x000000u);
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "ToSwatch")->GetColor(), 0xFFFFFFu);
    EXPECT_FALSE(Named<QCheckBox>(box, "OpticalBox")->isChecked());
}

TEST_F(EffectBoxTest, IconButtonsShowOneEffectsOptions)
{
    ShowPicture(false);
    EffectBox& box = *m_p_Box;
    // The order revisits modes and clicks 1 twice in a row: a second click on the shown effect
    // must leave it selected.
    for (int m : {2, 3, 1, 1, 0, 3}) {
        QTest::mouseClick(EffectButton(box, m), Qt::LeftButton);
        EXPECT_EQ(box.GetShownMode(), m);
        for (int i = 0; i < EffectBox::NumberOfModes; ++i) {
            EXPECT_EQ(EffectButton(box, i)->GetSelected(), i == m) << m << " " << i;
            // isVisible, not isHidden, because the window is on screen here.
            EXPECT_EQ(OptionGroup(box, i)->isVisible(), i == m) << m << " " << i;
        }
        // Shrunk to the options shown.
        EXPECT_EQ(box.size(), box.minimumSizeHint().expandedTo(box.minimumSize())) << m;
    }
}

TEST_F(EffectBoxTest, LineDetectionOffDisablesItsLevelAndBoost)
{
    ShowPicture(false);
    EffectBox& box = *m_p_Box;
    // Unchecking line detection disables the level slider and the boost box; checking it again
    // enables both.
    ClickIndicator(Named<QCheckBox>(box, "LineDetectionBox"));
    EXPECT_FALSE(box.GetState().m_b_LineDetection);
    EXPECT_FALSE(Named<QULabelSlider>(box, "LineLevelSlider")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(box, "PreBoostBox")->isEnabled());
    ClickIndicator(Named<QCheckBox>(box, "LineDetectionBox"));
    EXPECT_TRUE(Named<QULabelSlider>(box, "LineLevelSlider")->isEnabled());
    EXPECT_TRUE(Named<QCheckBox>(box, "PreBoostBox")->isEnabled());
}

TEST_F(EffectBoxTest, ThresholdAndActionFollowTheControls)
{
    // exp(level / 16.66 + 4), truncated.
    const struct { int level, threshold; } levels[] = {{1, 57}, {10, 99}, {20, 181}, {50, 1097}, {100, 22079}};
    // Level 20: 20/16.66 is about 1.2005, plus 4 gives 5.2005, and exp of that is about 181.3,
    // truncated to 181.
    for (const auto& c : levels)
        EXPECT_EQ(EffectBox::ComicThreshold(c.level), c.threshold) << c.level;
    // Button index to engine action: 0 gives 1, 1 gives 0, 2 and 3 pass through, and 4 or -1,
    // which have no button, give 1.
    const struct { int index, action; } actions[] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {4, 1}, {-1, 1}};
    for (const auto& c : actions)
        EXPECT_EQ(EffectBox::ComicAction(c.index), c.action) << c.index;
}

// Each run from the panel gives the pixels of the engine run directly with
// the settings the controls show, as one undo state.
TEST_F(EffectBoxTest, RunsGiveTheEnginesPixels)
{
    // drive works the panel's controls, direct calls the engine with the settings those controls
    // should produce.
    struct Case
    {
        const char* name;
        bool selection;
        std::function<void(EffectBox&)> drive;
        std::function<void(Effects&, PixelBuffer*)> direct;
    };
    const Case cases[] = {
        {"comic with the start values", false,
         [](EffectBox& b) { QTest::mouseClick(Named<QPushButton>(b, "ComicButton"), Qt::LeftButton); },
         [](Effects& e, PixelBuffer* p) {
             // The first argument of SetComicAlgorithmus is ComicAction of the checked calculation
             // button (index 0 gives 1) and the second is the boost box; level 20 gives 181.
             e.SetComicBlackLineLevel(true, 181);
             e.SetComicAlgorithmus(1, 0);
             e.DoComicEffect(p);
         }},
        {"comic flatten, boost, level 50", false,
         [](EffectBox& b) {
             ClickIndicator(Named<QButtonGroup>(b, "CalculationGroup")->button(1));
             ClickIndicator(Named<QCheckBox>(b, "PreBoostBox"));
             Named<QULabelSlider>(b, "LineLevelSlider")->GetSlider()->setValue(50);
             QTest::mouseClick(Named<QPushButton>(b, "ComicButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             // Level 50 gives threshold 1097; calculation button 1 maps to action 0, and the boost
             // box is now checked.
             e.SetComicBlackLineLevel(true, 1097);
             e.SetComicAlgorithmus(0, 1);
             e.DoComicEffect(p);
         }},
        {"comic without lines, flatten and boost, in the selection", true,
         [](EffectBox& b) {
             ClickIndicator(Named<QButtonGroup>(b, "CalculationGroup")->button(3));
             ClickIndicator(Named<QCheckBox>(b, "LineDetectionBox"));
             QTest::mouseClick(Named<QPushButton>(b, "ComicButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             // Line detection off still passes the unchanged level 20 threshold; button 3 maps to
             // action 3.
             e.SetComicBlackLineLevel(false, 181);
             e.SetComicAlgorithmus(3, 0);
             e.DoComicEffect(p);
         }},
        {"square mosaic, fixed size 3, shine 4", false,
         [](EffectBox& b) {
             QTest::mouseClick(EffectButton(b, EffectBox::MosaicMode), Qt::LeftButton);
             ClickIndicator(Named<QButtonGroup>(b, "FormGroup")->button(1));
             Named<QULabelSlider>(b, "MosaicSizeSlider")->GetSlider()->setValue(3);
             ClickIndicator(Named<QCheckBox>(b, "VarySizeBox"));
             Named<QULabelSlider>(b, "ShineSlider")->GetSlider()->setValue(4);
             // Both runs seed random with the same value right before the mosaic starts, so the
             // random parts of the two mosaics match; the seed follows all slider changes in case
             // they draw numbers.
             srandom(11);
             QTest::mouseClick(Named<QPushButton>(b, "MosaicButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             e.SetMosaicForm(1);
             e.SetMosaicShineThrough(4);
             // Size 3 with variation off, because the VarySizeBox click above unchecked it.
             e.SetMosaicSize(3, false);
             srandom(11);
             e.DoMosaicEffect(p);
         }},
        {"round mosaic of varying size", false,
         [](EffectBox& b) {
             QTest::mouseClick(EffectButton(b, EffectBox::MosaicMode), Qt::LeftButton);
             srandom(5);
             QTest::mouseClick(Named<QPushButton>(b, "MosaicButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             e.SetMosaicForm(0);
             e.SetMosaicShineThrough(0);
             // The start values: round form, no shine, size 5 varying.
             e.SetMosaicSize(5, true);
             srandom(5);
             e.DoMosaicEffect(p);
         }},
        {"two colours, least difference 50", false,
         [](EffectBox& b) {
             QTest::mouseClick(EffectButton(b, EffectBox::ReduceMode), Qt::LeftButton);
             Named<QULabelSlider>(b, "ColorsSlider")->GetSlider()->setValue(2);
             Named<QULabelSlider>(b, "DifferenceSlider")->GetSlider()->setValue(50);
             QTest::mouseClick(Named<QPushButton>(b, "ReduceButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             e.SetColorReduceLeastDifference(50);
             // The slider's colour count goes in as the second argument of DoColorReduce.
             e.DoColorReduce(p, 2);
         }},
        {"reduction with the start values", false,
         [](EffectBox& b) { QTest::mouseClick(Named<QPushButton>(b, "ReduceButton"), Qt::LeftButton); },
         [](Effects& e, PixelBuffer* p) {
             e.SetColorReduceLeastDifference(15);
             e.DoColorReduce(p, 10);
         }},
        {"black to blue, optical", false,
         [](EffectBox& b) {
             QTest::mouseClick(EffectButton(b, EffectBox::BlackWhiteMode), Qt::LeftButton);
             Named<QUColorDragLabeledWidget>(b, "ToSwatch")->GetSwatch()->SetColor(0x0000FF);
             // The signal is emitted by hand so the panel receives the new colour as it would from
             // a user's choice.
             emit Named<QUColorDragLabeledWidget>(b, "ToSwatch")->GetSwatch()->ColorChanged(0x0000FF);
             ClickIndicator(Named<QCheckBox>(b, "OpticalBox"));
             QTest::mouseClick(Named<QPushButton>(b, "BlackWhiteButton"), Qt::LeftButton);
         },
         [](Effects& e, PixelBuffer* p) {
             e.SetBlackWhiteColors(0x000000, 0x0000FF);
             e.SetBlackWhiteOpticalCorrection(true);
             e.DoBlackWhiteEffect(p);
         }},
    };
    // Each case builds its own window and panel, so a case starts from the default settings.
    for (const Case& c : cases) {
        // A fresh panel and picture per case: the settings of one do not leak into the next.
        PanelTestWindow test;
        MainFrame* window = test.Window();
        auto* box = qobject_cast<EffectBox*>(window->GetPanel(PanelFactory::EffectPanel));
        window->ReplaceNewImage(NewPicture(c.selection), "picture.png");
        window->show();
        box->show();
        QApplication::processEvents();
        GlobalStorage* storage = window->GetImageFrame()->GetGlobalStorage();
        // original and expected are built the same way; only expected goes through the engine.
        std::unique_ptr<PixelBuffer> original(NewPicture(c.selection));
        std::unique_ptr<PixelBuffer> expected(NewPicture(c.selection));
        {
            Effects effects;
            c.direct(effects, expected.get());
        }
        // Without this guard, an effect that changed nothing would make the later comparisons pass
        // trivially.
        ASSERT_FALSE(expected->CompareBuffer(original.get(), false)) << c.name << ": the effect changes nothing";

        // Both observers are attached after the picture is loaded, so only messages caused by the
        // run are counted.
        ChangeCounter changes(storage->m_p_MessageServer);
        CursorAtChange cursor(storage->m_p_MessageServer);
        const int states = window->GetUndo()->GetActualImageIndex();
        c.drive(*box);
        EXPECT_TRUE(storage->m_p_PixelBuffer->CompareBuffer(expected.get(), false)) << c.name;
        // Exactly one change message: a run that announced twice, or not at all, fails here.
        EXPECT_EQ(changes.m_i_Count, 1) << c.name;
        EXPECT_EQ(window->GetUndo()->GetActualImageIndex(), states + 1) << c.name;
        // The wait cursor must be set while the change is recorded and removed once the run
        // returns.
        EXPECT_EQ(cursor.m_i_Shape, Qt::WaitCursor) << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;

        // The view shows the result (zoom 1, not scrolled).
        QImage* shown = window->GetImageFrame()->GetDrawingArea()->GetImage();
        int wrong = 0;
        // The shown image is compared pixel by pixel with its top byte masked off; this holds only
        // at zoom 1 with no scrolling, when view and picture coordinates match.
        for (int y = 0; y < expected->GetHeight(); ++y)
            for (int x = 0; x < expected->GetWidth(); ++x)
                wrong += (shown->pixel(x, y) & 0xFFFFFF) != expected->Get(x, y);
        EXPECT_EQ(wrong, 0) << c.name;

        // Undo brings the picture back.
        window->UndoMenu();
        // One undo step must be enough to give back the whole original picture.
        EXPECT_TRUE(storage->m_p_PixelBuffer->CompareBuffer(original.get(), false)) << c.name;
    }
}

TEST_F(EffectBoxTest, WritesItsThirteenSettingsInOrder)
{
    ObjectDocument document;
    // WriteFile returns 0 on success, checked inside the writer callback.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Box->WriteFile(&w, "EffectBox"), 0); }));
    QString type;
    ASSERT_TRUE(document.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "EffectBox");
    // Keys are spelled exactly as the document format has them, including "Dectection" and
    // "Enabed"; changing the spelling here would not match what is written.
    const QStringList expected = {
        "ComicPreBoost=0",      "ComicAlgorithmus=0",       "ComicLineDectection=20",
        "ComicLineDectectionEnabed=1", "MosaicElementSize=5", "MosaicForm=0",
        "MosaicVarySize=1",     "MosaicShineFactor=0",      "ReduceNumberColors=10",
        "ReduceLeastDifference=15", "BlackWhiteFromColor=0", "BlackWhiteToColor=16777215",
        "BlackWhiteCorrection=0",
    };
    EXPECT_EQ(document.Entries(), expected);
}

TEST_F(EffectBoxTest, WindowDocumentCarriesTheSettingsIntoASecondWindow)
{
    ShowPicture(false);
    EffectBox& box = *m_p_Box;
    ClickIndicator(Named<QCheckBox>(box, "PreBoostBox"));
    ClickIndicator(Named<QButtonGroup>(box, "CalculationGroup")->button(2));
    Named<QULabelSlider>(box, "LineLevelSlider")->GetSlider()->setValue(64);
    ClickIndicator(Named<QCheckBox>(box, "LineDetectionBox"));
    QTest::mouseClick(EffectButton(box, EffectBox::MosaicMode), Qt::LeftButton);
    ClickIndicator(Named<QButtonGroup>(box, "FormGroup")->button(1));
    Named<QULabelSlider>(box, "MosaicSizeSlider")->GetSlider()->setValue(8);
    ClickIndicator(Named<QCheckBox>(box, "VarySizeBox"));
    Named<QULabelSlider>(box, "ShineSlider")->GetSlider()->setValue(6);
    Named<QULabelSlider>(box, "ColorsSlider")->GetSlider()->setValue(33);
    Named<QULabelSlider>(box, "DifferenceSlider")->GetSlider()->setValue(7);
    // No SetColor before the signal: the panel takes the colour from the signal's value alone.
    emit Named<QUColorDragLabeledWidget>(box, "FromSwatch")->GetSwatch()->ColorChanged(0x123456);
    emit Named<QUColorDragLabeledWidget>(box, "ToSwatch")->GetSwatch()->ColorChanged(0x0000FF);
    ClickIndicator(Named<QCheckBox>(box, "OpticalBox"));

    ObjectDocument document;
    // The whole window writes itself, so the panel's settings are read back out of the window's
    // document, not from a section of their own.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Window->WriteFile(&w, "MainFrame"), 0); }));
    PanelTestWindow second;
    auto* read = qobject_cast<EffectBox*>(second.Window()->GetPanel(PanelFactory::EffectPanel));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    // The second window reads the whole document; its effect panel picks up its own section from
    // it.
    second.Window()->LoadFile(reader);

    EXPECT_TRUE(read->GetState().m_b_PreCalculationBoost);
    EXPECT_EQ(read->GetState().m_i_CalculationMode, 2);
    EXPECT_EQ(read->GetState().m_i_LineDetectionLevel, 64);
    EXPECT_FALSE(read->GetState().m_b_LineDetection);
    EXPECT_EQ(read->GetState().m_i_MosaicSize, 8);
    EXPECT_EQ(read->GetState().m_i_MosaicForm, 1);
    EXPECT_FALSE(read->GetState().m_b_VarySize);
    EXPECT_EQ(read->GetState().m_i_ShineThrough, 6);
    EXPECT_EQ(read->GetState().m_i_NumberOfColors, 33);
    EXPECT_EQ(read->GetState().m_i_LeastDifference, 7);
    EXPECT_EQ(read->GetState().m_px_FromColor, 0x123456u);
    EXPECT_EQ(read->GetState().m_px_ToColor, 0x0000FFu);
    EXPECT_TRUE(read->GetState().m_b_OpticalCorrection);
    // The controls show what was read; the shown effect stays.
    EXPECT_TRUE(Named<QCheckBox>(read, "PreBoostBox")->isChecked());
    EXPECT_EQ(Named<QButtonGroup>(read, "CalculationGroup")->checkedId(), 2);
    EXPECT_EQ(Named<QULabelSlider>(read, "LineLevelSlider")->GetValue(), 64);
    EXPECT_FALSE(Named<QCheckBox>(read, "LineDetectionBox")->isChecked());
    EXPECT_FALSE(Named<QULabelSlider>(read, "LineLevelSlider")->isEnabled());
    EXPECT_EQ(Named<QButtonGroup>(read, "FormGroup")->checkedId(), 1);
    EXPECT_EQ(Named<QULabelSlider>(read, "MosaicSizeSlider")->GetValue(), 8);
    EXPECT_FALSE(Named<QCheckBox>(read, "VarySizeBox")->isChecked());
    EXPECT_EQ(Named<QULabelSlider>(read, "ShineSlider")->GetValue(), 6);
    EXPECT_EQ(Named<QULabelSlider>(read, "ColorsSlider")->GetValue(), 33);
    EXPECT_EQ(Named<QULabelSlider>(read, "DifferenceSlider")->GetValue(), 7);
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(read, "FromSwatch")->GetColor(), 0x123456u);
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(read, "ToSwatch")->GetColor(), 0x0000FFu);
    EXPECT_TRUE(Named<QCheckBox>(read, "OpticalBox")->isChecked());
    // The first window showed the mosaic options when it wrote, yet the reader still shows the
    // comic ones.
    EXPECT_EQ(read->GetShownMode(), EffectBox::ComicMode);
}

// Documents come from outside: values beyond a control's range are held to
// it, so that no run gets a tile size of 0 or a threshold beyond int.
TEST_F(EffectBoxTest, HostileDocumentValuesAreHeldToTheControls)
{
    // key and value are written as raw text; setting reads the panel state and control reads the
    // widget, and both must equal expected.
    const struct
    {
        const char* key;
        const char* value;
        std::function<int(EffectBox&)> setting;
        std::function<int(EffectBox&)> control;
        int expected;
    } cases[] = {
        {"ComicLineDectection", "1000", [](EffectBox& b) { return b.GetState().m_i_LineDetectionLevel; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "LineLevelSlider")->GetValue(); }, 100},
        {"ComicLineDectection", "-3", [](EffectBox& b) { return b.GetState().m_i_LineDetectionLevel; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "LineLevelSlider")->GetValue(); }, 1},
        {"MosaicElementSize", "0", [](EffectBox& b) { return b.GetState().m_i_MosaicSize; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "MosaicSizeSlider")->GetValue(); }, 1},
        {"MosaicElementSize", "99999999999", [](EffectBox& b) { return b.GetState().m_i_MosaicSize; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "MosaicSizeSlider")->GetValue(); }, 10},
        {"MosaicShineFactor", "11", [](EffectBox& b) { return b.GetState().m_i_ShineThrough; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "ShineSlider")->GetValue(); }, 10},
        {"ReduceNumberColors", "0", [](EffectBox& b) { return b.GetState().m_i_NumberOfColors; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "ColorsSlider")->GetValue(); }, 2},
        {"ReduceNumberColors", "5000", [](EffectBox& b) { return b.GetState().m_i_NumberOfColors; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "ColorsSlider")->GetValue(); }, 100},
        {"ReduceLeastDifference", "zero", [](EffectBox& b) { return b.GetState().m_i_LeastDifference; },
         [](EffectBox& b) { return Named<QULabelSlider>(b, "DifferenceSlider")->GetValue(); }, 1},
        {"MosaicForm", "3", [](EffectBox& b) { return b.GetState().m_i_MosaicForm; },
         [](EffectBox& b) { return Named<QButtonGroup>(b, "FormGroup")->checkedId(); }, 1},
        {"BlackWhiteToColor", "255", [](EffectBox& b) { return int(b.GetState().m_px_ToColor); },
         [](EffectBox& b) { return int(Named<QUColorDragLabeledWidget>(b, "ToSwatch")->GetColor()); }, 0x0000FF},
        {"BlackWhiteToColor", "-5", [](EffectBox& b) { return int(b.GetState().m_px_ToColor); },
         [](EffectBox& b) { return int(Named<QUColorDragLabeledWidget>(b, "ToSwatch")->GetColor()); }, 0},
        {"BlackWhiteFromColor", "16777216", [](EffectBox& b) { return int(b.GetState().m_px_FromColor); },
         [](EffectBox& b) { return int(Named<QUColorDragLabeledWidget>(b, "FromSwatch")->GetColor()); }, 0xFFFFFF},
        // No button stands for 9: none is checked, and a run takes it as "Copy".
        {"ComicAlgorithmus", "9", [](EffectBox& b) { return b.GetState().m_i_CalculationMode; },
         [](EffectBox& b) { return Named<QButtonGroup>(b, "CalculationGroup")->checkedId() == -1 ? 9 : -2; }, 9},
    };
    // One panel reads every case in turn, so values read earlier stay unless a later document
    // changes them.
    EffectBox* box = m_p_Box;
    for (const auto& c : cases) {
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            // Each document holds the key, then an unknown nested structure whose
            // MosaicElementSize 7 must be skipped, then "After=1" outside the panel's structure.
            w.StartStructure("EffectBox", "EffectBox");
            w.AddValue(c.key, c.value);
            w.StartStructure("Nested", "Unknown");
            w.AddValue("MosaicElementSize", 7); // inside an unknown structure: skipped
            w.FinishStructure();
            w.FinishStructure();
            w.AddValue("After", 1);
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(box->LoadFile(reader), 0);
        const std::string what = std::string(c.key) + "=" + c.value;
        // The reader must stop exactly at the end of the panel's structure, leaving "After=1" as
        // the next line.
        EXPECT_EQ(document.RemainingLines().value(0), "After=1") << what;
        // If the nested value 7 were read, the MosaicElementSize cases would give 7 instead of 1
        // or 10.
        EXPECT_EQ(c.setting(*box), c.expected) << what;
        EXPECT_EQ(c.control(*box), c.expected) << what;
    }

    // Missing keys keep the current settings, not the start values.
    auto written = [&] {
        ObjectDocument document;
        EXPECT_TRUE(document.Write([&](TesselFileWriter& w) { box->WriteFile(&w, "EffectBox"); }));
        EXPECT_TRUE(document.OpenAtFirstStructure());
        return document.Entries();
    };
    // Taken after all the cases above, so it holds the values they left behind.
    const QStringList before = written();
    ObjectDocument empty;
    ASSERT_TRUE(empty.Write([&](TesselFileWriter& w) {
        w.StartStructure("EffectBox", "EffectBox");
        w.AddValue("Unknown", 3);
        w.FinishStructure();
    }));
    TesselFileWriter* reader = empty.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    // A structure holding only an unknown key must leave every setting as it was.
    box->LoadFile(reader);
    EXPECT_EQ(written(), before);
    // Form 1 is left by the "MosaicForm=3" case, not the start value 0, so the check sees settings
    // carried over rather than reset.
    EXPECT_TRUE(before.contains("MosaicForm=1"));
}

TEST_F(EffectBoxTest, UnknownCalculationIndexRunsAsCopy)
{
    ShowPicture(false);
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        w.StartStructure("EffectBox", "EffectBox");
        // 9 matches no calculation button; the panel keeps it as read.
        w.AddValue("ComicAlgorithmus", 9);
        w.FinishStructure();
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    m_p_Box->LoadFile(reader);
    std::unique_ptr<PixelBuffer> expected(NewPicture(false));
    Effects effects;
    // Expected as the default comic run: threshold 181, action 1, no boost.
    effects.SetComicBlackLineLevel(true, 181);
    effects.SetComicAlgorithmus(1, 0);
    effects.DoComicEffect(expected.get());
    // The click runs with index 9 still held, and the picture must equal the action 1 result.
    QTest::mouseClick(Named<QPushButton>(m_p_Box, "ComicButton"), Qt::LeftButton);
    EXPECT_TRUE(Image()->CompareBuffer(expected.get(), false));
}
