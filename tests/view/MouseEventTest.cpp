/*
 * Checks that the mouse-event hub of an image frame's drawing area reports each press, move and
 * release to the callback registered on it. Each report carries the event type, the button state
 * and both window and image coordinates. The fixture builds a frame around a 300 x 200 random
 * image and registers Listen with a Seen record, so every delivered event appends one six-int row
 * that the tests compare with tables. A status-bar test also checks how converted coordinates are
 * shown and how the read-only fields are sized from the font.
 */
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MouseEvent.h"
#include "PixelBuffer.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "StatusBar.h"
#include "ViewTestSupport.h"

namespace {
// Shared by the fixture and Listen; mouse must be set before any event arrives, because Listen
// reads the hub's getters through it.
struct Seen
{
    MouseEvent* mouse = nullptr;
    std::vector<std::vector<int>> events; // type, state, window x, y, image x, y
};

// Callback entry: data is the Seen given at registration and the argument is expected to be null.
// The getters are read during the call, so each row holds what the hub reported at that moment.
void* Listen(void* data, void* argument)
{
    Seen* seen = static_cast<Seen*>(data);
    EXPECT_EQ(argument, nullptr);
    int wx, wy, bx, by;
    seen->mouse->GetLastWindowCoordinates(wx, wy);
    seen->mouse->GetLastBufferCoordinates(bx, by);
    seen->events.push_back({seen->mouse->GetEventType(), seen->mouse->GetButtonState(), wx, wy, bx, by});
    return nullptr;
}

class MouseEventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = new ImageFrame(nullptr, 3, 200, 150);
        view->ReplacePixelbuffer(MakeRandomImage(300, 200, 5));
        view->show();
        // Lets the pending show run before the tests send mouse events to the area.
        QApplication::processEvents();
        area = view->GetDrawingArea();
        mouse = view->GetGlobalStorage()->m_p_MouseEvent;
        seen.mouse = mouse;
        // Every test starts with Seen listening; the fourth test removes and replaces it.
        mouse->AddEventCallback(Callback(Listen, &seen));
    }
    void TearDown() override { delete view; }

    ImageFrame* view = nullptr;
    DrawingArea* area = nullptr;
    MouseEvent* mouse = nullptr;
    Seen seen;
};
}

TEST_F(MouseEventFixture, ButtonStateIsTheStateBeforeTheEvent)
{
    SendMouseMove(area, {1, 1}, Qt::NoButton, Qt::ShiftModifier | Qt::AltModifier);
    SendMousePress(area, {2, 2}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    SendMouseMove(area, {3, 3}, Qt::LeftButton, Qt::ControlModifier);
    SendMouseRelease(area, {3, 3}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    SendMousePress(area, {4, 4}, Qt::LeftButton, Qt::LeftButton);
    SendMouseMove(area, {5, 5}, Qt::LeftButton);
    SendMousePress(area, {5, 5}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    SendMouseRelease(area, {5, 5}, Qt::LeftButton, Qt::RightButton);
    SendMouseRelease(area, {5, 5}, Qt::RightButton, Qt::NoButton);
    SendMousePress(area, {6, 6}, Qt::MiddleButton, Qt::MiddleButton, Qt::ShiftModifier);
    SendMouseRelease(area, {6, 6}, Qt::MiddleButton, Qt::NoButton);

    // Type codes as the table uses them: 0 press, 1 move with a button held, 2 release, 3 hover.
    // State bits: 1 left, 2 right, 4 middle, 0x100 Shift, 0x200 Control, 0x400 Alt, as the
    // Shift+Alt hover's 0x500 shows.
    struct Row { int type, state; };
    const Row expected[] = {
        {3, 0x500}, // hover with Shift and Alt
        {0, 0x200}, // Control + left press: the button is not yet held
        {1, 0x201}, {2, 0x201},
        {0, 0},     // plain left press
        {1, 1},     // drag with left held
        {0, 1},     // right press during a left drag: another start
        {2, 3},     // the first release ends the drag
        {2, 2},
        {0, 0x100}, {2, 4},
    };
    // Asserting the count first stops the loop before it could index past either array.
    ASSERT_EQ(seen.events.size(), std::size(expected));
    for (size_t i = 0; i < seen.events.size(); ++i) {
        EXPECT_EQ(seen.events[i][0], expected[i].type) << "event " << i;
        EXPECT_EQ(seen.events[i][1], expected[i].state) << "event " << i;
    }
}

// Qt Test's own events follow the same rule: the press reports state 0, and the drag and the
// release report the left button. At zoom 1 from the image origin, window and image coordinates
// coincide.
TEST_F(MouseEventFixture, QtTestEventsCarryTheSameState)
{
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(area, QPoint(12, 11));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(12, 11));
    ASSERT_EQ(seen.events.size(), 3u);
    EXPECT_EQ(seen.events[0], (std::vector<int>{0, 0, 10, 10, 10, 10}));
    EXPECT_EQ(seen.events[1], (std::vector<int>{1, 1, 12, 11, 12, 11}));
    EXPECT_EQ(seen.events[2], (std::vector<int>{2, 1, 12, 11, 12, 11}));
}

TEST_F(MouseEventFixture, CoordinatesAreConvertedAndShown)
{
    QMainWindow window;
    StatusBar status(window.statusBar());
    view->GetGlobalStorage()->m_p_StatusBar = &status;
    // At zoom 2 from image (0, 0), window (10, 7) maps to image (5, 3) by halving with truncation,
    // since 7 / 2 gives 3.
    view->SetZoomAndRegion(2, RectRegion(0, 0, 1, 1));
    SendMouseMove(area, {10, 7}, Qt::NoButton);
    EXPECT_EQ(seen.events.back(), (std::vector<int>{3, 0, 10, 7, 5, 3}));
    EXPECT_EQ(status.GetCoordinateText(), "X:   5  Y:   3");

    // Dragged outside the surface: the window point is kept, the image point clamped.
    SendMousePress(area, {10, 7}, Qt::LeftButton, Qt::LeftButton);
    SendMouseMove(area, {-20, -20}, Qt::LeftButton);
    // The image point is clamped to 0 below and to width - 1 and height - 1 above, giving 299 and
    // 199 for this 300 x 200 image.
    EXPECT_EQ(seen.events.back(), (std::vector<int>{1, 1, -20, -20, 0, 0}));
    SendMouseMove(area, {2000, 2000}, Qt::LeftButton);
    EXPECT_EQ(seen.events.back(), (std::vector<int>{1, 1, 2000, 2000, 299, 199}));
    EXPECT_EQ(status.GetCoordinateText(), "X: 299  Y: 199");
    SendMouseRelease(area, {2000, 2000}, Qt::LeftButton, Qt::NoButton);

    // Values are right-aligned in four characters. A five-digit value pushes out the padding
    // rather than being cut.
    status.SetCoordinate(12345, 7);
    EXPECT_EQ(status.GetCoordinateText(), "X:12345  Y:   7");
    // Cleared because status is destroyed at the end of this test, while the view lives on until
    // TearDown.
    view->GetGlobalStorage()->m_p_StatusBar = nullptr;
}

TEST_F(MouseEventFixture, WithoutListenerValuesStillUpdateAndOneListenerAtATime)
{
    // A default Callback takes away the registered listener, as the empty log after the next move
    // shows.
    mouse->RemoveEventCallback(Callback());
    SendMouseMove(area, {30, 40}, Qt::NoButton);
    EXPECT_TRUE(seen.events.empty());
    int x, y;
    mouse->GetLastBufferCoordinates(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    // The hub still records the last coordinates and the type (3, hover) with no listener.
    EXPECT_EQ(mouse->GetEventType(), 3);

    Seen other;
    other.mouse = mouse;
    mouse->AddEventCallback(Callback(Listen, &seen));
    // The second registration replaces the first: only other sees the next move.
    mouse->AddEventCallback(Callback(Listen, &other));
    SendMouseMove(area, {31, 40}, Qt::NoButton);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(other.events.size(), 1u);
}

TEST(StatusBarTest, FieldsAreReadOnlyAndSizedByTheFont)
{
    QMainWindow window;
    StatusBar status(window.statusBar());
    status.SetOperationMode("Rectangle");
    EXPECT_EQ(status.GetOperationText(), "Rectangle");
    const auto fields = window.statusBar()->findChildren<QtUtilReadOnlyLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    // The application font's widest character is the unit. The coordinates field is fixed at 8
    // units, and the operation field is at least 4.
    const int w = QFontMetrics(QApplication::font()).maxWidth();
    for (QtUtilReadOnlyLineEdit* field : fields) {
        EXPECT_TRUE(field->isReadOnly());
        // Base equals Window, so the read-only fields take the window's background.
        EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Base),
                  field->palette().color(QPalette::Active, QPalette::Window));
    }
    // The coordinates field comes first and is exactly eight characters wide.
    EXPECT_EQ(fields[0]->minimumWidth(), 8 * w);
    EXPECT_EQ(fields[0]->maximumWidth(), 8 * w);
    EXPECT_EQ(fields[1]->minimumWidth(), 4 * w);
}
