#ifndef TESSEL_BUFFERFILL_H
#define TESSEL_BUFFERFILL_H

#include <vector>

#include "Pixel.h"
#include "RectRegion.h"

class PixelBuffer;

// Flood fill: marks the 4-connected area around a seed whose pixels match a
// colour (exactly, or within a colour distance), scan line by scan line,
// writing the fill value into a mark buffer or, without one, into the image.
class BufferFill
{
public:
    BufferFill();

    // Set directly by the caller before StartFill.
    PixelBuffer* m_p_Image;
    PixelBuffer* m_p_MarkBuffer;
    Pixel m_ui_FillValue;
    Pixel m_ui_ReplaceColor;

    void SetColorDistance(int distance) { m_i_ColorDistance = distance; }
    void SetColorDistanceColor(Pixel color) { m_ui_ColorDistanceColor = color; }
    void SetColorDistanceFrom(int fromColor) { m_b_DistanceFromColor = fromColor != 0; }
    void StartFill(int x, int y);
    RectRegion GetChangedRegion() const;
    int GetFilledCount() const { return m_i_FilledCount; }
    int GetMaxStackCount() const { return m_i_MaxStackCount; }

private:
    bool HasToFill(int x, int y) const;
    // The scan-line walk with the test given as a function object, so that
    // the common case runs without calls per pixel.
    template <typename Test> void Scan(int x, int y, Test test);
    // The same area found span by span on a byte map of the fillable pixels,
    // built row by row as the fill reaches it, for a 1-bit mark buffer and
    // an image of 32-bit rows. False when it could not run.
    bool SpanFill(int x, int y);
    void FillPoint(int x, int y);
    void Push(int x, int y);
    bool Pop(int& x, int& y);

    // Pending seeds. Every seed is kept, so a fill is complete however many
    // runs wait at once.
    std::vector<int> m_i_Stack;
    int m_i_StackCount;
    int m_i_ImageHeight, m_i_ImageWidth;
    int m_i_MinX, m_i_MinY, m_i_MaxX, m_i_MaxY;
    int m_i_FilledCount;
    int m_i_MaxStackCount;
    Pixel m_ui_ReferenceColor;
    int m_i_ColorDistance;
    Pixel m_ui_ColorDistanceColor;
    bool m_b_DistanceFromColor;

    // Per fill: what the written buffer stores for the fill value, and the
    // image's 32-bit rows when it has them.
    PixelBuffer* m_p_Written;
    Pixel m_ui_StoredValue;
    unsigned char* m_p_ImageRows;
};

#endif
