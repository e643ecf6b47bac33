#ifndef TESSEL_BRUSHSHAPE_H
#define TESSEL_BRUSHSHAPE_H

#include <memory>

class PixelBuffer;

// The 1-bit shapes the painter stamps: a style drawn at a size, or a free
// figure (a 32-bit image whose selection mask is the figure) scaled into the
// size's box.
class BrushShape
{
public:
    enum Style
    {
        Circle = 0,
        Square = 1,
        Vertical = 2,
        Horizontal = 3,
        NWSE = 4,
        SWNE = 5,
        Free = 6
    };
    static constexpr int NumberOfStyles = 7;

    // Size 0 is empty in every drawn style and one pixel for the free figure;
    // an unknown style is an empty n x n block.
    static std::unique_ptr<PixelBuffer> Make(int style, int size, PixelBuffer* freeFigure);

    // Whether a figure has pixels of a depth the shapes are made from.
    static bool IsUsableFigure(const PixelBuffer* figure);

    // A drawing turned into a free figure in place: dark pixels become the
    // black, selected figure, light ones white and unselected. The drawing
    // must be 32 bits deep.
    static void FigureFromDrawing(PixelBuffer* drawing);

    // The figure as a size x size icon, black where it is selected on white;
    // null when the figure cannot be scaled.
    static std::unique_ptr<PixelBuffer> FigureIcon(PixelBuffer* figure, int size);
};

#endif
