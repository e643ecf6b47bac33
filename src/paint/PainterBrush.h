#ifndef TESSEL_PAINTERBRUSH_H
#define TESSEL_PAINTERBRUSH_H

#include "Pixel.h"
#include "MotivePixelSource.h"

class PixelBuffer;

// Colour source of a brush: 0 colour, 1 pattern tiled over the target,
// 2 motive (the image objects of a layer).
typedef int BrushMode;

// The pixel source of one brush of the painter, with the effect flags that
// only the painter's border brush ever carries.
class PainterBrush
{
public:
    PainterBrush();
    ~PainterBrush();
    PainterBrush(const PainterBrush&) = delete;
    PainterBrush& operator=(const PainterBrush&) = delete;

    // Keeps a deep copy (with its masks); null leaves the brush without one.
    void SetPattern(PixelBuffer* pattern);
    PixelBuffer* GetPattern() const { return m_p_Pattern; }
    void SetMotiveLayer(MotivePixelSource* layer) { m_p_MotiveLayer = layer; }
    MotivePixelSource* GetMotiveLayer() const { return m_p_MotiveLayer; }

    void SetColor(Pixel color) { m_ui_Color = color; }
    Pixel GetColor() const { return m_ui_Color; }
    void SetBrushMode(BrushMode mode) { m_i_BrushMode = mode; }
    BrushMode GetBrushMode() const { return m_i_BrushMode; }

    // The brush shape is owned: the old one is deleted.
    void SetBrushShape(PixelBuffer* shape);
    PixelBuffer* GetBrushShape() const { return m_p_BrushShape; }

    // The brush's pixel for the target position (x, y).
    Pixel GetBrushPixel(int x, int y, bool& valid)
    {
        if (m_i_BrushMode == 0) {
            valid = true;
            return m_ui_Color;
        }
        return GetSourcePixel(x, y, valid);
    }

    // True when the brush paints plainly with its colour (no effect, mode 0).
    bool IsPlainColor() const
    {
        return m_i_BrushMode == 0 && !m_b_LightnessMode && !m_b_SaturationMode && !m_b_FilterMode
            && !m_b_RecolorMode;
    }

    Pixel m_ui_Color;
    PixelBuffer* m_p_Pattern;
    BrushMode m_i_BrushMode;
    PixelBuffer* m_p_BrushShape;
    MotivePixelSource* m_p_MotiveLayer;
    bool m_b_LightnessMode;
    bool m_b_SaturationMode;
    bool m_b_FilterMode;
    bool m_b_RecolorMode;
    int m_i_LightnessFactor;
    int m_i_PatternWidth;
    int m_i_PatternHeight;

private:
    Pixel GetSourcePixel(int x, int y, bool& valid);
};

#endif
