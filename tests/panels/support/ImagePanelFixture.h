#ifndef TESSEL_IMAGEPANELFIXTURE_H
#define TESSEL_IMAGEPANELFIXTURE_H

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PanelFactory.h"
#include "PanelTestWindow.h"

class DrawingArea;
class GlobalStorage;
class MainFrame;
class PixelBuffer;

// A 32-bit image of the given size in which every pixel differs from its
// neighbours, so that a turn, mirror or shift by one shows; with all three
// masks.
PixelBuffer* NewPatternImage(int width, int height);
// "" when both images have the same size and pixels, else where they first differ.
std::string ImageDifference(PixelBuffer* actual, PixelBuffer* expected);

// For the panels that change the whole image: a shown main window with the
// real panels over a pattern image, recording the view's "ImageChanged",
// "ImageNewBuffer" and "ImageResize" messages in the order they come.
class ImagePanelFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    MainFrame* Window() const { return m_p_Test->Window(); }
    GlobalStorage* Storage() const;
    QWidget* Panel(PanelFactory::PanelKind kind) const;
    PixelBuffer* Image() const;
    DrawingArea* Area() const;
    // A new pattern image in the window; the messages recorded so far are dropped.
    void NewImage(int width, int height);
    std::unique_ptr<PixelBuffer> CopyOfImage() const;
    int Messages(const QString& name) const { return (int)m_l_Messages.count(name); }

    std::unique_ptr<PanelTestWindow> m_p_Test;
    QStringList m_l_Messages;

private:
    static void* Record(void* self, QString name, void* data);
};

#endif
