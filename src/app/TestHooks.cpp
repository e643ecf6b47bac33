/*
 * Test hooks driven by environment variables: once the first main window shows, they save a
 * screenshot of its drawing area, save the document, and close the window. Install does nothing
 * when none of the three variables is set.
 */
#include "TestHooks.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"

namespace {
QString Variable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to nothing.
    return value ? QString::fromLocal8Bit(value) : QString();
}

void RunHooks(MainFrame* window)
{
    const QString screenshot = Variable("TESSEL_TEST_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QWidget* area = window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea;
        const QPoint origin = area->mapToGlobal(QPoint(0, 0));
        QPixmap shot;
        if (QScreen* screen = window->screen())
            shot = screen->grabWindow(0, origin.x(), origin.y(), area->width(), area->height());
        if (shot.isNull())
            shot = area->grab();
        if (!shot.save(screenshot, "PNG"))
            std::fprintf(stderr, "Tessel: cannot write the screenshot %s\n", screenshot.toLocal8Bit().constData());
    }
    const QString saveAs = Variable("TESSEL_TEST_SAVE_AS");
    if (!saveAs.isEmpty() && window->SaveFile(saveAs) != 0)
        std::fprintf(stderr, "Tessel: cannot save %s\n", saveAs.toLocal8Bit().constData());
    // Only the exact value "1" closes the window.
    if (Variable("TESSEL_TEST_CLOSE") == "1")
        window->close();
}
} // namespace

void TestHooks::Install(ApplicationFrame* frame)
{
    if (Variable("TESSEL_TEST_SCREENSHOT").isEmpty() && Variable("TESSEL_TEST_SAVE_AS").isEmpty()
        && Variable("TESSEL_TEST_CLOSE").isEmpty())
        return;
    MainFrame* window = frame->GetMainFrame(0);
    if (!window)
        return;
    // Waits until the window is exposed, then gives the display time to
    // show what was painted. Nothing is redrawn here: the shot shows what a
    // user would see.
    QTimer* poll = new QTimer();
    // Kept on the heap because the lambda outlives Install; it is freed once polling stops.
    int* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, window]() {
        *waited += 100;
        QWindow* handle = window->windowHandle();
        const bool exposed = handle && handle->isExposed();
        // The timer polls every 100 ms; after 10 seconds the hooks run even if the window never
        // became exposed.
        if (!exposed && *waited < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        QTimer::singleShot(800, [window]() { RunHooks(window); });
    });
    poll->start(100);
}
