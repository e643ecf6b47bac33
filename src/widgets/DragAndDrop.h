#ifndef TESSEL_DRAGANDDROP_H
#define TESSEL_DRAGANDDROP_H

#include <QByteArray>
#include <QString>

class PixelBuffer;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;

// The kinds of drop: or-able accept flags, and the result of classifying one.
enum DragAndDropType
{
    DragAndDropNone = 0,
    DragAndDropFilename = 1,
    DragAndDropImage = 2,
    DragAndDropColor = 4
};

// Embedded by every drop target: which kinds it takes, and the decoding of
// the three payloads ("file:" text, and this program's own image and colour
// payloads "PixelBuffer=<id>" and "Color=<pixel>" under "Application/Tessel").
class DragAndDrop
{
public:
    static const char* const MimeType; // "Application/Tessel"

    DragAndDrop();

    void SetAcceptType(int flags) { m_i_AcceptFlags = flags; }
    int GetAcceptType() const { return m_i_AcceptFlags; }

    int IsEventAcceptable(QDragEnterEvent* event);
    int GetEventType(QDropEvent* event);
    QString GetFilename(QDropEvent* event);
    // A new deep copy of the image of the drag in progress, or null.
    PixelBuffer* GetPixelBuffer(QDropEvent* event);
    // The dropped Pixel, or -1.
    int GetColor(QDropEvent* event);

    // The same decoding on bare mime data, for targets without an event.
    int GetMimeType(const QMimeData* data);
    QString GetMimeFilename(const QMimeData* data);
    PixelBuffer* GetMimePixelBuffer(const QMimeData* data);
    int GetMimeColor(const QMimeData* data);

    static QString GetDragSourceName(QByteArray* payload, QString* value);
    // The payload bytes as text, bytes 0 to 31 left out.
    static QString GetDragSourceText(QByteArray* payload);

    // The one image of the drag in progress. The identity is an opaque
    // number of this process; a payload is honoured only while it matches.
    static unsigned long RegisterDragImage(PixelBuffer* image);
    static void WithdrawDragImage();
    // The payloads the drag sources put under MimeType, zero byte included.
    static QByteArray MakeImagePayload(unsigned long identity);
    static QByteArray MakeColorPayload(int color);

private:
    int m_i_AcceptFlags;
};

#endif
