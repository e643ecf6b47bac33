/*
 * Drives a document save from the environment and can stop it at a chosen step so the test can
 * kill the program there. Install opens the log, reads the pause point and hands Passed to
 * SaveProgress, which calls it at each step of a save; Passed logs the step and, at the chosen
 * one, never returns. If a run is asked for, Save builds a pattern image once the first window is
 * shown, then saves it or takes a snapshot.
 */
#include "SaveKillHooks.h"

#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "ApplicationFrame.h"
#include "AutosaveHooks.h"
#include "FileLoader.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "SaveProgress.h"
#include "ScreenSettle.h"

namespace {
QString Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// These are set by Install before any save can call Passed.
int g_LogFd = -1;
int g_Point = 0;
int g_Pause = 0;
QByteArray g_PauseStep; // with g_Pause: the g_Pause-th time this step is passed
int g_StepCount = 0;

// One write per line on a file opened for appending: a line is whole in the
// file even when the program is killed right after.
void Log(const QByteArray& line)
{
    if (g_LogFd < 0)
        return;
    const QByteArray bytes = line + "\n";
    if (write(g_LogFd, bytes.constData(), bytes.size()) != bytes.size())
        std::fprintf(stderr, "Tessel: cannot write the save log\n");
}

// g_Point counts every step of every save. With a named step, only that step's passes count: "x:2"
// stops the second time step x is passed, while "5" stops at the fifth point of any step. Without
// a pause variable g_Pause is 0, which g_Point never equals, so nothing stops.
void Passed(const char* step)
{
    ++g_Point;
    Log("point " + QByteArray::number(g_Point) + " " + step);
    if (!g_PauseStep.isEmpty()) {
        if (g_PauseStep != step || ++g_StepCount != g_Pause)
            return;
    } else if (g_Point != g_Pause) {
        return;
    }
    // pause returns after each handled signal, so it is called again until a signal ends the
    // program.
    Log("paused " + QByteArray::number(g_Point));
    // Held here, in the middle of the save, until the test kills the program.
    for (;;)
        pause();
}

void Save(MainFrame* window, const QString& run, QSize size, int seed)
{
    PixelBuffer* image = FileLoader::CreateImage(size.width(), size.height());
    for (int y = 0; y < image->GetHeight(); ++y) {
        Pixel* row = reinterpret_cast<Pixel*>(image->GetPixelAddress(0, y));
        for (int x = 0; x < image->GetWidth(); ++x)
            row[x] = AutosaveHooks::Pattern(x, y, seed);
    }
    window->ReplaceNewImage(image, "pattern");
    // A snapshot gives no result, so its run always logs "saved ok".
    int result = 0;
    if (run == "snapshot")
        window->SnapshotPressed();
    else
        result = window->SaveFile(run.mid(int(sizeof "saveas:") - 1));
    Log(result == 0 ? "saved ok" : "saved failed");
}
} // namespace

void SaveKillHooks::Install(ApplicationFrame* frame)
{
    const QString log = Variable("TESSEL_TEST_SAVE_LOG");
    if (!log.isEmpty()) {
        // When the open fails the descriptor stays -1: nothing is logged, but the pause still
        // holds.
        g_LogFd = open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const QString pause = Variable("TESSEL_TEST_SAVE_PAUSE");
        g_Pause = pause.section(':', -1).toInt();
        if (pause.contains(':'))
            g_PauseStep = pause.section(':', 0, 0).toLatin1();
        SaveProgress::SetObserver(Passed);
    }
    const QString run = Variable("TESSEL_TEST_SAVE_RUN");
    MainFrame* window = frame->GetMainFrame(0);
    if (run.isEmpty() || !window || (run != "snapshot" && !run.startsWith("saveas:")))
        return;
    const QString size = Variable("TESSEL_TEST_SAVE_SIZE");
    QSize wanted(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt());
    // A missing or malformed size falls back to 2000 by 1500.
    if (wanted.width() <= 0 || wanted.height() <= 0)
        wanted = QSize(2000, 1500);
    const int seed = Variable("TESSEL_TEST_SAVE_SEED").toInt();
    ScreenSettle::WhenShown(window, [window, run, wanted, seed](const QImage&) { Save(window, run, wanted, seed); });
}
