#ifndef TESSEL_QTUTILITY_H
#define TESSEL_QTUTILITY_H

#include <QByteArray>
#include <QString>

class QWidget;

// Facts about the user interface that widgets size themselves by, measured
// once at start-up, and the wait cursor around long image operations.
class QtUtility
{
public:
    QtUtility();

    int GetMaximalFontWidth() const { return m_i_MaximalFontWidth; }
    int GetMaximalFontHeight() const { return m_i_MaximalFontHeight; }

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

private:
    int m_i_MaximalFontWidth;
    int m_i_MaximalFontHeight;
};

#endif
