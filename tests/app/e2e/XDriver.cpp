#include "XDriver.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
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
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <xcb/xcb.h>

int g_i_Failures = 0;
QString g_qs_ShotDir;

namespace {
QList<QProcess*> g_l_Processes;

// Every wait ends after this; it only catches a program or a server that
// hangs: whether a click was lost is told by a round trip, never by a time.
// As the scripts' deadline, it leaves room for a machine whose every core is
// busy with other work (a round trip there once took over 20 s).
constexpr int k_i_DeadlineMs = 120000;

// A round trip through the program's own X connection: a property changed on
// a window of the program comes back as an event after every event the X
// server queued for the program before it, since a client's events come in
// order. Once it is back, the events before it were read and handed to Qt.
class XDriverRoundTrip : public QAbstractNativeEventFilter
{
public:
    XDriverRoundTrip();
    ~XDriverRoundTrip() override;
    XDriverRoundTrip(const XDriverRoundTrip&) = delete;
    XDriverRoundTrip& operator=(const XDriverRoundTrip&) = delete;

    // True once the events the X server had for the program when called have
    // reached its windows; false (a failure told) when they did not within
    // the deadline.
    bool Run();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_connection_t* m_p_Connection = nullptr;
    xcb_window_t m_Window = XCB_NONE;
    quint32 m_u_Sent = 0;
    quint32 m_u_Seen = 0;
};

XDriverRoundTrip::XDriverRoundTrip()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    m_p_Connection = x11 ? x11->connection() : nullptr;
    if (!m_p_Connection)
        return;
    // A window of its own, never shown, that no click can take away.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_p_Connection)).data;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    m_Window = xcb_generate_id(m_p_Connection);
    xcb_create_window(m_p_Connection, 0, m_Window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    qApp->installNativeEventFilter(this);
}

XDriverRoundTrip::~XDriverRoundTrip()
{
    if (!m_p_Connection)
        return;
    qApp->removeNativeEventFilter(this);
    xcb_destroy_window(m_p_Connection, m_Window);
    xcb_flush(m_p_Connection);
}

bool XDriverRoundTrip::Run()
{
    if (!m_p_Connection) {
        Fail("the program has no X connection for a round trip");
        return false;
    }
    const quint32 sent = ++m_u_Sent;
    xcb_change_property(m_p_Connection, XCB_PROP_MODE_REPLACE, m_Window, XCB_ATOM_WM_NAME, XCB_ATOM_CARDINAL, 32, 1,
                        &sent);
    xcb_flush(m_p_Connection);
    if (!QTest::qWaitFor([&] { return m_u_Seen >= sent; }, k_i_DeadlineMs)) {
        Fail("no round trip through the X server within 120 s");
        return false;
    }
    // Qt hands the events it read to the windows in the same turn of the
    // event loop; one more turn delivers whatever is left of them.
    QCoreApplication::processEvents();
    return true;
}

bool XDriverRoundTrip::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
        || reinterpret_cast<const xcb_property_notify_event_t*>(event)->window != m_Window)
        return false;
    ++m_u_Seen;
    return true;
}

// Counts the releases of a mouse button that reach one window of the
// program: one for each click the X server handed to it there.
class XDriverReleaseCount : public QObject
{
public:
    XDriverReleaseCount(QWindow* window, int button)
        : m_p_Window(window), m_Button(button == 2 ? Qt::MiddleButton : button == 3 ? Qt::RightButton : Qt::LeftButton)
    {
        qApp->installEventFilter(this);
    }
    ~XDriverReleaseCount() override { qApp->removeEventFilter(this); }
    int m_i_Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched == m_p_Window
            && static_cast<QMouseEvent*>(event)->button() == m_Button)
            ++m_i_Count;
        return false;
    }

private:
    // Only compared: the window may go with the click.
    const QObject* m_p_Window;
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
} // namespace

bool DeliverXEvents()
{
    XDriverRoundTrip roundTrip;
    return roundTrip.Run();
}

ClickOutcome ClickOnce(QWidget* widget, QPoint local, const std::function<bool()>& done, int button, int count)
{
    QWindow* window = widget->window()->windowHandle();
    if (!window || !PointerTo(widget->mapToGlobal(local)))
        return ClickLost;
    XDriverRoundTrip roundTrip;
    // What the X server still had for the program goes first, so that only
    // this click's releases are counted.
    if (!roundTrip.Run())
        return ClickFailed;
    XDriverReleaseCount releases(window, button);
    if (!XdotoolNow({"click", "--repeat", QString::number(count), "--delay", "80", QString::number(button)}))
        return ClickFailed;
    // The X server has taken the click once xdotool has ended; after the
    // round trip its events have reached the program, or never will.
    if (!roundTrip.Run())
        return ClickFailed;
    if (done())
        return ClickDone;
    if (releases.m_i_Count < count)
        return ClickLost;
    // Taken: its effect may come late on a busy machine, and a second click
    // would act twice.
    return QTest::qWaitFor(done, k_i_DeadlineMs) ? ClickDone : ClickFailed;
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
        switch (ClickOnce(target, local, done, button, count)) {
        case ClickDone:
            return true;
        case ClickLost:
            break;
        case ClickFailed:
            Fail("timed out waiting for " + what + " after the click");
            return false;
        }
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
    // The click on the title took once the menu was about to show, even if
    // it closed again at once.
    bool shown = false;
    const auto showing = QObject::connect(menu, &QMenu::aboutToShow, [&shown] { shown = true; });
    // An entry whose window went with it (an exit) did its work.
    const auto taken = [&] { return triggered || !chosen; };
    const QString what = title + " > " + entry;
    const QDeadlineTimer deadline(k_i_DeadlineMs);
    while (!taken() && menu && !deadline.hasExpired()) {
        if (!menu->isVisible()) {
            if (!WaitSettled(bar, what + ": the menu bar"))
                break;
            shown = false;
            if (ClickOnce(bar, bar->actionGeometry(heading).center(), [&] { return shown; }, 1, 1) == ClickFailed)
                break;
            continue;
        }
        // A menu that closes meanwhile is opened again.
        XDriverSettle settle(menu);
        (void)QTest::qWaitFor([&] { return !menu || !menu->isVisible() || settle.Step(); },
                              int(deadline.remainingTime()));
        if (menu && menu->isVisible()
            && ClickOnce(menu, menu->actionGeometry(chosen).center(), taken, 1, 1) == ClickFailed)
            break;
    }
    QObject::disconnect(watching);
    QObject::disconnect(showing);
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
    }, k_i_DeadlineMs);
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
