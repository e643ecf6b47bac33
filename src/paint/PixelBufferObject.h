#ifndef TESSEL_PIXELBUFFEROBJECT_H
#define TESSEL_PIXELBUFFEROBJECT_H

#include "RectRegion.h"

class PixelBuffer;

// Pastes a motive (a picture cut out earlier, whose selection mask marks the
// motive's pixels) into an image, scaled to a target rectangle by nearest-pixel
// sampling. Transparency mixes every pasted pixel with the old colour; border
// merge fades the motive in towards its outline. The painting library sits below
// the vector objects, so the caller hands over the picture of the image object
// (its image attribute) rather than the object itself.
class PixelBufferObject
{
public:
    PixelBufferObject();
    ~PixelBufferObject();

    // Neither buffer is owned.
    void SetDestinationBuffer(PixelBuffer* destination);
    void SetPicture(PixelBuffer* picture);
    void SetRegion(RectRegion region);
    void SetTransparency(bool on, int percent);
    void SetMergeBorder(bool on, int width);

    // The target region as set, unclipped; an empty region when there is no
    // picture or no 32-bit destination, since then nothing can change.
    RectRegion InsertObject();

private:
    PixelBuffer* m_p_Destination;
    PixelBuffer* m_p_Picture;
    RectRegion m_rr_Region;
    bool m_b_Transparency;
    int m_i_TransparencyPercent;
    bool m_b_MergeBorder;
    int m_i_BorderWidth;
};

#endif
