/*
 * Gives the brush ownership of its pattern copy and its shape, and looks up the pixel for pattern
 * and motive modes. GetBrushPixel in the header answers mode 0 itself and calls GetSourcePixel for
 * every other mode.
 */
#include "PainterBrush.h"
#include "PixelBuffer.h"

PainterBrush::PainterBrush()
    : m_ui_Color(0), m_p_Pattern(nullptr), m_i_BrushMode(0), m_p_BrushShape(nullptr),
      m_p_MotiveLayer(nullptr), m_b_LightnessMode(false), m_b_SaturationMode(false),
      m_b_FilterMode(false), m_b_RecolorMode(false), m_i_LightnessFactor(0),
      m_i_PatternWidth(0), m_i_PatternHeight(0)
{
}

PainterBrush::~PainterBrush()
{
    delete m_p_Pattern;
    delete m_p_BrushShape;
}

void PainterBrush::SetPattern(PixelBuffer* pattern)
{
    // If the held pattern were passed back, it would otherwise be deleted before being copied
    // from.
    if (pattern && pattern == m_p_Pattern)
        return;
    delete m_p_Pattern;
    m_p_Pattern = nullptr;
    if (pattern) {
        m_p_Pattern = new PixelBuffer(pattern);
        // The sides are cached because GetSourcePixel tiles by them on every lookup.
        m_i_PatternWidth = m_p_Pattern->GetWidth();
        m_i_PatternHeight = m_p_Pattern->GetHeight();
    }
}

void PainterBrush::SetBrushShape(PixelBuffer* shape)
{
    // Setting the same shape again must not delete the one still held.
    if (shape == m_p_BrushShape)
        return;
    delete m_p_BrushShape;
    m_p_BrushShape = shape;
}

Pixel PainterBrush::GetSourcePixel(int x, int y, bool& valid)
{
    if (m_i_BrushMode == 1 && m_p_Pattern) {
        // An empty pattern has no pixel to tile.
        if (m_i_PatternWidth <= 0 || m_i_PatternHeight <= 0) {
            valid = false;
            return 0;
        }
        // Tiling example: with a 10x10 pattern, target (23, 4) reads pattern pixel (3, 4), while
        // positions inside the pattern are used as they are.
        int px = x >= m_i_PatternWidth ? x % m_i_PatternWidth : x;
        int py = y >= m_i_PatternHeight ? y % m_i_PatternHeight : y;
        PixelBuffer* mask = m_p_Pattern->GetSelectionMask();
        // A pattern carrying a selection mask gives only its selected pixels; unselected ones come
        // back invalid and 0.
        if (mask && mask->Get(px, py) == 0) {
            valid = false;
            return 0;
        }
        valid = true;
        return m_p_Pattern->Get(px, py);
    }
    if (m_i_BrushMode == 2) {
        if (!m_p_MotiveLayer) {
            valid = false;
            return 0;
        }
        // Preset to false, so the result stays invalid if the layer does not set it.
        valid = false;
        Pixel p = m_p_MotiveLayer->GetPixelAt(x, y, valid);
        return valid ? p : 0;
    }
    // Any other mode falls back to the plain colour, and so does pattern mode without a pattern.
    valid = true;
    return m_ui_Color;
}
