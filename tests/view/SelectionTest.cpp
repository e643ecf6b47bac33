/*
 * Checks how the selection engine turns mouse gestures on the drawing area into callback records
 * for the tool that armed it. A Tool logs each record as name:reason:type and, on reason 1, reads
 * the engine's getters for that type. The fixture builds a frame around a 100 x 80 image and gives
 * tools a, b and c its engine. The tests cover each type's result, zoomed coordinates, continuous
 * reporting, and handing the engine between regular and short-time holders, including re-arming
 * from inside callbacks. They also cover the rubber band's drawing, the engine's lifetime and
 * rectangle cuts. In the logs, reason 1 carries a result and reason 2 tells a holder its arming
 * has ended.
 */
#include <functional>
#include <memory>
#include <string>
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
#include "Selection.h"
#include "StatusBar.h"
#include "ViewTestSupport.h"
#include "Zoom.h"

namespace {
// A tool's callback: logs every record and what the getters said at reason 1.
struct Tool
{
    // Must be set before the first reason-1 record, because Read dereferences it.
    Selection* selection = nullptr;
    std::string name;
    std::vector<std::string> log;
    std::vector<std::vector<int>> results;
    // Optional hook run after logging, letting a test re-arm the engine from inside a callback.
    std::function<void(Tool&, SelectionCallbackData*)> onCall;

    Callback GetCallback() { return Callback(SelectionEventArrivedCB, this); }
    // Trampoline: the first pointer is the Tool given to Callback, and the argument is the
    // engine's record.
    static void* SelectionEventArrivedCB(void* self, void* argument)
    {
        Tool* tool = static_cast<Tool*>(self);
        tool->SelectionEventArrived(static_cast<SelectionCallbackData*>(argument));
        return nullptr;
    }
    void SelectionEventArrived(SelectionCallbackData* data)
    {
        // For example "Tool:1:2" for a rectangle result, or "First:2:2" when a rectangle arming
        // ends.
        log.push_back(data->m_qs_OperationName.toStdString() + ":" + std::to_string(data->m_i_Reason) + ":"
                      + std::to_string(data->m_i_SelectionType));
        if (data->m_i_Reason == 1)
            results.push_back(Read(data->m_i_SelectionType));
        if (onCall)
            onCall(*this, data);
    }
    // Types 1 and 4 give the point, event type, button state and whether a gesture is under way.
    // Type 6 gives a centre and a radius. Type 8 gives the point list flattened as x, y pairs.
    // Types 2, 3, 5 and 7 give four values from their getters, and any other type returns four
    // zeros.
    std::vector<int> Read(int type) const
    {
        int a = 0, b = 0, c = 0, d = 0;
        switch (type) {
        case 1:
        case 4:
            selection->GetSelectionPoint(a, b);
            return {a, b, selection->GetMouseEventType(), selection->GetButtonState(), selection->IsInSelection()};
        case 2:
            selection->GetSelectionRectangle(a, b, c, d);
            break;
        case 3:
            selection->GetSelectionLine(a, b, c, d);
            break;
        case 5:
            selection->GetSelectionEllipse(a, b, c, d);
            break;
        case 6:
            selection->GetSelectionCircle(a, b, c);
            return {a, b, c};
        case 7:
            selection->GetSelectionQuadrat(a, b, c, d);
            break;
        case 8: {
            std::vector<int> points;
            PMemVector<PixelCoordinate>* list = selection->GetSelectionPointList();
            // The list belongs to the engine; it is only read here.
            for (unsigned int i = 0; i < list->GetCount(); ++i) {
                const PixelCoordinate* p = static_cast<PixelCoordinate*>(list->ElementAddress(i));
                points.push_back(p->x);
                points.push_back(p->y);
            }
            return points;
        }
        }
        return {a, b, c, d};
    }
};

class SelectionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = new ImageFrame(nullptr, 1, 200, 160);
        view->ReplacePixelbuffer(MakeRandomImage(100, 80, 9));
        view->show();
        QApplication::processEvents();
        // A full redraw followed by event processing leaves the area painted, so the rubber-band
        // test's first grab shows the finished image.
        view->RedrawAll(true);
        QApplication::processEvents();
        area = view->GetDrawingArea();
        selection = view->GetGlobalStorage()->m_p_Selection;
        // All three tools share the fixture's one engine.
        for (Tool* t : {&a, &b, &c})
            t->selection = selection;
    }
    void TearDown() override { delete view; }

    // QTest moves (0, 0) to the widget's centre, so gestures are sent directly;
    // the rubber band test drives Qt Test's own events.
    void Press(QPoint p) { SendMousePress(area, p, Qt::LeftButton, Qt::LeftButton); }
    void Drag(QPoint p) { SendMouseMove(area, p, Qt::LeftButton); }
    void Release(QPoint p) { SendMouseRelease(area, p, Qt::LeftButton, Qt::NoButton); }
    void Hover(QPoint p) { SendMouseMove(area, p, Qt::NoButton); }
    // The first point is the press and the last the release; points between are drags, so two
    // points give a click with no drag.
    void Gesture(std::vector<QPoint> points)
    {
        Press(points.front());
        for (size_t i = 1; i + 1 < points.size(); ++i)
            Drag(points[i]);
        Release(points.back());
    }

    ImageFrame* view = nullptr;
    DrawingArea* area = nullptr;
    Selection* selection = nullptr;
    Tool a, b, c;
};
}

TEST_F(SelectionFixture, EachTypeReportsItsGesture)
{
    struct Case { int type; std::vector<QPoint> gesture; std::vector<int> expected; };
    // The point type returns the press point, not the release. The ellipse returns its start and
    // the distances to the release: |10-4| = 6 and |10-13| = 3. The circle takes the larger
    // distance, 6, as its radius. The square extends from the start by the larger side in the
    // drag's direction: (10-6, 10+6) = (4, 16), and (12, 30) gives side 20 and (30, 30). Freehand
    // drops repeated points and points along a straight run, keeping (0, 0), (3, 0) and (3, 2).
    const Case cases[] = {
        {1, {{10, 12}, {30, 20}, {31, 20}}, {10, 12, 0, 0, 1}},
        {2, {{10, 10}, {30, 20}, {4, 13}}, {10, 10, 4, 13}},
        {3, {{10, 10}, {30, 20}, {4, 13}}, {10, 10, 4, 13}},
        {5, {{10, 10}, {30, 20}, {4, 13}}, {10, 10, 6, 3}},
        {6, {{10, 10}, {30, 20}, {4, 13}}, {10, 10, 6}},
        {7, {{10, 10}, {30, 20}, {4, 13}}, {10, 10, 4, 16}},
        {7, {{10, 10}, {12, 30}}, {10, 10, 30, 30}},
        {8, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 2}}, {0, 0, 3, 0, 3, 2}},
        // A click without movement: start and end are the same point.
        {2, {{40, 41}, {40, 41}}, {40, 41, 40, 41}},
    };
    // Each case arms a fresh tool and disarms afterwards, so exactly one record per gesture is
    // expected.
    for (const Case& c : cases) {
        Tool tool;
        tool.selection = selection;
        selection->ActivateSelection(c.type, "Tool", tool.GetCallback());
        Gesture(c.gesture);
        ASSERT_EQ(tool.log.size(), 1u) << "type " << c.type;
        EXPECT_EQ(tool.log[0], "Tool:1:" + std::to_string(c.type));
        EXPECT_EQ(tool.results[0], c.expected) << "type " << c.type;
        selection->DeactivateSelection();
    }
}

TEST_F(SelectionFixture, ReportsImageCoordinatesAtTheZoomInForce)
{
    view->ReplacePixelbuffer(MakeRandomImage(300, 200, 10));
    // At zoom 2 with the view's left-top at (5, 3), window (20, 20) becomes (5 + 10, 3 + 10) =
    // (15, 13), and (8, 6) becomes (9, 6).
    view->SetZoomAndRegion(2, RectRegion(5, 3, 1, 1));
    ASSERT_EQ(view->GetLeft(), 5);
    ASSERT_EQ(view->GetTop(), 3);
    selection->ActivateSelection(2, "Rect", a.GetCallback());
    Gesture({{20, 20}, {8, 6}});
    ASSERT_EQ(a.results.size(), 1u);
    EXPECT_EQ(a.results[0], (std::vector<int>{15, 13, 9, 6}));

    selection->ActivateSelection(8, "Free", b.GetCallback());
    // Converted, these are (5, 3), (5, 3), (6, 3), (7, 3), (8, 3), (8, 4), (8, 5) and (8, 5);
    // after dropping repeats and straight runs, only the corners (5, 3), (8, 3) and (8, 5) remain.
    Gesture({{0, 0}, {1, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 2}, {6, 4}, {6, 4}});
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results[0], (std::vector<int>{5, 3, 8, 3, 8, 5}));
}

TEST_F(SelectionFixture, ContinuousSelectionReportsEveryEvent)
{
    // The continuous type reports every event, hovers included, each with reason 1.
    selection->ActivateSelection(4, "Go", a.GetCallback());
    Hover({5, 6});
    Press({7, 8});
    Drag({9, 10});
    Release({9, 10});
    ASSERT_EQ(a.results.size(), 4u);
    // point, event type, button state, button held
    EXPECT_EQ(a.results[0], (std::vector<int>{5, 6, 3, 0, 0}));
    EXPECT_EQ(a.results[1], (std::vector<int>{7, 8, 0, 0, 1}));
    EXPECT_EQ(a.results[2], (std::vector<int>{9, 10, 1, 1, 1}));
    EXPECT_EQ(a.results[3], (std::vector<int>{9, 10, 2, 1, 0}));
}

// Re-arming by the same callback ends its old arming with reason 2, carrying the old name and
// type. Arming another callback tells the previous holder the same way.
TEST_F(SelectionFixture, ArmingTellsThePreviousHolderAndShowsTheName)
{
    QMainWindow window;
    StatusBar status(window.statusBar());
    view->GetGlobalStorage()->m_p_StatusBar = &status;

    selection->ActivateSelection(2, "First", a.GetCallback());
    EXPECT_EQ(status.GetOperationText(), "First");
    selection->ActivateSelection(3, "Again", a.GetCallback());
    EXPECT_EQ(a.log, (std::vector<std::string>{"First:2:2"}));
    selection->ActivateSelection(2, "Other", b.GetCallback());
    EXPECT_EQ(a.log.back(), "Again:2:3");

    // Dropping by type and callback: another callback or type keeps it armed,
    // another name alone does not; the dropped callback is not told.
    selection->DeactivateSelection(2, "Other", a.GetCallback());
    // Type 3 does not match b's arming of type 2, so b stays armed and the next gesture still
    // reaches it.
    selection->DeactivateSelection(3, "Other", b.GetCallback());
    Gesture({{1, 1}, {5, 5}});
    EXPECT_EQ(b.log, (std::vector<std::string>{"Other:1:2"}));
    // The same type and callback under a new name still disarms, and the operation text is
    // cleared.
    selection->DeactivateSelection(2, "Renamed", b.GetCallback());
    EXPECT_EQ(status.GetOperationText(), "");
    Gesture({{1, 1}, {5, 5}});
    EXPECT_EQ(b.log.size(), 1u);
    view->GetGlobalStorage()->m_p_StatusBar = nullptr;
}

TEST_F(SelectionFixture, ShortTimePointSelectionRunsOverTheRegularOne)
{
    QMainWindow window;
    StatusBar status(window.statusBar());
    view->GetGlobalStorage()->m_p_StatusBar = &status;
    selection->ActivateSelection(2, "Shapes", a.GetCallback());
    selection->ActivateShortTimeSelection(1, "Pipette", b.GetCallback());
    EXPECT_EQ(status.GetOperationText(), "Pipette");

    // The click goes to the short-time selection: reason 1, then 2 at once;
    // the rest of that click (drags and release) is ignored.
    Gesture({{10, 11}, {20, 20}, {30, 30}});
    EXPECT_EQ(b.log, (std::vector<std::string>{"Pipette:1:1", "Pipette:2:1"}));
    EXPECT_EQ(b.results[0], (std::vector<int>{10, 11, 0, 0, 1}));
    EXPECT_TRUE(a.log.empty());
    // Once the short-time click ends, the status shows the regular holder's name again and no
    // gesture is under way.
    EXPECT_EQ(status.GetOperationText(), "Shapes");
    EXPECT_FALSE(selection->IsInSelection());

    // The next gesture reaches the regular selection again.
    Gesture({{1, 2}, {3, 4}});
    EXPECT_EQ(a.log, (std::vector<std::string>{"Shapes:1:2"}));
    EXPECT_EQ(a.results[0], (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.log.size(), 2u);
    view->GetGlobalStorage()->m_p_StatusBar = nullptr;
}

TEST_F(SelectionFixture, ShortTimeOverShortTimeEndsTheFirstWithoutIgnoring)
{
    selection->ActivateSelection(2, "Shapes", a.GetCallback());
    selection->ActivateShortTimeSelection(1, "First", b.GetCallback());
    // The second short-time arming ends the first with reason 2 and sets nothing to be ignored, so
    // the whole next gesture goes to c.
    selection->ActivateShortTimeSelection(2, "Second", c.GetCallback());
    EXPECT_EQ(b.log, (std::vector<std::string>{"First:2:1"}));
    Gesture({{5, 5}, {9, 9}, {12, 14}});
    EXPECT_EQ(c.log, (std::vector<std::string>{"Second:1:2", "Second:2:2"}));
    EXPECT_EQ(c.results[0], (std::vector<int>{5, 5, 12, 14}));
    EXPECT_TRUE(a.log.empty());
}

TEST_F(SelectionFixture, HandingBackAfterAHoverIgnoresNothing)
{
    selection->ActivateShortTimeSelection(1, "Pipette", b.GetCallback());
    Hover({3, 3});
    // A hover is not a press, so handing back here leaves nothing to ignore.
    selection->ActivateSelection(1, "Point", a.GetCallback());
    EXPECT_EQ(b.log, (std::vector<std::string>{"Pipette:2:1"}));
    Gesture({{4, 4}, {4, 4}});
    EXPECT_EQ(a.log, (std::vector<std::string>{"Point:1:1"}));

    // During a press the rest of that gesture is ignored.
    a.log.clear();
    Press({6, 6});
    EXPECT_EQ(a.log.size(), 1u);
    selection->ActivateShortTimeSelection(1, "Pipette", b.GetCallback());
    selection->ActivateSelection(1, "Point", c.GetCallback());
    // This release belongs to the press made before the hand-over, so c is not told; only the next
    // click reaches it.
    Release({6, 6});
    Gesture({{8, 8}, {8, 8}});
    EXPECT_EQ(c.log, (std::vector<std::string>{"Point:1:1"}));
    EXPECT_EQ(c.results[0][0], 8);
}

TEST_F(SelectionFixture, ShortTimeCallbackArmingARegularSelectionGetsItsEndNested)
{
    selection->ActivateSelection(2, "Shapes", a.GetCallback());
    // The copy-brush way: on its reason 1 the short-time tool arms itself as
    // the regular continuous selection.
    b.onCall = [this](Tool& tool, SelectionCallbackData* data) {
        if (data->m_i_Reason == 1 && data->m_i_SelectionType == 1)
            selection->ActivateSelection(4, "Copy", tool.GetCallback());
    };
    selection->ActivateShortTimeSelection(1, "Origin", b.GetCallback());
    Press({10, 10});
    Drag({11, 11});
    Release({12, 12});
    // Reason 2 of the short-time arming arrives from within the arming, then
    // the old regular holder is told; the drag and release are ignored.
    EXPECT_EQ(b.log, (std::vector<std::string>{"Origin:1:1", "Origin:2:1"}));
    EXPECT_EQ(a.log, (std::vector<std::string>{"Shapes:2:2"}));
    Press({20, 21});
    // b's callback now holds the continuous arming, so it logs the new name and type.
    EXPECT_EQ(b.log.back(), "Copy:1:4");
    EXPECT_EQ(b.results.back()[0], 20);
    Release({20, 21});
}

TEST_F(SelectionFixture, CallbackReArmingOnItsEndDoesNotRecurse)
{
    int calls = 0;
    a.onCall = [&](Tool& tool, SelectionCallbackData* data) {
        ++calls;
        // The cap of 100 bounds the loop if an end notification ever triggered another, so a
        // failing engine still lets the test finish.
        if (data->m_i_Reason == 2 && calls < 100)
            selection->ActivateSelection(2, "Again", tool.GetCallback());
    };
    selection->ActivateSelection(2, "Tool", a.GetCallback());
    selection->ActivateSelection(3, "Line", b.GetCallback());
    // One call proves that re-arming inside the end notification does not end that new arming
    // again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a.log, (std::vector<std::string>{"Tool:2:2"}));

    b.onCall = [&](Tool& tool, SelectionCallbackData* data) {
        if (data->m_i_Reason == 2)
            selection->ActivateShortTimeSelection(1, "Pick", tool.GetCallback());
    };
    selection->ActivateShortTimeSelection(1, "Pick", b.GetCallback());
    selection->ActivateShortTimeSelection(1, "Pick", c.GetCallback());
    // The same check for short-time arming: b re-arms on its end, and the log must stay short.
    EXPECT_LT(b.log.size(), 10u);
}

TEST_F(SelectionFixture, RubberBandLeavesNoTrace)
{
    const QImage before = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int type : {2, 3, 5, 6, 7, 8}) {
        selection->ActivateSelection(type, "Band", a.GetCallback());
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseMove(area, QPoint(40, 30));
        QTest::mouseMove(area, QPoint(60, 50));
        if (type == 2) {
            // While dragged the outline shows inverted over the image.
            const QImage during = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // XOR with 0xFFFFFF inverts the RGB channels. (40, 20) lies on the top edge of the
            // band from (20, 20) to (60, 50), and (60, 35) lies on its right edge. The interior
            // pixel (40, 35) keeps its colour.
            EXPECT_EQ(Rgb(during.pixel(40, 20)), Rgb(before.pixel(40, 20)) ^ 0xFFFFFFu);
            EXPECT_EQ(Rgb(during.pixel(60, 35)), Rgb(before.pixel(60, 35)) ^ 0xFFFFFFu);
            EXPECT_EQ(Rgb(during.pixel(40, 35)), Rgb(before.pixel(40, 35)));
            EXPECT_TRUE(selection->IsInSelection());
        }
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
        QApplication::processEvents();
        // After the release every type must leave the area exactly as it was before the press.
        EXPECT_EQ(area->grab().toImage().convertToFormat(QImage::Format_RGB32), before) << "type " << type;
        EXPECT_FALSE(selection->IsInSelection());
    }
}

TEST_F(SelectionFixture, OtherTypesOnlyRecordTheState)
{
    // Type 9 is outside the handled ones: the engine tracks the gesture but neither calls back nor
    // draws an overlay.
    selection->ActivateSelection(9, "Nothing", a.GetCallback());
    Press({3, 3});
    EXPECT_TRUE(selection->IsInSelection());
    Drag({5, 5});
    Release({8, 8});
    EXPECT_TRUE(a.log.empty());
    EXPECT_FALSE(selection->IsInSelection());
    EXPECT_EQ(selection->GetMouseEventType(), 2);
    // After the release the type is 2, and the state still shows the left button, since it is the
    // state before the event.
    EXPECT_EQ(selection->GetButtonState(), 1);
    EXPECT_EQ(area->GetOverlay().m_e_Shape, DrawingAreaOverlay::None);
}

TEST(SelectionLifetime, ADeletedEngineIsNoLongerCalled)
{
    GlobalStorage storage;
    // The pieces are built by hand on one storage, without a frame, so deleting the engine is the
    // only change.
    DrawingArea area(nullptr, &storage, 50, 50);
    Zoom zoom(&storage);
    MouseEvent mouse(&storage);
    Selection* selection = new Selection(&storage);
    Tool tool;
    tool.selection = selection;
    selection->ActivateSelection(4, "Go", tool.GetCallback());
    SendMouseMove(&area, {3, 3}, Qt::NoButton);
    EXPECT_EQ(tool.log.size(), 1u);
    delete selection;
    // Deleting the engine must remove its MouseEventArrivedCB pairing from the hub, so the next
    // move reaches no tool.
    EXPECT_FALSE(mouse.HasEventCallback(Callback(Selection::MouseEventArrivedCB, selection)));
    SendMouseMove(&area, {4, 4}, Qt::NoButton);
    EXPECT_EQ(tool.log.size(), 1u);
}

TEST_F(SelectionFixture, HandingBackBeforeAnyMouseEventIgnoresNothing)
{
    selection->ActivateShortTimeSelection(1, "Pipette", b.GetCallback());
    // Handing back before any mouse event: b gets its end with reason 2, and the following click
    // is delivered whole.
    selection->ActivateSelection(1, "Point", a.GetCallback());
    EXPECT_EQ(b.log, (std::vector<std::string>{"Pipette:2:1"}));
    Gesture({{4, 5}, {4, 5}});
    EXPECT_EQ(a.log, (std::vector<std::string>{"Point:1:1"}));
}

// A rectangle cut holds the image's pixels under the rectangle, whichever
// way it was dragged, clipped to the image, with a full selection mask.
TEST_F(SelectionFixture, RectangleCutTakesThePixelsUnderItWithAFullMask)
{
    struct Case { QPoint from, to; int x, y, w, h; };
    // Sizes are inclusive: (10, 12) to (30, 20) gives 21 x 9. In the 100 x 80 image the last case
    // is clipped to columns 90..99 and rows 70..79, that is 10 x 10.
    const Case cases[] = {
        {{10, 12}, {30, 20}, 10, 12, 21, 9},
        {{30, 20}, {10, 12}, 10, 12, 21, 9}, // dragged up and to the left
        {{90, 70}, {130, 95}, 90, 70, 10, 10}, // beyond the image's corner
    };
    PixelBuffer* image = view->GetActualPixelBuffer();
    for (const Case& c : cases) {
        selection->ActivateSelection(2, "Cut", a.GetCallback());
        Gesture({c.from, c.to});
        // The rectangle of the last gesture stays available to CutRectangle after disarming.
        selection->DeactivateSelection();
        int x = -1, y = -1;
        // The caller owns the returned buffer, and x and y receive the cut's top-left in the
        // image.
        std::unique_ptr<PixelBuffer> cut(selection->CutRectangle(image, x, y));
        ASSERT_NE(cut, nullptr) << c.from.x() << "," << c.from.y();
        EXPECT_EQ((std::vector<int>{x, y, cut->GetWidth(), cut->GetHeight()}), (std::vector<int>{c.x, c.y, c.w, c.h}));
        ASSERT_NE(cut->GetSelectionMask(), nullptr);
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
                ASSERT_EQ(cut->Get(i, j), image->Get(c.x + i, c.y + j)) << i << "," << j;
                ASSERT_TRUE(cut->IsRawSelected(i, j)) << i << "," << j;
            }
    }
    // The last rectangle lies wholly outside a smaller image: nothing.
    std::unique_ptr<PixelBuffer> small(MakeRandomImage(8, 8, 3));
    int x = 0, y = 0;
    // The last rectangle starts at (90, 70), wholly outside the 8 x 8 image, so the result is
    // null; so is the result for a null image.
    EXPECT_EQ(selection->CutRectangle(small.get(), x, y), nullptr);
    EXPECT_EQ(selection->CutRectangle(nullptr, x, y), nullptr);
}
