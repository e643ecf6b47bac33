/*
 * Describes how the paint panel's settings are saved in a document, as one table of keyed entries
 * over PaintBoxSection. Most entries tie a key to a number, flag or colour member. The brush
 * colour control and the free figure are structure entries whose lambdas hand writing and reading
 * to those objects. Both section pointers must be set before the table writes or reads those
 * entries, because the lambdas use them without checking for null.
 */
#include "PaintBoxState.h"

#include "PixelBuffer.h"
#include "QUColorOrPattern.h"

// Documents come from outside: every number is held to its control's range.
const SectionTable<PaintBoxSection>& PaintBoxSection::Table()
{
    using S = PaintBoxSection;
    using T = SectionTable<S>;
    // Built once, on the first call, as a function-local static, so every later call returns the
    // same table. Two ranges come from other constants: filter algorithm indices run from 0 to
    // NumberOfFilterAlgorithms - 1, which is 0 to 2, and brush shape styles run from
    // BrushShape::Circle to BrushShape::Free.
    static const T table{
        T::Number("BrushThickness", &S::m_i_BrushThickness, ThicknessMin, ThicknessMax),
        T::Flag("BrushContinous", &S::m_b_Continuous),
        T::Structure(
            "BrushColorWidget", "QUColorOrPattern",
            [](TesselFileWriter& w, const QString& k, const S& s) { return s.m_p_ColorChooser->WriteFile(&w, k); },
            [](TesselFileWriter& r, S& s) { s.m_p_ColorChooser->LoadFile(&r); }),
        T::Flag("TransparencyEnable", &S::m_b_TransparencyOn),
        T::Number("TransparencyFactor", &S::m_i_TransparencyFactor, FactorMin, FactorMax),
        T::Flag("TransparencyUseMask", &S::m_b_UseMask),
        T::Number("TransparencyClearMode", &S::m_i_ClearMode, ClearManual, ClearAutomatic),
        T::Number("FillDistance", &S::m_i_FillDistance, FillDistanceMin, FillDistanceMax),
        T::Flag("FillFromStartPoint", &S::m_b_FillFromStartPoint),
        T::Flag("FillFromColor", &S::m_b_FillFromColor),
        T::Color("FillDistanceColor", &S::m_px_FillDistanceColor),
        T::Number("LightnessFactor", &S::m_i_LightnessFactor, LightnessMin, LightnessMax),
        T::Number("FilterWidth", &S::m_i_FilterWidth, FilterWidthMin, FilterWidthMax),
        T::Number("FilterNearDistance", &S::m_i_FilterNearDistance, FilterDistanceMin, FilterDistanceMax),
        T::Flag("FilterNearDistanceActive", &S::m_b_FilterNearDistanceOn),
        T::Number("FilterAlgorithm", &S::m_i_FilterAlgorithm, 0, NumberOfFilterAlgorithms - 1),
        T::Number("SpeckleSize", &S::m_i_SpeckleSize, SpeckleSizeMin, SpeckleSizeMax),
        T::Number("SpeckleDensity", &S::m_i_SpeckleDensity, SpeckleDensityMin, SpeckleDensityMax),
        T::Number("SmearStrength", &S::m_i_SmearStrength, SmearMin, SmearMax),
        T::Color("RecolorFromColor", &S::m_px_RecolorFrom),
        T::Color("RecolorToColor", &S::m_px_RecolorTo),
        T::Number("RecolorDistance", &S::m_i_RecolorDistance, RecolorDistanceMin, RecolorDistanceMax),
        T::Number("BrushShapeStyle", &S::m_i_BrushShapeStyle, BrushShape::Circle, BrushShape::Free),
        T::Structure(
            "BrushShapeFreeBuffer", "PixelBuffer",
            [](TesselFileWriter& w, const QString& k, const S& s) { return (*s.m_p_FreeFigure)->WriteFile(&w, k); },
            [](TesselFileWriter& r, S& s) {
                // The figure is read from the document into a new buffer, not into the current
                // one, so a rejected figure is freed when this lambda returns and the panel keeps
                // the figure it had.
                auto figure = std::make_unique<PixelBuffer>(&r);
                if (BrushShape::IsUsableFigure(figure.get()))
                    *s.m_p_FreeFigure = std::move(figure);
            }),
    };
    // Entries are kept in the order listed above, with the two structures among the plain
    // settings.
    return table;
}
