/*
 * Builds the 1-bit stamps the painter uses, and converts between drawings, free figures and icons.
 * Make clamps the size, then either draws a style into a fresh block or scales the free figure
 * into the size's box and takes its selection mask, when it has one, as the stamp.
 * FigureFromDrawing thresholds a drawing into black selected pixels and white unselected ones.
 * FigureIcon paints a scaled figure's mask black on white.
 */
#include "BrushShape.h"

#include <algorithm>
#include <cmath>

#include "PixelBuffer.h"

namespace {

std::unique_ptr<PixelBuffer> FreeShape(int n, PixelBuffer* figure)
{
    // Even a size of 0 gives the free figure one pixel.
    std::unique_ptr<PixelBuffer> scaled(figure ? figure->CreateIconFromBuffer(std::max(n, 1), std::max(n, 1))
                                               : nullptr);
    // With no figure, or one that cannot be scaled, the stamp is a single-pixel buffer rather than
    // null, so Make always returns a shape.
    if (!scaled)
        return std::make_unique<PixelBuffer>(1, 1, 1, false, false, false);
    auto shape = std::make_unique<PixelBuffer>(scaled.get(), 1, false, false, false);
    // A scaled figure without a selection mask keeps the buffer as built from its pixels; with a
    // mask, the mask alone decides the stamp.
    if (PixelBuffer* mask = scaled->GetSelectionMask()) {
        for (int y = 0; y < shape->GetHeight(); ++y)
            for (int x = 0; x < shape->GetWidth(); ++x)
                shape->SetRaw(x, y, mask->Get(x, y));
    }
    return shape;
}

// Drawn a quarter at a time and mirrored, so that the circle is symmetric
// whatever the rounding.
void DrawCircle(PixelBuffer* shape, int n)
{
    // Single precision for the distances, the root in double, rounded: the
    // shapes documents and strokes were made with.
    const int h = (n + 1) / 2;
    // Example n = 4: h = 2 and c = 1.5. The corner (0, 0) lies 2.12 from the centre, beyond n / 2
    // = 2, so it stays clear, while (1, 0) at 1.58 is set. The result is a 4 x 4 block with its
    // four corners cut.
    const float c = (float)(n - 1) * 0.5f;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < h; ++i) {
            const float dj = c - (float)j, di = c - (float)i;
            const float r = (float)std::sqrt((double)(dj * dj + di * di));
            if (2.0f * r <= (float)n) {
                shape->SetRaw(i, j, 1);
                shape->SetRaw(i, n - 1 - j, 1);
                shape->SetRaw(n - 1 - i, j, 1);
                shape->SetRaw(n - 1 - i, n - 1 - j, 1);
            }
        }
    }
}

} // namespace

std::unique_ptr<PixelBuffer> BrushShape::Make(int style, int size, PixelBuffer* freeFigure)
{
    // Sizes beyond 1024 are held at 1024, and negative ones become 0.
    const int n = std::clamp(size, 0, 1024);
    if (style == Free)
        return FreeShape(n, freeFigure);
    int width = n, height = n;
    if (style == Vertical)
        width = std::min(n, 1);
    else if (style == Horizontal)
        height = std::min(n, 1);
    auto shape = std::make_unique<PixelBuffer>(width, height, 1, false, false, true);
    switch (style) {
    case Circle: DrawCircle(shape.get(), n); break;
    case Square:
    case Vertical:
    case Horizontal:
        if (width > 0 && height > 0)
            shape->Clean(1);
        break;
    case NWSE:
        // Each step sets the diagonal pixel and the one above it, so the stroke has no gaps; n = 3
        // sets (0,0), (1,0), (1,1), (2,1), (2,2).
        for (int i = 0; i < n; ++i) {
            shape->SetRaw(i, i, 1);
            if (i > 0)
                shape->SetRaw(i, i - 1, 1);
        }
        break;
    case SWNE:
        for (int i = 0; i < n; ++i) {
            shape->SetRaw(i, n - 1 - i, 1);
            if (i > 0)
                shape->SetRaw(i, n - i, 1);
        }
        break;
    default: break;
    }
    return shape;
}

bool BrushShape::IsUsableFigure(const PixelBuffer* figure)
{
    return figure && figure->IsValid() && figure->GetWidth() > 0 && figure->GetHeight() > 0
        && (figure->GetDepth() == 1 || figure->GetDepth() == 8 || figure->GetDepth() == 32);
}

void BrushShape::FigureFromDrawing(PixelBuffer* drawing)
{
    if (!drawing->GetSelectionMask())
        drawing->AddSelectionMask();
    PixelBuffer* mask = drawing->GetSelectionMask();
    for (int y = 0; y < drawing->GetHeight(); ++y) {
        for (int x = 0; x < drawing->GetWidth(); ++x) {
            const Pixel p = drawing->Get(x, y);
            const int sum = (int)((p >> 16) & 0xFF) + (int)((p >> 8) & 0xFF) + (int)(p & 0xFF);
            // 384 is about half the 765 maximum: (128,128,128) sums to 384 and counts as dark,
            // while (129,128,128) sums to 385 and counts as light.
            const bool light = sum > 384;
            drawing->SetRaw(x, y, light ? 0xFFFFFF : 0x000000);
            if (mask)
                mask->SetRaw(x, y, light ? 0 : 1);
        }
    }
}

std::unique_ptr<PixelBuffer> BrushShape::FigureIcon(PixelBuffer* figure, int size)
{
    std::unique_ptr<PixelBuffer> icon(figure ? figure->CreateIconFromBuffer(size, size) : nullptr);
    if (!icon)
        return nullptr;
    PixelBuffer* mask = icon->GetSelectionMask();
    for (int y = 0; y < icon->GetHeight(); ++y)
        for (int x = 0; x < icon->GetWidth(); ++x)
            icon->SetRaw(x, y, mask && mask->Get(x, y) ? 0x000000 : 0xFFFFFF);
    return icon;
}
