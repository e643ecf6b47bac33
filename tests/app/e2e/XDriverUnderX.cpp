// The driver's own judgement of a click, in a real X server: a click that
// reaches no window of the program is lost (and repeated by ClickUntil), and
// a click whose effect comes late is waited for, never made twice.
//
// Usage: tessel_x_driver_under_x
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>

#include "XDriver.h"

namespace {
// A window of another client over a place of the screen, as a window left
// over the target would be: clicks there reach it, not the program.
class OtherClientWindow
{
public:
    explicit OtherClientWindow(QRect place);
    ~OtherClientWindow() { xcb_disconnect(m_p_Connection); }
    OtherClientWindow(const OtherClientWindow&) = delete;
    OtherClientWindow& operator=(const OtherClientWindow&) = delete;

    bool IsShown() const { return m_b_Shown; }
    // The presses it received so far.
    int Presses();

private:
    // Once the server answered a request sent after the others, it has
    // carried them out and every event it sent before has been read.
    void RoundTrip() { std::free(xcb_get_input_focus_reply(m_p_Connection, xcb_get_input_focus(m_p_Connection), nullptr)); }

    xcb_connection_t* m_p_Connection;
    bool m_b_Shown = false;
    int m_i_Presses = 0;
};

OtherClientWindow::OtherClientWindow(QRect place) : m_p_Connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_p_Connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_p_Connection)).data;
    const xcb_window_t window = xcb_generate_id(m_p_Connection);
    // Placed where it is asked, without a window manager's say.
    const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(m_p_Connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(place.x()),
                      int16_t(place.y()), uint16_t(place.width()), uint16_t(place.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_p_Connection, window);
    RoundTrip();
    m_b_Shown = !xcb_connection_has_error(m_p_Connection);
}

int OtherClientWindow::Presses()
{
    RoundTrip();
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_p_Connection)) {
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
            ++m_i_Presses;
        std::free(event);
    }
    return m_i_Presses;
}

// A button in a window of its own at a known place, counting its clicks.
struct CountedButton
{
    CountedButton()
    {
        button.setGeometry(200, 200, 160, 60);
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
        button.show();
    }
    QPushButton button{"Count"};
    int clicks = 0;
};

// A window of another client over the button takes the first click: the
// driver finds that no release reached the program and clicks again once
// the button's window is on top; the button is clicked once.
void ClickGoneElsewhereIsRepeated()
{
    CountedButton target;
    if (!WaitSettled(&target.button, "the button"))
        return;
    OtherClientWindow cover(QRect(target.button.mapToGlobal(QPoint(0, 0)), target.button.size()));
    if (!cover.IsShown())
        return Fail("the other client's window could not be shown");
    if (!ClickButton(&target.button))
        return;
    if (cover.Presses() != 1)
        Fail(QString("the other client's window received %1 presses, expected the first click").arg(cover.Presses()));
    if (target.clicks != 1)
        Fail(QString("the button was clicked %1 times, expected once").arg(target.clicks));
}

// A click on a point outside every window of the program is lost, told by
// the round trip alone.
void ClickOutsideTheProgramIsLost()
{
    CountedButton target;
    if (!WaitSettled(&target.button, "the button"))
        return;
    // Far to the left of and above the button, where nothing is shown.
    const QPoint outside = target.button.mapFromGlobal(QPoint(20, 20));
    const ClickOutcome outcome = ClickOnce(&target.button, outside, [&] { return target.clicks > 0; });
    if (outcome != ClickLost)
        Fail(QString("a click outside the program was judged %1, not lost").arg(int(outcome)));
    if (target.clicks != 0)
        Fail("a click outside the program clicked the button");
}

// The click's effect comes seconds after the click, as a dialog does on a
// machine whose every core is busy: the click is waited for, never made
// again (a second click would open a second dialog).
void ClickWithALateEffectIsNotRepeated()
{
    CountedButton target;
    if (!WaitSettled(&target.button, "the button"))
        return;
    int effects = 0;
    QObject::connect(&target.button, &QPushButton::clicked,
                     [&effects] { QTimer::singleShot(3000, [&effects] { ++effects; }); });
    ClickUntil(&target.button, target.button.rect().center(), [&effects] { return effects > 0; },
               "the late effect of a click");
    // A second click, had there been one, has reached the button after this.
    DeliverXEvents();
    if (target.clicks != 1)
        Fail(QString("the button was clicked %1 times, expected once").arg(target.clicks));
}
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    ClickGoneElsewhereIsRepeated();
    ClickOutsideTheProgramIsLost();
    ClickWithALateEffectIsNotRepeated();
    return FinishUnderX("the driver's clicks under X");
}
