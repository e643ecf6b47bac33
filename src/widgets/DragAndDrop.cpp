/*
 * Sorts drag-and-drop MIME data into file names, images and colors, and reads each one back.
 * Payloads of the application's own MIME type are text of the form "Name=value" ending in a zero
 * byte, and QtUtility::GetDragSourceName splits them. An image is never carried in the payload.
 * RegisterDragImage keeps a pointer in file-level state and returns an identity, MakeImagePayload
 * writes that identity in hex, and GetMimePixelBuffer builds a new buffer only when the identity
 * read back matches the one currently registered. WithdrawDragImage clears the registration, so
 * later drops of that payload give null.
 */
#include "DragAndDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "PixelBuffer.h"
#include "QtUtility.h"

const char* const DragAndDrop::MimeType = "Application/Tessel";

namespace {
// Only the pointer is kept, not a copy. A null pointer with identity 0 means no image is
// registered.
PixelBuffer* g_p_DragImage = nullptr;
unsigned long g_ul_DragIdentity = 0;
// Identities never repeat within a run and do not start at a guessable value.
unsigned long g_ul_NextIdentity = 0;

QByteArray TesselPayload(const QMimeData* data)
{
    return data ? data->data(DragAndDrop::MimeType) : QByteArray();
}

bool OffersPlainText(const QMimeData* data)
{
    return data && data->formats().contains(QStringLiteral("text/plain"));
}

// Reads the whole text as one number with the given format ("%d", "%lx").
template <typename T>
bool ReadNumber(const QString& text, const char* format, T& result)
{
    const QByteArray bytes = text.toLatin1();
    char rest = 0;
    QByteArray withRest = QByteArray(format) + "%c";
    // The extra "%c" makes sscanf return 2 whenever anything follows the number, so "12" is
    // accepted and "12x" is rejected. Empty text makes sscanf return EOF, so it also fails.
    return std::sscanf(bytes.constData(), withRest.constData(), &result, &rest) == 1;
}
} // namespace

DragAndDrop::DragAndDrop()
    : m_i_AcceptFlags(0)
{
}

QString DragAndDrop::GetDragSourceName(QByteArray* payload, QString* value)
{
    return QtUtility::GetDragSourceName(payload, value);
}

QString DragAndDrop::GetDragSourceText(QByteArray* payload)
{
    QString text;
    if (!payload)
        return text;
    // Bytes below 32 are dropped, including the trailing zero byte that the Make*Payload functions
    // append.
    for (char c : *payload)
        if (uchar(c) > 31)
            text.append(QChar(uchar(c)));
    return text;
}

int DragAndDrop::GetMimeType(const QMimeData* data)
{
    if (!data)
        return DragAndDropNone;
    // Any offered plain text counts as a file name, even when the application's own payload is
    // also present.
    if (OffersPlainText(data))
        return DragAndDropFilename;
    QByteArray payload = TesselPayload(data);
    const QString name = GetDragSourceName(&payload, nullptr);
    if (name == "PixelBuffer")
        return DragAndDropImage;
    if (name == "Color")
        return DragAndDropColor;
    return DragAndDropNone;
}

int DragAndDrop::IsEventAcceptable(QDragEnterEvent* event)
{
    if (!event)
        return 0;
    const int type = GetMimeType(event->mimeData());
    // The type constants are tested as bits of m_i_AcceptFlags, so a drag is accepted only if its
    // type's bit is set.
    return (type != DragAndDropNone && (m_i_AcceptFlags & type)) ? 1 : 0;
}

int DragAndDrop::GetEventType(QDropEvent* event)
{
    return event ? GetMimeType(event->mimeData()) : DragAndDropNone;
}

QString DragAndDrop::GetMimeFilename(const QMimeData* data)
{
    if (!data)
        return QString();
    // The first format whose filtered bytes start with "file:" wins, and the rest are not
    // examined.
    for (const QString& format : data->formats()) {
        QByteArray bytes;
        for (char c : data->data(format))
            if (uchar(c) > 31)
                bytes.append(c);
        // The bytes after "file:" are the path as the file system spells it;
        // decoded as file names are, they load again as those same bytes.
        if (bytes.startsWith("file:"))
            return QFile::decodeName(bytes.mid(5));
    }
    return QString();
}

QString DragAndDrop::GetFilename(QDropEvent* event)
{
    return event ? GetMimeFilename(event->mimeData()) : QString();
}

PixelBuffer* DragAndDrop::GetMimePixelBuffer(const QMimeData* data)
{
    QByteArray payload = TesselPayload(data);
    QString value;
    if (GetDragSourceName(&payload, &value) != "PixelBuffer")
        return nullptr;
    unsigned long identity = 0;
    if (!ReadNumber(value, "%lx", identity))
        return nullptr;
    // An identity from an earlier registration, or one read after WithdrawDragImage, fails this
    // test.
    if (!g_p_DragImage || identity != g_ul_DragIdentity)
        return nullptr;
    auto copy = std::make_unique<PixelBuffer>(g_p_DragImage);
    // The caller owns the returned buffer. An invalid one is deleted here and null is returned.
    return copy->IsValid() ? copy.release() : nullptr;
}

PixelBuffer* DragAndDrop::GetPixelBuffer(QDropEvent* event)
{
    return event ? GetMimePixelBuffer(event->mimeData()) : nullptr;
}

int DragAndDrop::GetMimeColor(const QMimeData* data)
{
    QByteArray payload = TesselPayload(data);
    QString value;
    if (GetDragSourceName(&payload, &value) != "Color")
        return -1;
    int color = 0;
    if (!ReadNumber(value, "%d", color))
        return -1;
    return color;
}

int DragAndDrop::GetColor(QDropEvent* event)
{
    return event ? GetMimeColor(event->mimeData()) : -1;
}

unsigned long DragAndDrop::RegisterDragImage(PixelBuffer* image)
{
    // This seeds the counter once per run. The low bit is forced on so the first identity is never
    // 0. For example, a draw of 0x80000000 masks to 0 and becomes 1.
    if (g_ul_NextIdentity == 0)
        g_ul_NextIdentity = (QRandomGenerator::global()->generate() & 0x7FFFFFFFu) | 1u;
    g_p_DragImage = image;
    g_ul_DragIdentity = g_ul_NextIdentity++;
    return g_ul_DragIdentity;
}

void DragAndDrop::WithdrawDragImage()
{
    g_p_DragImage = nullptr;
    g_ul_DragIdentity = 0;
}

QByteArray DragAndDrop::MakeImagePayload(unsigned long identity)
{
    // For example, identity 255 gives "PixelBuffer=ff" followed by a zero byte, which the "%lx"
    // read in GetMimePixelBuffer parses back.
    QByteArray bytes = QByteArray("PixelBuffer=") + QByteArray::number(qulonglong(identity), 16);
    bytes.append('\0');
    return bytes;
}

QByteArray DragAndDrop::MakeColorPayload(int color)
{
    // The color is written in decimal to match the "%d" read in GetMimeColor.
    QByteArray bytes = QByteArray("Color=") + QByteArray::number(color);
    bytes.append('\0');
    return bytes;
}
