#include "XDriver.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>

int g_i_Failures = 0;
QString g_qs_ShotDir;

namespace {
QList<QProcess*> g_l_Processes;
}

UnderXSetup::UnderXSetup(int argc, char** argv)
{
    qputenv("HOME", m_Home.path().toLocal8Bit());
    if (argc > 1)
        g_qs_ShotDir = QString::fromLocal8Bit(argv[1]);
}

void Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    ++g_i_Failures;
}

int FinishUnderX(const char* passed)
{
    FinishXdotool();
    if (g_i_Failures)
        std::fprintf(stderr, "%d failures\n", g_i_Failures);
    else
        std::printf("%s: passed\n", passed);
    return g_i_Failures ? 1 : 0;
}

QString Hex(unsigned rgb)
{
    return QString::asprintf("%06x", rgb & 0xFFFFFF);
}

bool WaitFor(const std::function<bool()>& done, const QString& what)
{
    if (!QTest::qWaitFor(done, 20000)) {
        Fail("timed out waiting for " + what);
        return false;
    }
    return true;
}

void Xdotool(const QStringList& arguments)
{
    auto* process = new QProcess();
    process->start("timeout", QStringList{"20", "xdotool"} + arguments);
    g_l_Processes << process;
}

bool XdotoolNow(const QStringList& arguments)
{
    // Under timeout: a --sync move that never completes fails here.
    if (QProcess::execute("timeout", QStringList{"20", "xdotool"} + arguments) == 0)
        return true;
    Fail("xdotool " + arguments.join(' ') + " failed or did not end within 20 s");
    return false;
}

void FinishXdotool()
{
    for (QProcess* process : g_l_Processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(30000);
        if (process->state() != QProcess::NotRunning || process->exitStatus() != QProcess::NormalExit
            || process->exitCode() != 0)
            Fail("xdotool failed: " + process->arguments().join(" "));
        delete process;
    }
    g_l_Processes.clear();
}

QStringList Point(QWidget* widget, QPoint local)
{
    const QPoint p = widget->mapToGlobal(local);
    return {QString::number(p.x()), QString::number(p.y())};
}

QStringList Centre(QWidget* widget)
{
    return Point(widget, widget->rect().center());
}

void ClickOn(QWidget* widget, QPoint local, int button)
{
    Xdotool(QStringList{"mousemove", "--sync"} + Point(widget, local) + QStringList{"click", QString::number(button)});
}

void ClickCentre(QWidget* widget)
{
    ClickOn(widget, widget->rect().center());
}

QAbstractButton* ButtonOf(QWidget* parent, const QString& text)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    Fail("no button " + text);
    return nullptr;
}

bool ChooseMenuEntry(QMenuBar* bar, const QString& title, const QString& entry)
{
    QAction* heading = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == title)
            heading = action;
    if (!heading || !heading->menu()) {
        Fail("the window has no " + title + " menu");
        return false;
    }
    ClickOn(bar, bar->actionGeometry(heading).center());
    QMenu* menu = heading->menu();
    if (!WaitFor([&] { return menu->isVisible(); }, "the " + title + " menu"))
        return false;
    for (QAction* action : menu->actions())
        if (action->text() == entry) {
            ClickOn(menu, menu->actionGeometry(action).center());
            return WaitFor([&] { return !menu->isVisible(); }, "the " + title + " menu to close");
        }
    Fail("the " + title + " menu has no entry " + entry);
    return false;
}

QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool ScreenShows(const std::function<int(const QImage&)>& differences, const QString& name)
{
    QImage shot;
    const bool shown = QTest::qWaitFor([&] {
        shot = Screen();
        return differences(shot) == 0;
    }, 20000);
    if (!g_qs_ShotDir.isEmpty())
        shot.save(g_qs_ShotDir + "/" + name + ".png");
    return shown;
}

bool ScreenShowsOrTells(const std::function<int(const QImage&, bool report)>& differences, const QString& name)
{
    QImage last;
    const bool shown = ScreenShows([&](const QImage& shot) {
        last = shot;
        return differences(shot, false);
    }, name);
    if (!shown)
        differences(last, true);
    return shown;
}
