#ifndef TESSEL_BLEND_H
#define TESSEL_BLEND_H

#include "BlendLine.h"
#include "BlendPoint.h"
#include "BlendTriangle.h"
#include "PPtrList.h"
#include "RectRegion.h"
#include "Tracer.h"

class PixelBuffer;
class D3Matrix;
class D3Vector;

// Fills a 32-bit image with colours interpolated from coloured points: a
// gradient for two points; for three or more the triangles of a greedy
// shortest-edge triangulation inside the convex hull and the hull's edge
// colours beyond it, smoothed by a B-spline surface by default. Every pixel
// goes through SetInResult, which honours the only-in-selection option, the
// transparency and the image's safety mask.
class Blend : public Tracer
{
public:
    Blend();
    ~Blend();
    Blend(const Blend&) = delete;
    Blend& operator=(const Blend&) = delete;

    void SetPixelBuffer(PixelBuffer* image) { m_p_Image = image; }
    // The array is neither copied nor freed, and the run marks its hull
    // points: it must live until DoBlend returns and be made afresh per run.
    void SetBlendPointList(BlendPoint* points, int count);
    void SetOnlyInSelectionMask(bool on) { m_b_OnlyInSelection = on; }
    void SetTransparency(bool on, int percent);
    void SetSmooth(bool on) { m_b_Smooth = on; }

    void DoBlend();
    RectRegion GetChangedRegion() const { return m_ChangedRegion; }

    // Whether a blend limited to the image's selection mask has a pixel to
    // write: false without a mask or with an empty one.
    static bool HasSelectedPixel(const PixelBuffer* image);

    // Results of the last run's geometry, for the caller and for tests.
    const PPtrList<BlendPoint>& GetHullPoints() const { return m_HullPoints; }
    PixelBuffer* GetHullMask() const { return m_p_HullMask; }
    const PPtrList<BlendLine>& GetLines() const { return m_Lines; }
    const PPtrList<BlendTriangle>& GetTriangles() const { return m_Triangles; }

    // Steps of a run.
    void CalculateBorderPoints();
    void CreateLineList();
    void CreateTriangleList();
    void RemoveSuperTriangles();
    void DeleteLineList();
    void DeleteTriangleList();
    void DoBlend2Points();
    Pixel CalculateTrianglePoint(BlendTriangle* triangle, int x, int y);
    Pixel CalculateTrianglePoint(BlendPoint a, BlendPoint b, BlendPoint c, int x, int y);
    Pixel CalculateOuterPoint(int x, int y);
    Pixel GetSamplePoint(int x, int y);
    void FillD3Matrix(D3Matrix* grid);
    // Writes image column x from a sampled spline column of which the first
    // rows entries carry values; the rows below take the last of them.
    void ApplySplineResults(int x, D3Vector* column, int rows);
    void SetInResult(int x, int y, Pixel colour);

private:
    // The smoothed fill; false when the surface could not be sampled.
    bool SmoothFill(int gridWidth, int gridHeight);

    PixelBuffer* m_p_Image;
    BlendPoint* m_p_BlendPoints;
    int m_i_PointCount;
    bool m_b_OnlyInSelection;
    bool m_b_Transparency;
    int m_i_TransparencyPercent;
    RectRegion m_ChangedRegion;
    PPtrList<BlendPoint> m_HullPoints;
    PixelBuffer* m_p_HullMask;
    PPtrList<BlendLine> m_Lines;
    PPtrList<BlendTriangle> m_Triangles;
    int m_i_GridStep;
    bool m_b_Smooth;
};

#endif
