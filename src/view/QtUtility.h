#ifndef TESSEL_QTUTILITY_H
#define TESSEL_QTUTILITY_H

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QString>

class QObject;
class QWidget;

class QWidget;

// Facts about the user interface that widgets size themselves by, measured
// once at start-up, and the wait cursor around long image operations.
class QtUtility
{
public:
    QtUtility();

    int GetMaximalFontWidth() const { return m_i_MaximalFontWidth; }
    int GetMaximalFontHeight() const { return m_i_MaximalFontHeight; }
    // The measures above for sizing a widget; before the application object
    // exists (tests, tools), those of the widget's own font.
    static int MaximalFontWidth(const QWidget* widget);
    static int MaximalFontHeight(const QWidget* widget);

    static void StartWaitingCursor();
    static void EndWaitingCursor();
    // The wait cursor for as long as it lives, taken down on every way out.
    class WaitingCursor
    {
    public:
        WaitingCursor() { StartWaitingCursor(); }
        ~WaitingCursor() { EndWaitingCursor(); }
        WaitingCursor(const WaitingCursor&) = delete;
        WaitingCursor& operator=(const WaitingCursor&) = delete;
    };
    static void SetWidgetReadOnlyColor(QWidget* widget);

    // "name=value" drag payloads: the name before the first "=", the value
    // after it; payloads below 2 or above 99 bytes carry neither.
    static QString GetDragSourceName(QByteArray* payload, QString* value);
    // The payload bytes as text, every byte kept.
    static QString GetDragSourceText(QByteArray* payload);

    // The place of a window's own area (inside the frame, of the given
    // margins) that puts the framed window wholly within available: moved by
    // the least distance, made smaller only where it is larger than that.
    static QRect FitWithin(const QRect& client, const QMargins& frame, const QRect& available);
    // The frame a top-level window has or will have: its own once the window
    // system has framed it, else that of another framed window of the program.
    static QMargins FrameMargins(const QWidget* window);
    // Brings a top-level window wholly onto the available area of the screen
    // it lands on (the one under its centre, else the nearest). A window the
    // window system places itself only gets smaller where it must.
    static void KeepOnScreen(QWidget* window);
    // Makes every top-level window of the application open wholly on a
    // screen (KeepOnScreen as it is shown), until the returned object is
    // deleted.
    static QObject* InstallScreenKeeper();

private:
    int m_i_MaximalFontWidth;
    int m_i_MaximalFontHeight;
};

#endif
