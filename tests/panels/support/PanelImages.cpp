/*
 * Builds the test pattern image and reports the first difference between two images, with the same
 * code as the image fixture's pair.
 */
#include "PanelImages.h"

#include "PixelBuffer.h"

PixelBuffer* NewPatternImage(int width, int height)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, true);
    // x sits in the middle byte and y in the low byte, so no two pixels of an image up to 256 by
    // 256 are alike; at (1, 2) the high byte is (37 + 202) & 0xFF = 239.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->Set(x, y, (unsigned)(((x * 37 + y * 101) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF)));
    return image;
}

std::string ImageDifference(PixelBuffer* actual, PixelBuffer* expected)
{
    if (!actual || !expected)
        return actual ? "no expected image" : "no image";
    if (actual->GetWidth() != expected->GetWidth() || actual->GetHeight() != expected->GetHeight())
        return "size " + std::to_string(actual->GetWidth()) + " x " + std::to_string(actual->GetHeight()) +
               ", expected " + std::to_string(expected->GetWidth()) + " x " + std::to_string(expected->GetHeight());
    for (int y = 0; y < actual->GetHeight(); ++y)
        for (int x = 0; x < actual->GetWidth(); ++x)
            if (actual->Get(x, y) != expected->Get(x, y))
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(actual->Get(x, y)) + ", expected " + std::to_string(expected->Get(x, y));
    return "";
}
