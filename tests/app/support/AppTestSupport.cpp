/*
 * Sets up the shell tests: one application object for the whole test program, a fixture that
 * points HOME at a scratch directory and builds an ApplicationFrame whose termination is only
 * counted, and helpers for a fixed pixel pattern, for message boxes and for a dead process id.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include "ApplicationFrame.h"
#include "MainFrame.h"

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

QApplication* TestApplication()
{
    // Kept static because QApplication holds on to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tesseltest";
    static char* argv[] = {name, nullptr};
    // Built on the first call only; every later call returns the same object.
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

ShellFixture::ShellFixture()
    : m_HomeVariable("HOME", QFile::encodeName(m_Home.path()))
{
    TestApplication();
    m_p_Frame = new ApplicationFrame(TestApplication());
    // Each request to end the program only raises the counter, so the test process keeps running.
    m_p_Frame->SetTerminateHandler([this]() { ++m_i_Terminations; });
}

ShellFixture::~ShellFixture()
{
    for (int i = m_p_Frame->GetNumberOfMainFrames() - 1; i >= 0; --i)
        delete m_p_Frame->GetMainFrame(i);
    delete m_p_Frame;
}

Pixel PatternPixel(int x, int y)
{
    // Each channel wraps at 256; for (1, 2) red is 7, green 22 and blue 9.
    return Pixel(((x * 7) & 255) << 16 | ((y * 11) & 255) << 8 | ((x + y) * 3 & 255));
}

bool WritePatternPng(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | PatternPixel(x, y));
    return image.save(path, "PNG");
}

QStringList TakeMessages(QWidget* window)
{
    QList<QMessageBox*> boxes;
    if (window) {
        boxes = window->findChildren<QMessageBox*>();
    } else {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (QMessageBox* box = qobject_cast<QMessageBox*>(widget))
                boxes.append(box);
    }
    QStringList texts;
    for (QMessageBox* box : boxes) {
        texts << box->windowTitle() + ": " + box->text();
        // Deleting the box closes it, so a later call does not report it again.
        delete box;
    }
    return texts;
}

pid_t EndedProcessId()
{
    const pid_t child = fork();
    // The child ends at once and the parent reaps it, so the returned id names no running process;
    // -1 comes back if fork fails.
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return child;
}
