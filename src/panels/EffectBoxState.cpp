#include "EffectBoxState.h"

#include "NumberText.h"
#include "SectionTable.h"
#include "TesselFileWriter.h"

namespace {

// Documents come from outside: every value is held to its control's range (a
// tile size of 0 or a level whose threshold overflows would reach the engine
// otherwise). A calculation index no button stands for stays as read: it
// checks none and runs as "Copy".
const SectionTable<EffectBoxState>& EffectBoxSection()
{
    using S = EffectBoxState;
    using T = SectionTable<S>;
    static const T table{
        T::Flag("ComicPreBoost", &S::m_b_PreCalculationBoost),
        T::Number("ComicAlgorithmus", &S::m_i_CalculationMode),
        T::Number("ComicLineDectection", &S::m_i_LineDetectionLevel, S::LineLevelMin, S::LineLevelMax),
        T::Flag("ComicLineDectectionEnabed", &S::m_b_LineDetection),
        T::Number("MosaicElementSize", &S::m_i_MosaicSize, S::MosaicSizeMin, S::MosaicSizeMax),
        T::Value(
            "MosaicForm", [](TesselFileWriter& w, const QString& k, const S& s) { w.AddValue(k, s.m_i_MosaicForm); },
            [](S& s, const QString& v) { s.m_i_MosaicForm = NumberText::ToInt(v) != 0 ? 1 : 0; }),
        T::Flag("MosaicVarySize", &S::m_b_VarySize),
        T::Number("MosaicShineFactor", &S::m_i_ShineThrough, S::ShineMin, S::ShineMax),
        T::Number("ReduceNumberColors", &S::m_i_NumberOfColors, S::ColorsMin, S::ColorsMax),
        T::Number("ReduceLeastDifference", &S::m_i_LeastDifference, S::DifferenceMin, S::DifferenceMax),
        T::Color("BlackWhiteFromColor", &S::m_px_FromColor),
        T::Color("BlackWhiteToColor", &S::m_px_ToColor),
        T::Flag("BlackWhiteCorrection", &S::m_b_OpticalCorrection),
    };
    return table;
}

} // namespace

int EffectBoxState::Write(TesselFileWriter* writer, const QString& name) const
{
    return EffectBoxSection().Write(writer, name, "EffectBox", *this);
}

void EffectBoxState::Read(TesselFileWriter* reader)
{
    EffectBoxSection().Read(reader, *this);
}
