#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "DrawingArea.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"
#include "PixelVector.h"
#include "QUCorrectionCurve.h"
#include "TesselFileWriter.h"
#include "WidgetTestApp.h"

namespace {
struct XY
{
    float x, y;
};
struct Entry
{
    int input, output;
};

std::vector<XY> Points(const QUCorrectionCurve& editor)
{
    std::vector<XY> points;
    for (int i = 0; i < editor.GetPointCount(); ++i) {
        const GeoCoordinate p = editor.GetPoint(i)->GetPosition();
        points.push_back({p.GetX(), p.GetY()});
    }
    return points;
}

// Puts the control points where a user would have dragged them: as many
// points as wanted, then each moved and reported as the view reports a drag.
void PlacePoints(QUCorrectionCurve& editor, const std::vector<XY>& points)
{
    QTest::mouseClick(editor.GetResetButton(), Qt::LeftButton);
    while (editor.GetPointCount() < int(points.size()))
        QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    for (size_t i = 0; i < points.size(); ++i)
        editor.GetPoint(int(i))->MoveTo(points[i].x, points[i].y);
    for (size_t i = 0; i < points.size(); ++i) {
        GraphicObjectMainEvent moved;
        moved.m_i_Type = 0;
        moved.m_p_Object = editor.GetPoint(int(i));
        editor.GraphicObjektCallback(&moved);
    }
}

Pixel CurvePixel(const QUCorrectionCurve& editor, int x, int y)
{
    return editor.GetCurveView()->GetActualPixelBuffer()->Get(x, y) & 0xFFFFFF;
}

DrawingArea* Surface(const QUCorrectionCurve& editor)
{
    return editor.GetCurveView()->GetDrawingArea();
}

void ChooseMode(QUCorrectionCurve& editor, int mode)
{
    QComboBox* box = editor.GetModeBox();
    QTest::keyClick(box, mode == 1 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(editor.GetMode(), mode);
}

void TypeGamma(QUCorrectionCurve& editor, const QString& text)
{
    editor.GetGammaField()->clear();
    QTest::keyClicks(editor.GetGammaField(), text);
}

class CurveEditor : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
};
} // namespace

TEST_F(CurveEditor, StartsWithOnePointAtTheCentreAndBarsInTheChannelColour)
{
    struct Case
    {
        int halfSize;
        Pixel colour;
        int size, bar;
    } cases[] = {{0, 0xFFFFFF, 256, 20}, {1, 0xFF0000, 128, 15}, {3, 0x00FF00, 128, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfSize);
        QUCorrectionCurve editor(nullptr, nullptr, c.halfSize, c.colour);
        const int S = c.size;
        EXPECT_EQ(editor.GetViewSize(), S);
        EXPECT_EQ(editor.GetBarThickness(), c.bar);
        EXPECT_EQ(editor.GetCurveView()->size(), QSize(S, S));
        EXPECT_EQ(editor.GetInputBarView()->size(), QSize(S, c.bar));
        EXPECT_EQ(editor.GetOutputBarView()->size(), QSize(c.bar, S));
        ASSERT_EQ(editor.GetPointCount(), 1);
        EXPECT_EQ(editor.GetPoint(0)->GetPosition().GetX(), S / 2);
        EXPECT_EQ(editor.GetPoint(0)->GetPosition().GetY(), S / 2);
        EXPECT_TRUE(editor.GetPoint(0)->IsSelected());
        EXPECT_FALSE(editor.GetPoint(1)->IsVisible());
        EXPECT_FALSE(editor.GetGammaPoint()->IsVisible());
        EXPECT_TRUE(editor.GetLine(0)->IsVisible());
        EXPECT_TRUE(editor.GetLine(1)->IsVisible());
        EXPECT_FALSE(editor.GetLine(2)->IsVisible());
        EXPECT_FALSE(editor.GetLine(0)->IsSelectable());

        // The polyline through (S/2, S/2): halfway it falls one short of the diagonal.
        const unsigned char* table = editor.GetTable();
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[128], 127);
        EXPECT_EQ(table[255], 255);

        const PixelBuffer* out = editor.GetOutputBarView()->GetActualPixelBuffer();
        const PixelBuffer* in = editor.GetInputBarView()->GetActualPixelBuffer();
        EXPECT_EQ(out->Get(0, 0), c.colour) << "full strength at the top";
        // The bottom row: input 0, or input 1 at half size.
        EXPECT_EQ(out->Get(c.bar - 1, S - 1), S == 256 ? 0u : 0x010101u & c.colour);
        // Input bar column x shows level x (2x at half size) in the channel colour.
        EXPECT_EQ(in->Get(10, 0), (S == 256 ? 0x0A0A0Au : 0x141414u) & c.colour);
        EXPECT_EQ(in->Get(S - 1, c.bar - 1), (S == 256 ? 0xFFFFFFu : 0xFEFEFEu) & c.colour);
        EXPECT_EQ(CurvePixel(editor, 3, 3), 0xCCCCCCu);

        EXPECT_EQ(editor.GetModeBox()->currentText(), "Linear Lines");
        EXPECT_EQ(editor.GetModeBox()->itemText(1), "Gamma Curve");
        EXPECT_TRUE(editor.GetAddButton()->isEnabled());
        EXPECT_TRUE(editor.GetDeleteButton()->isEnabled());
        EXPECT_FALSE(editor.GetGammaField()->isEnabled());
    }
}

// Each table value is worked out from the polyline by hand: a segment from
// (x1, y1) to (x2, y2) gives entry i the output 255 - trunc((i - i1) / (x2 -
// x1) * (y2 - y1) + y1), in table coordinates (view coordinates doubled at
// half size), from the bottom left corner to the top right one.
TEST_F(CurveEditor, TableFollowsThePolyline)
{
    struct Case
    {
        const char* name;
        int halfSize;
        std::vector<XY> points;
        std::vector<Entry> entries;
    } cases[] = {
        {"centre", 0, {{128, 128}}, {{0, 0}, {64, 64}, {128, 127}, {200, 200}, {255, 255}}},
        // 50: 255 - (0.5 * -200 + 255) = 100; 200: 55 - 35.48 = 19.5 gives 236.
        {"lifted", 0, {{100, 55}}, {{0, 0}, {50, 100}, {100, 200}, {200, 236}, {255, 255}}},
        // 128: 64 / 127 * -127 + 191 = 127, output 128.
        {"two", 0, {{64, 191}, {191, 64}}, {{0, 0}, {64, 64}, {128, 128}, {191, 191}, {255, 255}}},
        // Both points on the right edge: the step at 255 ends at the last
        // point's level, 255 - 100; 128: 255 - 27.39 gives 227, output 28;
        // 254: 255 - 54.78 gives 200, output 55.
        {"right edge", 0, {{255, 200}, {255, 100}}, {{0, 0}, {128, 28}, {254, 55}, {255, 155}}},
        // A point in the top left corner: everything at full output.
        {"corner", 0, {{0, 0}}, {{0, 255}, {1, 255}, {255, 255}}},
        {"half centre", 1, {{64, 64}}, {{0, 0}, {128, 127}, {255, 255}}},
        // (32, 96) is (64, 192) in the table: 32 gives 255 - 223; 160: 192 - 96.5.
        {"half low", 1, {{32, 96}}, {{0, 0}, {32, 32}, {64, 63}, {160, 160}, {255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QUCorrectionCurve editor(nullptr, nullptr, c.halfSize, 0xFFFFFF);
        PlacePoints(editor, c.points);
        ASSERT_EQ(editor.GetPointCount(), int(c.points.size()));
        for (const Entry& e : c.entries)
            EXPECT_EQ(editor.GetTable()[e.input], e.output) << "input " << e.input;
        // The output bar shows the table, read from the top.
        const int S = editor.GetViewSize();
        const PixelBuffer* out = editor.GetOutputBarView()->GetActualPixelBuffer();
        for (int r = 0; r < S; ++r) {
            const int level = editor.GetTable()[c.halfSize ? 255 - 2 * r : 255 - r];
            ASSERT_EQ(out->Get(0, r), Pixel(level) * 0x010101u) << "row " << r;
        }
    }
}

TEST_F(CurveEditor, AddPointSplitsTheWidestGapUpToTenPoints)
{
    QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
    QSignalSpy changed(&editor, &QUCorrectionCurve::CurveChanged);
    // The gap from the left corner (128 wide) beats the right one (127).
    QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    std::vector<XY> expected = {{64, 191}, {128, 128}};
    ASSERT_EQ(Points(editor).size(), expected.size());
    // Gaps 64 and 64: the right one, 127, is wider: halfway to the top right corner.
    QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    // Gaps 64, 64, 63 and 64 on the right: the first widest, from the corner.
    QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    expected = {{32, 223}, {64, 191}, {128, 128}, {191, 64}};
    const std::vector<XY> shown = Points(editor);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].x, expected[i].x) << i;
        EXPECT_EQ(shown[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(editor.GetTable()[32], 32);
    EXPECT_TRUE(editor.GetLine(4)->IsVisible());
    EXPECT_FALSE(editor.GetLine(5)->IsVisible());

    while (editor.GetPointCount() < 10)
        QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    const std::vector<XY> ten = Points(editor);
    for (size_t i = 1; i < ten.size(); ++i)
        EXPECT_LT(ten[i - 1].x, ten[i].x) << "points stay in ascending x";
    changed.clear();
    QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    EXPECT_EQ(editor.GetPointCount(), 10);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Points(editor).back().x, ten.back().x);
    EXPECT_TRUE(editor.GetLine(10)->IsVisible());

    // Reset leaves one point in the centre and reports once.
    QTest::mouseClick(editor.GetResetButton(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(editor.GetPointCount(), 1);
    EXPECT_EQ(editor.GetPoint(0)->GetPosition().GetX(), 128);
    EXPECT_FALSE(editor.GetPoint(1)->IsVisible());
    EXPECT_FALSE(editor.GetLine(2)->IsVisible());
    EXPECT_EQ(editor.GetTable()[128], 127);
}

TEST_F(CurveEditor, DeletePointRemovesTheClickedPoint)
{
    QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
    editor.show();
    PlacePoints(editor, {{64, 191}, {128, 100}, {191, 64}});
    QSignalSpy changed(&editor, &QUCorrectionCurve::CurveChanged);

    // Nothing selected: nothing happens.
    QTest::mouseClick(Surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(editor.GetDeleteButton(), Qt::LeftButton);
    EXPECT_EQ(editor.GetPointCount(), 3);
    EXPECT_EQ(changed.count(), 0);

    QTest::mouseClick(Surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(129, 101));
    ASSERT_TRUE(editor.GetPoint(1)->IsSelected());
    QTest::mouseClick(editor.GetDeleteButton(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(editor.GetPointCount(), 2);
    EXPECT_EQ(editor.GetPoint(1)->GetPosition().GetX(), 191) << "the later point moved down a slot";
    EXPECT_FALSE(editor.GetPoint(2)->IsVisible());
    EXPECT_FALSE(editor.GetPoint(1)->IsSelected());
    EXPECT_FALSE(editor.GetLine(3)->IsVisible());
    EXPECT_EQ(editor.GetTable()[64], 64);

    // Down to no point at all: the identity.
    for (int left = 2; left > 0; --left) {
        const GeoCoordinate p = editor.GetPoint(0)->GetPosition();
        QTest::mouseClick(Surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(int(p.GetX()), int(p.GetY())));
        QTest::mouseClick(editor.GetDeleteButton(), Qt::LeftButton);
    }
    EXPECT_EQ(editor.GetPointCount(), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(editor.GetTable()[i], i);
    EXPECT_TRUE(editor.GetLine(0)->IsVisible());
    // "Add Point" brings one back in the centre.
    QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
    EXPECT_EQ(editor.GetPointCount(), 1);
    EXPECT_EQ(editor.GetTable()[128], 127);
}

TEST_F(CurveEditor, DraggingAPointReportsOnceAtTheRelease)
{
    QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    PlacePoints(editor, {{64, 191}, {128, 128}, {191, 64}});
    QSignalSpy changed(&editor, &QUCorrectionCurve::CurveChanged);
    DrawingArea* area = Surface(editor);

    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
    QTest::mouseMove(area, QPoint(128, 100));
    QTest::mouseMove(area, QPoint(128, 55));
    EXPECT_EQ(changed.count(), 0) << "no report while the button is held";
    EXPECT_EQ(editor.GetTable()[128], 200) << "but the table follows the mouse";
    // Past the right neighbour: it is dragged along to the same x.
    QTest::mouseMove(area, QPoint(220, 55));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(220, 55));
    EXPECT_EQ(changed.count(), 1);
    std::vector<XY> shown = Points(editor);
    EXPECT_EQ(shown[1].x, 220);
    EXPECT_EQ(shown[1].y, 55);
    EXPECT_EQ(shown[2].x, 220) << "the neighbour follows";
    EXPECT_EQ(shown[2].y, 64) << "and keeps its height";
    EXPECT_EQ(changed.at(0).at(0).value<unsigned char*>(), editor.GetTable());

    // Out of the view to the left and above: the point stays on the border,
    // and the left neighbour is pushed to x 0.
    changed.clear();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(220, 55));
    QTest::mouseMove(area, QPoint(100, 30));
    QTest::mouseMove(area, QPoint(-40, -30));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -30));
    EXPECT_EQ(changed.count(), 1);
    shown = Points(editor);
    EXPECT_EQ(shown[1].x, 0);
    EXPECT_EQ(shown[1].y, 0);
    EXPECT_EQ(shown[0].x, 0);
    EXPECT_EQ(editor.GetTable()[0], 255);

    // A click without a move is no change.
    changed.clear();
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(220, 64));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(CurveEditor, GammaCurveFromTheFieldAndFromTheHandle)
{
    QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
    editor.show();
    QSignalSpy changed(&editor, &QUCorrectionCurve::CurveChanged);
    ChooseMode(editor, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(editor.GetGammaPoint()->IsVisible());
    EXPECT_FALSE(editor.GetPoint(0)->IsVisible());
    EXPECT_FALSE(editor.GetLine(0)->IsVisible());
    EXPECT_FALSE(editor.GetAddButton()->isEnabled());
    EXPECT_FALSE(editor.GetDeleteButton()->isEnabled());
    EXPECT_TRUE(editor.GetGammaField()->isEnabled());
    EXPECT_EQ(editor.GetGammaField()->text(), "1.000000");
    EXPECT_EQ(editor.GetTable()[128], 128);

    // Entry i: trunc(255 * (i / 255)^gamma + 0.5); typed values held to 0.1..9.
    struct Case
    {
        const char* typed;
        float gamma;
        int at64, at128, at200;
    } cases[] = {
        {"2", 2.0f, 16, 64, 157},  {"20", 9.0f, 0, 1, 29},     {"0.05", 0.1f, 222, 238, 249},
        {"x", 1.0f, 64, 128, 200}, {" 2.0abc", 2.0f, 16, 64, 157}, {"nan", 1.0f, 64, 128, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeGamma(editor, c.typed);
        EXPECT_FLOAT_EQ(editor.GetGamma(), c.gamma);
        EXPECT_EQ(editor.GetTable()[64], c.at64);
        EXPECT_EQ(editor.GetTable()[128], c.at128);
        EXPECT_EQ(editor.GetTable()[200], c.at200);
        EXPECT_EQ(editor.GetGammaField()->text(), QString(c.typed)) << "the field keeps what was typed";
        // The curve is drawn in black over the background.
        EXPECT_EQ(CurvePixel(editor, 128, 255 - c.at128), 0u);
        EXPECT_EQ(CurvePixel(editor, 128, 256 - c.at128), 0xCCCCCCu);
        const GeoCoordinate handle = editor.GetGammaPoint()->GetPosition();
        EXPECT_EQ(handle.GetX(), 128);
        EXPECT_FLOAT_EQ(handle.GetY(), 255.0f * (1.0f - std::pow(0.5f, c.gamma)));
    }

    // The handle, put back to (128, 128) by Reset, dragged to (128, 191):
    // gamma = ln(64 / 255) / ln(128 / 255).
    DrawingArea* area = Surface(editor);
    QTest::mouseClick(editor.GetResetButton(), Qt::LeftButton);
    changed.clear();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
    QTest::mouseMove(area, QPoint(128, 160));
    QTest::mouseMove(area, QPoint(128, 191));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(128, 191));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NEAR(editor.GetGamma(), 2.00568f, 1e-4);
    EXPECT_TRUE(editor.GetGammaField()->text().startsWith("2.0056")) << editor.GetGammaField()->text().toStdString();
    EXPECT_EQ(changed.count(), 1) << "writing the field is no typed change";

    // Reset in gamma mode: back to 1 with the handle in the middle.
    QTest::mouseClick(editor.GetResetButton(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(editor.GetGamma(), 1.0f);
    EXPECT_EQ(editor.GetGammaPoint()->GetPosition().GetY(), 128);
    EXPECT_EQ(editor.GetTable()[77], 77);

    // Back to lines: the polyline and its table return.
    ChooseMode(editor, 0);
    EXPECT_EQ(editor.GetTable()[128], 127);
    EXPECT_TRUE(editor.GetPoint(0)->IsVisible());
    EXPECT_FALSE(editor.GetGammaPoint()->IsVisible());
    EXPECT_EQ(CurvePixel(editor, 128, 128), 0xCCCCCCu) << "no gamma curve in the buffer";
}

TEST_F(CurveEditor, HistogramBarsAreLogarithmic)
{
    QUCorrectionCurve full(nullptr, nullptr, 0, 0xFFFFFF);
    QUCorrectionCurve half(nullptr, nullptr, 1, 0xFFFFFF);
    PixelVector histogram(32, 256);
    histogram.Clean(0);
    histogram.Set(1, 1);    // ln 1 = 0: no bar
    histogram.Set(2, 1000); // the largest: the whole height
    histogram.Set(3, 31);   // ln 31 / ln 1000 * 256 = 127.26
    histogram.Set(5, 2);    // ln 2 / ln 1000 * 256 = 25.69
    full.SetHistogramIntoBuffer(&histogram);
    half.SetHistogramIntoBuffer(&histogram);
    struct Case
    {
        int column, height;
    } cases[] = {{0, 0}, {1, 0}, {2, 256}, {3, 127}, {4, 0}, {5, 25}};
    auto barHeight = [](const QUCorrectionCurve& editor, int x) {
        const int S = editor.GetViewSize();
        // A bar of height h fills the rows S - h < y <= S - 1: one fewer than h.
        int rows = 0;
        while (rows < S && CurvePixel(editor, x, S - 1 - rows) == 0x996633u)
            ++rows;
        return rows == 0 ? 0 : rows + 1;
    };
    for (const Case& c : cases)
        EXPECT_EQ(barHeight(full, c.column), c.height) << "column " << c.column;
    // Half size: each column shows the larger count of a pair, on 128 rows.
    EXPECT_EQ(barHeight(half, 0), 0);
    EXPECT_EQ(barHeight(half, 1), 128) << "max(1000, 31)";
    EXPECT_EQ(barHeight(half, 2), 12) << "max(0, 2): 12.84";
    EXPECT_EQ(CurvePixel(full, 2, 0), 0xCCCCCCu);

    // Nothing but ones: every level present stands at full height.
    PixelVector ones(32, 256);
    ones.Clean(0);
    ones.Set(7, 1);
    full.SetHistogramIntoBuffer(&ones);
    EXPECT_EQ(barHeight(full, 7), 256);
    EXPECT_EQ(barHeight(full, 6), 0);
    PixelVector empty(32, 256);
    empty.Clean(0);
    full.SetHistogramIntoBuffer(&empty);
    EXPECT_EQ(barHeight(full, 7), 0);
}

TEST_F(CurveEditor, DocumentKeepsModeGammaAndPoints)
{
    ObjectDocument doc;
    {
        QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
        PlacePoints(editor, {{40, 200}, {100, 55}, {180, 30}});
        ChooseMode(editor, 1);
        TypeGamma(editor, "2");
        ASSERT_TRUE(doc.Write([&](TesselFileWriter& w) { editor.WriteFile(&w, "Lightness"); }));
    }
    QUCorrectionCurve loaded(nullptr, nullptr, 0, 0xFFFFFF);
    QSignalSpy changed(&loaded, &QUCorrectionCurve::CurveChanged);
    TesselFileWriter* reader = doc.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(loaded.LoadFile(reader), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(loaded.GetMode(), 1);
    EXPECT_EQ(loaded.GetModeBox()->currentIndex(), 1);
    EXPECT_FLOAT_EQ(loaded.GetGamma(), 2.0f);
    EXPECT_EQ(loaded.GetGammaField()->text(), "2.000000");
    EXPECT_TRUE(loaded.GetGammaPoint()->IsVisible());
    EXPECT_EQ(loaded.GetTable()[128], 64);
    EXPECT_EQ(loaded.GetPointCount(), 3);
    EXPECT_FALSE(loaded.GetPoint(0)->IsVisible());

    ChooseMode(loaded, 0);
    const std::vector<XY> points = Points(loaded);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 100);
    EXPECT_EQ(points[1].y, 55);
    EXPECT_EQ(loaded.GetTable()[100], 200);
}

TEST_F(CurveEditor, DocumentKeepsEveryGammaTheHandleReaches)
{
    // The handle's gamma is ln(output share) / ln(input share) of its place
    // in the view, each share held to 1 / (S - 1) .. 0.99: the ends of a drag
    // lie far outside the 0.1 .. 9 that may be typed.
    struct Case
    {
        const char* name;
        int halfSize;
        const char* typed; // typed first, to leave the handle between two rows
        int toX, toY;      // where the handle is dragged, as the distance beyond the view's corner
        double outputShare, inputShare;
    } cases[] = {
        {"top left corner", 0, nullptr, -40, -40, 0.99, 1.0 / 255},
        {"bottom right corner", 0, nullptr, 40, 40, 1.0 / 255, 0.99},
        {"half size, top left", 1, nullptr, -40, -40, 0.99, 1.0 / 127},
        {"half size, bottom right", 1, nullptr, 40, 40, 1.0 / 127, 0.99},
        // Typed 9: the handle stands at row 255 (1 - 0.5^9) = 254.502, half a
        // row above the bottom, and is then dragged to the right edge.
        {"typed 9, dragged right", 0, "9", 40, 0, (255 - 255 * (1 - std::pow(0.5, 9))) / 255, 0.99},
        {"half size, typed 9, dragged right", 1, "9", 40, 0, (127 - 127 * (1 - std::pow(0.5, 9))) / 127, 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDocument doc;
        float saved = 0;
        std::vector<unsigned char> table;
        {
            QUCorrectionCurve editor(nullptr, nullptr, c.halfSize, 0xFFFFFF);
            editor.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            ChooseMode(editor, 1);
            if (c.typed)
                TypeGamma(editor, c.typed);
            const int S = editor.GetViewSize();
            const GeoCoordinate at = editor.GetGammaPoint()->GetPosition();
            const QPoint from(int(at.GetX()), int(at.GetY()));
            const QPoint to(c.toX < 0 ? c.toX : c.toX > 0 ? S + c.toX : from.x(),
                            c.toY < 0 ? c.toY : c.toY > 0 ? S + c.toY : from.y());
            DrawingArea* area = Surface(editor);
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(area, (from + to) / 2);
            QTest::mouseMove(area, to);
            QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
            const double expected = std::log(c.outputShare) / std::log(c.inputShare);
            EXPECT_NEAR(editor.GetGamma(), expected, expected * 1e-4);
            saved = editor.GetGamma();
            table.assign(editor.GetTable(), editor.GetTable() + 256);
            ASSERT_TRUE(doc.Write([&](TesselFileWriter& w) { editor.WriteFile(&w, "Curve"); }));
        }
        QUCorrectionCurve loaded(nullptr, nullptr, c.halfSize, 0xFFFFFF);
        TesselFileWriter* reader = doc.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(loaded.LoadFile(reader), 0);
        // Documents keep doubles with six decimals.
        EXPECT_NEAR(loaded.GetGamma(), saved, 1e-6 + saved * 1e-7) << "read back as it was saved";
        EXPECT_EQ(std::vector<unsigned char>(loaded.GetTable(), loaded.GetTable() + 256), table);
    }
}

TEST_F(CurveEditor, HostileDocumentIsHeldToTheEditorsRange)
{
    struct Case
    {
        const char* name;
        std::function<void(TesselFileWriter&)> body;
        int mode, points;
        float gamma;
    } cases[] = {
        {"too many points, no layer",
         [](TesselFileWriter& w) {
             w.AddValue("CurveMode", 7);
             w.AddValue("GammaValue", QString("nan"));
             w.AddValue("CurvePoints", 50);
         },
         1, 10, 1.0f},
        {"negative count, points far outside, extra objects",
         [](TesselFileWriter& w) {
             w.AddValue("CurvePoints", -3);
             w.AddValue("GammaValue", QString("1e30"));
             w.StartStructure("Unknown", "Something");
             w.AddValue("Inner", 1);
             w.FinishStructure();
             GraphicObjectLayer layer("Curve");
             for (int i = 0; i < 13; ++i)
                 layer.AddObject(new GraphicObjectPoint(1e9f, -1e9f));
             for (int i = 0; i < 12; ++i)
                 layer.AddObject(new GraphicObjectLine(0, 0, 1, 1));
             layer.WriteFile(&w, "ObjectLayer");
         },
         // Held to the highest gamma a handle can stand for: one float step
         // (2^-16 near 255) above the bottom row, at the right edge.
         0, 0, float(std::log(std::ldexp(1.0, -16) / 255) / std::log(0.99))},
        {"two points, positions outside",
         [](TesselFileWriter& w) {
             w.AddValue("CurvePoints", 2);
             GraphicObjectLayer layer("Curve");
             layer.AddObject(new GraphicObjectPoint(5, 5));
             layer.AddObject(new GraphicObjectPoint(-50, 400));
             layer.AddObject(new GraphicObjectPoint(9000, 100));
             layer.WriteFile(&w, "ObjectLayer");
         },
         0, 2, 1.0f},
        {"negative gamma: the lowest a handle can stand for, at the top left corner",
         [](TesselFileWriter& w) {
             w.AddValue("CurveMode", 1);
             w.AddValue("GammaValue", -2.0);
         },
         1, 1, float(std::log(0.99) / std::log(1.0 / 255))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDocument doc;
        ASSERT_TRUE(doc.Write([&](TesselFileWriter& w) {
            w.StartStructure("Curve", "QUCorrectionCurve");
            c.body(w);
            w.FinishStructure();
        }));
        QUCorrectionCurve editor(nullptr, nullptr, 0, 0xFFFFFF);
        TesselFileWriter* reader = doc.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(editor.LoadFile(reader), 0);
        EXPECT_EQ(editor.GetMode(), c.mode);
        EXPECT_EQ(editor.GetPointCount(), c.points);
        EXPECT_NEAR(editor.GetGamma(), c.gamma, c.gamma * 1e-5);
        for (int i = 0; i < QUCorrectionCurve::MaxPoints; ++i) {
            ASSERT_NE(editor.GetPoint(i), nullptr);
            const GeoCoordinate p = editor.GetPoint(i)->GetPosition();
            EXPECT_TRUE(p.GetX() >= 0 && p.GetX() <= 255 && p.GetY() >= 0 && p.GetY() <= 255) << i;
        }
        for (int i = 0; i <= QUCorrectionCurve::MaxPoints; ++i)
            ASSERT_NE(editor.GetLine(i), nullptr);
        // The editor goes on working.
        ChooseMode(editor, 0);
        QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
        QTest::mouseClick(editor.GetResetButton(), Qt::LeftButton);
        EXPECT_EQ(editor.GetPointCount(), 1);
        EXPECT_EQ(editor.GetTable()[128], 127);
    }
}
