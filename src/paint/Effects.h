#ifndef TESSEL_EFFECTS_H
#define TESSEL_EFFECTS_H

#include "Pixel.h"

class PixelBuffer;
class PainterRandom;

// Whole-image effects applied in place to a 32-bit image: comic, mosaic,
// colour reduction and black/white. One object serves one run; the working
// buffers live only while an effect runs. Every result pixel is written
// with PixelBuffer::Set, so an active safety mask keeps its pixels.
class Effects
{
public:
    Effects();
    ~Effects();

    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    void SetComicBlackLineLevel(bool on, int level);
    void SetComicAlgorithmus(int colourAction, int preModification);
    void DoComicEffect(PixelBuffer* image);

    void SetMosaicSize(int size, bool random);
    void SetMosaicForm(int form);
    void SetMosaicShineThrough(int factor);
    void DoMosaicEffect(PixelBuffer* image);

    void SetColorReduceLeastDifference(int difference);
    void DoColorReduce(PixelBuffer* image, int numberOfColours);

    void SetBlackWhiteColors(Pixel colour1, Pixel colour2);
    void SetBlackWhiteOpticalCorrection(bool on);
    void DoBlackWhiteEffect(PixelBuffer* image);

    // The mosaic's random numbers; null restores the painter's default source.
    void SetRandomSource(PainterRandom* source);

    // Comic colour operations on one pixel.
    static Pixel Flatten(Pixel c);
    static Pixel Boost(Pixel c);
    // dR^2 + dG^2 + dB^2.
    static int PixelError(Pixel a, Pixel b);
    // The colour-reduction key: top six bits of red (bits 0-5), green (6-11), blue (12-17).
    static int ColorKey(Pixel c);

private:
    Pixel ComicColor(Pixel c) const;
    Pixel ComicSample(Pixel c) const;
    void ComicRow(PixelBuffer* image, int y, int startX, int endX, bool selectedOnly) const;
    void MosaicSetPixel(int x, int y);
    void SortKeys(int lo, int hi);
    void ChoosePalette(int numberOfColours, int* palette);

    int m_i_ComicDistance;
    int m_i_ComicBlackLineLevel;
    bool m_b_ComicBlackLine;
    int m_i_ComicColorAction;
    int m_i_ComicPreModify;
    int m_i_MosaicSize;
    bool m_b_MosaicRandomSize;
    int m_i_MosaicForm;
    int m_i_MosaicShineThrough;
    PixelBuffer* m_p_MosaicCoverage;
    PixelBuffer* m_p_Copy;
    PixelBuffer* m_p_EffectImage;
    int m_i_HistogramSize;
    unsigned int* m_pui_Histogram;
    int* m_pi_SortedKeys;
    int m_i_LeastDifference;
    Pixel m_ui_BlackWhiteColor1;
    Pixel m_ui_BlackWhiteColor2;
    bool m_b_OpticalCorrection;

    PainterRandom* m_p_Random;
    // Mosaic run: pixels covered so far.
    long long m_ll_MosaicCovered;
};

#endif
