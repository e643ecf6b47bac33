#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "IconBox.h"
#include "PixelBuffer.h"
#include "ScrollIconBox.h"
#include "WidgetTestApp.h"

namespace {

std::unique_ptr<PixelBuffer> Gradient(int w, int h)
{
    auto image = std::make_unique<PixelBuffer>(w, h, 32, false, false, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetRaw(x, y, (unsigned)((x * 37 + y * 101 + 1) & 0xFFFFFF));
    return image;
}

// The source pixel that nearest stepping with half-cell error terms picks:
// picture pixel p of t takes source pixel ceil((p * n - t / 2) / t), at least
// 0 and never beyond the last source pixel n - 1.
int SourceIndex(int p, int n, int t)
{
    long long num = (long long)p * n - t / 2;
    return num <= 0 ? 0 : (int)std::min<long long>((num + t - 1) / t, n - 1);
}

Pixel At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class IconBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
};

} // namespace

TEST_F(IconBoxTest, PicturesAreScaledIntoTheCellOnce)
{
    struct Case { int w, h, pw, ph; };
    const Case cases[] = {
        {10, 10, 56, 56},  // enlarged; single precision keeps 10 x 5.6 at 56
        {200, 100, 56, 28},
        {100, 200, 28, 56},
        {3, 7, 24, 56},    // 3 x (56 / 7) = 24
        {1, 1000, 1, 56},  // a sliver keeps one pixel across
        {56, 56, 56, 56},
        {1, 1, 56, 56},    // enlarged 56 times: the one pixel fills the picture
        {2, 3, 37, 56},
    };
    IconBox box(nullptr);
    for (const Case& c : cases) {
        auto image = Gradient(c.w, c.h);
        box.AddImage(image.get(), "x");
        const QImage* picture = box.GetThumbnail(box.GetCount() - 1)->m_p_Image;
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(picture->height(), c.ph) << c.w << "x" << c.h;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                ASSERT_EQ(At(*picture, x, y), image->Get(SourceIndex(x, c.w, c.pw), SourceIndex(y, c.h, c.ph)))
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
    PixelBuffer empty(0, 0, 32, false, false, false);
    box.AddImage(&empty, "empty"); // no division by zero: a blank pixel
    EXPECT_EQ(box.GetThumbnail(box.GetCount() - 1)->m_p_Image->size(), QSize(1, 1));
}

TEST_F(IconBoxTest, CellsAreDrawnWithPictureCaptionAndSelection)
{
    IconBox box(nullptr);
    box.resize(130, 140);
    auto wide = Gradient(200, 100);
    auto red = std::make_unique<PixelBuffer>(4, 4, 32, false, false, false);
    red->Clean(0xFF0000);
    box.AddImage(wide.get(), "0");
    box.AddImage(red.get(), "1");
    box.SetSelected(1);
    QImage shot = box.grab().toImage();
    // 56 x 28 picture: centred across (2 left), 14 below the cell top.
    EXPECT_EQ(At(shot, 2, 14), wide->Get(0, 0));
    EXPECT_EQ(At(shot, 2, 13), 0xFFFFFFu);
    EXPECT_EQ(At(shot, 0, 0), 0xFFFFFFu);         // unselected cell is white
    EXPECT_EQ(At(shot, 60, 0), 0xD12D46u);        // selected cell in the selection colour
    EXPECT_EQ(At(shot, 60 + 2, 0), 0xFF0000u);    // its enlarged 56 x 56 picture
    // Captions sit in the strip below the picture, in the selection colour or white.
    bool colouredCaption = false, whiteCaption = false;
    for (int y = 56; y < 70; ++y)
        for (int x = 0; x < 60; ++x) {
            colouredCaption |= At(shot, x, y) != 0xFFFFFFu;
            whiteCaption |= At(shot, 60 + x, y) != 0xD12D46u;
        }
    EXPECT_TRUE(colouredCaption);
    EXPECT_TRUE(whiteCaption);
    EXPECT_EQ(box.GetCaptionFont()->pixelSize(), 10);
}

TEST_F(IconBoxTest, GeometryHitTestAndSignals)
{
    IconBox box(nullptr);
    box.resize(130, 140);
    box.show();
    auto image = Gradient(8, 8);
    for (int i = 0; i < 5; ++i)
        box.AddImage(image.get(), QString::number(i));
    EXPECT_EQ(box.GetColumns(), 2);
    EXPECT_EQ(box.GetRows(), 3);
    EXPECT_EQ(box.GetVisibleRows(), 2);
    EXPECT_EQ(box.GetFirstRow(), 1); // the third row went past the visible two

    struct Case { int x, y, index; };
    for (Case c : {Case{0, 0, 2}, Case{65, 5, 3}, Case{10, 75, 4}, Case{65, 75, -1}, Case{125, 5, -1},
                   Case{-1, 3, -1}})
        EXPECT_EQ(box.GetIconForPosition(c.x, c.y), c.index) << c.x << "," << c.y;

    QSignalSpy clicked(&box, &IconBox::IconClicked);
    QSignalSpy selected(&box, &IconBox::IconSelected);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 80));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 4);
    EXPECT_EQ(box.GetSelected(), -1); // the grid never selects by itself
    QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(70, 75)); // after the last thumbnail
    EXPECT_EQ(selected.count(), 1);

    box.SetSelected(4);
    EXPECT_EQ(box.GetSelected(), 4);
    box.SetSelected(-1);
    EXPECT_EQ(box.GetSelected(), -1);
    box.SetSelected(7);
    EXPECT_EQ(box.GetSelected(), -1);
}

TEST_F(IconBoxTest, ScrollBarScrollsByRows)
{
    ScrollIconBox scroll(nullptr, 1);
    IconBox* box = scroll.GetIconBox();
    box->setFixedSize(130, 140);
    scroll.show();
    box->RecalculateGeometry();
    auto image = Gradient(8, 8);
    for (int i = 0; i < 9; ++i)
        scroll.AddImage(image.get(), QString::number(i));
    ASSERT_EQ(box->GetRows(), 5);
    QScrollBar* bar = scroll.GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 5 - 2);
    EXPECT_EQ(bar->pageStep(), 2);
    EXPECT_EQ(bar->value(), box->GetFirstRow());

    bar->setValue(2);
    EXPECT_EQ(box->GetFirstRow(), 2);
    EXPECT_EQ(box->GetIconForPosition(0, 0), 2 * 2);
    EXPECT_EQ(box->GetIconForPosition(65, 75), 3 * 2 + 1);

    // Deleting the one thumbnail of the last row moves the view up a row.
    scroll.DeleteImage(8);
    EXPECT_EQ(box->GetRows(), 4);
    EXPECT_EQ(box->GetFirstRow(), 1);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->maximum(), 2);

    QSignalSpy selected(&scroll, &ScrollIconBox::IconSelected);
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);

    scroll.DeleteAllImages();
    EXPECT_EQ(box->GetCount(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    scroll.SetIconSize(100, 100);
    EXPECT_EQ(box->GetCaptionFont()->pixelSize(), 15);
    scroll.AddImage(image.get(), "a");
    EXPECT_EQ(box->GetThumbnail(0)->m_p_Image->size(), QSize(80, 80));
}
