#ifndef TESSEL_FILTER_H
#define TESSEL_FILTER_H

#include "Pixel.h"

class GlobalStorage;
class PixelBuffer;

// The neighbourhood filters over a view's image, in place: median (type 1),
// mean (2) and sharpen (3) over a (2w+1) x (2w+1) window clipped at the
// image's edges. Near mode lets only window pixels close to the centre
// colour take part; only-one mode filters only pixels close to one colour;
// an active selection mask limits the filter to the selected pixels. Every
// result is computed from unfiltered pixels.
class Filter
{
public:
    explicit Filter(GlobalStorage* storage);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    void SetOriginalBuffer(PixelBuffer* image) { m_p_Image = image; }
    void SetFilterType(int type) { m_i_FilterType = type; }
    void SetFilterWidth(int halfWidth) { m_i_FilterWidth = halfWidth; }
    void SetNearMode(bool on) { m_b_NearMode = on; }
    void SetNearDistance(int distance) { m_i_NearDistance = distance; }
    void SetOnlyOneMode(bool on) { m_b_OnlyOneMode = on; }
    void SetOnlyOneColor(Pixel color) { m_px_OnlyOneColor = color; }
    void SetOnlyOneColorDistance(int distance) { m_i_OnlyOneDistance = distance; }

    void DoFilter();

    // The picture of a view's current undo state. The undo history lives
    // above this library, so the program installs how to reach it; without
    // it every run copies the image.
    typedef PixelBuffer* (*ActualPictureSource)(GlobalStorage* storage);
    static void SetActualPictureSource(ActualPictureSource source);
    static ActualPictureSource GetActualPictureSource();

    // Rows are filtered in bands on the worker threads; this caps the
    // threads (and so the band split) of later runs, for timing on one core
    // and for tests. 0: as many as the pool has. Returns the cap it replaces.
    static int SetWorkers(int workers);

private:
    void CreateCopy();
    void CleanUp();
    void DoFilterMedian();
    void DoFilterMiddle();
    void DoFilterSharp();
    void Run(int type);

    PixelBuffer* m_p_Image = nullptr;
    PixelBuffer* m_p_SourceCopy = nullptr;
    GlobalStorage* m_p_GlobalStorage;
    int m_i_FilterType = 0;
    int m_i_FilterWidth = 1;
    int m_i_NearDistance = 30;
    bool m_b_NearMode = false;
    bool m_b_CopyOwned = false;
    bool m_b_OnlyOneMode = false;
    int m_i_OnlyOneDistance = 30;
    Pixel m_px_OnlyOneColor = 0;
};

#endif
