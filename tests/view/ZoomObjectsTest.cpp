/*
 * Checks how Zoom draws graphic objects into a QImage, pixel by pixel, at factor 1, at magnifying
 * factors and at -2, which halves. ObjectCanvas bundles a storage, an object list and a Zoom over
 * a 64 x 64 target. Draw fills the target with a marker colour and draws one object; Render draws
 * a picture and then the visible layers into one area. Touched then lists every changed pixel. The
 * tests cover each object kind and checks partial redraws against full ones and layer order. Using
 * the Tracer, they also confirm that far objects are skipped and that huge lines and ellipses draw
 * only what the area shows.
 */
#include <functional>
#include <set>
#include <utility>

#include <QImage>
#include <gtest/gtest.h>

#include "Tracer.h"

#include "GlobalStorage.h"
#include "GraphicObjectAttribute.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectRectangle.h"
#include "GraphicObjectSpline.h"
#include "PixelBuffer.h"
#include "ViewTestSupport.h"
#include "Zoom.h"

namespace {
// A fill colour no test object draws with, so any other value marks a drawn pixel.
constexpr Pixel k_Empty = 0x123456;
using Pixels = std::set<std::pair<int, int>>;

// A renderer on a 64 x 64 off-screen image over a 200 x 200 picture.
struct ObjectCanvas
{
    // Declared first, so it already exists when objects and zoom receive its address.
    GlobalStorage storage;
    GraphicObjectMain objects{&storage};
    Zoom zoom{&storage};
    QImage target{64, 64, QImage::Format_RGB32};

    // The pointer is cleared in the destructor's body, which runs before the members are
    // destroyed, so storage never points at a destroyed list.
    ObjectCanvas() { storage.m_p_GraphicObjectMain = &objects; }
    ~ObjectCanvas() { storage.m_p_GraphicObjectMain = nullptr; }

    // The area is in window pixels and defaults to the whole target.
    void Draw(GraphicObject* object, int factor, RectRegion area = RectRegion(0, 0, 64, 64))
    {
        target.fill(k_Empty);
        Place(factor, area);
        zoom.ZoomDrawSingleObject(object);
    }
    // The source origin is always (0, 0), and the destination is bounded by a 200 x 200 maximum,
    // as for a view over a 200 x 200 picture.
    void Place(int factor, RectRegion area)
    {
        zoom.SetZoomFactor(factor);
        zoom.SetSourceLeftTop(0, 0);
        zoom.SetDestinationImage(&target);
        zoom.SetDestinationArea(area);
        zoom.SetMaximumPossibleDestinationArea(RectRegion(0, 0, 200, 200));
    }
    // The whole rendering of a view (picture, then visible layers) of one area.
    void Render(PixelBuffer* picture, int factor, RectRegion area)
    {
        zoom.SetSourceBuffer(picture);
        Place(factor, area);
        zoom.DoZoom();
    }
    Pixel At(int x, int y) const { return Rgb(target.pixel(x, y)); }
    Pixels Touched() const
    {
        Pixels set;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                if (At(x, y) != k_Empty)
                    set.insert({x, y});
        return set;
    }
};

// A one-pixel border with both corners inclusive; for example, (2, 2) to (5, 4) gives 14 pixels.
Pixels Outline(int x0, int y0, int x1, int y1)
{
    Pixels set;
    for (int x = x0; x <= x1; ++x) {
        set.insert({x, y0});
        set.insert({x, y1});
    }
    for (int y = y0; y <= y1; ++y) {
        set.insert({x0, y});
        set.insert({x1, y});
    }
    return set;
}

// The caller owns the returned polygon.
GraphicObjectPolygon* ObjectPolygon(std::initializer_list<std::pair<float, float>> points, bool closed)
{
    GraphicObjectPolygon* p = new GraphicObjectPolygon();
    for (auto [x, y] : points)
        p->AddCoordinate(GeoCoordinate(x, y));
    p->SetClosedFigure(closed);
    return p;
}
}

// At factor 1, (0, 0)-(3, 1) steps from row 0 to row 1 halfway, and the reversed line gives the
// same pixels. At factor 3 each end sits at the centre of its 3 x 3 block: (0, 0) goes to (1, 1)
// and (3, 1) to (10, 4). At -2, (0, 0)-(6, 2) halves onto the factor-1 line (0, 0)-(3, 1).
TEST(ZoomObjects, LinesAtEachFactor)
{
    struct Case
    {
        float x1, y1, x2, y2;
        int factor;
        Pixels expected;
    } cases[] = {
        {0, 0, 3, 1, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 2, 2, 1, {{0, 0}, {1, 1}, {2, 2}}},
        // Magnified ends land in the middle of their 3 x 3 blocks.
        {0, 0, 3, 1, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
        {0, 0, 6, 2, -2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        // Entirely left of the picture: nothing.
        {-20, 5, -10, 5, 1, {}},
    };
    ObjectCanvas canvas;
    for (const Case& c : cases) {
        GraphicObjectLine line(c.x1, c.y1, c.x2, c.y2);
        line.SetColor(0x00FF00);
        canvas.Draw(&line, c.factor);
        // Compares whole sets, so a stray pixel fails as surely as a missing one.
        EXPECT_EQ(canvas.Touched(), c.expected) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " f" << c.factor;
        for (auto [x, y] : c.expected)
            EXPECT_EQ(canvas.At(x, y), 0x00FF00u);
    }
}

// The marker is a diagonal cross with arms of 5 plus the four orthogonal neighbours, in the
// point's colour, edged by a contrast colour. Its size is the same at every factor. The centre
// follows the zoom: 10 maps to 31 at factor 3 (the middle of block 30..32) and to 5 at -2. Red and
// blue get a white edge, and white gets a black one.
TEST(ZoomObjects, PointMarkerKeepsItsSizeAndContrast)
{
    struct Case
    {
        int factor, cx, cy;
        Pixel color, contrast;
    } cases[] = {{1, 10, 10, 0xFF0000, 0xFFFFFF}, {1, 10, 10, 0xFFFFFF, 0x000000},
                 {3, 31, 31, 0xFF0000, 0xFFFFFF}, {-2, 5, 5, 0x0000FF, 0xFFFFFF}};
    ObjectCanvas canvas;
    for (const Case& c : cases) {
        GraphicObjectPoint point(10.0f, 10.0f);
        point.SetColor(c.color);
        canvas.Draw(&point, c.factor);
        Pixels cross{{c.cx + 1, c.cy}, {c.cx - 1, c.cy}, {c.cx, c.cy + 1}, {c.cx, c.cy - 1}};
        for (int i = -5; i <= 5; ++i) {
            cross.insert({c.cx + i, c.cy + i});
            cross.insert({c.cx + i, c.cy - i});
        }
        Pixels ring;
        // Beside each diagonal arm, at steps 1..4, the pixels offset by one more in x or in y form
        // the contrast edge.
        for (int i = 1; i <= 4; ++i)
            for (int sx : {-1, 1})
                for (int sy : {-1, 1}) {
                    ring.insert({c.cx + sx * (i + 1), c.cy + sy * i});
                    ring.insert({c.cx + sx * i, c.cy + sy * (i + 1)});
                }
        Pixels all = cross;
        all.insert(ring.begin(), ring.end());
        EXPECT_EQ(canvas.Touched(), all) << "f" << c.factor;
        for (auto [x, y] : cross)
            EXPECT_EQ(canvas.At(x, y), c.color) << x << "," << y;
        for (auto [x, y] : ring)
            EXPECT_EQ(canvas.At(x, y), c.contrast) << x << "," << y;
    }
}

TEST(ZoomObjects, RectanglesAndTheSelectionBorder)
{
    ObjectCanvas canvas;
    GraphicObjectRectangle rect(2, 2, 5, 4);
    rect.SetColor(0xFF00FF);
    canvas.Draw(&rect, 1);
    EXPECT_EQ(canvas.Touched(), Outline(2, 2, 5, 4));
    // At factor 3 corners go to block centres: 2 * 3 + 1 = 7, 5 * 3 + 1 = 16 and 4 * 3 + 1 = 13.
    // At -2, truncated halves give (1, 1)-(2, 2).
    canvas.Draw(&rect, 3);
    EXPECT_EQ(canvas.Touched(), Outline(7, 7, 16, 13));
    canvas.Draw(&rect, -2);
    EXPECT_EQ(canvas.Touched(), Outline(1, 1, 2, 2));

    // A selected rectangle keeps its outline but is drawn in 0xEEEEEE instead of its colour.
    rect.SelectObject(true);
    canvas.Draw(&rect, 1);
    EXPECT_EQ(canvas.Touched(), Outline(2, 2, 5, 4));
    for (auto [x, y] : Outline(2, 2, 5, 4))
        EXPECT_EQ(canvas.At(x, y), 0xEEEEEEu);
}

TEST(ZoomObjects, Ellipses)
{
    ObjectCanvas canvas;
    struct Case
    {
        float x1, y1, x2, y2;
        int factor;
        Pixels expected;
    } cases[] = {
        {0, 0, 10, 1, 1, {{0, 0}, {10, 0}}},
        {0, 0, 10, 0, 1, {}},
        {0, 0, 2, 0.2f, 3, {{0, 0}, {6, 0}}},
        {0, 0, 4, 4, 1, {{0, 2}, {4, 2}, {0, 1}, {1, 1}, {3, 1}, {4, 1}, {0, 3}, {1, 3}, {3, 3}, {4, 3},
                         {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
        {0, 0, 8, 8, -2, {{0, 2}, {4, 2}, {0, 1}, {1, 1}, {3, 1}, {4, 1}, {0, 3}, {1, 3}, {3, 3}, {4, 3},
                          {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
    };
    // A one-row-high box draws only its two end pixels, and a zero-high box draws nothing. At -2,
    // the box (0, 0)-(8, 8) draws the same 18 pixels as (0, 0)-(4, 4) at factor 1.
    for (const Case& c : cases) {
        GraphicObjectEllipse ellipse(c.x1, c.y1, c.x2, c.y2);
        canvas.Draw(&ellipse, c.factor);
        EXPECT_EQ(canvas.Touched(), c.expected) << c.x2 << "," << c.y2 << " f" << c.factor;
    }
}

TEST(ZoomObjects, PolygonsOpenAndClosed)
{
    ObjectCanvas canvas;
    Pixels open;
    for (int x = 1; x <= 5; ++x)
        open.insert({x, 1});
    for (int y = 1; y <= 4; ++y)
        open.insert({5, y});
    Pixels closed = open;
    // Closing adds the edge from (5, 4) back to (1, 1), whose new pixels are (2, 2), (3, 2) and
    // (4, 3).
    closed.insert({{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}});
    for (bool isClosed : {false, true}) {
        std::unique_ptr<GraphicObjectPolygon> p(ObjectPolygon({{1, 1}, {5, 1}, {5, 4}}, isClosed));
        canvas.Draw(p.get(), 1);
        EXPECT_EQ(canvas.Touched(), isClosed ? closed : open);
    }
    // A closed polygon without points draws nothing.
    std::unique_ptr<GraphicObjectPolygon> empty(ObjectPolygon({}, true));
    canvas.Draw(empty.get(), 1);
    EXPECT_TRUE(canvas.Touched().empty());
}

TEST(ZoomObjects, SplinesStayInTheirHullAndConnected)
{
    ObjectCanvas canvas;
    for (bool closed : {false, true}) {
        GraphicObjectSpline spline;
        for (auto [x, y] : {std::pair{4, 4}, {30, 20}, {56, 4}})
            spline.AddCoordinate(GeoCoordinate(float(x), float(y)));
        spline.SetClosedFigure(closed);
        canvas.Draw(&spline, 1);
        const Pixels drawn = canvas.Touched();
        ASSERT_FALSE(drawn.empty());
        // Only the open spline must pass through its end points.
        if (!closed) {
            EXPECT_TRUE(drawn.count({4, 4}));
            EXPECT_TRUE(drawn.count({56, 4}));
        }
        for (auto [x, y] : drawn) {
            // Every pixel stays inside the control points' bounding box, (4, 4)-(56, 20).
            EXPECT_TRUE(x >= 4 && x <= 56 && y >= 4 && y <= 20) << x << "," << y;
        }
        // Every drawn pixel has a drawn 8-neighbour: the flattened pieces join.
        for (auto [x, y] : drawn) {
            bool joined = false;
            for (int dy = -1; dy <= 1 && !joined; ++dy)
                for (int dx = -1; dx <= 1 && !joined; ++dx)
                    joined = (dx || dy) && drawn.count({x + dx, y + dy});
            EXPECT_TRUE(joined) << x << "," << y;
        }
    }
    GraphicObjectSpline empty;
    empty.AddCoordinate(GeoCoordinate(5, 5));
    // A spline emptied after use draws nothing.
    empty.RemoveAllCoordinates();
    canvas.Draw(&empty, 1);
    EXPECT_TRUE(canvas.Touched().empty());
}

TEST(ZoomObjects, ImageObjectsShowOnlyTheirSelectedPixels)
{
    // A 2 x 2 picture whose top-left and bottom-right pixels are selected.
    auto makeImage = [](bool active) {
        // The fourth constructor argument gives the buffer a selection mask, which the lambda
        // fills.
        PixelBuffer* image = new PixelBuffer(2, 2, 32, true, false, false);
        image->Set(0, 0, 0x111111);
        image->Set(1, 0, 0x222222);
        image->Set(0, 1, 0x333333);
        image->Set(1, 1, 0x444444);
        image->GetSelectionMask()->Set(0, 0, 1);
        image->GetSelectionMask()->Set(1, 1, 1);
        image->SetSelectionMaskActive(active);
        return image;
    };
    ObjectCanvas canvas;
    struct Case
    {
        float x1, y1, x2, y2;
        int factor;
    } cases[] = {{2, 2, 5, 5, 1}, {4, 4, 11, 11, -2}};
    for (const Case& c : cases) {
        GraphicObjectImage object(c.x1, c.y1, makeImage(true));
        // The endpoint attribute holds the box's far corner, so the picture is stretched over (x1,
        // y1)-(x2, y2).
        object.GetAttribute(GraphicAttributeTypeEndpoint)->m_gc_Point.SetXY(c.x2, c.y2);
        object.SetColor(0x00FF00);
        canvas.Draw(&object, c.factor);
        // Window (2,2)-(5,5): 2 x 2 blocks per source pixel.
        for (int y = 2; y <= 5; ++y)
            for (int x = 2; x <= 5; ++x) {
                const bool tl = x <= 3 && y <= 3, br = x >= 4 && y >= 4;
                const bool edge = x == 2 || x == 5 || y == 2 || y == 5;
                const Pixel want = tl ? 0x111111 : br ? 0x444444 : edge ? 0x00FF00 : k_Empty;
                EXPECT_EQ(canvas.At(x, y), want) << x << "," << y << " f" << c.factor;
            }
        // Of the 16 pixels, only the two interior pixels of the unselected blocks, (4, 3) and (3,
        // 4), stay empty.
        EXPECT_EQ(canvas.Touched().size(), 16u - 2u);
    }

    GraphicObjectImage big(2, 2, makeImage(true));
    big.GetAttribute(GraphicAttributeTypeEndpoint)->m_gc_Point.SetXY(5, 5);
    // No colour is set, so the object's own default shows where the picture's pixels do not. The
    // selected blocks meet between window columns and rows 11 and 12.
    canvas.Draw(&big, 3);
    EXPECT_EQ(canvas.At(6, 6), 0x111111u);
    EXPECT_EQ(canvas.At(11, 11), 0x111111u);
    EXPECT_EQ(canvas.At(12, 12), 0x444444u);
    EXPECT_EQ(canvas.At(15, 15), 0x444444u);
    EXPECT_EQ(canvas.At(12, 6), k_Empty);
    EXPECT_EQ(canvas.At(16, 16), big.GetColor());
    EXPECT_EQ(canvas.At(7, 12), big.GetColor());

    // Without an active mask only the outline shows.
    GraphicObjectImage plain(2, 2, makeImage(false));
    plain.GetAttribute(GraphicAttributeTypeEndpoint)->m_gc_Point.SetXY(5, 5);
    canvas.Draw(&plain, 1);
    EXPECT_EQ(canvas.Touched(), Outline(2, 2, 5, 5));

    // Transparent: half of what lies below, half of the picture.
    canvas.zoom.DrawObjectImagesTransparent(true);
    canvas.Draw(&big, 1);
    // Transparent drawing merges what already lies in the target, k_Empty here, with the picture's
    // pixel.
    EXPECT_EQ(canvas.At(3, 3), Zoom::MergeColors(k_Empty, 0x111111));
    canvas.zoom.DrawObjectImagesTransparent(false);

    // An inverted box read from a document has no scale: outline only, no crash.
    GraphicObjectImage inverted(2, 2, makeImage(true));
    inverted.GetAttribute(GraphicAttributeTypeEndpoint)->m_gc_Point.SetXY(1, 1);
    // The endpoint (1, 1) lies above and to the left of the start (2, 2).
    canvas.Draw(&inverted, 1);
    EXPECT_EQ(canvas.At(3, 3), k_Empty);
}

TEST(ZoomObjects, PartialRedrawEqualsFullRedrawInsideTheArea)
{
    std::vector<std::function<GraphicObject*()>> makers = {
        [] { return new GraphicObjectPoint(9, 7); },
        [] { return new GraphicObjectLine(1, 2, 17, 11); },
        [] { return new GraphicObjectRectangle(3, 2, 14, 12); },
        [] { return new GraphicObjectEllipse(2, 3, 16, 13); },
        [] { return ObjectPolygon({{1, 1}, {15, 4}, {6, 14}}, true); },
        [] {
            GraphicObjectSpline* s = new GraphicObjectSpline();
            for (auto [x, y] : {std::pair{2, 2}, {12, 14}, {17, 3}})
                s->AddCoordinate(GeoCoordinate(float(x), float(y)));
            return s;
        },
        [] {
            PixelBuffer* image = new PixelBuffer(3, 3, 32, true, false, false);
            for (int i = 0; i < 9; ++i) {
                image->Set(i % 3, i / 3, 0x010101u * unsigned(i + 1));
                image->GetSelectionMask()->Set(i % 3, i / 3, i % 2);
            }
            image->SetSelectionMaskActive(true);
            return new GraphicObjectImage(2, 3, image);
        },
    };
    // Start x, start y, width and height, as Draw's default of (0, 0, 64, 64) for the whole target
    // shows.
    const RectRegion part(9, 8, 13, 11);
    ObjectCanvas full, partial;
    for (size_t k = 0; k < makers.size(); ++k) {
        std::unique_ptr<GraphicObject> object(makers[k]());
        // Every second object is drawn selected, so both colour paths are compared.
        object->SelectObject(k % 2 == 1);
        for (int factor : {1, 3, -2}) {
            full.Draw(object.get(), factor);
            partial.Draw(object.get(), factor, part);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Inside the area the partial draw must match the full one exactly; outside
                    // it, nothing may be touched.
                    const Pixel want = part.PointInRegion(x, y) ? full.At(x, y) : k_Empty;
                    ASSERT_EQ(partial.At(x, y), want) << "object " << k << " f" << factor << " at " << x << "," << y;
                }
        }
    }

    // Through the view's layers, a redraw in small tiles skips far objects
    // and still matches one redraw of everything.
    PixelBuffer picture(200, 200, 32, false, false, false);
    picture.Clean(0xFFFFFF);
    GraphicObjectLayer* layer = full.objects.CreateLayer("all");
    partial.objects.CreateLayer("all");
    for (size_t k = 0; k < makers.size(); ++k) {
        GraphicObject* object = makers[k]();
        // Every third object is selected, and the objects are moved by (3k, 2k) so they spread
        // over the tiles.
        object->SelectObject(k % 3 == 0);
        object->MoveOffset(float(k * 3), float(k * 2));
        layer->AddObject(object);
    }
    partial.storage.m_p_GraphicObjectMain = &full.objects;
    full.objects.SetVisible(true);
    for (int factor : {1, 3, -2}) {
        full.target.fill(k_Empty);
        full.Render(&picture, factor, RectRegion(0, 0, 64, 64));
        partial.target.fill(k_Empty);
        // 7 x 6 tiles cover the target, and each Render draws only its own tile.
        for (int ty = 0; ty < 64; ty += 6)
            for (int tx = 0; tx < 64; tx += 7)
                partial.Render(&picture, factor, RectRegion(tx, ty, 7, 6));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(partial.At(x, y), full.At(x, y)) << "f" << factor << " at " << x << "," << y;
    }
    partial.storage.m_p_GraphicObjectMain = &partial.objects;
}

TEST(ZoomObjects, PointZoomSizeCoversTheMarker)
{
    ObjectCanvas canvas;
    GraphicObjectPoint point(20, 20);
    const RectRegion size = point.GetSize();
    // The marker keeps its window size, so its margin in image units shrinks as magnification
    // grows: 6 at factor 1, 2 at factor 4 and 10 at -2.
    for (auto [factor, grow] : {std::pair{1, 6}, {4, 2}, {-2, 10}}) {
        canvas.zoom.SetZoomFactor(factor);
        const RectRegion r = canvas.zoom.GetObjectPointZoomSize(&point);
        EXPECT_EQ(r.GetStartX(), size.GetStartX() - grow) << factor;
        EXPECT_EQ(r.GetStartY(), size.GetStartY() - grow) << factor;
        EXPECT_EQ(r.GetEndX(), size.GetEndX() + grow) << factor;
        EXPECT_EQ(r.GetEndY(), size.GetEndY() + grow) << factor;
    }
}

TEST(ZoomObjects, RenderingDrawsVisibleLayersInOrderOverThePicture)
{
    ObjectCanvas canvas;
    PixelBuffer picture(64, 64, 32, false, false, false);
    picture.Clean(0xFFFFFF);
    GraphicObjectLayer* bottom = canvas.objects.CreateLayer("bottom");
    GraphicObjectLayer* top = canvas.objects.CreateLayer("top");
    GraphicObjectLine* under = new GraphicObjectLine(0, 5, 20, 5);
    under->SetColor(0xFF0000);
    bottom->AddObject(under);
    GraphicObjectLine* over = new GraphicObjectLine(10, 0, 10, 20);
    over->SetColor(0x0000FF);
    top->AddObject(over);

    auto render = [&] {
        canvas.target.fill(k_Empty);
        canvas.zoom.SetSourceBuffer(&picture);
        canvas.zoom.SetZoomFactor(1);
        canvas.zoom.SetDestinationImage(&canvas.target);
        canvas.zoom.SetDestinationArea(RectRegion(0, 0, 64, 64));
        canvas.zoom.SetMaximumPossibleDestinationArea(RectRegion(0, 0, 64, 64));
        canvas.zoom.DoZoom();
    };
    render();
    // The object list is hidden until SetVisible(true), so only the white picture shows.
    EXPECT_EQ(canvas.At(10, 5), 0xFFFFFFu) << "the overlay starts hidden";
    canvas.objects.SetVisible(true);
    render();
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    // The top layer is drawn after the bottom one, so at the crossing (10, 5) its blue covers the
    // red.
    EXPECT_EQ(canvas.At(10, 5), 0x0000FFu);
    top->SetVisible(false);
    render();
    // With the top layer hidden, the red line shows at the crossing and the picture shows where
    // the blue line was.
    EXPECT_EQ(canvas.At(10, 5), 0xFF0000u);
    EXPECT_EQ(canvas.At(10, 15), 0xFFFFFFu);
}

TEST(ZoomObjects, RedrawOfAnAreaDrawsOnlyTheObjectsNearIt)
{
    ObjectCanvas canvas;
    PixelBuffer picture(64, 64, 32, false, false, false);
    picture.Clean(0xFFFFFF);
    canvas.objects.SetVisible(true);
    GraphicObjectLayer* layer = canvas.objects.CreateLayer("shapes");
    layer->AddObject(new GraphicObjectRectangle(2, 2, 8, 8));
    layer->AddObject(new GraphicObjectEllipse(40, 40, 50, 50));
    // The Tracer module named "Zoom" is found by name; its trace on stderr shows which object
    // drawers ran.
    int module = -1;
    for (int i = 0; i < Tracer::GetNumberOfModules(); ++i)
        if (Tracer::GetEntry(i).m_qs_Name == "Zoom")
            module = i;
    ASSERT_GE(module, 0);
    for (int factor : {1, 3, -2}) {
        canvas.zoom.SetSourceBuffer(&picture);
        canvas.zoom.SetZoomFactor(factor);
        canvas.zoom.SetDestinationImage(&canvas.target);
        canvas.zoom.SetDestinationArea(RectRegion(0, 0, 4, 4));
        canvas.zoom.SetMaximumPossibleDestinationArea(RectRegion(0, 0, 64, 64));
        Tracer::SetActive(module, true);
        testing::internal::CaptureStderr();
        canvas.zoom.DoZoom();
        const std::string err = testing::internal::GetCapturedStderr();
        Tracer::SetActive(module, false);
        // For the 4 x 4 area at the top-left, the nearby rectangle must be drawn and the ellipse
        // at (40, 40)-(50, 50) skipped at every factor.
        EXPECT_NE(err.find("ZoomDrawObjectRectangle()"), std::string::npos) << factor;
        EXPECT_EQ(err.find("ZoomDrawObjectEllipse()"), std::string::npos) << factor;
    }
}

TEST(ZoomObjects, FarReachingLinesDrawOnlyWhatTheAreaShows)
{
    // A line from a document may run far past the window at a high zoom.
    ObjectCanvas canvas;
    GraphicObjectLine line(0, 0, 150000, 10);
    line.SetColor(0x00FF00);
    canvas.zoom.SetMaximumPossibleDestinationArea(RectRegion(0, 0, 200000, 200000));
    canvas.target.fill(k_Empty);
    canvas.zoom.SetZoomFactor(16);
    canvas.zoom.SetSourceLeftTop(0, 0);
    canvas.zoom.SetDestinationImage(&canvas.target);
    canvas.zoom.SetDestinationArea(RectRegion(0, 0, 64, 64));
    canvas.zoom.ZoomDrawObjectLine(&line, 0, 0);
    // From window (8, 8) toward (2400008, 168): the row stays 8 across.
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(canvas.At(x, 8), x >= 8 ? 0x00FF00u : k_Empty) << x;
    // Columns 8..63 of row 8, that is 64 - 8 = 56 pixels, and nothing else.
    EXPECT_EQ(canvas.Touched().size(), 56u);
}

// An ellipse is drawn only in the rows near the refreshed area (one from a
// document may be millions of rows tall). Where the area holds the whole
// ellipse every row is walked, so any strip of it must show exactly those
// pixels: strips across the top, the middle and the bottom, and a box
// beside the centre.
TEST(ZoomObjects, EllipseRowsOutsideTheAreaAreSkippedWithoutChangingIt)
{
    struct Case
    {
        float x1, y1, x2, y2;
        int factor;
    } cases[] = {{2, 1, 60, 62, 1}, {5, 3, 57, 12, 1}, {1, 1, 20, 20, 3}, {0, 2, 120, 118, -2}};
    // Strips across the top, the middle and the bottom, a box beside the centre, a single row at y
    // = 7, and a small box at the bottom edge.
    const RectRegion parts[] = {RectRegion(0, 0, 64, 5),  RectRegion(0, 30, 64, 4), RectRegion(0, 58, 64, 6),
                                RectRegion(40, 10, 8, 8), RectRegion(0, 7, 64, 1),  RectRegion(3, 62, 9, 2)};
    ObjectCanvas full, partial;
    for (const Case& c : cases) {
        GraphicObjectEllipse ellipse(c.x1, c.y1, c.x2, c.y2);
        full.Draw(&ellipse, c.factor);
        ASSERT_FALSE(full.Touched().empty());
        for (const RectRegion& part : parts) {
            partial.Draw(&ellipse, c.factor, part);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const Pixel want = part.PointInRegion(x, y) ? full.At(x, y) : k_Empty;
                    ASSERT_EQ(partial.At(x, y), want) << c.x2 << "," << c.y2 << " f" << c.factor << " part at "
                                                      << part.GetStartY() << " pixel " << x << "," << y;
                }
        }
    }

    // Fifty million rows tall, seen through the window near its side.
    GraphicObjectEllipse tall(0, -5.0e7f, 40, 5.0e7f);
    full.Draw(&tall, 1);
    for (int y = 0; y < 64; ++y) {
        EXPECT_EQ(full.At(0, y), Pixel(0)) << y;
        EXPECT_EQ(full.At(40, y), Pixel(0)) << y;
    }
    EXPECT_EQ(full.Touched().size(), 128u);
}
