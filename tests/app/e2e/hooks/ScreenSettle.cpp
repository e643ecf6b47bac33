/*
 * Waits for a window's drawing to reach the screen and reads it back. WhenShown starts a 20 ms
 * timer owned by the window; each tick grabs the screen under the drawing surface and compares it
 * with the surface's own rendering. The first match, or the deadline, stops the timer and calls
 * shot exactly once. Grab reads the screen, not the widget, so anything covering the window
 * appears in it.
 */
#include "ScreenSettle.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"

namespace {
QWidget* Surface(MainFrame* window)
{
    return window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea;
}
} // namespace

QImage ScreenSettle::Grab(MainFrame* window)
{
    QWidget* area = Surface(window);
    const QPoint origin = area->mapToGlobal(QPoint(0, 0));
    QScreen* screen = window->screen();
    if (!screen)
        return QImage();
    // Window 0 reads from the whole screen at global coordinates.
    return screen->grabWindow(0, origin.x(), origin.y(), area->width(), area->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void ScreenSettle::WhenShown(MainFrame* window, std::function<void(const QImage&)> shot)
{
    // The tick checks this pointer so it does nothing once the window is deleted.
    QPointer<MainFrame> target(window);
    // Shared because the lambda is copied into the connection; every copy sees the same start.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QTimer* poll = new QTimer(window); // ends with the window
    QObject::connect(poll, &QTimer::timeout, [poll, target, started, shot]() {
        if (!target)
            return;
        QWindow* handle = target->windowHandle();
        const bool exposed = handle && handle->isExposed();
        QImage screen;
        bool settled = false;
        if (exposed) {
            screen = Grab(target);
            // What the surface paints now, drawn by itself off the screen.
            const QImage painted = Surface(target)->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Settled only when every pixel of the two RGB32 images is equal.
            settled = !screen.isNull() && screen == painted;
        }
        const bool late = started->elapsed() >= DeadlineMs;
        if (!settled && !late)
            return;
        poll->stop();
        // The timer is deleted later because this lambda runs inside its own timeout.
        poll->deleteLater();
        if (!settled) {
            std::fprintf(stderr, "Tessel test hooks: the screen did not show the window's drawing within %d s\n",
                         DeadlineMs / 1000);
            // The window was never exposed, so one last read is tried.
            if (screen.isNull())
                screen = Grab(target);
        }
        shot(screen);
    });
    poll->start(20);
}
