/*
 * Drives the grid panel of a test window through typed fields, buttons, the visibility box, mouse
 * drags and document reading and writing, and checks the outcome pixel by pixel. GridBoxTest binds
 * to the panel of a PanelTestWindow and fills each image with Paper. ExpectGrid works out from the
 * zoom factor, the view origin and the grid rule which window pixels belong to a line, then
 * compares that with what the drawing area rendered. Typing goes through key events, so the
 * panel's own edit handling runs; ReadWholeNumber is checked on its own, without a window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GridBox.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragLabeledWidget.h"
#include "TesselFileWriter.h"
#include "ZoomBox.h"

namespace {
// Fill colour of every image here: any window pixel not on a grid line must show it, so the grid
// colours used below all differ from it.
constexpr Pixel Paper = 0x405060;

// The grid as the user sets it, in image pixels.
struct Grid
{
    // Cell width and height and the place of the first line; OnLine takes the offset modulo the
    // cell, so for drawing only its remainder matters.
    int width, height, offsetX, offsetY;
    Pixel color;
};

// Whether image column c or row r carries a grid line.
bool OnLine(int v, int spacing, int offset) { return ((v - offset) % spacing + spacing) % spacing == 0; }

class GridBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { Attach(m_p_Test->Window()); }
    // Also called when a test replaces its window; ASSERT_NE returns from Attach only, leaving
    // m_p_Box null on failure.
    void Attach(MainFrame* window)
    {
        m_p_Window = window;
        m_p_Box = qobject_cast<GridBox*>(window->GetPanel(PanelFactory::GridPanel));
        ASSERT_NE(m_p_Box, nullptr);
    }
    QLineEdit* Field(const char* name) const { return Named<QLineEdit>(m_p_Box, name); }
    ImageFrame* View() { return m_p_Window->GetImageFrame(); }
    DrawingArea* Area() { return View()->GetDrawingArea(); }
    void ShowImage(int width, int height)
    {
        auto* image = new PixelBuffer(width, height, 32, false, false, false);
        image->Clean(Paper);
        m_p_Window->ReplaceNewImage(image, "paper.png");
        m_p_Window->show();
        // Lets the window show and render the new image before any pixel is read.
        QApplication::processEvents();
    }
    // Types into a field as a user does: select all, then the keys.
    void Type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        // Delete removes the selected text, so the keys replace the whole value instead of being
        // inserted into it; an empty text leaves the field empty.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    void TypeGrid(const Grid& g)
    {
        Type(Field("WidthEdit"), QString::number(g.width));
        Type(Field("HeightEdit"), QString::number(g.height));
        Type(Field("OffsetXEdit"), QString::number(g.offsetX));
        Type(Field("OffsetYEdit"), QString::number(g.offsetY));
    }
    std::string Fields()
    {
        return (Field("WidthEdit")->text() + " " + Field("HeightEdit")->text() + " " +
                Field("OffsetXEdit")->text() + " " + Field("OffsetYEdit")->text())
            .toStdString();
    }
    // Every shown pixel of the image against the grid rule worked out here:
    // at factor n >= 1 a line is one window pixel on the top and left edges
    // of the blocks of its image row or column; below 1 there is no grid.
    void ExpectGrid(const Grid* g, const std::string& where)
    {
        const int f = View()->GetZoomFactor();
        const int left = View()->GetLeft(), top = View()->GetTop();
        const PixelBuffer* image = View()->GetActualPixelBuffer();
        // What the view rendered, before any paint could render it again.
        const QImage& shot = *Area()->GetImage();
        int lines = 0;
        for (int y = 0; y < Area()->GetHeight(); ++y)
            for (int x = 0; x < Area()->GetWidth(); ++x) {
                // At factor 3 window column 7 shows image column left + 2; at factor -2 it shows
                // left + 14, as each window pixel then stands for two image pixels.
                const int ix = f >= 1 ? left + x / f : left + x * -f;
                const int iy = f >= 1 ? top + y / f : top + y * -f;
                // The drawing area can be larger than the image; pixels past the image's right or
                // bottom edge are not compared.
                if (ix >= image->GetWidth() || iy >= image->GetHeight())
                    continue;
                // Only the first window column or row of an image pixel's block carries the line;
                // with width 10 and offset 3, OnLine holds for image columns 3, 13, 23 and so on.
                const bool line = g && f >= 1 &&
                                  ((x % f == 0 && OnLine(ix, g->width, g->offsetX)) ||
                                   (y % f == 0 && OnLine(iy, g->height, g->offsetY)));
                lines += line;
                // Alpha is masked off; g is dereferenced only when line is true, which needs g
                // non-null.
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFFu, line ? g->color : Paper)
                    << where << " at window " << x << "," << y;
            }
        // Keeps a case from passing with no line inside the view, where only the paper would be
        // tested.
        if (g && f >= 1) {
            EXPECT_GT(lines, 0) << where;
        }
    }

    std::unique_ptr<PanelTestWindow> m_p_Test = std::make_unique<PanelTestWindow>();
    MainFrame* m_p_Window = nullptr;
    GridBox* m_p_Box = nullptr;
};
} // namespace

TEST(GridBoxFields, OnlyAWholeNumberIsAValue)
{
    // Leading blanks and a sign are accepted, any trailing character refuses the text, and a
    // number beyond int reads as INT_MAX.
    const struct { const char* text; bool whole; int value; } cases[] = {
        {"12", true, 12},   {" 12", true, 12}, {"\t7", true, 7},   {"-1", true, -1}, {"+5", true, 5},
        {"12 ", false, 0},  {"12a", false, 0}, {"", false, 0},     {" ", false, 0},  {"-", false, 0},
        {"a12", false, 0},  {"1 2", false, 0}, {"99999999999", true, 2147483647},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(GridBox::ReadWholeNumber(c.text, value), c.whole) << '"' << c.text << '"';
        if (c.whole) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(GridBoxTest, NewWindowHasAHiddenHundredPixelGrid)
{
    EXPECT_EQ(m_p_Box->windowTitle(), "Image Grid");
    EXPECT_EQ(m_p_Box->GetPositionKey(), "GridBox");
    EXPECT_EQ(Fields(), "100 100 0 0");
    EXPECT_FALSE(Named<QCheckBox>(m_p_Box, "VisibleBox")->isChecked());
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(m_p_Box, "ColorWidget")->GetColor(), 0xCCFFCCu);
    // At 250 by 230 the default 100-pixel grid has lines on image columns 0, 100, 200 and rows 0,
    // 100, 200.
    ShowImage(250, 230);
    ExpectGrid(nullptr, "hidden");
    Named<QCheckBox>(m_p_Box, "VisibleBox")->click();
    const Grid initial{100, 100, 0, 0, 0xCCFFCC};
    ExpectGrid(&initial, "shown");
    Named<QCheckBox>(m_p_Box, "VisibleBox")->click();
    ExpectGrid(nullptr, "hidden again");
}

TEST_F(GridBoxTest, ApplyIsEnabledOnlyForValuesInsideTheImage)
{
    ShowImage(640, 480);
    // field indexes fields below: 0 width, 1 height, 2 and 3 the offsets. For 640 by 480 a cell
    // must be 2 up to one less than the image side, an offset 0 up to one less than it; text that
    // is not a whole number disables Apply.
    const struct { int field; const char* text; bool enabled; } cases[] = {
        {0, "639", true}, {0, "640", false}, {0, "2", true},   {0, "1", false}, {0, "12a", false},
        {1, "479", true}, {1, "480", false}, {1, "2", true},   {1, "1", false}, {1, "12 ", false},
        {2, "0", true},   {2, "-1", false},  {2, "639", true}, {2, "640", false}, {2, " 12", true},
        {3, "0", true},   {3, "-1", false},  {3, "479", true}, {3, "480", false}, {3, "", false},
    };
    QLineEdit* fields[] = {Field("WidthEdit"), Field("HeightEdit"), Field("OffsetXEdit"),
                           Field("OffsetYEdit")};
    for (const auto& c : cases) {
        Type(fields[c.field], c.text);
        EXPECT_EQ(Named<QPushButton>(m_p_Box, "ApplyButton")->isEnabled(), c.enabled)
            << c.field << ": \"" << c.text << '"';
        // Restores a valid value so only the field under test can disable Apply in the next case.
        Type(fields[c.field], "10");
    }
    // A narrower image makes a width that fitted invalid.
    Type(Field("WidthEdit"), "600");
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "ApplyButton")->isEnabled());
    // Turning 640 by 480 by 90 degrees gives an image 480 wide, where 600 no longer fits; after
    // ChangeImageDimensions Apply must be off.
    ASSERT_TRUE(View()->GetActualPixelBuffer()->Rotate(90));
    View()->ChangeImageDimensions();
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "ApplyButton")->isEnabled());
}

TEST_F(GridBoxTest, AppliedGridIsDrawnAtEveryMagnification)
{
    ShowImage(70, 50);
    Named<QCheckBox>(m_p_Box, "VisibleBox")->click();
    m_p_Box->GridColorChanged(0xFF0000);
    // Offsets beyond the cell wrap; one equal to the cell stays.
    const struct { Grid typed; Grid applied; } cases[] = {
        {{10, 8, 3, 2, 0xFF0000}, {10, 8, 3, 2, 0xFF0000}},
        {{7, 5, 23, 5, 0xFF0000}, {7, 5, 2, 5, 0xFF0000}},
        {{2, 3, 0, 1, 0xFF0000}, {2, 3, 0, 1, 0xFF0000}},
    };
    for (const auto& c : cases) {
        TypeGrid(c.typed);
        ASSERT_TRUE(Named<QPushButton>(m_p_Box, "ApplyButton")->isEnabled());
        Named<QPushButton>(m_p_Box, "ApplyButton")->click();
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetX, c.applied.offsetX);
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetY, c.applied.offsetY);
        // Factors 1 and 3 draw lines; -2 shrinks the image, where ExpectGrid expects paper only.
        for (int factor : {1, 3, -2}) {
            View()->SetZoomFactor(factor);
            ExpectGrid(&c.applied, "cell " + std::to_string(c.typed.width) + " at factor " + std::to_string(factor));
        }
        View()->SetZoomFactor(1);
    }
    // A colour change redraws the last applied grid without Apply.
    m_p_Box->GridColorChanged(0x00FF00);
    const Grid green{2, 3, 0, 1, 0x00FF00};
    ExpectGrid(&green, "new colour");
}

TEST_F(GridBoxTest, ResetShowsTheAppliedValuesAgain)
{
    ShowImage(640, 480);
    TypeGrid({50, 40, 5, 6, 0});
    Named<QPushButton>(m_p_Box, "ApplyButton")->click();
    TypeGrid({70, 80, 9, 9, 0});
    // Reset brings back the applied 50 40 5 6, not the typed 70 80 9 9, and the panel state never
    // took the typed values.
    Named<QPushButton>(m_p_Box, "ResetButton")->click();
    EXPECT_EQ(Fields(), "50 40 5 6");
    EXPECT_EQ(m_p_Box->GetState().m_i_Width, 50);
}

TEST_F(GridBoxTest, DraggedRectangleBecomesOneCell)
{
    ShowImage(300, 200);
    Named<QCheckBox>(m_p_Box, "VisibleBox")->click();
    // A drag spans both end pixels, so 150 to 249 is 100 wide and 130 to 179 is 50 high; a start
    // larger than the cell is reduced modulo it: 150 gives 50, 130 gives 30, 20 with cell 10 gives
    // 0, while 100 with cell 100 stays.
    const struct { QPoint from, to; int width, height, offsetX, offsetY; } cases[] = {
        {{150, 130}, {249, 179}, 100, 50, 50, 30},
        {{249, 179}, {150, 130}, 100, 50, 50, 30}, // corners in any order
        {{100, 20}, {199, 29}, 100, 10, 100, 0},   // an offset equal to the cell stays
        {{40, 40}, {40, 40}, 1, 1, 0, 0},          // a cell of one pixel is taken as it is
    };
    for (const auto& c : cases) {
        Named<QPushButton>(m_p_Box, "SelectButton")->click();
        Stroke(Area(), {c.from, (c.from + c.to) / 2, c.to});
        const std::string where = std::to_string(c.from.x()) + "," + std::to_string(c.from.y());
        EXPECT_EQ(m_p_Box->GetState().m_i_Width, c.width) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_Height, c.height) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetX, c.offsetX) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetY, c.offsetY) << where;
        EXPECT_EQ(Fields(), std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                                std::to_string(c.offsetX) + " " + std::to_string(c.offsetY));
        const Grid g{c.width, c.height, c.offsetX, c.offsetY, 0xCCFFCC};
        ExpectGrid(&g, where);
    }
}

TEST_F(GridBoxTest, NewPanelWritesItsSixSettingsInOrder)
{
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Box->WriteFile(&w, "GridBox"), 0); }));
    QString type;
    ASSERT_TRUE(document.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "GridBox");
    // 13434828 is the default colour 0xCCFFCC in decimal; Visible=0 because a new panel hides the
    // grid.
    const QStringList expected = {"GridColor=13434828", "Width=100", "Height=100",
                                  "OffsetX=0",          "OffsetY=0", "Visible=0"};
    EXPECT_EQ(document.Entries(), expected);
}

// The grid travels in a document: written by one window, shown at once by
// the next one that loads it.
TEST_F(GridBoxTest, GridTravelsToTheNextWindow)
{
    ShowImage(90, 60);
    TypeGrid({12, 9, 4, 3, 0});
    Named<QPushButton>(m_p_Box, "ApplyButton")->click();
    Named<QCheckBox>(m_p_Box, "VisibleBox")->click();
    m_p_Box->GridColorChanged(0x1234FF);
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Box->WriteFile(&w, "GridBox"), 0); }));

    // The first window is destroyed before the second is made, so the loaded grid cannot come from
    // the old panel.
    m_p_Test.reset();
    m_p_Test = std::make_unique<PanelTestWindow>();
    Attach(m_p_Test->Window());
    ShowImage(90, 60);
    ExpectGrid(nullptr, "before loading");
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(m_p_Box->LoadFile(reader), 0);
    EXPECT_EQ(document.NextKey(), "<end>");
    EXPECT_EQ(Fields(), "12 9 4 3");
    EXPECT_TRUE(Named<QCheckBox>(m_p_Box, "VisibleBox")->isChecked());
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(m_p_Box, "ColorWidget")->GetColor(), 0x1234FFu);
    const Grid loaded{12, 9, 4, 3, 0x1234FF};
    ExpectGrid(&loaded, "loaded");
    // A later paint must render the same grid the view had right after loading.
    QApplication::processEvents();
    ExpectGrid(&loaded, "loaded and painted");
}

TEST_F(GridBoxTest, HostileValuesAreHeldToWhatTheViewCanDraw)
{
    ShowImage(40, 30);
    const struct { const char* width; const char* height; const char* offsetX; const char* offsetY; const char* color;
                   Grid shown; int offsetXKept, offsetYKept; } cases[] = {
        {"0", "-5", "-3", "99999999999", "-1", {1, 1, 0, 0, 0x000000}, 0, 65535},
        {"99999", "12", "7", "2", "4278190335", {65535, 12, 7, 2, 0xFFFFFF}, 7, 2},
    };
    for (const auto& c : cases) {
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            w.StartStructure("GridBox", "GridBox");
            w.AddValue("GridColor", c.color);
            w.AddValue("Width", c.width);
            w.AddValue("Height", c.height);
            // A nested structure reusing the key Width must be passed over whole, not read as the
            // width.
            w.StartStructure("Width", "Strange");
            w.AddValue("Width", 5);
            w.FinishStructure();
            w.AddValue("OffsetX", c.offsetX);
            w.AddValue("OffsetY", c.offsetY);
            w.AddValue("Visible", "");
            w.FinishStructure();
            // Follows the GridBox structure; NextKey must stop here, so LoadFile may not read past
            // its own structure's end.
            w.AddValue("After", 1);
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_TRUE(reader);
        EXPECT_EQ(m_p_Box->LoadFile(reader), 0);
        EXPECT_EQ(document.NextKey(), "After");
        const std::string where = std::string("width ") + c.width;
        EXPECT_EQ(m_p_Box->GetState().m_i_Width, c.shown.width) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_Height, c.shown.height) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetX, c.offsetXKept) << where;
        EXPECT_EQ(m_p_Box->GetState().m_i_OffsetY, c.offsetYKept) << where;
        EXPECT_EQ(m_p_Box->GetState().m_px_GridColor, c.shown.color) << where;
        EXPECT_TRUE(m_p_Box->GetState().m_b_Visible) << where; // an empty flag reads as set
        // With a cell of 1 every pixel is on a line, so the kept offset 65535 cannot change the
        // drawing.
        ExpectGrid(&c.shown, where);
    }
}
