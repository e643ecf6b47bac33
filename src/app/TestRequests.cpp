/*
 * When the environment variable TESSEL_TEST_REQUESTS names a directory, the first main window
 * polls that directory every 100 ms, but only once its window is exposed. On the first such tick
 * it writes a "places" file with the screen centres of the tool buttons and of the drawing area.
 * On every tick it reads a "request" file, runs its lines in order and removes it. A line "shot
 * <name>" saves the drawing area's screen region as a PNG, and "close" schedules the window's
 * close.
 */
#include "TestRequests.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "QUToolButton.h"

namespace {
QWidget* Surface(MainFrame* window)
{
    // Every request reaches the drawing area through the image frame's global storage and maps it
    // to screen coordinates.
    return window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea;
}

void WritePlaces(MainFrame* window, const QString& name)
{
    QFile file(name + ".part");
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    // Indices 0 to 6 are asked for; a button that comes back null writes no line, so the file may
    // list fewer than seven.
    for (int i = 0; i < 7; ++i)
        if (QUToolButton* button = window->GetToolButton(i)) {
            QPoint c = button->mapToGlobal(button->rect().center());
            out << "button " << i << " " << c.x() << " " << c.y() << "\n";
        }
    QWidget* area = Surface(window);
    QPoint c = area->mapToGlobal(area->rect().center());
    out << "view " << c.x() << " " << c.y() << "\n";
    out.flush();
    file.close();
    QFile::rename(name + ".part", name); // the test sees the file whole or not at all
}

void Shoot(MainFrame* window, const QString& name)
{
    QWidget* area = Surface(window);
    // The grab takes a region of the whole screen (window id 0) at the area's global top-left,
    // with the area's size, so whatever lies over the area shows in the shot.
    QPoint origin = area->mapToGlobal(QPoint(0, 0));
    QPixmap shot;
    if (QScreen* screen = window->screen())
        shot = screen->grabWindow(0, origin.x(), origin.y(), area->width(), area->height());
    shot.save(name, "PNG");
}

void Serve(MainFrame* window, const QString& directory)
{
    QFile request(directory + "/request");
    if (!request.open(QIODevice::ReadOnly))
        return;
    // Empty lines are dropped; "shot a.png" before "close" is shot before the close is scheduled,
    // and any other line is ignored.
    QStringList lines = QString::fromUtf8(request.readAll()).split('\n', Qt::SkipEmptyParts);
    request.close();
    for (const QString& line : lines) {
        if (line.startsWith("shot "))
            Shoot(window, line.mid(5));
        else if (line == "close")
            window->ScheduleClose();
    }
    // Removed only after every line ran; a request that could not be opened stays for the next
    // tick.
    QFile::remove(directory + "/request");
}
} // namespace

void TestRequests::Install(ApplicationFrame* frame)
{
    const char* value = std::getenv("TESSEL_TEST_REQUESTS");
    if (!value || !*value || !frame->GetMainFrame(0))
        return;
    QString directory = QString::fromLocal8Bit(value);
    MainFrame* window = frame->GetMainFrame(0);
    QTimer* poll = new QTimer(window); // ends with the window
    // The flag lives on the heap so the timer's lambda, which captures it by value, can change it;
    // the destroyed connection frees it with the timer.
    bool* placed = new bool(false);
    QObject::connect(poll, &QTimer::destroyed, [placed] { delete placed; });
    QObject::connect(poll, &QTimer::timeout, [window, directory, placed] {
        QWindow* handle = window->windowHandle();
        // Until the window is shown, its widgets have no place on screen, so the tick does
        // nothing.
        if (!handle || !handle->isExposed())
            return;
        if (!*placed) {
            *placed = true;
            WritePlaces(window, directory + "/places");
        }
        Serve(window, directory);
    });
    poll->start(100);
}
