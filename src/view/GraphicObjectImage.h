#ifndef TESSEL_GRAPHICOBJECTIMAGE_H
#define TESSEL_GRAPHICOBJECTIMAGE_H

#include "GraphicObject.h"

class PixelBuffer;

// A picture stretched over the box between a start and an end point (a motive).
class GraphicObjectImage : public GraphicObject
{
public:
    // Takes ownership of the image; a null image gives an object of no kind.
    GraphicObjectImage(float x, float y, PixelBuffer* image);
    explicit GraphicObjectImage(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    Pixel GetPixelAt(int x, int y, bool& valid) override;
    QString GetObjectTypeString() override;

    // The object keeps ownership.
    PixelBuffer* GetImageData();
};

#endif
