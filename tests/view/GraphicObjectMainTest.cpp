/*
 * Tests the per-view object model driven through real mouse events on the drawing area. The
 * fixture builds a view with a white 100x80 picture and one red rectangle in a layer named
 * "shapes". It shows the objects, arms object input and records each reported event as a (type,
 * object) pair. Tests press, drag, release and hover at widget points and then check the event
 * type sequence, the cursor shape, the object geometry and the pixels shown. In these tests widget
 * and picture coordinates coincide, since Shown(10, 10) hits the rectangle's corner.
 */
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectRectangle.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "ViewTestSupport.h"

namespace {
using Event = std::pair<int, GraphicObject*>;

class ObjectEditing : public ::testing::Test
{
protected:
    // The picture is replaced and shown before the drawing area is fetched. The callback is set
    // before input is armed, and the final redraw paints the rectangle so pixel checks start from
    // a drawn view.
    void SetUp() override
    {
        view = new ImageFrame(nullptr, 1, 200, 160);
        PixelBuffer* picture = new PixelBuffer(100, 80, 32, true, true, true);
        picture->Clean(0xFFFFFF);
        view->ReplacePixelbuffer(picture);
        view->show();
        QApplication::processEvents();
        area = view->GetDrawingArea();
        objects = view->GetGlobalStorage()->m_p_GraphicObjectMain;
        layer = objects->CreateLayer("shapes");
        rect = new GraphicObjectRectangle(10, 10, 50, 40);
        rect->SetColor(0xFF0000);
        layer->AddObject(rect);
        objects->SetVisible(true);
        objects->SetEventCallback(Callback(Record, this));
        objects->ActivateInput(true);
        view->RedrawAll(true);
        QApplication::processEvents();
    }
    void TearDown() override { delete view; }

    // Static trampoline: self is the fixture and data is the event being reported.
    static void* Record(void* self, void* data)
    {
        const GraphicObjectMainEvent* e = static_cast<GraphicObjectMainEvent*>(data);
        static_cast<ObjectEditing*>(self)->events.push_back({e->m_i_Type, e->m_p_Object});
        return nullptr;
    }
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (const Event& e : events)
            t.push_back(e.first);
        return t;
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(area, Qt::LeftButton, mods, p);
    }
    void Drag(QPoint p) { QTest::mouseMove(area, p); }
    void Release(QPoint p) { QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, p); }
    // Unlike Drag, this moves with no button held, which is what hovering needs.
    void Hover(QPoint p) { SendMouseMove(area, p, Qt::NoButton); }
    Pixel Shown(int x, int y) const { return Rgb(area->GetImage()->pixel(x, y)); }
    // Integer corners of the object's region, as start x, start y, end x, end y.
    static std::vector<int> Box(GraphicObject* o)
    {
        const RectRegion r = o->GetSize();
        return {r.GetStartX(), r.GetStartY(), r.GetEndX(), r.GetEndY()};
    }

    ImageFrame* view = nullptr;
    DrawingArea* area = nullptr;
    GraphicObjectMain* objects = nullptr;
    GraphicObjectLayer* layer = nullptr;
    GraphicObjectRectangle* rect = nullptr;
    std::vector<Event> events;
};
}

TEST(ObjectModel, EveryViewHasOneHiddenUntilShown)
{
    ImageFrame view(nullptr, 1, 100, 80);
    GraphicObjectMain* objects = view.GetGlobalStorage()->m_p_GraphicObjectMain;
    ASSERT_NE(objects, nullptr);
    EXPECT_FALSE(objects->IsVisible());
    // The default work colour, which later frames selected objects.
    EXPECT_EQ(objects->GetWorkColor(), 0xEEEEEEu);
    EXPECT_EQ(objects->GetActiveInputLayer(), nullptr);
    GraphicObjectLayer* first = objects->CreateLayer("one");
    GraphicObjectLayer* second = objects->CreateLayer("two");
    // The first layer created becomes the active input layer; later ones do not replace it.
    EXPECT_EQ(objects->GetActiveInputLayer(), first);
    EXPECT_EQ(objects->GetLayerCount(), 2);
    EXPECT_EQ(objects->GetLayer(1), second);
    EXPECT_EQ(objects->GetLayer(2), nullptr);

    std::vector<int> types;
    auto record = [](void* self, void* data) -> void* {
        static_cast<std::vector<int>*>(self)->push_back(static_cast<GraphicObjectMainEvent*>(data)->m_i_Type);
        return nullptr;
    };
    objects->SetEventCallback(Callback(record, &types));
    // An unknown name gives nullptr and keeps the active layer, yet it still reports type 5, as
    // the {5, 5} check shows.
    EXPECT_EQ(objects->SetActiveLayer("nope"), nullptr);
    EXPECT_EQ(objects->GetActiveInputLayer(), first);
    EXPECT_EQ(objects->SetActiveLayer("two"), second);
    EXPECT_EQ(types, (std::vector<int>{5, 5}));

    // Arming again, or another tool arming, ends the object input.
    types.clear();
    objects->ActivateInput(true);
    objects->ActivateInput(true);
    EXPECT_EQ(types, std::vector<int>{5});
    objects->ActivateInput(false);
    // Arming another tool after input was switched off adds no event.
    view.GetGlobalStorage()->m_p_Selection->ActivateSelection(2, "Other", Callback());
    EXPECT_EQ(types, std::vector<int>{5}) << "switched off input ends silently";
}

TEST_F(ObjectEditing, SelectAndMoveReportEventsAndRedraw)
{
    EXPECT_EQ(Shown(10, 10), 0xFF0000u);
    Press(QPoint(30, 25));
    EXPECT_TRUE(rect->IsSelected());
    EXPECT_EQ(events, (std::vector<Event>{{2, rect}}));
    EXPECT_EQ(Shown(10, 10), 0xEEEEEEu) << "selected objects are framed in the work colour";
    EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor);

    Drag(QPoint(33, 27));
    Drag(QPoint(35, 30));
    Release(QPoint(35, 30));
    // The press at (30, 25) and release at (35, 30) shift the box by 5 on both axes.
    EXPECT_EQ(Box(rect), (std::vector<int>{15, 15, 55, 45}));
    // Select (2), then one 0 per drag step carrying rect, then 1 on release carrying nullptr.
    EXPECT_EQ(Types(), (std::vector<int>{2, 0, 0, 1}));
    EXPECT_EQ(events[1].second, rect);
    EXPECT_EQ(events[3].second, nullptr);
    EXPECT_EQ(Shown(10, 10), 0xFFFFFFu) << "the old place is redrawn";
    EXPECT_EQ(Shown(15, 15), 0xEEEEEEu);
    EXPECT_EQ(Shown(55, 30), 0xEEEEEEu);

    // Pressing again on the same object drops and reselects it.
    events.clear();
    Press(QPoint(30, 30));
    Release(QPoint(30, 30));
    // Pressing a selected object reports deselect (3) and then select (2).
    EXPECT_EQ(Types(), (std::vector<int>{3, 2}));
}

TEST_F(ObjectEditing, HoverShowsTheHandleCursors)
{
    rect->SelectObject(true);
    // Points just inside the edges fall in handle bands: corners give diagonal cursors and edge
    // middles straight ones. The centre gives the move cursor and outside gives the arrow.
    const std::pair<QPoint, Qt::CursorShape> table[] = {
        {{12, 12}, Qt::SizeFDiagCursor}, {{48, 12}, Qt::SizeBDiagCursor}, {{30, 12}, Qt::SizeVerCursor},
        {{12, 38}, Qt::SizeBDiagCursor}, {{48, 38}, Qt::SizeFDiagCursor}, {{12, 25}, Qt::SizeHorCursor},
        {{48, 25}, Qt::SizeHorCursor},   {{30, 25}, Qt::SizeAllCursor},   {{30, 60}, Qt::ArrowCursor},
    };
    for (auto [p, shape] : table) {
        Hover(p);
        EXPECT_EQ(area->cursor().shape(), shape) << p.x() << "," << p.y();
    }
    // Hovering changes only the cursor and reports nothing.
    EXPECT_TRUE(events.empty());
}

TEST_F(ObjectEditing, ResizeByACornerStopsAtTheOppositeEdge)
{
    rect->SelectObject(true);
    Press(QPoint(12, 12));
    EXPECT_EQ(area->cursor().shape(), Qt::SizeFDiagCursor);
    Drag(QPoint(20, 5));
    // The top-left handle sets the left edge to 20 and the top edge to 5.
    EXPECT_EQ(Box(rect), (std::vector<int>{20, 5, 50, 40}));
    Drag(QPoint(30, 60));
    Release(QPoint(30, 60));
    // At y = 60 the point lies below the bottom edge at 40, so only the left edge moves, to 30.
    EXPECT_EQ(Box(rect), (std::vector<int>{30, 5, 50, 40})) << "the top holds while below the bottom edge";
    EXPECT_EQ(Types(), (std::vector<int>{3, 2, 4, 4})) << "no finished event after a resize";
    EXPECT_EQ(Shown(30, 5), 0xEEEEEEu);
    EXPECT_EQ(Shown(10, 10), 0xFFFFFFu);

    // The right edge by its handle.
    events.clear();
    // The right edge handle at x = 50; dragging it to 70 moves only that edge.
    Press(QPoint(50, 25));
    Drag(QPoint(70, 25));
    Release(QPoint(70, 25));
    EXPECT_EQ(Box(rect), (std::vector<int>{30, 5, 70, 40}));
    EXPECT_EQ(Types(), (std::vector<int>{3, 2, 4}));
}

TEST_F(ObjectEditing, PressesThatSelectNothing)
{
    rect->SelectObject(true);
    // In the outer half of the top band: no object there, so no resize.
    Press(QPoint(30, 7));
    Drag(QPoint(30, 0));
    Release(QPoint(30, 0));
    EXPECT_FALSE(rect->IsSelected());
    EXPECT_EQ(Box(rect), (std::vector<int>{10, 10, 50, 40}));
    EXPECT_EQ(Types(), std::vector<int>{3});

    // Control on the only object under the mouse, already selected.
    rect->SelectObject(true);
    events.clear();
    // Control on an already selected object toggles it off and reports only 3.
    Press(QPoint(30, 25), Qt::ControlModifier);
    Release(QPoint(30, 25));
    EXPECT_FALSE(rect->IsSelected());
    EXPECT_EQ(Types(), std::vector<int>{3});
}

TEST_F(ObjectEditing, PointsMoveAndLineEndsFollowTheMouse)
{
    GraphicObjectPoint* point = new GraphicObjectPoint(80, 60);
    layer->AddObject(point);
    Press(QPoint(80, 60));
    EXPECT_TRUE(point->IsSelected());
    EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor) << "points are moved, never resized";
    Drag(QPoint(82, 63));
    Release(QPoint(82, 63));
    // The drag offset of (2, 3) moves the point from (80, 60) to (82, 63).
    EXPECT_EQ(point->GetPosition().GetX(), 82.0f);
    EXPECT_EQ(point->GetPosition().GetY(), 63.0f);

    GraphicObjectLine* line = new GraphicObjectLine(60, 20, 90, 50);
    line->SetAllowsLineEndMovement(true);
    layer->AddObject(line);
    line->SelectObject(true);
    point->SelectObject(false);
    events.clear();
    // Within 4 pixels of the start, which also lies in a resize band.
    Press(QPoint(62, 21));
    EXPECT_EQ(area->cursor().shape(), Qt::CrossCursor);
    Drag(QPoint(70, 5));
    Release(QPoint(70, 5));
    EXPECT_EQ(line->GetStartPoint().GetX(), 70.0f);
    EXPECT_EQ(line->GetStartPoint().GetY(), 5.0f);
    EXPECT_EQ(line->GetEndPoint().GetX(), 90.0f);
    EXPECT_EQ(Types(), (std::vector<int>{3, 2, 4}));
}

TEST_F(ObjectEditing, ReceiverMayDeleteObjectsWhileBeingTold)
{
    GraphicObjectRectangle* other = new GraphicObjectRectangle(60, 10, 80, 30);
    layer->AddObject(other);
    rect->SelectObject(true);
    other->SelectObject(true);
    struct Deleter
    {
        GraphicObjectLayer* layer;
        int calls = 0;
    } deleter{layer};
    // This callback deletes each object as its deselect (3) is reported.
    objects->SetEventCallback(Callback(
        [](void* self, void* data) -> void* {
            Deleter* d = static_cast<Deleter*>(self);
            GraphicObjectMainEvent* e = static_cast<GraphicObjectMainEvent*>(data);
            ++d->calls;
            if (e->m_i_Type == 3)
                d->layer->DeleteObject(e->m_p_Object);
            return nullptr;
        },
        &deleter));
    RectRegion changed = objects->DeselectAllObjects();
    EXPECT_FALSE(changed.IsEmpty());
    // Both objects are reported and deleted, and the returned region still covers what changed.
    EXPECT_EQ(deleter.calls, 2) << "deleting one must not skip the next";
    EXPECT_EQ(layer->GetObjectCount(), 0);
}
