#ifndef TESSEL_EFFECTBOXSTATE_H
#define TESSEL_EFFECTBOXSTATE_H

#include <QString>

#include "Pixel.h"

class TesselFileWriter;

// The effect panel's settings, as documents keep them.
struct EffectBoxState
{
    // Control ranges; values read from documents are held to them as well.
    static constexpr int LineLevelMin = 1, LineLevelMax = 100;
    static constexpr int MosaicSizeMin = 1, MosaicSizeMax = 10;
    static constexpr int ShineMin = 0, ShineMax = 10;
    static constexpr int ColorsMin = 2, ColorsMax = 100;
    static constexpr int DifferenceMin = 1, DifferenceMax = 50;

    bool m_b_PreCalculationBoost = false;
    bool m_b_LineDetection = true;
    int m_i_CalculationMode = 0;
    int m_i_LineDetectionLevel = 20;
    int m_i_MosaicSize = 5;
    int m_i_MosaicForm = 0;
    bool m_b_VarySize = true;
    int m_i_ShineThrough = 0;
    int m_i_NumberOfColors = 10;
    int m_i_LeastDifference = 15;
    Pixel m_px_FromColor = 0x000000;
    Pixel m_px_ToColor = 0xFFFFFF;
    bool m_b_OpticalCorrection = false;

    // The document structure "name" of type "EffectBox": 0, or -1 when it
    // could not be written.
    int Write(TesselFileWriter* writer, const QString& name) const;
    // Reads the structure whose start line was just read; keys it lacks keep
    // their current values.
    void Read(TesselFileWriter* reader);
};

#endif
