#ifndef TESSEL_APPTESTSUPPORT_H
#define TESSEL_APPTESTSUPPORT_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Pixel.h"
#include "ScopedSetting.h"

#include <ostream>

#include <sys/types.h>

class ApplicationFrame;
class QApplication;
class QWidget;

// Texts in test messages, quoted.
void PrintTo(const QString& text, std::ostream* out);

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
    ScopedEnvironment m_HomeVariable;
    ApplicationFrame* m_p_Frame = nullptr;
    int m_i_Terminations = 0;
};

// Writes a w x h PNG whose pixel (x, y) is PatternPixel(x, y).
bool WritePatternPng(const QString& path, int width, int height);
Pixel PatternPixel(int x, int y);

// "caption: text" of each message box over the window (of each top-level
// one for null), which are then closed for good.
QStringList TakeMessages(QWidget* window);

// A process id that is certainly not running: that of a child that has ended.
pid_t EndedProcessId();

#endif
