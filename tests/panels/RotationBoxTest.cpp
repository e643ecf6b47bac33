/*
 * Tests the rotation panel on the image-panel fixture, which supplies fresh images, copies of the
 * image, pixel differences and a list of recorded message names. Most tests run a panel operation
 * and compare the result with the pixel library's own rotation, mirror or line distortion on a
 * copy of the same image. They expect exactly one "ImageChanged" and, for new sizes or buffers, a
 * size message before it. Other tests cover the panel's two guide lines: their angle, defaults
 * derived from the image size, mouse editing, refusals with a reason shown in the panel, handing
 * object input between panels, and document loads that fall back to the defaults.
 */
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "ManipulationBox.h"
#include "MessageServer.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "ImagePanelFixture.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PixelBufferDistortion.h"
#include "PointerEvents.h"
#include "QUIconButton.h"
#include "RotationBox.h"
#include "TesselFileWriter.h"
#include "Undo.h"
#include "WindowAnswer.h"

namespace {

// Used for degree-to-radian conversion and for wrapping expected angles into the range the panel
// uses.
constexpr double Pi = 3.141592653589793;

// The window's panels over a 60 x 40 pattern, with the rotation panel at hand.
class RotationBoxTest : public ImagePanelFixture
{
protected:
    // Casts the fixture's panel for the rotation entry; callers use it without a null check.
    RotationBox* Panel() const { return qobject_cast<RotationBox*>(ImagePanelFixture::Panel(PanelFactory::RotationPanel)); }
};

// Every operation of the panel gives the pixels of the library's own
// operation on the same image, and one "ImageChanged" (one undo state).
TEST_F(RotationBoxTest, OperationsGiveTheLibrarysPixels)
{
    // Each case sets exactly one of expected and inPlace: a new buffer for free and line-based
    // turns, an in-place change for quarter turns and mirrors.
    struct Case
    {
        const char* name;
        std::function<void(RotationBox*)> run;
        std::function<PixelBuffer*(PixelBuffer*)> expected; // a new image, or null for a change in place
        // Applied to the source copy, which then becomes the expected image.
        std::function<void(PixelBuffer*)> inPlace;
        const char* bus; // the size message the view sends
    };
    // Places the first guide line, the one every single-line operation measures.
    auto line = [](RotationBox* panel, float x1, float y1, float x2, float y2) {
        panel->GetFirstLine()->SetPosition(x1, y1, x2, y2);
    };
    const Case cases[] = {
        {"90", [](RotationBox* p) { p->Rotate90(); }, nullptr, [](PixelBuffer* b) { b->Rotate(90); }, "ImageResize"},
        {"180", [](RotationBox* p) { p->Rotate180(); }, nullptr, [](PixelBuffer* b) { b->Rotate(180); },
         "ImageResize"},
        {"270", [](RotationBox* p) { p->Rotate270(); }, nullptr, [](PixelBuffer* b) { b->Rotate(270); },
         "ImageResize"},
        {"free 30",
         [](RotationBox* p) {
             Named<QLineEdit>(p, "AngleField")->setText("30");
             Press(Named<QUIconButton>(p, "RotateFreeButton"), QPoint(2, 2)); // a real click on the icon
         },
         [](PixelBuffer* b) { return b->Rotate(30 * Pi / 180); }, nullptr, "ImageNewBuffer"},
        {"free -30",
         [](RotationBox* p) {
             Named<QLineEdit>(p, "AngleField")->setText("-30");
             // The slot is called directly, unlike the icon press of the 30-degree case.
             p->RotateFree();
         },
         [](PixelBuffer* b) { return b->Rotate(-30 * Pi / 180); }, nullptr, "ImageNewBuffer"},
        // A typed 90 is a general rotation into a new buffer, not the quarter turn.
        {"free 90",
         [](RotationBox* p) {
             Named<QLineEdit>(p, "AngleField")->setText("90");
             p->RotateFree();
         },
         [](PixelBuffer* b) { return b->Rotate(90 * Pi / 180); }, nullptr, "ImageNewBuffer"},
        {"mirror x", [](RotationBox* p) { p->MirrorX(); }, nullptr, [](PixelBuffer* b) { b->MirrorX(); }, nullptr},
        {"mirror y", [](RotationBox* p) { p->MirrorY(); }, nullptr, [](PixelBuffer* b) { b->MirrorY(); }, nullptr},
        {"line rising to horizontal",
         [&](RotationBox* p) {
             // The line rises 10 rows over 20 columns (image y grows downward), so it lies at
             // atan2(10, 20), about 26.6 degrees, and the image turns by that angle.
             line(p, 10, 20, 30, 10);
             p->RotateToHorizontal();
         },
         [](PixelBuffer* b) { return b->Rotate(std::atan2(10.0, 20.0)); }, nullptr, "ImageNewBuffer"},
        {"line falling to horizontal",
         [&](RotationBox* p) {
             // The same line with its ends swapped falls to the right: atan2(-10, 20) is negative
             // and is wrapped by adding 2 pi.
             line(p, 30, 20, 10, 10);
             p->RotateToHorizontal();
         },
         [](PixelBuffer* b) { return b->Rotate(std::atan2(-10.0, 20.0) + 2 * Pi); }, nullptr, "ImageNewBuffer"},
        {"vertical line to vertical",
         [&](RotationBox* p) {
             // An already vertical line still gives a rotation by 0 into a new buffer, with its
             // size message.
             line(p, 10, 5, 10, 30);
             p->RotateToVertical();
         },
         [](PixelBuffer* b) { return b->Rotate(0.0); }, nullptr, "ImageNewBuffer"},
        {"horizontal line to vertical: a quarter turn back",
         [&](RotationBox* p) {
             // A horizontal line lies at 0, so reaching vertical takes 1.5 pi, the quarter turn
             // back.
             line(p, 5, 10, 30, 10);
             p->RotateToVertical();
         },
         [](PixelBuffer* b) { return b->Rotate(1.5 * Pi); }, nullptr, "ImageNewBuffer"},
        {"steep line to vertical: the smaller turn",
         [&](RotationBox* p) {
             // The line lies at atan2(20, 2), about 84.3 degrees; subtracting pi / 2 gives about
             // -5.7 degrees, wrapped by 2 pi.
             line(p, 10, 30, 12, 10); // rises steeply to the right
             p->RotateToVertical();
         },
         [](PixelBuffer* b) { return b->Rotate(std::atan2(20.0, 2.0) - Pi / 2 + 2 * Pi); }, nullptr,
         "ImageNewBuffer"},
        {"line falling steeply to vertical: a half turn less",
         [&](RotationBox* p) {
             line(p, 10, 10, 12, 30); // at about 276 degrees, a small clockwise turn away from the vertical
             // The expected expression reduces to atan2(-20, 2) + pi / 2, about 5.7 degrees.
             p->RotateToVertical();
         },
         [](PixelBuffer* b) { return b->Rotate(std::atan2(-20.0, 2.0) + 2 * Pi - Pi / 2 + Pi - 2 * Pi); }, nullptr,
         "ImageNewBuffer"},
        {"keystone to vertical",
         [&](RotationBox* p) {
             // The two lines converge upward, meeting above the picture, which the vertical
             // correction needs.
             line(p, 10, 35, 20, 5);
             p->GetSecondLine()->SetPosition(50, 35, 40, 5);
             p->AdjustToVertical();
         },
         [](PixelBuffer* b) {
             // The same lines as GeoLines, given to the distortion library directly.
             return PixelBufferDistortion().AdjustLinesToVertical(b, GeoLine(10, 35, 20, 5), GeoLine(50, 35, 40, 5));
         },
         nullptr, "ImageNewBuffer"},
        {"keystone to horizontal",
         [&](RotationBox* p) {
             // The two lines converge to the right, meeting beyond the picture's width.
             line(p, 5, 5, 55, 12);
             p->GetSecondLine()->SetPosition(5, 35, 55, 28);
             p->AdjustToHorizontal();
         },
         [](PixelBuffer* b) {
             return PixelBufferDistortion().AdjustLinesToHorizontal(b, GeoLine(5, 5, 55, 12), GeoLine(5, 35, 55, 28));
         },
         nullptr, "ImageNewBuffer"},
    };
    // Each case starts on a fresh 60 x 40 image, so a result cannot build on the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewImage(60, 40);
        std::unique_ptr<PixelBuffer> source = CopyOfImage();
        std::unique_ptr<PixelBuffer> expected;
        // A null expected image here means the case is compared by a change in place instead.
        if (c.expected) {
            expected.reset(c.expected(source.get()));
            ASSERT_TRUE(expected);
        } else {
            c.inPlace(source.get());
            expected = std::move(source);
        }
        c.run(Panel());
        EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
        // One "ImageChanged" per operation, which means one undo state.
        EXPECT_EQ(Messages("ImageChanged"), 1);
        // Mirrors carry no size message, so only their "ImageChanged" is counted.
        if (c.bus) {
            EXPECT_EQ(Messages(c.bus), 1);
            // The view tells of the new size before the undo state is taken.
            EXPECT_LT(m_l_Messages.indexOf(c.bus), m_l_Messages.indexOf("ImageChanged"));
        }
    }
}

// The keys reach the panel while it is hidden, through the window.
TEST_F(RotationBoxTest, KeysTurnTheImageWithThePanelHidden)
{
    NewImage(30, 20);
    Window()->show();
    Window()->activateWindow();
    // The key clicks go to the active window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    ASSERT_FALSE(Panel()->isVisible());
    struct Key
    {
        Qt::Key key;
        int angle;
    };
    // Keys 9, 8 and 7 turn the image by 90, 180 and 270 degrees.
    for (Key k : {Key{Qt::Key_9, 90}, Key{Qt::Key_8, 180}, Key{Qt::Key_7, 270}}) {
        SCOPED_TRACE(k.angle);
        std::unique_ptr<PixelBuffer> expected = CopyOfImage();
        expected->Rotate(k.angle);
        // Cleared per key so that each key's single "ImageChanged" is counted alone.
        m_l_Messages.clear();
        QTest::keyClick(Window(), k.key);
        EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
        EXPECT_EQ(Messages("ImageChanged"), 1);
    }
    // The keys never showed the panel.
    EXPECT_FALSE(Panel()->isVisible());
}

TEST_F(RotationBoxTest, FreeAngleThatIsNoTurnChangesNothing)
{
    // Empty text, zeros, non-numbers, infinities, NaN, an overflowing literal and a huge finite
    // value. Each leaves the image unchanged, sends no message and keeps the typed text.
    for (const char* text : {"", "0", "0.0", "abc", "inf", "-inf", "nan", "1e999", "1.7e308"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<PixelBuffer> before = CopyOfImage();
        m_l_Messages.clear();
        Named<QLineEdit>(Panel(), "AngleField")->setText(text);
        Panel()->RotateFree();
        EXPECT_EQ(ImageDifference(Image(), before.get()), "");
        EXPECT_TRUE(m_l_Messages.isEmpty()) << m_l_Messages.join(",").toStdString();
        EXPECT_EQ(Named<QLineEdit>(Panel(), "AngleField")->text(), text);
    }
}

TEST_F(RotationBoxTest, LineAngle)
{
    struct Case
    {
        float x1, y1, x2, y2;
        double angle;
    };
    // Angles are measured with image y pointing up and lie in [0, 2 pi); swapping a line's ends
    // gives the same angle.
    const Case cases[] = {
        {10, 20, 30, 10, std::atan2(10.0, 20.0)},         // rising to the right
        {30, 10, 10, 20, std::atan2(10.0, 20.0)},         // the same, ends swapped
        {10, 10, 30, 20, std::atan2(-10.0, 20.0) + 2 * Pi}, // falling to the right
        {10, 5, 10, 30, Pi / 2},                          // vertical
        {5, 10, 30, 10, 0.0},                             // horizontal
    };
    for (const Case& c : cases) {
        Panel()->GetFirstLine()->SetPosition(c.x1, c.y1, c.x2, c.y2);
        EXPECT_DOUBLE_EQ(Panel()->CalculateLineAngle(), c.angle) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// Lines that allow no correction change no pixel and send no message, and
// the panel says why and how they must lie; a correction that works takes
// the words away.
TEST_F(RotationBoxTest, LinesThatAllowNoCorrectionSayWhy)
{
    struct Case
    {
        const char* name;
        float first[4], second[4];
        bool vertical;
        std::vector<const char*> words;
    };
    const Case cases[] = {
        {"parallel, vertical", {10, 5, 10, 35}, {50, 5, 50, 35}, true, {"parallel", "above or below the picture"}},
        {"parallel, horizontal", {10, 5, 10, 35}, {50, 5, 50, 35}, false, {"parallel", "left or right of the picture"}},
        {"crossing inside, vertical", {10, 5, 50, 35}, {50, 5, 10, 35}, true,
         {"meet within the picture's height", "above or below the picture"}},
        {"crossing inside, horizontal", {10, 5, 50, 35}, {50, 5, 10, 35}, false,
         {"meet within the picture's width", "left or right of the picture"}},
        // Meeting far below suits the vertical correction only.
        {"meeting below, horizontal", {25, 5, 28, 35}, {35, 5, 32, 35}, false,
         {"meet within the picture's width", "left or right of the picture"}},
    };
    // The panel's own label for explaining a refused correction.
    QLabel* said = Named<QLabel>(Panel(), "AdjustProblem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewImage(60, 40);
        Panel()->GetFirstLine()->SetPosition(c.first[0], c.first[1], c.first[2], c.first[3]);
        Panel()->GetSecondLine()->SetPosition(c.second[0], c.second[1], c.second[2], c.second[3]);
        std::unique_ptr<PixelBuffer> before = CopyOfImage();
        {
            // Said in the panel, not in a window.
            WindowAnswer window = AnswerNextDialog("OK", nullptr, WindowAnswer::Optional);
            // The dialog answer is optional; Answered() staying false proves no dialog window
            // appeared.
            if (c.vertical)
                Panel()->AdjustToVertical();
            else
                Panel()->AdjustToHorizontal();
            QApplication::processEvents();
            EXPECT_FALSE(window.Answered());
        }
        EXPECT_EQ(ImageDifference(Image(), before.get()), "");
        // No message at all: the image, its buffer and its size stay.
        EXPECT_TRUE(m_l_Messages.isEmpty()) << m_l_Messages.join(", ").toStdString();
        // Visible within the panel even when the panel itself is not shown.
        EXPECT_TRUE(said->isVisibleTo(Panel()));
        for (const char* word : c.words)
            EXPECT_TRUE(said->text().contains(word)) << said->text().toStdString();

        // Lines meeting below the picture made vertical: the words go.
        Panel()->GetFirstLine()->SetPosition(25, 5, 28, 35);
        Panel()->GetSecondLine()->SetPosition(35, 5, 32, 35);
        // These lines meet where 25 + 0.1 (y - 5) equals 35 - 0.1 (y - 5), at y = 55, below the
        // 40-row picture, so the vertical correction works and one "ImageChanged" follows.
        Panel()->AdjustToVertical();
        EXPECT_EQ(Messages("ImageChanged"), 1);
        EXPECT_FALSE(said->isVisibleTo(Panel()));
    }
}

// Results beyond the size limits are refused with a message; the image stays.
TEST_F(RotationBoxTest, TooLargeResultsAreRefusedWithAMessage)
{
    // A 60000 x 2 image turned by 45 degrees would exceed the size limits.
    NewImage(60000, 2);
    std::unique_ptr<PixelBuffer> before = CopyOfImage();
    QString shown;
    {
        // The dialog is answered "OK" and its text is caught in shown.
        WindowAnswer answer = AnswerNextDialog("OK", &shown);
        Named<QLineEdit>(Panel(), "AngleField")->setText("45");
        Panel()->RotateFree();
    }
    EXPECT_TRUE(shown.contains("too large")) << shown.toStdString();
    EXPECT_EQ(ImageDifference(Image(), before.get()), "");
    EXPECT_EQ(Messages("ImageChanged"), 0);

    // Lines meeting just above the image: the corrected rows would grow
    // beyond any buffer.
    NewImage(60, 40);
    before = CopyOfImage();
    // The line ends at x 29.999 and 30.001, y -0.0001, so the lines meet a hair above the top row.
    Panel()->GetFirstLine()->SetPosition(0, 39, 29.999f, -0.0001f);
    Panel()->GetSecondLine()->SetPosition(59, 39, 30.001f, -0.0001f);
    shown.clear();
    {
        WindowAnswer answer = AnswerNextDialog("OK", &shown);
        Panel()->AdjustToVertical();
    }
    EXPECT_TRUE(shown.contains("too large")) << shown.toStdString();
    EXPECT_EQ(ImageDifference(Image(), before.get()), "");
    EXPECT_EQ(Messages("ImageChanged"), 0);
}

TEST_F(RotationBoxTest, LineModeControlsAndObjectInput)
{
    RotationBox* p = Panel();
    GraphicObjectMain* objects = Storage()->m_p_GraphicObjectMain;
    // Before line mode, the line layer is hidden, the buttons and the geometric group are off, and
    // the second line is hidden.
    EXPECT_FALSE(p->GetLineLayer()->IsVisible());
    EXPECT_FALSE(Named<QPushButton>(p, "HorizontalButton")->isEnabled());
    EXPECT_FALSE(Named<QGroupBox>(p, "GeometricGroup")->isEnabled());
    EXPECT_FALSE(p->GetSecondLine()->IsVisible());

    Named<QCheckBox>(p, "LineModeBox")->setChecked(true);
    EXPECT_TRUE(p->GetLineLayer()->IsVisible());
    EXPECT_TRUE(objects->IsVisible());
    EXPECT_EQ(objects->GetActiveInputLayer(), p->GetLineLayer());
    EXPECT_TRUE(Named<QPushButton>(p, "HorizontalButton")->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(p, "VerticalButton")->isEnabled());
    // The adjust buttons need the second line as well, so they stay off until the second-line mode
    // is set.
    EXPECT_FALSE(Named<QPushButton>(p, "AdjustHorizontalButton")->isEnabled());
    Named<QCheckBox>(p, "SecondLineModeBox")->setChecked(true);
    EXPECT_TRUE(p->GetSecondLine()->IsVisible());
    EXPECT_TRUE(Named<QPushButton>(p, "AdjustVerticalButton")->isEnabled());

    // Another panel taking the object input switches the line mode off.
    ManipulationBox* other = qobject_cast<ManipulationBox*>(Window()->GetPanel(PanelFactory::ManipulationPanel));
    // Turning on the manipulation panel's frame mode moves the object input to its frame layer.
    Named<QCheckBox>(other, "FrameModeBox")->setChecked(true);
    EXPECT_FALSE(Named<QCheckBox>(p, "LineModeBox")->isChecked());
    EXPECT_FALSE(p->IsLineMode());
    EXPECT_FALSE(p->GetLineLayer()->IsVisible());
    EXPECT_EQ(objects->GetActiveInputLayer(), other->GetFrameLayer());
    EXPECT_FALSE(Named<QPushButton>(p, "HorizontalButton")->isEnabled());

    // Hiding the panel ends the line mode too.
    p->show();
    // Taking line mode back clears the other panel's frame mode in turn.
    Named<QCheckBox>(p, "LineModeBox")->setChecked(true);
    EXPECT_FALSE(Named<QCheckBox>(other, "FrameModeBox")->isChecked());
    // Hiding unchecks line mode and hides the line layer.
    p->hide();
    EXPECT_FALSE(Named<QCheckBox>(p, "LineModeBox")->isChecked());
    EXPECT_FALSE(p->GetLineLayer()->IsVisible());
}

// The user selects the line, drags one end along a horizon, and turns.
TEST_F(RotationBoxTest, LineEndDraggedWithTheMouse)
{
    NewImage(100, 80);
    RotationBox* p = Panel();
    // The lines of the last image still lie inside: put them where a
    // 100 x 80 image has them, (40, 16) to (50, 56).
    p->SetLineToDefaultValue();
    // The defaults for 100 x 80 are (0.4 w, 0.2 h) to (0.5 w, 0.7 h): 40, 16 to 50, 56.
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetX(), 40.0f);
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetY(), 16.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetX(), 50.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetY(), 56.0f);
    Named<QCheckBox>(p, "LineModeBox")->setChecked(true);
    // (45, 36) is the line's midpoint, so a click there selects it.
    Stroke(Area(), {QPoint(45, 36)}); // selects the line
    ASSERT_TRUE(p->GetFirstLine()->IsSelected());
    // The press lands next to the start point (40, 16), so the drag moves only that end; the end
    // point stays at 50, 56.
    Press(Area(), QPoint(41, 17));
    DragTo(Area(), QPoint(20, 40));
    DragTo(Area(), QPoint(10, 30));
    Release(Area(), QPoint(10, 30));
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetX(), 10.0f);
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetY(), 30.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetX(), 50.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetY(), 56.0f);
    // Editing the line sends no message at all.
    EXPECT_TRUE(m_l_Messages.isEmpty()) << "moving a line is no image change";

    // The new line (10, 30) to (50, 56) drops 26 rows over 40 columns: atan2(-26, 40), wrapped by
    // 2 pi.
    std::unique_ptr<PixelBuffer> expected(CopyOfImage()->Rotate(std::atan2(-26.0, 40.0) + 2 * Pi));
    Named<QPushButton>(p, "HorizontalButton")->click();
    EXPECT_EQ(ImageDifference(Image(), expected.get()), "");
}

TEST_F(RotationBoxTest, LinesFollowTheImageSize)
{
    RotationBox* p = Panel();
    p->GetFirstLine()->SetPosition(5, 5, 10, 30);
    p->GetSecondLine()->SetPosition(35, 5, 30, 30);
    // Both still inside a 40 x 60 image: they stay.
    p->Rotate90();
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetY(), 30.0f);
    EXPECT_EQ(p->GetSecondLine()->GetStartPoint().GetX(), 35.0f);
    // A 20 x 20 image leaves both outside: both go to their defaults.
    NewImage(20, 20);
    // In 20 x 20 the first line's y of 30 and the second's x of 35 lie outside. The defaults are
    // (0.4 w, 0.2 h) to (0.5 w, 0.7 h) = 8, 4 to 10, 14 and (0.9 w, 0.2 h) to (0.8 w, 0.8 h) = 18,
    // 4 to 16, 16.
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetX(), 8.0f);
    EXPECT_EQ(p->GetFirstLine()->GetStartPoint().GetY(), 4.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetX(), 10.0f);
    EXPECT_EQ(p->GetFirstLine()->GetEndPoint().GetY(), 14.0f);
    EXPECT_EQ(p->GetSecondLine()->GetStartPoint().GetX(), 18.0f);
    EXPECT_EQ(p->GetSecondLine()->GetStartPoint().GetY(), 4.0f);
    EXPECT_EQ(p->GetSecondLine()->GetEndPoint().GetX(), 16.0f);
    EXPECT_EQ(p->GetSecondLine()->GetEndPoint().GetY(), 16.0f);
}

TEST_F(RotationBoxTest, DocumentRoundTrip)
{
    RotationBox* p = Panel();
    p->GetFirstLine()->SetPosition(3, 4, 25, 17);
    p->GetSecondLine()->SetPosition(50, 2, 41, 33);
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(p->WriteFile(&w, "RotationBox"), 0); }));
    QString type;
    ASSERT_TRUE(document.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "RotationBox");
    // Only the line layer is written; line mode is not, which is why the loaded panel is not in
    // line mode.
    EXPECT_EQ(document.Entries(), QStringList{"ObjectLayer{GraphicObjectLayer}"});

    // A second test window, so that the load goes into a fresh panel.
    PanelTestWindow other;
    RotationBox* q = qobject_cast<RotationBox*>(other.Window()->GetPanel(PanelFactory::RotationPanel));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(q->LoadFile(reader), 0);
    // The load consumed the whole section.
    EXPECT_EQ(document.NextKey(), "<end>");
    ASSERT_EQ(q->GetLineLayer()->GetObjectCount(), 2);
    EXPECT_EQ(q->GetFirstLine()->GetStartPoint().GetX(), 3.0f);
    EXPECT_EQ(q->GetFirstLine()->GetEndPoint().GetY(), 17.0f);
    EXPECT_EQ(q->GetSecondLine()->GetStartPoint().GetX(), 50.0f);
    EXPECT_EQ(q->GetSecondLine()->GetEndPoint().GetY(), 33.0f);
    EXPECT_FALSE(q->IsLineMode());
}

// A layer with too few objects, objects that are no lines or lines at no
// place leave the panel with its two default lines.
TEST_F(RotationBoxTest, HostileLineLayersGiveDefaultLines)
{
    using Compose = std::function<void(GraphicObjectLayer*)>;
    // Each case writes a layer the panel must reject, and the panel must fall back to its two
    // default lines.
    const std::pair<const char*, Compose> cases[] = {
        {"empty", [](GraphicObjectLayer*) {}},
        {"one line", [](GraphicObjectLayer* l) { l->AddObject(new GraphicObjectLine(1, 2, 3, 4)); }},
        {"a point and a line",
         [](GraphicObjectLayer* l) {
             l->AddObject(new GraphicObjectPoint(5.0f, 5.0f));
             l->AddObject(new GraphicObjectLine(1, 2, 3, 4));
         }},
        {"line at no place",
         [](GraphicObjectLayer* l) {
             // NaN and infinite coordinates place a line nowhere.
             l->AddObject(new GraphicObjectLine(NAN, 2, 3, 4));
             l->AddObject(new GraphicObjectLine(1, 2, 3, INFINITY));
         }},
        {"line far away",
         [](GraphicObjectLayer* l) {
             l->AddObject(new GraphicObjectLine(1, 2, 3, 4));
             // Coordinates of 1e30 lie far outside any image.
             l->AddObject(new GraphicObjectLine(1e30f, 2, 3, -1e30f));
         }},
    };
    for (const auto& [name, composer] : cases) {
        SCOPED_TRACE(name);
        const auto& compose = composer; // a lambda may not capture a structured binding in every compiler
        NewImage(60, 40);
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            w.StartStructure("RotationBox", "RotationBox");
            // The layer is written under the key "ObjectLayer", followed by an unknown value the
            // panel has to pass over.
            GraphicObjectLayer layer("Rotation-Line");
            compose(&layer);
            layer.WriteFile(&w, "ObjectLayer");
            w.AddValue("Unknown", 1);
            w.FinishStructure();
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_TRUE(reader);
        EXPECT_EQ(Panel()->LoadFile(reader), 0);
        // The reader ends at "<end>", so LoadFile also passed over the unknown value.
        EXPECT_EQ(document.NextKey(), "<end>");
        ASSERT_EQ(Panel()->GetLineLayer()->GetObjectCount(), 2);
        // The first line is the layer's object 0 even after the fallback.
        EXPECT_EQ(Panel()->GetFirstLine(), Panel()->GetLineLayer()->GetObject(0));
        EXPECT_EQ(Panel()->GetFirstLine()->GetStartPoint().GetX(), 24.0f); // 4 * 60 / 10
        EXPECT_EQ(Panel()->GetSecondLine()->GetEndPoint().GetY(), 32.0f);  // 8 * 40 / 10
        // And the line operations still work.
        Panel()->RotateToHorizontal();
    }
}

} // namespace
