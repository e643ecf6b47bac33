#ifndef TESSEL_REDEYEREDUCTION_H
#define TESSEL_REDEYEREDUCTION_H

#include <vector>

#include "RectRegion.h"

class PixelBuffer;

// Recolours the red pixels inside marked eye regions: each keeps its hue, gets
// a darker lightness and a saturation of 20 percent. The eyes are given as the
// bounding regions of the ellipses the user drew (RedEyeMarks gathers them from
// a layer), so this stays free of the vector objects.
class RedEyeReduction
{
public:
    RedEyeReduction();
    ~RedEyeReduction();
    RedEyeReduction(const RedEyeReduction&) = delete;
    RedEyeReduction& operator=(const RedEyeReduction&) = delete;

    void SetImage(PixelBuffer* image) { m_p_Image = image; }
    // Bounding regions (inclusive ends) of the eye ellipses, in drawing order.
    void SetEyeRegions(std::vector<RectRegion> regions) { m_EyeRegions = std::move(regions); }
    // Taken within the panel's range 0..5, so the mean below never divides by zero.
    void SetDarkeningFactor(int factor);

    // Corrects the image; the region receives the corrected pixels' bounds
    // (empty when none), protected pixels included.
    void Reduce(RectRegion& changed);
    // 1 when pixel (x, y) was judged red and recoloured, 0 when left alone.
    int CheckPoint(int x, int y);

    // The eye mask of the last run (1-bit, the image's size); null before one.
    PixelBuffer* GetEyeMask() const { return m_p_EyeMask; }

    static constexpr int MaxDarkeningFactor = 5;

private:
    // Draws the eyes into a fresh mask; false when there is nothing to draw on.
    bool MakeEyeMask(RectRegion& drawn);

    PixelBuffer* m_p_Image;
    PixelBuffer* m_p_EyeMask;
    std::vector<RectRegion> m_EyeRegions;
    int m_i_DarkeningFactor;
};

#endif
