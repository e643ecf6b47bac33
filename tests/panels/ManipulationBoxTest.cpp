/*
 * Checks the size panel of a window over an 80 by 60 image: scaling by slider or typed size,
 * extending, cutting by frame, dragged rectangle or selection mask, and how each refuses bad
 * input. ManipulationBoxTest builds on ImagePanelFixture, which supplies the image, the window,
 * image copies, a pixel comparison and a count of "ImageChanged" messages. Most cases compute the
 * expected image with the pixel buffer's own operation on a copy taken before the panel acts, then
 * require the panel's image to match and exactly one change to be counted, or none when the
 * operation is refused.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectRectangle.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "ManipulationBox.h"
#include "MessageServer.h"
#include "NamedControl.h"
#include "ImagePanelFixture.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragWidget.h"
#include "RectRegion.h"
#include "RotationBox.h"
#include "Undo.h"
#include "WindowAnswer.h"

namespace {

// The numbered fields and buttons of the size panel.
QLineEdit* FrameField(const ManipulationBox* p, int field)
{
    // Controls are found by object name; the suffix is the enum value, e.g.
    // ManipulationBox::FrameX.
    return Named<QLineEdit>(p, QString("FrameField%1").arg(field));
}

QLineEdit* ExtendField(const ManipulationBox* p, int side)
{
    return Named<QLineEdit>(p, QString("ExtendField%1").arg(side));
}

QRadioButton* DestinationButton(const ManipulationBox* p, int id)
{
    return Named<QRadioButton>(p, QString("DestinationButton%1").arg(id));
}

RectRegion Region(int x1, int y1, int x2, int y2)
{
    // Region(10, 20, 50, 40) cuts out to 41 by 21 pixels in RectangleDraggedOnceIsCutOut, so both
    // corners count.
    RectRegion r;
    r.SetXYXY(x1, y1, x2, y2);
    return r;
}

// The window's panels over an 80 x 60 pattern, with the size panel at hand.
class ManipulationBoxTest : public ImagePanelFixture
{
protected:
    void SetUp() override
    {
        ImagePanelFixture::SetUp();
        NewImage(80, 60);
        // The frame of the first, smaller image still lies inside: where
        // this image has it by default.
        Panel()->SetFrameToDefaultValue();
    }
    ManipulationBox* Panel() const
    {
        return qobject_cast<ManipulationBox*>(ImagePanelFixture::Panel(PanelFactory::ManipulationPanel));
    }
    RectRegion FrameBox() const { return Panel()->GetFrame()->GetSize(); }
    // The loops below expect 0 or 1 after each NewImage, so they rely on the count starting over
    // with every new image.
    int Changes() const { return Messages("ImageChanged"); }
};

TEST_F(ManipulationBoxTest, SliderFillsTheNewSize)
{
    NewImage(400, 300);
    struct Case
    {
        int value;
        const char* factor;
        const char* width;
        const char* height;
    };
    // The factor is 10 to the power value / 50 and sizes are truncated: value 10 gives 10^0.2 =
    // 1.585, shown " 1.58", and 400 × 1.585 = 633.9 becomes 633; value -10 gives 0.631, so 252 by
    // 189. Value 0 shows "1" without decimals.
    const Case cases[] = {
        {50, "10.00", "4000", "3000"}, {-50, " 0.10", "40", "30"}, {10, " 1.58", "633", "475"},
        {-10, " 0.63", "252", "189"},  {0, "1", "400", "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Named<QSlider>(Panel(), "ScaleSlider")->setValue(c.value);
        EXPECT_EQ(Named<QLabel>(Panel(), "FactorLabel")->text(), c.factor);
        EXPECT_EQ(Named<QLineEdit>(Panel(), "NewWidthField")->text(), c.width);
        EXPECT_EQ(Named<QLineEdit>(Panel(), "NewHeightField")->text(), c.height);
    }
    EXPECT_EQ(Named<QLineEdit>(Panel(), "OriginalWidthField")->text(), "400");
    EXPECT_EQ(Named<QLineEdit>(Panel(), "OriginalHeightField")->text(), "300");
    EXPECT_EQ(Changes(), 0) << "the slider only fills the fields";

    // An image change shows the new size and recomputes from the slider.
    Named<QSlider>(Panel(), "ScaleSlider")->setValue(50);
    Named<QLineEdit>(Panel(), "NewWidthField")->setText("77");
    // The typed 77 is overwritten: the fields are recomputed from the slider, 30 × 10 = 300 and 20
    // × 10 = 200.
    NewImage(30, 20);
    EXPECT_EQ(Named<QLineEdit>(Panel(), "OriginalWidthField")->text(), "30");
    EXPECT_EQ(Named<QLineEdit>(Panel(), "NewWidthField")->text(), "300");
    EXPECT_EQ(Named<QLineEdit>(Panel(), "NewHeightField")->text(), "200");
}

// Every operation of the panel gives the pixels of the library's own
// operation on the same image, and one "ImageChanged" (one undo state).
TEST_F(ManipulationBoxTest, OperationsGiveTheLibrarysPixels)
{
    struct Case
    {
        const char* name;
        std::function<void(ManipulationBox*)> run;
        std::function<PixelBuffer*(PixelBuffer*)> expected;
    };
    const Case cases[] = {
        {"scale down",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("30");
             // The leading blank is accepted.
             Named<QLineEdit>(p, "NewHeightField")->setText(" 17");
             Named<QPushButton>(p, "ScaleButton")->click();
         },
         [](PixelBuffer* b) { return b->Scale(30, 17); }},
        {"scale up by the slider",
         [](ManipulationBox* p) {
             Named<QSlider>(p, "ScaleSlider")->setValue(15); // 10^0.3 = 1.995
             // 159 and 119 are 80 × 1.995 = 159.6 and 60 × 1.995 = 119.7, truncated.
             p->DoScale();
         },
         [](PixelBuffer* b) { return b->Scale(159, 119); }},
        {"scale to 2 x 2",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("2");
             Named<QLineEdit>(p, "NewHeightField")->setText("2");
             p->DoScale();
         },
         [](PixelBuffer* b) { return b->Scale(2, 2); }},
        {"extend",
         [](ManipulationBox* p) {
             Named<QUColorDragWidget>(p, "ExtendSwatch")->SetColor(0x123456);
             ExtendField(p, ManipulationBox::ExtendTop)->setText("3");
             ExtendField(p, ManipulationBox::ExtendLeft)->setText("10");
             ExtendField(p, ManipulationBox::ExtendRight)->setText("-10"); // counts as 0
             ExtendField(p, ManipulationBox::ExtendBottom)->setText("20000"); // counts as 0
             // Only left 10 and top 3 remain; the expected buffer is built with those and the
             // swatch colour.
             Named<QPushButton>(p, "ExtendButton")->click();
         },
         [](PixelBuffer* b) { return b->GetExtendedBuffer(10, 0, 3, 0, 0x123456); }},
        {"frame cut",
         [](ManipulationBox* p) {
             Named<QCheckBox>(p, "FrameModeBox")->setChecked(true);
             FrameField(p, ManipulationBox::FrameX)->setText("5");
             FrameField(p, ManipulationBox::FrameY)->setText("7");
             FrameField(p, ManipulationBox::FrameWidth)->setText("30");
             FrameField(p, ManipulationBox::FrameHeight)->setText("12");
             // The frame fields are enabled only in frame mode, so the mode is turned on first and
             // off after the cut.
             Named<QPushButton>(p, "DoCutButton")->click();
             Named<QCheckBox>(p, "FrameModeBox")->setChecked(false);
         },
         [](PixelBuffer* b) {
             RectRegion r;
             r.SetXYWH(5, 7, 30, 12);
             return b->CreateNewImageFromRegion(r);
         }},
        {"frame sticking out is clipped",
         [](ManipulationBox* p) {
             // The frame 70..120 by 50..90 sticks out of the 80 by 60 image and is cut to the 10
             // by 10 corner from 70,50.
             p->GetFrame()->SetSize(Region(70, 50, 120, 90));
             p->FrameDoCut();
         },
         [](PixelBuffer* b) {
             RectRegion r;
             r.SetXYWH(70, 50, 10, 10);
             return b->CreateNewImageFromRegion(r);
         }},
        {"selection mask",
         [](ManipulationBox* p) { Named<QPushButton>(p, "SelectionMaskButton")->click(); },
         [](PixelBuffer* b) { return b->CreateNewImageFromSelected(nullptr, b->GetSelectionMask()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image per case, so each operation starts from the same pixels and change count.
        NewImage(80, 60);
        // A selected L shape: the selection cut has white corners.
        for (int y = 10; y < 30; ++y)
            for (int x = 20; x < 25 + (y > 25 ? 20 : 0); ++x)
                Image()->GetSelectionMask()->Set(x, y, 1);
        // Copied after the mask is set, so the expected selection cut sees the L: columns 20..24
        // on rows 10..25 and 20..44 on rows 26..29.
        std::unique_ptr<PixelBuffer> source = CopyOfImage();
        // Built from the copy, so nothing the panel does can alter the expected image.
        std::unique_ptr<PixelBuffer> expected(c.expected(source.get()));
        ASSERT_TRUE(expected);
        c.run(Panel());
        // An empty difference text means the pixels agree.
        EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
        EXPECT_EQ(Changes(), 1);
    }
}

TEST_F(ManipulationBoxTest, OperationsWithoutEffectChangeNothing)
{
    // Each case must leave the pixels alone and send no ImageChanged: a width of 1 or text that is
    // no number refuses scaling, extend fields that are empty, negative, too large or not numbers
    // all count as 0, a fresh image has no selection, and a frame wholly outside the image cuts
    // nothing.
    const std::pair<const char*, std::function<void(ManipulationBox*)>> cases[] = {
        {"new width 1",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("1");
             Named<QLineEdit>(p, "NewHeightField")->setText("50");
             p->DoScale();
         }},
        {"new width abc",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("abc");
             p->DoScale();
         }},
        {"extend by nothing",
         [](ManipulationBox* p) {
             ExtendField(p, ManipulationBox::ExtendTop)->setText("");
             ExtendField(p, ManipulationBox::ExtendLeft)->setText("-10");
             ExtendField(p, ManipulationBox::ExtendRight)->setText("20000");
             ExtendField(p, ManipulationBox::ExtendBottom)->setText("x");
             p->ExtendDoExtend();
         }},
        {"no selection", [](ManipulationBox* p) { p->CutSelection(); }},
        // A frame moved wholly off the image gives no empty image.
        {"frame off the image",
         [](ManipulationBox* p) {
             p->GetFrame()->SetSize(Region(100, 70, 120, 90));
             p->FrameDoCut();
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        NewImage(80, 60);
        std::unique_ptr<PixelBuffer> before = CopyOfImage();
        run(Panel());
        EXPECT_EQ(ImageDifference(Image(), before.get()), "");
        EXPECT_EQ(Changes(), 0);
    }
}

// Sizes beyond the limits are refused with a message; the image stays.
TEST_F(ManipulationBoxTest, TooLargeResultsAreRefusedWithAMessage)
{
    // A side of 60000 is accepted, while 70000 and 66000 after extending left by 6000 are refused,
    // so the side limit lies between; 20000 by 20000 has accepted sides but too many pixels.
    NewImage(60000, 2);
    const std::pair<const char*, std::function<void(ManipulationBox*)>> cases[] = {
        {"scale beyond a side",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("70000");
             Named<QLineEdit>(p, "NewHeightField")->setText("10");
             p->DoScale();
         }},
        {"scale beyond the pixel count",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("20000");
             Named<QLineEdit>(p, "NewHeightField")->setText("20000");
             p->DoScale();
         }},
        {"scale beyond int",
         [](ManipulationBox* p) {
             Named<QLineEdit>(p, "NewWidthField")->setText("99999999999999");
             Named<QLineEdit>(p, "NewHeightField")->setText("99999999999999");
             p->DoScale();
         }},
        {"extend beyond a side",
         [](ManipulationBox* p) {
             ExtendField(p, ManipulationBox::ExtendLeft)->setText("6000");
             p->ExtendDoExtend();
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<PixelBuffer> before = CopyOfImage();
        QString shown;
        {
            // Scoped to the call, so the answer covers only the dialog run raises; shown receives
            // its text.
            WindowAnswer answer = AnswerNextDialog("OK", &shown);
            run(Panel());
        }
        EXPECT_TRUE(shown.contains("too large")) << shown.toStdString();
        EXPECT_EQ(ImageDifference(Image(), before.get()), "");
        EXPECT_EQ(Changes(), 0);
    }
}

TEST_F(ManipulationBoxTest, TypedFrameValuesAreHeldToTheImage)
{
    ManipulationBox* p = Panel();
    // The default frame: the middle half of 80 x 60.
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameX)->text(), "20");
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameY)->text(), "15");
    EXPECT_FALSE(FrameField(p, ManipulationBox::FrameX)->isEnabled());
    Named<QCheckBox>(p, "FrameModeBox")->setChecked(true);
    EXPECT_TRUE(FrameField(p, ManipulationBox::FrameX)->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(p, "DoCutButton")->isEnabled());
    struct Case
    {
        int field;
        const char* text;
        int x, y, width, height;
    };
    // Rows run in order on one frame, each from where the last left it; -1 means not checked. Text
    // that is no whole number ("5a", "", "9 ") counts as 0; positions are held to 0..side - 2 (500
    // gives 78, 99 gives 58) and sizes to 1..side without regard to x, so width 1000 gives 80 even
    // at x 3.
    const Case cases[] = {
        {ManipulationBox::FrameX, "12", 12, 15, -1, -1},
        {ManipulationBox::FrameX, "-5", 0, 15, -1, -1},
        {ManipulationBox::FrameX, "5a", 0, 15, -1, -1},
        {ManipulationBox::FrameX, "7", 7, 15, -1, -1},
        {ManipulationBox::FrameX, "", 0, 15, -1, -1},
        {ManipulationBox::FrameX, "500", 78, 15, -1, -1},
        {ManipulationBox::FrameX, "3", 3, 15, -1, -1},
        {ManipulationBox::FrameY, "99", 3, 58, -1, -1},
        {ManipulationBox::FrameY, "4", 3, 4, -1, -1},
        {ManipulationBox::FrameWidth, "0", 3, 4, 1, -1},
        {ManipulationBox::FrameWidth, "25", 3, 4, 25, -1},
        {ManipulationBox::FrameWidth, "", 3, 4, 1, -1},
        {ManipulationBox::FrameWidth, "1000", 3, 4, 80, -1},
        {ManipulationBox::FrameHeight, "1000", 3, 4, 80, 60},
        {ManipulationBox::FrameHeight, "9 ", 3, 4, 80, 1},
        {ManipulationBox::FrameHeight, "9", 3, 4, 80, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
        FrameField(p, c.field)->setText(c.text);
        const RectRegion box = FrameBox();
        EXPECT_EQ(box.GetStartX(), c.x);
        EXPECT_EQ(box.GetStartY(), c.y);
        if (c.width >= 0) {
            EXPECT_EQ(box.GetWidth(), c.width);
        }
        if (c.height >= 0) {
            EXPECT_EQ(box.GetHeight(), c.height);
        }
        EXPECT_EQ(FrameField(p, c.field)->text(), c.text) << "the field keeps what was typed";
    }
    // Reset returns the frame to the default middle half and writes its numbers back into the
    // fields.
    Named<QPushButton>(p, "ResetButton")->click();
    EXPECT_EQ(FrameBox().GetStartX(), 20);
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameWidth)->text(), QString::number(FrameBox().GetWidth()));
    // Typing into the frame fields never changes the image.
    EXPECT_EQ(Changes(), 0);
}

// The user moves the frame in the view; the fields follow and "Do Cut"
// cuts where it now is.
TEST_F(ManipulationBoxTest, FrameMovedWithTheMouse)
{
    ManipulationBox* p = Panel();
    Named<QCheckBox>(p, "FrameModeBox")->setChecked(true);
    const RectRegion start = FrameBox();
    Stroke(Area(), {QPoint(40, 30)}); // selects the frame
    // A press inside the frame at 40,30 dragged to 30,25 moves it by -10,-5 and keeps its size.
    Press(Area(), QPoint(40, 30));
    DragTo(Area(), QPoint(35, 28));
    DragTo(Area(), QPoint(30, 25));
    Release(Area(), QPoint(30, 25));
    EXPECT_EQ(FrameBox().GetStartX(), start.GetStartX() - 10);
    EXPECT_EQ(FrameBox().GetStartY(), start.GetStartY() - 5);
    EXPECT_EQ(FrameBox().GetWidth(), start.GetWidth());
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameX)->text(), QString::number(start.GetStartX() - 10));
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameY)->text(), QString::number(start.GetStartY() - 5));
    EXPECT_EQ(Changes(), 0);

    // The expected cut uses the frame's new place, taken before DoCut changes the image.
    std::unique_ptr<PixelBuffer> expected(CopyOfImage()->CreateNewImageFromRegion(FrameBox()));
    Named<QPushButton>(p, "DoCutButton")->click();
    EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
    EXPECT_EQ(Changes(), 1);
}

// The frame's lower right corner dragged outwards: the fields follow and the
// cut-out has the new size.
TEST_F(ManipulationBoxTest, FrameResizedWithTheMouse)
{
    ManipulationBox* p = Panel();
    Named<QCheckBox>(p, "FrameModeBox")->setChecked(true);
    const RectRegion start = FrameBox();
    // The default frame's lower right corner, where the press at 60,45 below grabs it.
    ASSERT_EQ(start.GetEndX(), 60);
    ASSERT_EQ(start.GetEndY(), 45);
    Stroke(Area(), {QPoint(40, 30)}); // selects the frame
    Press(Area(), QPoint(60, 45));
    DragTo(Area(), QPoint(65, 48));
    // Dragging the corner from 60,45 to 70,51 adds 10 to the width and 6 to the height.
    DragTo(Area(), QPoint(70, 51));
    Release(Area(), QPoint(70, 51));
    EXPECT_EQ(FrameBox().GetStartX(), start.GetStartX());
    EXPECT_EQ(FrameBox().GetStartY(), start.GetStartY());
    EXPECT_EQ(FrameBox().GetWidth(), start.GetWidth() + 10);
    EXPECT_EQ(FrameBox().GetHeight(), start.GetHeight() + 6);
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameWidth)->text(), QString::number(start.GetWidth() + 10));
    EXPECT_EQ(FrameField(p, ManipulationBox::FrameHeight)->text(), QString::number(start.GetHeight() + 6));

    std::unique_ptr<PixelBuffer> before = CopyOfImage();
    Named<QPushButton>(p, "DoCutButton")->click();
    ASSERT_EQ(Image()->GetWidth(), start.GetWidth() + 10);
    ASSERT_EQ(Image()->GetHeight(), start.GetHeight() + 6);
    EXPECT_EQ(Image()->Get(0, 0), before->Get(start.GetStartX(), start.GetStartY()));
    // The cut's lower right pixel is the old pixel 70,51, where the drag ended.
    EXPECT_EQ(Image()->Get(Image()->GetWidth() - 1, Image()->GetHeight() - 1), before->Get(70, 51));
    EXPECT_EQ(Changes(), 1);
}

TEST_F(ManipulationBoxTest, RectangleDraggedOnceIsCutOut)
{
    // Built from Region(10, 20, 50, 40) though the drag below runs from 50,40 back to 10,20: the
    // corners may come in either order.
    std::unique_ptr<PixelBuffer> expected(CopyOfImage()->CreateNewImageFromRegion(Region(10, 20, 50, 40)));
    Named<QPushButton>(Panel(), "RectangleButton")->click();
    std::unique_ptr<PixelBuffer> before = CopyOfImage();
    Stroke(Area(), {QPoint(50, 40), QPoint(30, 30), QPoint(10, 20)});
    EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
    // Both corners belong to the cut-out.
    ASSERT_EQ(Image()->GetWidth(), 41);
    ASSERT_EQ(Image()->GetHeight(), 21);
    EXPECT_EQ(Image()->Get(0, 0), before->Get(10, 20));
    EXPECT_EQ(Image()->Get(40, 20), before->Get(50, 40));
    // Pixel 17,9 of the cut is pixel 10 + 17, 20 + 9 of the old image.
    EXPECT_EQ(Image()->Get(17, 9), before->Get(27, 29));
    EXPECT_EQ(Changes(), 1);
    // One gesture only: the next drag cuts nothing.
    Stroke(Area(), {QPoint(5, 5), QPoint(15, 15)});
    EXPECT_EQ(Changes(), 1);
}

TEST_F(ManipulationBoxTest, CutIntoANewWindow)
{
    // A sparse selection: each pixel of the 20 by 20 block where (x + y) % 3 is not 0.
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            Image()->GetSelectionMask()->Set(x, y, (x + y) % 3 != 0);
    std::unique_ptr<PixelBuffer> before = CopyOfImage();
    std::unique_ptr<PixelBuffer> expected(before->CreateNewImageFromSelected(nullptr, before->GetSelectionMask()));
    ApplicationFrame* frame = g_Application->m_p_ApplicationFrame;
    const int windows = frame->GetNumberOfMainFrames();
    const int undoBefore = Window()->GetUndo()->GetActualImageIndex();
    // Destination 1 sends the cut into a new window, so this image and its undo state must stay as
    // they were.
    DestinationButton(Panel(), 1)->click();
    EXPECT_EQ(Panel()->GetCutDestination(), 1);
    Named<QPushButton>(Panel(), "SelectionMaskButton")->click();

    ASSERT_EQ(frame->GetNumberOfMainFrames(), windows + 1);
    // The new window comes last: its index equals the count taken before the cut.
    MainFrame* cut = frame->GetMainFrame(windows);
    EXPECT_EQ(cut->windowTitle(), "Cutted Image");
    EXPECT_TRUE(cut->isVisible());
    EXPECT_EQ(ImageDifference(cut->GetImageFrame()->GetActualPixelBuffer(), expected.get()), "");
    EXPECT_EQ(ImageDifference(Image(), before.get()), "");
    EXPECT_EQ(Changes(), 0);
    EXPECT_EQ(Window()->GetUndo()->GetActualImageIndex(), undoBefore);

    // The cut-out is in no file: closing its window asks, as for a changed
    // picture; Cancel keeps it, Discard lets it go.
    EXPECT_TRUE(cut->IsModified());
    {
        // Exit All asks the newest window first.
        QWidget* asked = nullptr;
        {
            // The handler returns false for any other dialog; only the Close Image box gets
            // Cancel, and its parent tells which window was asked.
            WindowAnswer question = AnswerNextModal("the Exit All question", [&asked](QWidget* dialog) {
                QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
                if (!box || box->windowTitle() != "Tessel: Close Image")
                    return false;
                asked = box->parentWidget();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == "Cancel") {
                        button->click();
                        return true;
                    }
                return false;
            });
            Window()->ExitFile();
        }
        EXPECT_EQ(asked, cut);
        EXPECT_FALSE(cut->IsClosing());
    }
    // Cancel comes first, so the window still exists for Discard; only Discard leaves it closing.
    for (const char* answer : {"Cancel", "Discard"}) {
        SCOPED_TRACE(answer);
        QString shown;
        {
            WindowAnswer question = AnswerNextDialog(answer, &shown);
            cut->CloseFile();
        }
        EXPECT_TRUE(shown.startsWith("Tessel: Close Image: ")) << shown.toStdString();
        EXPECT_EQ(cut->IsClosing(), QString(answer) == "Discard");
    }
    // The window is removed and deleted here, so later tests start with the windows they had
    // before.
    frame->RemoveMainFrame(cut);
    delete cut;
}

TEST_F(ManipulationBoxTest, FrameModeEndsWhenAnotherPanelTakesTheInput)
{
    ManipulationBox* p = Panel();
    GraphicObjectMain* objects = Storage()->m_p_GraphicObjectMain;
    Named<QCheckBox>(p, "FrameModeBox")->setChecked(true);
    EXPECT_TRUE(p->GetFrameLayer()->IsVisible());
    EXPECT_EQ(objects->GetActiveInputLayer(), p->GetFrameLayer());
    // Checking LineModeBox on the rotation panel takes the input layer; the size panel must leave
    // frame mode, hide the frame and disable DoCut.
    RotationBox* rotation = qobject_cast<RotationBox*>(Window()->GetPanel(PanelFactory::RotationPanel));
    Named<QCheckBox>(rotation, "LineModeBox")->setChecked(true);
    EXPECT_FALSE(Named<QCheckBox>(p, "FrameModeBox")->isChecked());
    EXPECT_FALSE(p->IsFrameMode());
    EXPECT_FALSE(p->GetFrameLayer()->IsVisible());
    EXPECT_FALSE(Named<QPushButton>(p, "DoCutButton")->isEnabled());
    EXPECT_EQ(objects->GetActiveInputLayer(), rotation->GetLineLayer());

    // The frame outside a smaller image goes back to the default place.
    p->GetFrame()->SetSize(Region(50, 40, 70, 55));
    NewImage(40, 40);
    EXPECT_EQ(FrameBox().GetStartX(), 10);
    EXPECT_EQ(FrameBox().GetEndX(), 30);
}

} // namespace
