/*
 * Image object: a pixel buffer stretched over a box held as two points. The buffer and a rotation
 * attribute live in the attribute list. Pixel lookups map a document point through the box back to
 * a buffer cell and honour the buffer's own selection.
 */
#include "GraphicObjectImage.h"

#include "PixelBuffer.h"

#include <cmath>

GraphicObjectImage::GraphicObjectImage(float x, float y, PixelBuffer* image)
{
    if (!image)
        return;
    // The end point is inclusive: a 64 by 32 image placed at (10, 20) spans 10..73 and 20..51.
    InitTwoPoint(GraphicObjectTypeImage, x, y, x + (float)(image->GetWidth() - 1), y + (float)(image->GetHeight() - 1));
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeRotationAngel(0.0));
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeImage(image));
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectImage::GraphicObjectImage(TesselFileWriter* writer) : GraphicObject(writer)
{
    m_i_ObjectType = GraphicObjectTypeImage;
}

void GraphicObjectImage::MoveTo(float x, float y) { TwoPointMoveTo(x, y); }
void GraphicObjectImage::MoveOffset(float dx, float dy) { TwoPointMoveOffset(dx, dy); }
RectRegion GraphicObjectImage::GetSize() { return TwoPointGetSize(); }
void GraphicObjectImage::SetSize(RectRegion region) { TwoPointSetSizeKeepSides(region); }
QString GraphicObjectImage::GetObjectTypeString() { return "GraphicObjectImage"; }

PixelBuffer* GraphicObjectImage::GetImageData()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeImage);
    return attribute ? attribute->m_p_Image : nullptr;
}

namespace
{
// Float to int by truncation, held inside the int range; a document may hold
// coordinates that do not fit.
int TruncateClamped(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2^31; converting a float outside the int range is
    // undefined, so larger values are held at it. Inside the range the cast truncates toward zero:
    // 3.9 gives 3 and -3.9 gives -3.
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return (int)value;
}
} // namespace

Pixel GraphicObjectImage::GetPixelAt(int x, int y, bool& valid)
{
    valid = false;
    PixelBuffer* image = GetImageData();
    if (!image)
        return 0;
    RectRegion box = GetSize();
    if (box.IsEmpty() || !box.PointInRegion((float)x, (float)y))
        return 0;
    // Scale from box units to image cells. With a 200-wide image over a box whose width is 100,
    // factorX is 2, so a point 5 past the truncated start x lands on column 10.
    float factorX = (float)image->GetWidth() / box.GetWidthFloat();
    float factorY = (float)image->GetHeight() / box.GetHeightFloat();
    // Subtracted in 64 bits so a start held at the clamp limit cannot overflow int.
    long long dx = (long long)x - TruncateClamped(box.GetStartXFloat());
    long long dy = (long long)y - TruncateClamped(box.GetStartYFloat());
    float column = (float)dx * factorX;
    float row = (float)dy * factorY;
    // Rounding of the factors may land one past the last column or row.
    if (!(column >= 0.0f && column < (float)image->GetWidth() && row >= 0.0f && row < (float)image->GetHeight()))
        return 0;
    int c = (int)column, r = (int)row;
    // Cells the buffer does not report as selected give no pixel and leave valid false.
    if (!image->IsSelected(c, r))
        return 0;
    valid = true;
    return image->Get(c, r);
}
