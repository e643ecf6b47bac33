/*
 * Runs the screenshot, save and close hooks once the first window's drawing is on the screen.
 * Install does nothing unless one of their variables is set; RunHooks then runs the shot, the save
 * and the close in that order, so the shot and the save are done before the window closes.
 */
#include "TestHooks.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "ApplicationFrame.h"
#include "MainFrame.h"
#include "ScreenSettle.h"

namespace {
QString Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

void RunHooks(MainFrame* window, const QImage& shot)
{
    const QString screenshot = Variable("TESSEL_TEST_SCREENSHOT");
    // Written as PNG whatever the file name's extension.
    if (!screenshot.isEmpty() && !shot.save(screenshot, "PNG"))
        std::fprintf(stderr, "Tessel: cannot write the screenshot %s\n", screenshot.toLocal8Bit().constData());
    const QString saveAs = Variable("TESSEL_TEST_SAVE_AS");
    if (!saveAs.isEmpty() && window->SaveFile(saveAs) != 0)
        std::fprintf(stderr, "Tessel: cannot save %s\n", saveAs.toLocal8Bit().constData());
    // Only the value 1 closes; any other non-empty value still makes Install wait for the screen.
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
    // Nothing is redrawn for the shot: it shows what a user would see.
    ScreenSettle::WhenShown(window, [window](const QImage& shot) { RunHooks(window, shot); });
}
