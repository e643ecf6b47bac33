/*
 * Registers a global gtest environment that creates one QApplication before the tests run and
 * deletes it after them. Mouse events built with an explicit button state are sent straight to a
 * widget, and seeded random images are built for comparisons.
 */
#include "ViewTestSupport.h"

#include <random>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "PixelBuffer.h"

namespace {
// Every view test needs one application object, made before the first test.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // These are static because QApplication requires argc and argv to stay valid for its whole
        // lifetime, well beyond SetUp.
        static int argc = 1;
        static char name[] = "viewtest";
        static char* argv[] = {name, nullptr};
        m_p_Application = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_p_Application;
        m_p_Application = nullptr;
    }

private:
    QApplication* m_p_Application = nullptr;
};

// The initializer runs at static initialization, before RUN_ALL_TESTS, and gtest takes ownership
// of the environment.
[[maybe_unused]] ::testing::Environment* const g_QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods)
{
    // The global position comes from mapping the local point, so it matches the widget's actual
    // place on screen.
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, mods);
    // sendEvent delivers synchronously, so the widget has handled the event before the helper
    // returns.
    QApplication::sendEvent(w, &event);
}
}

void SendMousePress(QWidget* w, QPoint p, Qt::MouseButton button, Qt::MouseButtons after,
                    Qt::KeyboardModifiers mods)
{
    Send(w, QEvent::MouseButtonPress, p, button, after, mods);
}

void SendMouseRelease(QWidget* w, QPoint p, Qt::MouseButton button, Qt::MouseButtons after,
                      Qt::KeyboardModifiers mods)
{
    Send(w, QEvent::MouseButtonRelease, p, button, after, mods);
}

void SendMouseMove(QWidget* w, QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods)
{
    // A move changes no button; held gives the drag state, and Qt::NoButton held makes it a hover.
    Send(w, QEvent::MouseMove, p, Qt::NoButton, held, mods);
}

PixelBuffer* MakeRandomImage(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetRaw(x, y, rng() & 0xFFFFFFu);
    return image;
}
