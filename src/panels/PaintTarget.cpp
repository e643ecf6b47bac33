/*
 * Finds the buffer that the painting panels draw into, taking it from GlobalStorage. It uses the
 * image frame's buffer when there is a frame, and switches to a mask when the mask settings ask
 * for one. The other two calls follow a painting operation, and each does nothing when its
 * receiver is missing.
 */
#include "PaintTarget.h"

#include "BufferPainter.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "PixelBuffer.h"

PixelBuffer* PaintTarget::CurrentImage(GlobalStorage* storage)
{
    if (!storage)
        return nullptr;
    // When an image frame exists, its buffer is used instead of the stored m_p_PixelBuffer.
    if (storage->m_p_ImageFrame)
        return storage->m_p_ImageFrame->GetActualPixelBuffer();
    return storage->m_p_PixelBuffer;
}

PixelBuffer* PaintTarget::Prepare(GlobalStorage* storage, BufferPainter* painter)
{
    PixelBuffer* image = CurrentImage(storage);
    if (!image)
        return nullptr;
    MaskSettings* masks = storage->m_p_MaskSettings;
    // Without mask settings, painting goes to the image.
    const int mode = masks ? masks->GetPaintMode() : MaskSettings::PaintImage;
    if (mode == MaskSettings::PaintSafetyMask || mode == MaskSettings::PaintSelectionMask) {
        // An image without that mask has nothing to paint into.
        PixelBuffer* mask = mode == MaskSettings::PaintSafetyMask ? image->GetSafetyMask() : image->GetSelectionMask();
        // A mask whose size differs from the image's is refused too.
        if (!mask || !mask->HasEqualSize(image))
            return nullptr;
        // DrawExtend makes the painter set mask pixels, and any other draw mode clears them.
        painter->SetMaskMode(true, masks->GetDraw() == MaskSettings::DrawExtend);
        return mask;
    }
    // Resets any mask mode left from an earlier call.
    painter->SetMaskMode(false, false);
    return image;
}

void PaintTarget::Redraw(GlobalStorage* storage, const RectRegion& region)
{
    if (storage && storage->m_p_ImageFrame)
        storage->m_p_ImageFrame->RedrawBufferRegion(region);
}

void PaintTarget::SendImageChanged(GlobalStorage* storage, void* sender)
{
    if (storage && storage->m_p_MessageServer)
        storage->m_p_MessageServer->SendMessage(0, sender, "ImageChanged", nullptr);
}
