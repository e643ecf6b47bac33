// Drop payloads. The first byte chooses the formats the data is offered
// under; the rest is the payload. An image is handed out only for the drag
// this process runs, named by its identity.
#include "DragAndDrop.h"
#include "FuzzSupport.h"
#include "PixelBuffer.h"

#include <QMimeData>

// Offers the payload under the formats the first byte's low four bits pick and runs each getter
// over it, then asks for an image twice: with no drag registered none may come back, and with one
// registered a copy must match it and the payload must name its identity in hexadecimal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Application();
    // An empty input has no format byte, so nothing is offered.
    if (size == 0)
        return 0;
    unsigned char formats = data[0];
    QByteArray payload(reinterpret_cast<const char*>(data + 1), (qsizetype)size - 1);
    QMimeData mime;
    if (formats & 1)
        mime.setData(DragAndDrop::MimeType, payload);
    if (formats & 2)
        mime.setData(QStringLiteral("text/plain"), payload);
    if (formats & 4)
        mime.setData(QStringLiteral("text/uri-list"), payload);
    if (formats & 8)
        mime.setData(QStringLiteral("application/x-other"), payload);

    DragAndDrop target;
    target.SetAcceptType(DragAndDropFilename | DragAndDropImage | DragAndDropColor);
    target.GetMimeType(&mime);
    target.GetMimeFilename(&mime);
    target.GetMimeColor(&mime);
    QString value;
    DragAndDrop::GetDragSourceName(&payload, &value);
    DragAndDrop::GetDragSourceText(&payload);

    // Withdrawn first, so that a drag left registered by an earlier input cannot answer this
    // payload.
    DragAndDrop::WithdrawDragImage();
    if (PixelBuffer* stray = target.GetMimePixelBuffer(&mime)) {
        delete stray;
        FuzzSupport::Fail("an image dropped with no drag of this process");
    }
    // A 3 x 2 picture, 32 bits deep: a copy handed back must have this size.
    PixelBuffer image(3, 2, 32, false, false, false);
    unsigned long identity = DragAndDrop::RegisterDragImage(&image);
    PixelBuffer* copy = target.GetMimePixelBuffer(&mime);
    if (copy && (!copy->IsValid() || !copy->HasEqualSize(&image)))
        FuzzSupport::Fail("a dropped image is not a copy of the dragged one");
    if (copy && !payload.contains(QByteArray::number(qulonglong(identity), 16)))
        FuzzSupport::Fail("an image dropped for a payload that does not name the drag");
    delete copy;
    // Withdrawn again, so that the next input starts with no drag registered.
    DragAndDrop::WithdrawDragImage();
    return 0;
}
