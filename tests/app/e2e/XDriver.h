#ifndef TESSEL_XDRIVER_H
#define TESSEL_XDRIVER_H

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QAbstractButton;
class QImage;
class QMenuBar;
class QWidget;

// Shared by the programs that use widgets with real pointer and key events
// (xdotool) under an X server and read the screen back.

// Failures are counted and told on the standard error stream; the program
// ends with a failure status when there was any.
extern int g_i_Failures;
// Where ScreenShows keeps its screenshots; none are kept when empty.
extern QString g_qs_ShotDir;

// What every program under X sets up before its QApplication: a home
// directory of its own, so that no settings of the user are read or changed,
// and the directory for screenshots from its first argument, if any.
class UnderXSetup
{
public:
    UnderXSetup(int argc, char** argv);

private:
    QTemporaryDir m_Home;
};

void Fail(const QString& what);
// Waits for the xdotool calls still running, tells what failed, or that the
// program passed, and gives its exit status; called before the QApplication
// goes.
int FinishUnderX(const char* passed);
// An RGB colour as six hexadecimal digits, for messages.
QString Hex(unsigned rgb);
// Waits for the condition while the event loop runs; false after 20 s.
bool WaitFor(const std::function<bool()>& done, const QString& what);
// xdotool runs on its own, so that the program's event loop (and the
// nested loops of drags and menus) goes on meanwhile.
void Xdotool(const QStringList& arguments);
// xdotool run to its end before the program goes on, for steps the event
// loop need not follow; false (a failure told) when it failed.
bool XdotoolNow(const QStringList& arguments);
// Waits for every xdotool started; one that failed is a failure.
void FinishXdotool();
// Screen coordinates of a point of the widget, as xdotool takes them.
QStringList Point(QWidget* widget, QPoint local);
QStringList Centre(QWidget* widget);
// Waits until the widget shows in a window the X server has exposed, at the
// same place on the screen over two turns of the event loop: a menu or a
// dialog is clicked only where it finally is.
bool WaitSettled(QWidget* widget, const QString& what);
// Waits until every event the X server has queued for the program so far has
// reached its windows, by a round trip through the program's own connection;
// false (a failure told) when the server did not answer within 20 s.
bool DeliverXEvents();
// What became of one click.
enum ClickOutcome
{
    ClickDone,  // done() held after it
    ClickLost,  // no release of it reached the target's window: it went elsewhere
    ClickFailed // taken without done() within 20 s, or the X server did not answer
};
// One click of the button on a point of the widget (count 2: a double
// click). Whether it reached the target's window is told by a round trip
// through the program's X connection after xdotool has ended; a click that
// did is never judged lost, however late its effect comes.
ClickOutcome ClickOnce(QWidget* widget, QPoint local, const std::function<bool()>& done, int button = 1,
                       int count = 1);
// Clicks the button on a point of the widget (count 2: a double click) until
// done() holds. Under load a click can be lost (taken before the target was
// on the screen, or by a window still over it): a click whose release
// reached no window of the target is repeated, up to the 20 s deadline; one
// that did is waited for and never repeated. False (a failure told) when
// that fails. done() must tell the click's own effect (a signal, a state),
// not something that follows later.
bool ClickUntil(QWidget* widget, QPoint local, const std::function<bool()>& done, const QString& what,
                int button = 1, int count = 1);
// Clicks the middle of the button until it emits clicked().
bool ClickButton(QAbstractButton* button);
// The button of that text among the widget's children; none is a failure.
QAbstractButton* ButtonOf(QWidget* parent, const QString& text);
// Opens a menu of the bar with the pointer and picks an entry from it, each
// step repeated until it took (the menu shown, the entry triggered); false
// (a failure told) when the menu or the entry is missing or the deadline
// passed.
bool ChooseMenuEntry(QMenuBar* bar, const QString& title, const QString& entry);
// The whole screen as it is now.
QImage Screen();
// The X server draws on its own time: the screen is read again until it
// shows what is expected (the check gives 0), or the deadline has passed;
// then the last screenshot is kept under the name.
bool ScreenShows(const std::function<int(const QImage&)>& differences, const QString& name);
// As ScreenShows; when the screen never shows it, the check runs once more
// on the last screenshot with report set, to tell what differs.
bool ScreenShowsOrTells(const std::function<int(const QImage&, bool report)>& differences, const QString& name);

#endif
