#ifndef TESSEL_PAINTTARGET_H
#define TESSEL_PAINTTARGET_H

#include "RectRegion.h"

class BufferPainter;
class GlobalStorage;
class PixelBuffer;

// Where the painting panels paint: the view's current image, or the mask
// its mask settings name, and what follows a finished painting operation.
class PaintTarget
{
public:
    static PixelBuffer* CurrentImage(GlobalStorage* storage);
    // The image or the mask to paint into, with the painter's mask mode set
    // for it ("Extend" sets mask pixels, "Reduce" clears them); null when the
    // image lacks that mask.
    static PixelBuffer* Prepare(GlobalStorage* storage, BufferPainter* painter);
    static void Redraw(GlobalStorage* storage, const RectRegion& region);
    // One undo state for the operation, sent by the panel.
    static void SendImageChanged(GlobalStorage* storage, void* sender);
};

#endif
