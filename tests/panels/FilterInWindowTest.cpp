#include <gtest/gtest.h>

#include <memory>

#include "Filter.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "Undo.h"

// In the program the unfiltered pixels come from the window's undo history,
// which holds the image as it was after the last change: the filter reads
// that picture and must leave it as it was.
TEST(FilterInWindow, TheUndoPictureServesAsSourceAndStaysAsItWas)
{
    PanelTestWindow::App();
    PanelTestWindow test;
    MainFrame* window = test.Window();
    auto* loaded = new PixelBuffer(3, 2, 32, true, true, true);
    const Pixel rows[2][3] = {{0x000000, 0x3C3C3C, 0x787878}, {0x1E1E1E, 0x5A5A5A, 0x969696}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            loaded->SetRaw(x, y, rows[y][x]);
    window->ReplaceNewImage(loaded, "filter.png");

    GlobalStorage* storage = window->GetImageFrame()->GetGlobalStorage();
    PixelBuffer* image = window->GetImageFrame()->GetActualPixelBuffer();
    PixelBuffer* picture = window->GetUndo()->GetActualPicture();
    ASSERT_NE(Filter::GetActualPictureSource(), nullptr) << "the program installs no undo picture source";
    ASSERT_EQ(Filter::GetActualPictureSource()(storage), picture);
    ASSERT_TRUE(picture && picture != image && picture->CompareBuffer(image, false));
    const PixelBuffer before(picture);

    Filter filter(storage);
    filter.SetFilterType(2);
    filter.SetFilterWidth(1);
    filter.SetOriginalBuffer(image);
    filter.DoFilter();

    // Means of 2 x 2 and 3 x 2 windows, worked by hand: (0+60+30+90)/4 = 45,
    // (0+60+120+30+90+150)/6 = 75, (60+120+90+150)/4 = 105.
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(image->Get(0, y), 0x2D2D2Du);
        EXPECT_EQ(image->Get(1, y), 0x4B4B4Bu);
        EXPECT_EQ(image->Get(2, y), 0x696969u);
    }
    EXPECT_EQ(window->GetUndo()->GetActualPicture(), picture);
    EXPECT_TRUE(picture->CompareBuffer(const_cast<PixelBuffer*>(&before), false));
}
