#ifndef TESSEL_SCREENSETTLE_H
#define TESSEL_SCREENSETTLE_H

#include <QImage>

#include <functional>

class MainFrame;

// Waits, from the event loop, until the window is exposed and the screen
// under its drawing surface shows what the surface paints, then hands over
// that part of the screen. After the deadline it says so on the standard
// error stream and hands over the screen as it is, so that the test's own
// comparison fails with a picture to look at.
class ScreenSettle
{
public:
    static constexpr int DeadlineMs = 20000;
    static void WhenShown(MainFrame* window, std::function<void(const QImage&)> shot);
    // The screen under the drawing surface; null when it cannot be read.
    static QImage Grab(MainFrame* window);
};

#endif
