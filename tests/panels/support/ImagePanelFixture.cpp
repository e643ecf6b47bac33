/*
 * Builds and compares pattern images, and runs each test over a shown PanelTestWindow whose view
 * messages Record appends to m_l_Messages. SetUp registers only after the first image is loaded,
 * so that image's messages are never seen. Every accessor goes through the window, so each is
 * valid only between SetUp and TearDown.
 */
#include "ImagePanelFixture.h"

#include <QApplication>

#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"

PixelBuffer* NewPatternImage(int width, int height)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->Set(x, y, (unsigned)(((x * 37 + y * 101) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF)));
    return image;
}

// A null actual image wins over a null expected one. Sizes are compared before pixels, and pixels
// row by row, so the difference reported is the topmost, then leftmost one.
std::string ImageDifference(PixelBuffer* actual, PixelBuffer* expected)
{
    if (!actual || !expected)
        return actual ? "no expected image" : "no image";
    if (actual->GetWidth() != expected->GetWidth() || actual->GetHeight() != expected->GetHeight())
        return "size " + std::to_string(actual->GetWidth()) + " x " + std::to_string(actual->GetHeight()) +
               ", expected " + std::to_string(expected->GetWidth()) + " x " + std::to_string(expected->GetHeight());
    for (int y = 0; y < actual->GetHeight(); ++y)
        for (int x = 0; x < actual->GetWidth(); ++x)
            if (actual->Get(x, y) != expected->Get(x, y))
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(actual->Get(x, y)) + ", expected " + std::to_string(expected->Get(x, y));
    return "";
}

void ImagePanelFixture::SetUp()
{
    m_p_Test = std::make_unique<PanelTestWindow>();
    Window()->show();
    NewImage(60, 40);
    for (const char* name : {"ImageChanged", "ImageNewBuffer", "ImageResize"})
        Storage()->m_p_MessageServer->AddMessageReceiver(Record, this, name);
}

void ImagePanelFixture::TearDown()
{
    // Unregistering comes first, because after the reset Storage() would reach through a deleted
    // window.
    Storage()->m_p_MessageServer->RemoveMessageReceiver(this);
    m_p_Test.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor was left on";
}

GlobalStorage* ImagePanelFixture::Storage() const { return Window()->GetImageFrame()->GetGlobalStorage(); }
QWidget* ImagePanelFixture::Panel(PanelFactory::PanelKind kind) const { return Window()->GetPanel(kind); }
PixelBuffer* ImagePanelFixture::Image() const { return Window()->GetImageFrame()->GetActualPixelBuffer(); }
DrawingArea* ImagePanelFixture::Area() const { return Window()->GetImageFrame()->GetDrawingArea(); }

void ImagePanelFixture::NewImage(int width, int height)
{
    Window()->ReplaceNewImage(NewPatternImage(width, height), "pattern.png");
    // Lets the events the replacement posted run now, so their messages arrive before the clear
    // below and are not counted for the test.
    QApplication::processEvents();
    m_l_Messages.clear();
}

std::unique_ptr<PixelBuffer> ImagePanelFixture::CopyOfImage() const { return std::make_unique<PixelBuffer>(Image()); }

void* ImagePanelFixture::Record(void* self, QString name, void*)
{
    // Appends in arrival order; Messages counts by name, so a message that comes twice counts
    // twice.
    static_cast<ImagePanelFixture*>(self)->m_l_Messages.append(name);
    return nullptr;
}
