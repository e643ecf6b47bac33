#include "XDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>

int g_i_Failures = 0;
QString g_qs_ShotDir;

namespace {
QList<QProcess*> g_l_Processes;

// Every wait ends after this; a click that reached no window of the program
// this long after the X server took it counts as lost.
constexpr int k_i_DeadlineMs = 20000;
constexpr int k_i_ClickLostMs = 2000;

// Counts the releases of a mouse button that reach the program's windows:
// one for each click the X server handed to the program.
class XDriverReleaseCount : public QObject
{
public:
    explicit XDriverReleaseCount(int button)
        : m_Button(button == 2 ? Qt::MiddleButton : button == 3 ? Qt::RightButton : Qt::LeftButton)
    {
        qApp->installEventFilter(this);
    }
    ~XDriverReleaseCount() override { qApp->removeEventFilter(this); }
    int m_i_Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()
            && static_cast<QMouseEvent*>(event)->button() == m_Button)
            ++m_i_Count;
        return false;
    }

private:
    Qt::MouseButton m_Button;
};

// Where a widget is on the screen once its window is shown and exposed by
// the X server; an empty rectangle before.
QRect ShownPlace(QWidget* widget)
{
    QWindow* handle = widget ? widget->window()->windowHandle() : nullptr;
    if (!widget || !widget->isVisible() || !handle || !handle->isExposed())
        return {};
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Step() is true once the widget showed at the same place three calls in a
// row, called a turn of the event loop apart (as QTest::qWaitFor does).
class XDriverSettle
{
public:
    explicit XDriverSettle(QWidget* widget) : m_p_Widget(widget) {}
    bool Step()
    {
        const QRect place = ShownPlace(m_p_Widget);
        m_i_Same = !place.isEmpty() && place == m_Last ? m_i_Same + 1 : 0;
        m_Last = place;
        return m_i_Same >= 2;
    }

private:
    QPointer<QWidget> m_p_Widget;
    QRect m_Last;
    int m_i_Same = 0;
};

// Moves the pointer there; true when the X server reports it there.
bool PointerTo(QPoint at)
{
    // A move to where the pointer already is never ends with --sync.
    if (QCursor::pos() != at
        && !XdotoolNow({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}))
        return false;
    return QCursor::pos() == at;
}

// One click on a point of the widget; true when done() held after it. The
// X server has taken the click once xdotool ended; when no release reached
// the program a while later, the click went elsewhere.
bool ClickOnce(QWidget* widget, QPoint local, const std::function<bool()>& done, int button, int count)
{
    if (!PointerTo(widget->mapToGlobal(local)))
        return false;
    XDriverReleaseCount releases(button);
    if (!XdotoolNow({"click", "--repeat", QString::number(count), "--delay", "80", QString::number(button)}))
        return false;
    (void)QTest::qWaitFor([&] { return done() || releases.m_i_Count >= count; }, k_i_ClickLostMs);
    return QTest::qWaitFor(done, releases.m_i_Count >= count ? k_i_ClickLostMs : 0);
}
} // namespace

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
    if (!QTest::qWaitFor(done, k_i_DeadlineMs)) {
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

bool WaitSettled(QWidget* widget, const QString& what)
{
    XDriverSettle settle(widget);
    return WaitFor([&settle] { return settle.Step(); }, what + " on the screen");
}

bool ClickUntil(QWidget* widget, QPoint local, const std::function<bool()>& done, const QString& what, int button,
                int count)
{
    QPointer<QWidget> target(widget);
    const QDeadlineTimer deadline(k_i_DeadlineMs);
    for (bool again = false; !done(); again = true) {
        if (!target || deadline.hasExpired()) {
            Fail("timed out waiting for " + what);
            return false;
        }
        // A window still over the target may have taken the last click.
        if (again)
            target->window()->raise();
        if (!WaitSettled(target, what + ": the target"))
            return false;
        ClickOnce(target, local, done, button, count);
    }
    return true;
}

bool ClickButton(QAbstractButton* button)
{
    if (!button)
        return false;
    QPointer<QAbstractButton> clickedOne(button);
    int clicks = 0;
    const auto counting = QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // A button that went with its window at the click did its work.
    const bool clicked = ClickUntil(button, button->rect().center(), [&] { return clicks > 0 || !clickedOne; },
                                    "\"" + button->text() + "\" to be clicked");
    QObject::disconnect(counting);
    return clicked;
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
    QPointer<QMenu> menu(heading->menu());
    QPointer<QAction> chosen;
    for (QAction* action : menu->actions())
        if (action->text() == entry)
            chosen = action;
    if (!chosen) {
        Fail("the " + title + " menu has no entry " + entry);
        return false;
    }
    bool triggered = false;
    const auto watching = QObject::connect(chosen, &QAction::triggered, [&triggered] { triggered = true; });
    // An entry whose window went with it (an exit) did its work.
    const auto taken = [&] { return triggered || !chosen; };
    const QString what = title + " > " + entry;
    const QDeadlineTimer deadline(k_i_DeadlineMs);
    while (!taken() && menu && !deadline.hasExpired()) {
        if (!menu->isVisible()) {
            if (!WaitSettled(bar, what + ": the menu bar"))
                break;
            ClickOnce(bar, bar->actionGeometry(heading).center(), [&] { return menu && menu->isVisible(); }, 1, 1);
            continue;
        }
        // A menu that closes meanwhile is opened again.
        XDriverSettle settle(menu);
        (void)QTest::qWaitFor([&] { return !menu || !menu->isVisible() || settle.Step(); },
                              int(deadline.remainingTime()));
        if (menu && menu->isVisible())
            ClickOnce(menu, menu->actionGeometry(chosen).center(), taken, 1, 1);
    }
    QObject::disconnect(watching);
    if (!taken()) {
        Fail("timed out choosing " + what);
        return false;
    }
    return WaitFor([&] { return !menu || !menu->isVisible(); }, "the " + title + " menu to close");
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
