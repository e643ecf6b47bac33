#ifndef TESSEL_BUFFERPAINTER_H
#define TESSEL_BUFFERPAINTER_H

#include <vector>

#include "Pixel.h"
#include "PainterBrush.h"
#include "RectRegion.h"
#include "PixelCoordinate.h"
#include "PMemVector.h"
#include "GeoCoordinate.h"

class PixelBuffer;
class GeoCoordinateList;
class BufferPainterEdges;
class PainterRandom;

// The raster painting engine: configured with setters, then asked to draw a
// shape or a brush stamp into a target buffer (the image or one of its 1-bit
// masks). Every painted pixel goes through DrawPixel; each draw operation
// leaves the rectangle it touched as the changed region.
class BufferPainter
{
public:
    BufferPainter();
    ~BufferPainter();
    BufferPainter(const BufferPainter&) = delete;
    BufferPainter& operator=(const BufferPainter&) = delete;

    // Settings.
    void SetLineWidth(int width) { m_i_LineWidth = width; }
    void SetDrawInnerEnable(bool on) { m_b_DrawInner = on; }
    void SetTransparencyEnable(bool on) { m_b_TransparencyEnable = on; }
    void SetTransparencyFactor(int percent) { m_i_TransparencyFactor = percent; }
    void SetBorderColor(Pixel color) { m_BorderBrush.SetColor(color); }
    void SetInnerColor(Pixel color) { m_InnerBrush.SetColor(color); }
    void SetBorderDrawMode(BrushMode mode) { m_BorderBrush.SetBrushMode(mode); }
    void SetInnerDrawMode(BrushMode mode) { m_InnerBrush.SetBrushMode(mode); }
    void SetBorderPattern(PixelBuffer* pattern) { m_BorderBrush.SetPattern(pattern); }
    void SetInnerPattern(PixelBuffer* pattern) { m_InnerBrush.SetPattern(pattern); }
    void SetBorderMotiveLayer(MotivePixelSource* layer) { m_BorderBrush.SetMotiveLayer(layer); }
    void SetInnerMotiveLayer(MotivePixelSource* layer) { m_InnerBrush.SetMotiveLayer(layer); }
    // Takes the shape (may be null); the mask brushes get copies of it.
    void SetBrushShape(PixelBuffer* shape);
    PixelBuffer* GetBrushShape() const { return m_BorderBrush.GetBrushShape(); }
    void SetLightnessMode(bool on) { m_BorderBrush.m_b_LightnessMode = on; }
    void SetSaturationMode(bool on) { m_BorderBrush.m_b_SaturationMode = on; }
    void SetFilterMode(bool on) { m_BorderBrush.m_b_FilterMode = on; }
    void SetRecolorMode(bool on) { m_BorderBrush.m_b_RecolorMode = on; }
    void ResetBrushModes();
    void SetLightnessFactor(int factor) { m_BorderBrush.m_i_LightnessFactor = factor; }
    void SetFilterWidth(int halfWidth) { m_i_FilterWidth = halfWidth; }
    void SetFilterNearDistanceActive(bool on) { m_b_FilterNearDistanceActive = on; }
    void SetFilterNearDistance(int distance) { m_i_FilterNearDistance = distance; }
    void SetFilterAlgorithm(int algorithm) { m_i_FilterAlgorithm = algorithm; }
    void SetRecolorParameter(Pixel from, Pixel to, int distance);
    void SetOneTimeDraw(bool on) { m_b_OneTimeDraw = on; }
    bool GetOneTimeDraw() const { return m_b_OneTimeDraw; }
    void SetMaskMode(bool mask, bool extend);
    void SetSpeckleParameter(int size, int divisor);
    void SetSmearParameter(int strength);
    void SetCopyBrushParameter(int dx, int dy)
    {
        m_i_CopyOffsetX = dx;
        m_i_CopyOffsetY = dy;
    }
    RectRegion GetChangedRegion() const { return m_ChangedRegion; }
    // Source of the random numbers of airbrush, speckle and smear; null
    // restores the default. Not owned.
    void SetRandomSource(PainterRandom* source);

    // Pixel pipeline.
    void DrawPixel(PixelBuffer* target, PainterBrush* brush, int x, int y);
    void DrawPixel(PixelBuffer* target, Pixel value, int x, int y);
    Pixel CalculateRecolor(Pixel pixel) const;

    // Shapes.
    void DrawPoint(PixelBuffer* target, int x, int y);
    void DrawLine(PixelBuffer* target, int x1, int y1, int x2, int y2);
    void DrawRectangle(PixelBuffer* target, int x1, int y1, int x2, int y2);
    void DrawEllipse(PixelBuffer* target, int cx, int cy, int rx, int ry);
    void DrawFreeFigure(PixelBuffer* target, PMemVector<PixelCoordinate>* points, bool closed);
    void DrawSpline(PixelBuffer* target, GeoCoordinateList* controlPoints, bool closed);

    // Brush tools; (x, y) is where the shape's top-left pixel goes.
    void DrawBrush(PixelBuffer* target, int x, int y);
    void DrawCopyBrush(PixelBuffer* target, int x, int y);
    void DrawAirBrush(PixelBuffer* target, int x, int y);
    void DrawSpeckle(PixelBuffer* target, int x, int y);
    void DrawSmear(PixelBuffer* target, int x, int y, int dx, int dy);
    void DrawMarkedPixel(PixelBuffer* target, PixelBuffer* mark, RectRegion* area);

    // Building blocks of the shapes, open for the edge-table tests.
    static int CalculateInitialLastDirection(const std::vector<PixelCoordinate>& points);
    static void CalculateEdgesOfLine(BufferPainterEdges* edges, PixelCoordinate from, PixelCoordinate to,
                                     int& lastDirection);

private:
    void BaseDrawLine(PixelBuffer* target, PainterBrush* brush, int x1, int y1, int x2, int y2, int width,
                      RectRegion& region);
    void DrawHorizontalLine(PixelBuffer* target, PainterBrush* brush, long long xa, long long xb, long long y);
    void DrawEllipseSimple(PixelBuffer* target, PainterBrush* brush, int cx, int cy, int rx, int ry);
    RectRegion DrawEllipseSimple(PixelBuffer* target, PainterBrush* brush, float cx, float cy, float rx, float ry);
    // Outline (dabs, at the float points when given) and fill of a free
    // figure or a flattened spline.
    void DrawFigure(PixelBuffer* target, const std::vector<PixelCoordinate>& points,
                    const std::vector<GeoCoordinate>* dabs, bool closed);
    void DrawEdgesField(PixelBuffer* target, PainterBrush* brush, BufferPainterEdges* edges, RectRegion* region);
    void FillPolygon(PixelBuffer* target, const std::vector<PixelCoordinate>& points, RectRegion* region);
    void ApplyFilter(PixelBuffer* target, int x, int y);
    void DrawEllipseRow(PixelBuffer* target, int cx, long long y, long long ixo, long long ixi, bool ring);
    Pixel AirBrushColor(Pixel a, Pixel b, int percent);

    PainterBrush m_BorderBrush;
    PainterBrush m_InnerBrush;
    PainterBrush m_MaskBrushReduce;
    PainterBrush m_MaskBrushExtend;
    PainterBrush* m_p_CurrentBorderBrush;
    PainterBrush* m_p_CurrentInnerBrush;
    bool m_b_DrawInner;
    bool m_b_TransparencyEnable;
    int m_i_TransparencyFactor;
    int m_i_LineWidth;
    int m_i_FilterWidth;
    bool m_b_FilterNearDistanceActive;
    int m_i_FilterNearDistance;
    int m_i_FilterAlgorithm;
    int m_i_CopyOffsetX;
    int m_i_CopyOffsetY;
    RectRegion m_ChangedRegion;
    int m_i_SpeckleSize;
    int m_i_SpeckleDivisor;
    int m_i_SmearStrength;
    PixelBuffer* m_p_SmearBuffer;
    Pixel m_ui_RecolorFrom;
    Pixel m_ui_RecolorTo;
    int m_i_RecolorDistance;
    int m_i_RecolorFromH, m_i_RecolorFromL, m_i_RecolorFromS;
    int m_i_RecolorToH, m_i_RecolorToL, m_i_RecolorToS;
    bool m_b_OneTimeDraw;
    bool m_b_MaskMode;
    PainterRandom* m_p_Random;
    // Per-channel work space of the median, kept between pixels.
    std::vector<unsigned char> m_Median[3];
};

#endif
