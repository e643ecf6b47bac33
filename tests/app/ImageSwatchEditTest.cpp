// The image swatch's "Edit" against real main windows: the image opens in a
// window of its own, "Update Parent" there brings the edited image back,
// and either side may end first.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUImageDragLabel.h"
#include "WindowAnswer.h"

namespace {
PixelBuffer* PatternImage(int width, int height)
{
    auto* image = new PixelBuffer(width, height, 32, true, true, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetRaw(x, y, PatternPixel(x, y));
    return image;
}

void ChooseFromMenu(QWidget* swatch, const QString& choice)
{
    auto chosen = ChooseFromNextMenu(choice);
    QTest::mouseClick(swatch, Qt::RightButton);
}

QAction* UpdateAction(MainFrame* window)
{
    for (QAction* action : window->GetFileMenu()->actions())
        if (action->text() == "Update Parent")
            return action;
    return nullptr;
}

// Closed as the user closes it: deleted from the event loop.
void Close(MainFrame* window)
{
    QPointer<MainFrame> watched(window);
    window->CloseFile();
    for (int i = 0; i < 50 && watched; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(watched.isNull()) << "the window was not deleted";
}

// The images a swatch announced, copied while the signal ran.
struct Received
{
    explicit Received(QUImageDragLabel* swatch)
    {
        QObject::connect(swatch, &QUImageDragLabel::ImageDropped,
                         [this](PixelBuffer* image) { m_l_Images.emplace_back(new PixelBuffer(image)); });
    }
    std::vector<std::unique_ptr<PixelBuffer>> m_l_Images;
};
} // namespace

TEST(ImageSwatchEditTest, EditedImageComesBackAndTheWindowMayCloseFirst)
{
    ShellFixture shell;
    std::unique_ptr<PixelBuffer> image(PatternImage(12, 9));
    QUImageDragLabel swatch(nullptr, 5, nullptr, 32, 32);
    swatch.show();
    swatch.SetPixelBuffer(image.get());
    Received received(&swatch);

    ChooseFromMenu(&swatch, "Edit");
    ASSERT_EQ(shell.Frame()->GetNumberOfMainFrames(), 1);
    MainFrame* child = shell.Frame()->GetMainFrame(0);
    PixelBuffer* opened = child->GetImageFrame()->GetActualPixelBuffer();
    EXPECT_NE(opened, image.get()); // a copy
    EXPECT_TRUE(opened->CompareBuffer(image.get(), false));
    ASSERT_NE(UpdateAction(child), nullptr);
    EXPECT_TRUE(UpdateAction(child)->isVisible());

    opened->SetRaw(4, 4, 0x123456);
    UpdateAction(child)->trigger();
    ASSERT_EQ(received.m_l_Images.size(), 1u);
    EXPECT_EQ(received.m_l_Images[0]->Get(4, 4), 0x123456u);
    EXPECT_EQ(received.m_l_Images[0]->Get(5, 4), PatternPixel(5, 4));
    // Only the owner decides what the swatch shows.
    EXPECT_EQ(swatch.GetPixelBuffer(), image.get());

    Close(child);
    EXPECT_FALSE(swatch.GetPictureLink()->HasChild());

    // The swatch goes on working: a second edit opens another window.
    ChooseFromMenu(&swatch, "Edit");
    ASSERT_EQ(shell.Frame()->GetNumberOfMainFrames(), 1);
    MainFrame* again = shell.Frame()->GetMainFrame(0);
    EXPECT_NE(UpdateAction(again), nullptr);
    UpdateAction(again)->trigger();
    EXPECT_EQ(received.m_l_Images.size(), 2u);
    Close(again);
}

TEST(ImageSwatchEditTest, SwatchEndingFirstLeavesAnOrdinaryWindow)
{
    ShellFixture shell;
    std::unique_ptr<PixelBuffer> image(PatternImage(5, 5));
    auto swatch = std::make_unique<QUImageDragLabel>(nullptr, 5, nullptr, 32, 32);
    swatch->show();
    swatch->SetPixelBuffer(image.get());
    ChooseFromMenu(swatch.get(), "Edit");
    ASSERT_EQ(shell.Frame()->GetNumberOfMainFrames(), 1);
    MainFrame* child = shell.Frame()->GetMainFrame(0);

    swatch.reset();
    EXPECT_FALSE(UpdateAction(child)->isVisible());
    child->UpdateParentPressed(); // reaches nobody
    Close(child);
}

TEST(ImageSwatchEditTest, WindowClosedWithItsSwatchWhileACutAndAnEditWait)
{
    ShellFixture shell;
    // The swatch lives in a window and cuts from its picture, as a panel's
    // swatch does; it has an image open for editing in a second window.
    auto* window = new MainFrame(nullptr, TestApplication(), shell.Frame());
    shell.Frame()->AddMainFrame(window);
    window->GetImageFrame()->ReplacePixelbuffer(PatternImage(30, 20));
    window->show();
    auto* swatch = new QUImageDragLabel(window, 3, window->GetImageFrame()->GetGlobalStorage(), 32, 32);
    swatch->show();
    std::unique_ptr<PixelBuffer> image(PatternImage(4, 4));
    swatch->SetPixelBuffer(image.get());
    ChooseFromMenu(swatch, "Edit");
    ASSERT_EQ(shell.Frame()->GetNumberOfMainFrames(), 2);
    MainFrame* child = shell.Frame()->GetMainFrame(1);
    ChooseFromMenu(swatch, "Select a Rectangle");
    EXPECT_EQ(swatch->GetCutMode(), 1);

    Close(window); // the view goes before the swatch
    EXPECT_FALSE(UpdateAction(child)->isVisible());
    child->UpdateParentPressed();
    Close(child);
}
