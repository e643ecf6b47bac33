#ifndef TESSEL_IMAGEDROPTARGET_H
#define TESSEL_IMAGEDROPTARGET_H

class PixelBuffer;

// A panel that takes an image dropped on the main window.
class ImageDropTarget
{
public:
    virtual ~ImageDropTarget() {}
    // Takes over the image (the caller's copy), placed at image position
    // (x, y).
    virtual void AddImageToWorkArea(PixelBuffer* image, int x, int y) = 0;
};

#endif
