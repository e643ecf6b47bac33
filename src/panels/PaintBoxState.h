#ifndef TESSEL_PAINTBOXSTATE_H
#define TESSEL_PAINTBOXSTATE_H

#include <memory>

#include "BrushShape.h"
#include "Pixel.h"
#include "SectionTable.h"

class PixelBuffer;
class QUColorOrPattern;

// The paint panel's settings, as documents keep them.
struct PaintBoxState
{
    // Control ranges; values read from documents are held to them as well.
    static constexpr int ThicknessMin = 0, ThicknessMax = 30;
    static constexpr int FactorMin = 0, FactorMax = 100;
    static constexpr int LightnessMin = -50, LightnessMax = 50;
    static constexpr int FilterWidthMin = 1, FilterWidthMax = 10;
    static constexpr int FilterDistanceMin = 1, FilterDistanceMax = 100;
    static constexpr int SpeckleSizeMin = 1, SpeckleSizeMax = 20;
    static constexpr int SpeckleDensityMin = 1, SpeckleDensityMax = 5000;
    static constexpr int SmearMin = 1, SmearMax = 40;
    static constexpr int FillDistanceMin = 0, FillDistanceMax = 200;
    static constexpr int RecolorDistanceMin = 1, RecolorDistanceMax = 30;
    static constexpr int NumberOfFilterAlgorithms = 3;
    enum TransparencyClearMode
    {
        ClearManual = 0,
        ClearAutomatic = 1
    };

    int m_i_BrushThickness = 5;
    bool m_b_Continuous = true;
    bool m_b_TransparencyOn = false;
    int m_i_TransparencyFactor = 50;
    bool m_b_UseMask = false;
    int m_i_ClearMode = ClearAutomatic;
    int m_i_FillDistance = 0;
    bool m_b_FillFromStartPoint = true;
    bool m_b_FillFromColor = false;
    Pixel m_px_FillDistanceColor = 0x808080;
    int m_i_LightnessFactor = 0;
    int m_i_FilterWidth = 1;
    int m_i_FilterNearDistance = 30;
    bool m_b_FilterNearDistanceOn = false;
    int m_i_FilterAlgorithm = 0;
    int m_i_SpeckleSize = 4;
    int m_i_SpeckleDensity = 100;
    int m_i_SmearStrength = 10;
    Pixel m_px_RecolorFrom = 0x0CF442;
    Pixel m_px_RecolorTo = 0xFA64BE;
    int m_i_RecolorDistance = 10;
    int m_i_BrushShapeStyle = BrushShape::Circle;
};

// The panel's structure in a document: the settings and, at their places
// among them, the brush colour control and the free figure, which write and
// read structures of their own.
struct PaintBoxSection : PaintBoxState
{
    QUColorOrPattern* m_p_ColorChooser = nullptr;
    // The figure a document brings replaces this one only when it has pixels.
    std::unique_ptr<PixelBuffer>* m_p_FreeFigure = nullptr;

    static const SectionTable<PaintBoxSection>& Table();
};

#endif
