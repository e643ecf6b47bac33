#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DrawingArea.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "GlobalStorage.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "MotiveBox.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "PaintBox.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorOrPattern.h"
#include "QUImageDragLabel.h"
#include "QULabelSlider.h"
#include "TesselFileWriter.h"
#include "ToolPanelFactory.h"
#include "Undo.h"

namespace
{
constexpr Pixel White = 0xFFFFFF;

// A colour that differs at every pixel, so a shifted or mirrored copy shows.
Pixel MotivePattern(int x, int y) { return (Pixel)((x * 7 + 3) << 16 | (y * 11 + 5) << 8 | ((x + y) * 5 & 0xFF)); }

// The old colour keeps `keep` percent, per channel rounded, as the image
// library mixes; written out here once more on purpose.
Pixel Mix(Pixel old, Pixel motive, int keep)
{
    auto channel = [&](int shift) {
        int a = (int)(old >> shift & 0xFF), b = (int)(motive >> shift & 0xFF);
        return (Pixel)((a * keep + b * (100 - keep) + 50) / 100) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

void AddMotiveTo(MotiveBox* box, int x, int y)
{
    auto* picture = new PixelBuffer(3, 3, 32, true, false, false);
    picture->Clean(0x336699);
    box->AddImageToWorkArea(picture, x, y);
}

MotiveBox* MotiveBoxOf(MainFrame* window)
{
    return qobject_cast<MotiveBox*>(window->GetPanel(PanelFactory::MotivePanel));
}

// The window shows a white 30 x 20 image with a selection mask; its motive panel.
MotiveBox* ShowWhiteImage(MainFrame* window)
{
    auto* image = new PixelBuffer(30, 20, 32, true, false, false);
    image->Clean(White);
    window->ReplaceNewImage(image, "white.png");
    return MotiveBoxOf(window);
}

// A main window with the real panels showing a 60 x 40 picture, its motive
// panel and a count of the undo states the panel asks for.
class MotiveBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShowImage(m_Test.Window(), 60, 40);
        m_p_Box = Box(m_Test.Window());
        ASSERT_NE(m_p_Box, nullptr);
        Storage()->m_p_MessageServer->AddMessageReceiver(CountChange, this, "ImageChanged");
    }
    void TearDown() override
    {
        if (m_Test.Window())
            Storage()->m_p_MessageServer->RemoveMessageReceiver(this);
    }
    static void ShowImage(MainFrame* window, int width, int height)
    {
        auto* image = new PixelBuffer(width, height, 32, true, true, true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->Set(x, y, MotivePattern(x, y));
        window->ReplaceNewImage(image, "pattern.png");
        window->show();
        QApplication::processEvents();
    }
    static MotiveBox* Box(MainFrame* window) { return MotiveBoxOf(window); }
    static void* CountChange(void* self, QString, void*)
    {
        static_cast<MotiveBoxTest*>(self)->m_i_Changes++;
        return nullptr;
    }

    GlobalStorage* Storage() { return m_Test.Window()->GetImageFrame()->GetGlobalStorage(); }
    PixelBuffer* Image() { return m_Test.Window()->GetImageFrame()->GetActualPixelBuffer(); }
    QWidget* Area() { return m_Test.Window()->GetImageFrame()->GetDrawingArea(); }
    GraphicObjectLayer* Layer() { return m_p_Box->GetMotiveLayer(); }
    GraphicObject* Motive(int i) { return Layer()->GetObject(i); }
    PixelBuffer* Picture(int i) { return static_cast<GraphicObjectImage*>(Motive(i))->GetImageData(); }
    void Open()
    {
        m_p_Box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Box));
        ASSERT_TRUE(m_p_Box->IsActive());
    }
    static void Push(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A motive of its own colour, wholly selected, made through the panel.
    void AddMotive(int x, int y, int w, int h, Pixel colour)
    {
        auto* picture = new PixelBuffer(w, h, 32, true, false, false);
        picture->Clean(colour);
        picture->GetSelectionMask()->Clean(1);
        m_p_Box->AddImageToWorkArea(picture, x, y);
    }
    static std::string Box(const RectRegion& r)
    {
        return std::to_string(r.GetStartX()) + "," + std::to_string(r.GetStartY()) + " " +
               std::to_string(r.GetWidth()) + "x" + std::to_string(r.GetHeight());
    }
    // The picture equals the image over the box where it is selected, and is
    // unselected exactly where inside(x, y) is false.
    template <typename Inside>
    void ExpectCutOut(PixelBuffer* picture, int bx, int by, Inside inside)
    {
        ASSERT_TRUE(picture->GetSelectionMaskActive());
        for (int y = 0; y < picture->GetHeight(); ++y)
            for (int x = 0; x < picture->GetWidth(); ++x) {
                const bool in = inside(bx + x, by + y);
                ASSERT_EQ(picture->IsSelected(x, y), in) << x << "," << y;
                if (in) {
                    ASSERT_EQ(picture->Get(x, y), MotivePattern(bx + x, by + y)) << x << "," << y;
                }
            }
    }
    void ExpectImageUntouched()
    {
        for (int y = 0; y < Image()->GetHeight(); ++y)
            for (int x = 0; x < Image()->GetWidth(); ++x)
                ASSERT_EQ(Image()->Get(x, y), MotivePattern(x, y)) << x << "," << y;
    }

    PanelTestWindow m_Test;
    MotiveBox* m_p_Box = nullptr;
    int m_i_Changes = 0;
};
} // namespace

TEST_F(MotiveBoxTest, ShowingTakesTheObjectInputAndHidingGivesItBack)
{
    EXPECT_EQ(m_p_Box->windowTitle(), "Motive");
    EXPECT_EQ(m_p_Box->GetPositionKey(), "MotiveBox");
    EXPECT_FALSE(Layer()->IsVisible());
    EXPECT_EQ(Named<QULabelSlider>(m_p_Box, "FactorSlider")->GetValue(), 50);
    EXPECT_EQ(Named<QULabelSlider>(m_p_Box, "BorderSlider")->GetValue(), 10);
    for (QLineEdit* field : {Named<QLineEdit>(m_p_Box, "OriginalWidthField"), Named<QLineEdit>(m_p_Box, "OriginalHeightField"),
                             Named<QLineEdit>(m_p_Box, "SizeXField"), Named<QLineEdit>(m_p_Box, "SizeYField")})
        EXPECT_EQ(field->text(), " ");

    Open();
    EXPECT_TRUE(Named<QCheckBox>(m_p_Box, "ActiveBox")->isChecked());
    EXPECT_TRUE(Layer()->IsVisible());
    EXPECT_EQ(Storage()->m_p_GraphicObjectMain->GetActiveInputLayer(), Layer());
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "InsertButton")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "InsertAllButton")->isEnabled());
    EXPECT_FALSE(Named<QULabelSlider>(m_p_Box, "FactorSlider")->isEnabled());

    m_p_Box->hide();
    EXPECT_FALSE(m_p_Box->IsActive());
    EXPECT_FALSE(Layer()->IsVisible());
}

// The cut-out lies exactly over its origin, its unselected pixels stay
// unselected, and the image and its undo states are left alone.
TEST_F(MotiveBoxTest, SelectionMaskCutLiesOverItsOrigin)
{
    // An L: a 10 x 4 bar with a 3 x 6 leg below its left end.
    auto inL = [](int x, int y) { return (y >= 5 && y < 9 && x >= 8 && x < 18) || (y >= 9 && y < 15 && x >= 8 && x < 11); };
    PixelBuffer* mask = Image()->GetSelectionMask();
    mask->Clean(0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (inL(x, y))
                mask->Set(x, y, 1);
    Open();
    Push(Named<QPushButton>(m_p_Box, "CutSelectionButton"));
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Box(Motive(0)->GetSize()), "8,5 10x10");
    ExpectCutOut(Picture(0), 8, 5, inL);
    ExpectImageUntouched();
    EXPECT_EQ(m_i_Changes, 0);

    // An empty selection makes nothing.
    mask->Clean(0);
    Push(Named<QPushButton>(m_p_Box, "CutSelectionButton"));
    EXPECT_EQ(Layer()->GetObjectCount(), 1);
}

// A rectangle dragged on the view, partly beyond the image, gives the
// clipped part only; a free-hand figure gives its filled outline.
TEST_F(MotiveBoxTest, GesturesCutRectangleAndFreeHandFigure)
{
    Open();
    Push(Named<QPushButton>(m_p_Box, "CutRectangleButton"));
    EXPECT_EQ(m_p_Box->GetCutMode(), 1);
    Stroke(Area(), {QPoint(40, 30), QPoint(55, 36), QPoint(75, 50)});
    EXPECT_EQ(m_p_Box->GetCutMode(), 0);
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Box(Motive(0)->GetSize()), "40,30 20x10");
    ExpectCutOut(Picture(0), 40, 30, [](int, int) { return true; });

    // A second press replaces the armed cut instead of cancelling it.
    Push(Named<QPushButton>(m_p_Box, "CutRectangleButton"));
    Push(Named<QPushButton>(m_p_Box, "CutFreehandButton"));
    EXPECT_EQ(m_p_Box->GetCutMode(), 2);
    Stroke(Area(), {QPoint(10, 10), QPoint(30, 10), QPoint(30, 25), QPoint(10, 25)});
    ASSERT_EQ(Layer()->GetObjectCount(), 2);
    const RectRegion box = Motive(1)->GetSize();
    EXPECT_EQ(Box(box), "10,10 21x16");
    PixelBuffer* figure = Picture(1);
    // Inside the outline selected and a copy of the image; the drawn
    // outline's exact pixels are the painter's business.
    ExpectCutOut(figure, 10, 10, [&](int x, int y) { return figure->IsSelected(x - 10, y - 10); });
    for (auto [x, y] : {std::pair{15, 15}, {20, 20}, {29, 24}, {11, 11}})
        EXPECT_TRUE(figure->IsSelected(x - 10, y - 10)) << x << "," << y;
    ExpectImageUntouched();
    EXPECT_EQ(m_i_Changes, 0);
}

// The view's object editing moves a motive by its inside and scales it by
// its corner; the panel's fields follow.
TEST_F(MotiveBoxTest, MouseMovesAndScalesTheMotive)
{
    Open();
    AddMotive(10, 10, 20, 16, 0x00AA00);
    ASSERT_EQ(Box(Motive(0)->GetSize()), "10,10 20x16");

    // Pressed well inside (more than the resize band from every edge).
    Stroke(Area(), {QPoint(20, 18), QPoint(23, 20), QPoint(26, 23)});
    EXPECT_EQ(Box(Motive(0)->GetSize()), "16,15 20x16");
    EXPECT_TRUE(Motive(0)->IsSelected());
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "OriginalWidthField")->text(), "20");
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "OriginalHeightField")->text(), "16");
    EXPECT_TRUE(Named<QPushButton>(m_p_Box, "InsertButton")->isEnabled());
    EXPECT_EQ(Named<QUImageDragLabel>(m_p_Box, "Swatch")->GetPixelBuffer(), Picture(0));

    // The bottom right corner (35, 30) dragged to (55, 38): twice as wide,
    // one and a half times as high.
    Stroke(Area(), {QPoint(35, 30), QPoint(45, 34), QPoint(55, 38)});
    EXPECT_EQ(Box(Motive(0)->GetSize()), "16,15 40x24");
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "SizeXField")->text(), "2.000000");
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "SizeYField")->text(), "1.500000");

    m_p_Box->SizeLabelClicked();
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "SizeXField")->text(), "40");
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "SizeYField")->text(), "24");
    ExpectImageUntouched();
    EXPECT_EQ(m_i_Changes, 0);
}

TEST_F(MotiveBoxTest, TypedSizesScaleTheSelectedMotiveAndOddTextIsIgnored)
{
    Open();
    AddMotive(4, 6, 20, 10, 0x0000AA);
    Motive(0)->SelectObject(true);
    Named<QCheckBox>(m_p_Box, "TransparencyBox")->toggle();
    Named<QCheckBox>(m_p_Box, "TransparencyBox")->toggle(); // refreshes the fields
    ASSERT_EQ(Named<QLineEdit>(m_p_Box, "SizeXField")->text(), "1.000000");

    struct Case { const char* text; const char* box; };
    const Case scaled[] = {
        {"0.5", "4,6 10x10"}, {"0", "4,6 10x10"}, {"abc", "4,6 10x10"}, {"-2", "4,6 10x10"},
        {"nan", "4,6 10x10"}, {"inf", "4,6 10x10"}, {"1e30", "4,6 10x10"}, {"0.01", "4,6 10x10"},
        {"  1.5xyz", "4,6 30x10"},
    };
    for (const Case& c : scaled) {
        Named<QLineEdit>(m_p_Box, "SizeXField")->setText(c.text);
        EXPECT_EQ(Box(Motive(0)->GetSize()), c.box) << c.text;
    }
    m_p_Box->SizeLabelClicked();
    EXPECT_FALSE(m_p_Box->GetState().m_b_ScaleDisplay);
    Named<QLineEdit>(m_p_Box, "SizeXField")->setText("120");
    EXPECT_EQ(Box(Motive(0)->GetSize()), "4,6 120x10");
    Named<QLineEdit>(m_p_Box, "SizeYField")->setText("7");
    EXPECT_EQ(Box(Motive(0)->GetSize()), "4,6 120x7");
    Named<QLineEdit>(m_p_Box, "SizeXField")->setText("99999999");
    EXPECT_EQ(Box(Motive(0)->GetSize()), "4,6 120x7");
}

// Insertion with transparency 50 and a border of 3, worked out pixel by
// pixel from the rule: inside the border zone the old colour keeps
// ((100 - t) * p) / 100 + t percent with p = 100 - d * 100 / b, elsewhere t.
TEST_F(MotiveBoxTest, InsertionBlendsTransparencyAndSoftBorder)
{
    const Pixel ink = 0x2040C0;
    AddMotive(5, 4, 9, 8, ink);  // scaled twice as wide below
    AddMotive(30, 20, 6, 6, 0xC02000);
    Motive(0)->SetSize(RectRegion(5, 4, 18, 8));
    Motive(0)->SelectObject(true);
    Named<QCheckBox>(m_p_Box, "TransparencyBox")->setChecked(true);
    Named<QCheckBox>(m_p_Box, "BorderBox")->setChecked(true);
    Named<QULabelSlider>(m_p_Box, "BorderSlider")->GetSlider()->setValue(3);
    EXPECT_TRUE(Named<QULabelSlider>(m_p_Box, "BorderSlider")->isEnabled());
    const int undo = m_Test.Window()->GetUndo()->GetActualImageIndex();

    Push(Named<QPushButton>(m_p_Box, "InsertButton"));
    EXPECT_EQ(m_i_Changes, 1);
    EXPECT_EQ(m_Test.Window()->GetUndo()->GetActualImageIndex(), undo + 1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            Pixel expected = MotivePattern(x, y);
            if (x >= 5 && x < 23 && y >= 4 && y < 12) {
                // Picture pixel: column (x - 5) * 9 / 18, row y - 4.
                const int sx = (x - 5) / 2, sy = y - 4;
                const int d = std::min({sx + 1, sy + 1, 9 - sx, 8 - sy});
                int keep = 50;
                if (d <= 3)
                    keep = ((100 - 50) * (100 - (d * 100) / 3)) / 100 + 50;
                expected = Mix(expected, ink, keep);
            }
            ASSERT_EQ(Image()->Get(x, y), expected) << x << "," << y;
        }
    // The motives stay; "All" stamps the unselected one as well.
    EXPECT_EQ(Layer()->GetObjectCount(), 2);
    Named<QCheckBox>(m_p_Box, "TransparencyBox")->setChecked(false);
    Named<QCheckBox>(m_p_Box, "BorderBox")->setChecked(false);
    Push(Named<QPushButton>(m_p_Box, "InsertAllButton"));
    EXPECT_EQ(m_i_Changes, 2);
    EXPECT_EQ(Image()->Get(30, 20), 0xC02000u);
    EXPECT_EQ(Image()->Get(10, 8), ink);
    EXPECT_EQ(Layer()->GetObjectCount(), 2);
}

// A motive larger than the image and one far outside it stamp only what
// lies on the image; a motive of no pixels is refused.
TEST_F(MotiveBoxTest, OversizedEmptyAndDistantMotives)
{
    m_p_Box->AddImageToWorkArea(new PixelBuffer(0, 0, 32, true, false, false), 3, 3);
    m_p_Box->AddImageToWorkArea(nullptr, 3, 3);
    EXPECT_EQ(Layer()->GetObjectCount(), 0);

    AddMotive(-20, -10, 100, 80, 0x123456);
    AddMotive(0, 0, 4, 4, 0x654321);
    Motive(1)->SetSize(RectRegion(1.0e9f, 1.0e9f, 3.0e8f, 3.0e8f));
    Push(Named<QPushButton>(m_p_Box, "InsertAllButton"));
    for (auto [x, y] : {std::pair{0, 0}, {59, 39}, {30, 20}})
        EXPECT_EQ(Image()->Get(x, y), 0x123456u);
    EXPECT_EQ(m_i_Changes, 1);
}

// Images dropped on the main window reach the panel as a drop target at
// the drop point; one dropped on the swatch becomes a copy at the origin.
TEST_F(MotiveBoxTest, DroppedImagesBecomeMotives)
{
    auto* dropped = new PixelBuffer(6, 4, 32, false, false, false);
    dropped->Clean(0x445566);
    QWidget* panel = m_p_Box;
    ImageDropTarget* target = dynamic_cast<ImageDropTarget*>(panel);
    ASSERT_NE(target, nullptr);
    target->AddImageToWorkArea(dropped, 12, 7);
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Box(Motive(0)->GetSize()), "12,7 6x4");
    // Without a mask of its own the picture is a motive as a whole.
    EXPECT_TRUE(Picture(0)->IsSelected(0, 0));
    EXPECT_TRUE(Picture(0)->IsSelected(5, 3));

    PixelBuffer swatchImage(3, 3, 32, true, false, false);
    swatchImage.Clean(0x778899);
    swatchImage.GetSelectionMask()->Set(1, 1, 1);
    m_p_Box->MotiveDropped(&swatchImage);
    ASSERT_EQ(Layer()->GetObjectCount(), 2);
    EXPECT_NE(Picture(1), &swatchImage);
    EXPECT_EQ(Box(Motive(1)->GetSize()), "0,0 3x3");
    EXPECT_TRUE(Picture(1)->IsSelected(1, 1));
    EXPECT_FALSE(Picture(1)->IsSelected(0, 0));
    EXPECT_FALSE(swatchImage.GetSelectionMaskActive());
    EXPECT_EQ(m_i_Changes, 0);
}

TEST_F(MotiveBoxTest, OrderButtonsMoveTheSelectedMotives)
{
    for (int i = 0; i < 4; ++i)
        AddMotive(i, i, 3, 3, (Pixel)(0x100000 * (i + 1)));
    GraphicObject* a = Motive(0);
    GraphicObject* b = Motive(1);
    GraphicObject* c = Motive(2);
    GraphicObject* d = Motive(3);
    a->SelectObject(true);
    c->SelectObject(true);
    Push(Named<QPushButton>(m_p_Box, "OrderUpButton"));
    EXPECT_EQ(std::vector<GraphicObject*>({Motive(0), Motive(1), Motive(2), Motive(3)}),
              std::vector<GraphicObject*>({b, d, a, c}));
    Push(Named<QPushButton>(m_p_Box, "OrderDownButton"));
    EXPECT_EQ(std::vector<GraphicObject*>({Motive(0), Motive(1), Motive(2), Motive(3)}),
              std::vector<GraphicObject*>({c, a, b, d}));
}

TEST_F(MotiveBoxTest, DeletingLetsTheSwatchGoFirst)
{
    Open();
    AddMotive(2, 2, 5, 5, 0x111111);
    AddMotive(20, 20, 5, 5, 0x222222);
    Stroke(Area(), {QPoint(22, 22)});
    ASSERT_EQ(Named<QUImageDragLabel>(m_p_Box, "Swatch")->GetPixelBuffer(), Picture(1));
    Push(Named<QPushButton>(m_p_Box, "DeleteButton"));
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    EXPECT_EQ(Named<QUImageDragLabel>(m_p_Box, "Swatch")->GetPixelBuffer(), nullptr);
    EXPECT_EQ(Named<QLineEdit>(m_p_Box, "SizeXField")->text(), " ");
    Push(Named<QPushButton>(m_p_Box, "DeleteAllButton"));
    EXPECT_EQ(Layer()->GetObjectCount(), 0);
    EXPECT_FALSE(Named<QPushButton>(m_p_Box, "InsertAllButton")->isEnabled());
}

TEST_F(MotiveBoxTest, MotivesOffTheResizedImageReturnToTheOrigin)
{
    AddMotive(50, 30, 5, 5, 0x111111);
    AddMotive(10, 10, 5, 5, 0x222222);
    ShowImage(m_Test.Window(), 20, 20);
    EXPECT_EQ(Box(Motive(0)->GetSize()), "0,0 5x5");
    EXPECT_EQ(Box(Motive(1)->GetSize()), "10,10 5x5");
}

// A motive cut in the panel is what the paint panel's motive brush paints.
TEST_F(MotiveBoxTest, MotiveBrushPaintsTheMotiveMadeHere)
{
    Open();
    Push(Named<QPushButton>(m_p_Box, "CutRectangleButton"));
    Stroke(Area(), {QPoint(2, 2), QPoint(21, 17)});
    ASSERT_EQ(Layer()->GetObjectCount(), 1);
    Stroke(Area(), {QPoint(12, 10), QPoint(22, 20), QPoint(32, 30)});
    ASSERT_EQ(Box(Motive(0)->GetSize()), "22,22 20x16");
    m_p_Box->hide();

    PaintBox* paint = qobject_cast<PaintBox*>(m_Test.Window()->GetPanel(PanelFactory::PaintPanel));
    ASSERT_NE(paint, nullptr);
    paint->ActivateBrush();
    paint->findChild<QUColorOrPattern*>("ColorChooser")->GetMotiveBox()->setChecked(true);
    ASSERT_EQ(paint->findChild<QUColorOrPattern*>("ColorChooser")->GetActiveMode(), 2);
    paint->findChild<QULabelSlider*>("ThicknessSlider")->GetSlider()->setValue(1);
    Stroke(Area(), {QPoint(15, 25), QPoint(50, 25)});
    for (int x = 15; x <= 50; ++x) {
        // Inside the motive the picture cut at (2, 2) shows; outside it the
        // brush leaves the image as it was.
        const bool on = x >= 22 && x <= 41;
        EXPECT_EQ(Image()->Get(x, 25), on ? MotivePattern(x - 20, 5) : MotivePattern(x, 25)) << x;
    }
}

// A motive of the window's document comes back in a fresh window with its
// place, size, pixels and shape.
TEST(MotiveBoxDocument, MotivesTravelInTheWindowDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("motives.tessel");
    {
        PanelTestWindow test;
        MotiveBox* box = ShowWhiteImage(test.Window());
        auto* picture = new PixelBuffer(4, 3, 32, true, false, false);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                picture->Set(x, y, MotivePattern(x, y));
                picture->GetSelectionMask()->Set(x, y, (x + y) % 2);
            }
        box->AddImageToWorkArea(picture, 7, 5);
        box->GetMotiveLayer()->GetObject(0)->SetSize(RectRegion(7, 5, 8, 6));
        ASSERT_EQ(test.Window()->SaveFile(path), 0);
    }
    // Opened the way the window's Load does: the image with the window's
    // document section.
    PanelTestWindow test;
    FileLoader loader(test.Window());
    FileLoaderOptions options;
    options.m_i_MainFrameValid = 1;
    options.m_p_MainFrame = test.Window();
    PixelBuffer* image = loader.LoadFile(path, &options);
    ASSERT_NE(image, nullptr);
    test.Window()->ReplaceNewImage(image, path);
    MotiveBox* box = MotiveBoxOf(test.Window());
    GraphicObjectLayer* layer = box->GetMotiveLayer();
    EXPECT_EQ(layer->GetName(), "MotiveLayer");
    ASSERT_EQ(layer->GetObjectCount(), 1);
    GraphicObject* motive = layer->GetObject(0);
    const RectRegion r = motive->GetSize();
    EXPECT_EQ(r.GetStartX(), 7);
    EXPECT_EQ(r.GetStartY(), 5);
    EXPECT_EQ(r.GetWidth(), 8);
    EXPECT_EQ(r.GetHeight(), 6);
    PixelBuffer* picture = static_cast<GraphicObjectImage*>(motive)->GetImageData();
    ASSERT_EQ(picture->GetWidth(), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(picture->IsSelected(x, y), (x + y) % 2 == 1) << x << "," << y;
            EXPECT_EQ(picture->Get(x, y), MotivePattern(x, y)) << x << "," << y;
        }
}

// A motive whose pixels cannot be written fails the save; the document
// saved before stays as it was.
TEST(MotiveBoxDocument, UnwritableMotiveFailsTheSaveAndKeepsTheOldDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("motives.tessel");
    PanelTestWindow test;
    MotiveBox* box = ShowWhiteImage(test.Window());
    ASSERT_EQ(test.Window()->SaveFile(path), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    AddMotiveTo(box, 1, 1);
    // A picture without pixels: no image file takes it.
    PixelBuffer* bad = new PixelBuffer(0, 0, 32, false, false, false);
    box->GetMotiveLayer()->AddObject(new GraphicObjectImage(2.0f, 2.0f, bad));
    QTemporaryDir sectionDir;
    TesselFileWriter writer;
    ASSERT_EQ(writer.OpenForWrite(sectionDir.filePath("section.tessel")), 0);
    EXPECT_EQ(box->WriteFile(&writer, "MotiveBox"), -1);

    QString failure;
    EXPECT_EQ(test.Window()->SaveFile(path, &failure), -1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// Documents are outside input: coordinates that are no numbers drop the
// motive, giant ones bring it back to the origin at its own size; objects
// other than pictures are no motives.
TEST(MotiveBoxDocument, HostileMotiveCoordinatesAreRefusedOrReset)
{
    PanelTestWindow test;
    MotiveBox* box = ShowWhiteImage(test.Window());
    box->GetMotiveLayer()->AddObject(new GraphicObjectImage(1.0f, 1.0f, new PixelBuffer(2, 2, 32, true, false, false)));

    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        GraphicObjectLayer layer("Elsewhere");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float cases[][4] = {
            {nan, 1.0f, 3.0f, 2.0f},          // dropped
            {1.0e30f, 2.0f, 3.0f, 2.0f},      // far away: back home
            {1.0f, 1.0f, 3.0e9f, 2.0e9f},     // giant: back to its size
            {4.0f, 5.0f, 6.0f, 4.0f},         // kept
        };
        for (const auto& c : cases) {
            auto* picture = new PixelBuffer(3, 2, 32, true, false, false);
            picture->Clean(0xABCDEF);
            picture->GetSelectionMask()->Clean(1);
            auto* object = new GraphicObjectImage(0.0f, 0.0f, picture);
            object->SetSize(RectRegion(c[0], c[1], c[2], c[3]));
            layer.AddObject(object);
        }
        layer.AddObject(new GraphicObjectPoint(3.0f, 3.0f));
        // A picture without pixels is no motive.
        layer.AddObject(new GraphicObjectImage(2.0f, 2.0f, new PixelBuffer(0, 0, 32, true, false, false)));
        w.StartStructure("MotiveBox", "MotiveBox");
        layer.WriteFile(&w, "ObjectLayer");
        w.FinishStructure();
    }, {"MainFrame=MainFrame"}));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(box->LoadFile(reader), 0);
    EXPECT_EQ(document.NextKey(), "<end>");

    GraphicObjectLayer* layer = box->GetMotiveLayer();
    EXPECT_EQ(layer->GetName(), "MotiveLayer");
    ASSERT_EQ(layer->GetObjectCount(), 3);
    const char* boxes[] = {"0,0 3x2", "0,0 3x2", "4,5 6x4"};
    for (int i = 0; i < 3; ++i) {
        const RectRegion r = layer->GetObject(i)->GetSize();
        EXPECT_EQ(std::to_string(r.GetStartX()) + "," + std::to_string(r.GetStartY()) + " " +
                      std::to_string(r.GetWidth()) + "x" + std::to_string(r.GetHeight()),
                  boxes[i])
            << i;
    }
    box->InsertAllButtonPressed();
    EXPECT_EQ(test.Window()->GetImageFrame()->GetActualPixelBuffer()->Get(5, 6), 0xABCDEFu);
}
