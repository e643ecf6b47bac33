/*
 * Answers a test's next modal dialog or popup menu by polling for it while that window's own exec
 * spins the event loop. The constructor starts a 5 ms timer whose ticks run State::Poll, which
 * hands the active popup or modal widget to the answer callback until it returns true. After that,
 * Poll only watches the window until it is hidden or deleted. Failing to answer, or a window that
 * stays up after its answer, is reported at the deadline, and the window is closed so that its
 * exec returns. The destructor stops polling and reports a required answer that was never given.
 */
#include "WindowAnswer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

struct WindowAnswer::State
{
    State(Kind kind, Need need, const QString& what, std::function<bool(QWidget*)> answer)
        : m_e_Kind(kind), m_e_Need(need), m_qs_What(what), m_f_Answer(std::move(answer))
    {
    }

    WindowAnswer::Kind m_e_Kind;
    WindowAnswer::Need m_e_Need;
    QString m_qs_What;
    std::function<bool(QWidget*)> m_f_Answer;
    QTimer m_Poll;
    QElapsedTimer m_Started;
    // One deadline covers both phases: waiting for the window, then waiting for it to close, since
    // m_Started restarts at the answer.
    int m_i_DeadlineMs = k_AnswerDeadlineMs;
    bool m_b_Answered = false;
    // A QPointer reads null once the answered window is deleted, which counts as gone.
    QPointer<QWidget> m_p_Answered;
    // Set at timeout so that the destructor does not report the same missing window twice.
    bool m_b_TimedOut = false;

    void Poll()
    {
        QWidget* window = m_e_Kind == WindowAnswer::Popup ? QApplication::activePopupWidget()
                                                           : QApplication::activeModalWidget();
        if (m_b_Answered) {
            // An answer that left its window up would leave its exec
            // waiting: watched until the window goes.
            if (!m_p_Answered || !m_p_Answered->isVisible()) {
                m_Poll.stop();
            } else if (m_Started.elapsed() >= m_i_DeadlineMs) {
                m_Poll.stop();
                ADD_FAILURE() << "the " << m_qs_What.toStdString() << " was still open " << m_i_DeadlineMs / 1000.0
                              << " s after its answer and was closed";
                Close(m_p_Answered);
            }
            return;
        }
        // An answer that returns false, such as a dialog without the button, leaves the window to
        // later ticks.
        if (window && m_f_Answer(window)) {
            m_b_Answered = true;
            m_p_Answered = window;
            m_Started.restart();
            return;
        }
        // With the 30000 ms default, a tick at 29999 ms keeps waiting and one at 30000 ms fails.
        if (m_Started.elapsed() < m_i_DeadlineMs)
            return;
        m_Poll.stop();
        m_b_TimedOut = true;
        ADD_FAILURE() << "no " << m_qs_What.toStdString() << " appeared within " << m_i_DeadlineMs / 1000.0
                      << " s" << (window ? "; the window up instead was closed" : "");
        Close(window);
    }

    static void Close(QWidget* window)
    {
        // A QDialog is rejected so that its exec returns; other windows are closed, and a null
        // window is skipped.
        if (QDialog* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else if (window)
            window->close();
    }
};

WindowAnswer::WindowAnswer(Kind kind, const QString& what, std::function<bool(QWidget*)> answer, Need need)
    : m_p_State(std::make_unique<State>(kind, need, what, std::move(answer)))
{
    State* state = m_p_State.get();
    // The raw State pointer stays valid when the WindowAnswer is returned by value, because State
    // lives on the heap; the timer dies with State, so no tick outlives it.
    QObject::connect(&state->m_Poll, &QTimer::timeout, [state] { state->Poll(); });
    state->m_Started.start();
    state->m_Poll.start(5);
}

WindowAnswer::~WindowAnswer()
{
    m_p_State->m_Poll.stop();
    // Optional answers never fail here.
    if (m_p_State->m_e_Need == Required && !m_p_State->m_b_Answered && !m_p_State->m_b_TimedOut)
        ADD_FAILURE() << "no " << m_p_State->m_qs_What.toStdString() << " was opened";
}

bool WindowAnswer::Answered() const
{
    return m_p_State->m_b_Answered;
}

WindowAnswer AnswerNextModal(const QString& what, std::function<bool(QWidget*)> answer, WindowAnswer::Need need)
{
    return WindowAnswer(WindowAnswer::ModalDialog, what, std::move(answer), need);
}

WindowAnswer AnswerNextDialog(const QString& buttonText, QString* shown, WindowAnswer::Need need)
{
    return AnswerNextModal(
        "dialog with the button \"" + buttonText + "\"",
        [buttonText, shown](QWidget* dialog) {
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->text().remove('&') == buttonText) {
                    if (QMessageBox* box = qobject_cast<QMessageBox*>(dialog); box && shown)
                        *shown = box->windowTitle() + ": " + box->text();
                    button->click();
                    return true;
                }
            return false;
        },
        need);
}

WindowAnswer ChooseFromNextMenu(const QString& choice, QStringList* offered, WindowAnswer::Need need)
{
    const QString what = choice.isEmpty() ? QString("popup menu") : "popup menu with \"" + choice + "\"";
    return WindowAnswer(
        WindowAnswer::Popup, what,
        [choice, offered](QWidget* popup) {
            QMenu* menu = qobject_cast<QMenu*>(popup);
            if (!menu)
                return false;
            QAction* chosen = nullptr;
            QStringList texts;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                // An empty choice never matches; if several entries share the text, the last one
                // wins.
                if (!choice.isEmpty() && action->text() == choice)
                    chosen = action;
            }
            if (offered)
                *offered = texts;
            if (chosen) {
                // Making the action active and pressing Return triggers it as a user's keyboard
                // choice would.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
            // Every menu counts as answered, even one closed with Escape, so an unoffered choice
            // is only visible through offered.
            return true;
        },
        need);
}

void WindowAnswer::SetDeadline(int milliseconds)
{
    m_p_State->m_i_DeadlineMs = milliseconds;
}
