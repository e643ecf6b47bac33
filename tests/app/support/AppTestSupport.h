#ifndef TESSEL_APPTESTSUPPORT_H
#define TESSEL_APPTESTSUPPORT_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "Pixel.h"

class ApplicationFrame;
class QApplication;
class QWidget;

// The one application object of a test program.
QApplication* TestApplication();

// An application object over a scratch home directory; the end of the
// program is only counted, never carried out.
class ShellFixture
{
public:
    ShellFixture();
    ~ShellFixture();

    ApplicationFrame* Frame() const { return m_p_Frame; }
    QString Home() const { return m_Home.path(); }
    QString File(const QString& name) const { return m_Home.filePath(name); }
    int Terminations() const { return m_i_Terminations; }

private:
    QTemporaryDir m_Home;
    QByteArray m_qb_OldHome;
    ApplicationFrame* m_p_Frame = nullptr;
    int m_i_Terminations = 0;
};

// Writes a w x h PNG whose pixel (x, y) is PatternPixel(x, y).
bool WritePatternPng(const QString& path, int width, int height);
Pixel PatternPixel(int x, int y);

// Hands each modal dialog that is up to answer until answer returns true
// (it answered). A dialog that does not come within the deadline fails the
// test, and a modal dialog still up then is rejected.
constexpr int k_AnswerDeadlineMs = 30000;
void AnswerNextModal(const QString& what, std::function<bool(QWidget*)> answer);
// Presses the button of that text in the next modal dialog that has one;
// "caption: text" of a message box goes to shown when given.
void AnswerNextDialog(const QString& buttonText, QString* shown = nullptr);

// "caption: text" of each message box over the window (of each top-level
// one for null), which are then closed for good.
QStringList TakeMessages(QWidget* window);

#endif
