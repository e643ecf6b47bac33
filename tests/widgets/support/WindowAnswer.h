#ifndef TESSEL_WINDOWANSWER_H
#define TESSEL_WINDOWANSWER_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

constexpr int k_AnswerDeadlineMs = 30000;

// Answers the next modal dialog or popup menu as a user would, from the
// event loop that the window's own exec runs: the window that is up is
// handed to answer until answer returns true (it took and closed it).
// Nothing may wait for ever on a window that never comes or is never
// answered: at the deadline the test fails saying what did not appear, and
// the dialog or popup that is up then is closed. The answer is withdrawn
// when the object goes; a required one that was never given fails there.
class WindowAnswer
{
public:
    enum Kind { ModalDialog, Popup };
    enum Need { Required, Optional };

    WindowAnswer(Kind kind, const QString& what, std::function<bool(QWidget*)> answer, Need need = Required);
    ~WindowAnswer();
    WindowAnswer(const WindowAnswer&) = delete;
    WindowAnswer& operator=(const WindowAnswer&) = delete;

    bool Answered() const;
    // Shortens the deadline, for showing that nothing waits for ever.
    void SetDeadline(int milliseconds);

private:
    struct State;
    std::unique_ptr<State> m_p_State;
};

[[nodiscard]] WindowAnswer AnswerNextModal(const QString& what, std::function<bool(QWidget*)> answer,
                                           WindowAnswer::Need need = WindowAnswer::Required);
// Presses the button of that text in the next modal dialog that has one;
// "caption: text" of a message box goes to shown when given.
[[nodiscard]] WindowAnswer AnswerNextDialog(const QString& buttonText, QString* shown = nullptr,
                                            WindowAnswer::Need need = WindowAnswer::Required);
// Picks the entry of that text in the next popup menu, or closes it with
// Escape for an empty text (or a text it does not offer); the texts it
// offered go to offered when given.
[[nodiscard]] WindowAnswer ChooseFromNextMenu(const QString& choice, QStringList* offered = nullptr,
                                              WindowAnswer::Need need = WindowAnswer::Required);

#endif
