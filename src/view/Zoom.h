#ifndef TESSEL_ZOOM_H
#define TESSEL_ZOOM_H

#include <vector>

#include "Pixel.h"
#include "RectRegion.h"
#include "Tracer.h"

class GeoCoordinateList;
class GeoLine;
class GlobalStorage;
class GraphicObject;
class GraphicObjectPoint;
class PixelBuffer;
class QImage;

// Renders a rectangle of a view's image into the drawing surface's off-screen
// image at the view's zoom factor, and converts between window and image
// coordinates. Factor 1 is one to one, n >= 2 magnifies n times, -n shows
// every n-th pixel. 32-bit images are shown as they are, 8-bit ones grey;
// other depths are not drawn.
class Zoom : public Tracer
{
public:
    explicit Zoom(GlobalStorage* storage);
    ~Zoom();

    void SetSourceBuffer(PixelBuffer* buffer) { m_p_SourceBuffer = buffer; }
    void SetSourceLeftTop(int left, int top) { m_i_SourceLeft = left; m_i_SourceTop = top; }
    // 0 is no factor: it is taken as 1, one to one.
    void SetZoomFactor(int factor) { m_i_ZoomFactor = factor == 0 ? 1 : factor; }
    void SetDestinationImage(QImage* image) { m_p_DestinationImage = image; }
    void SetDestinationArea(RectRegion area) { m_r_DestinationArea = area; }
    void SetMaximumPossibleDestinationArea(RectRegion area) { m_r_MaximumPossibleArea = area; }

    void DoZoom();
    RectRegion GetZoomedOutputArea() const { return m_r_OutputArea; }

    void GetBufferCoordinate(int x, int y, int& bx, int& by);
    bool GetWindowCoordinate(int bx, int by, int& x, int& y, bool clamp);

    void SetSafetyMaskVisible(bool on) { m_b_SafetyMaskVisible = on; }
    bool GetSafetyMaskVisible() const { return m_b_SafetyMaskVisible; }
    void SetSelectionMaskVisible(bool on) { m_b_SelectionMaskVisible = on; }
    bool GetSelectionMaskVisible() const { return m_b_SelectionMaskVisible; }
    void SetSafetyMaskColor(Pixel color) { m_px_SafetyMaskColor = color; }
    void SetSelectionMaskColor(Pixel color) { m_px_SelectionMaskColor = color; }
    static Pixel MergeColors(Pixel a, Pixel b);

    void SetGridColor(Pixel color) { m_px_GridColor = color; }
    void SetGridVisible(bool on) { m_b_GridVisible = on; }
    void SetGridParameters(int offsetX, int offsetY, int spacingX, int spacingY);

    void SetCorrectionCurve(unsigned char* red, unsigned char* green, unsigned char* blue);
    void SetCorrectionEnabled(bool on) { m_b_CorrectionEnabled = on; }
    Pixel ApplyCorrection(Pixel p) const;

    void DrawObjectImagesTransparent(bool on) { m_b_ObjectImagesTransparent = on; }

    // The image area covered by a point object's marker at the current zoom.
    RectRegion GetObjectPointZoomSize(GraphicObjectPoint* point);

    // Vector objects, drawn into the off-screen image inside the destination
    // area only; (dx, dy) shifts the object's points in image pixels.
    void ZoomDrawSingleObject(GraphicObject* object);
    void ZoomDrawObjectPoint(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectLine(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectRectangle(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectEllipse(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectPolygon(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectSpline(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectImage(GraphicObject* object, float dx, float dy);
    void ZoomDrawObjectBorder(RectRegion region, Pixel color);
    void ZoomDrawObjectLineSub(GeoLine line, Pixel color);
    void ZoomDrawObjectLineSubZoomed(GeoLine line, Pixel color);
    void ZoomDrawObjectSplineSub(Pixel color, GeoCoordinateList* controls, int segment);
    void TestAndSet(int x, int y, Pixel color);
    void CenterCoordinate(int& x, int& y) const;
    void CenterCoordinate(float& x, float& y) const;

    int GetZoomFactor() const { return m_i_ZoomFactor; }
    int GetSourceLeft() const { return m_i_SourceLeft; }
    int GetSourceTop() const { return m_i_SourceTop; }

private:
    // The destination area clipped to the off-screen image; false when
    // nothing of it lies there.
    bool ClippedDestination(int& sx, int& sy, int& ex, int& ey) const;
    bool IsShownDepth() const;
    // count pixels of source row y from column x on, as 32-bit words.
    const Pixel* SourceRow(int x, int y, int count);
    Pixel TreatPixel(Pixel p, int px, int py, const PixelBuffer* selection,
                     const PixelBuffer* safety) const;
    void DoZoom1To1();
    void DoZoom1To1WithMasks();
    void DoZoom1ToLarger();
    void DoZoom1ToLargerWithMasks();
    void DoZoom1ToSmaller();
    void DoZoom1ToSmallerWithMasks();
    void DoZoom1ToLargerLoop(bool treat);
    void DoZoom1ToSmallerLoop(bool treat);
    void ZoomGraphicObjects();
    bool MayTouchDestination(GraphicObject* object);
    // Image to window coordinates, in floats, without centring.
    void ToWindow(float& x, float& y) const;
    // Traces the line routine; false when no part of the line is in the area.
    bool LineTouches(const GeoLine& line, const RectRegion& area);
    void RasterizeLine(int x1, int y1, int x2, int y2, Pixel color);
    void DrawRectangleOutline(float ax, float ay, float bx, float by, Pixel color);
    void AddGridLines();
    void TraceArea(const char* title, int sx, int sy, int ex, int ey);
    void TraceDestinationArea(const char* title);
    // The masks whose tint is shown (null when not treating or not shown).
    void TintedMasks(bool treat, const PixelBuffer*& selection, const PixelBuffer*& safety) const;

    GlobalStorage* m_p_GlobalStorage;
    int m_i_ZoomFactor = 1;
    int m_i_SourceLeft = 0;
    int m_i_SourceTop = 0;
    QImage* m_p_DestinationImage = nullptr;
    RectRegion m_r_DestinationArea;
    RectRegion m_r_MaximumPossibleArea;
    RectRegion m_r_OutputArea;
    PixelBuffer* m_p_SourceBuffer = nullptr;
    bool m_b_SafetyMaskVisible = false;
    bool m_b_SelectionMaskVisible = false;
    Pixel m_px_SafetyMaskColor = 0xFFBB88;
    // Until the user picks one, selected pixels are tinted light blue.
    Pixel m_px_SelectionMaskColor = 0x88BBFF;
    Pixel m_px_GridColor = 0xFF33CC;
    bool m_b_GridVisible = false;
    int m_i_GridOffsetX = 1;
    int m_i_GridOffsetY = 1;
    int m_i_GridSpacingX = 2;
    int m_i_GridSpacingY = 2;
    unsigned char m_uc_CorrectionRed[256];
    unsigned char m_uc_CorrectionGreen[256];
    unsigned char m_uc_CorrectionBlue[256];
    bool m_b_CorrectionEnabled = false;
    bool m_b_ObjectImagesTransparent = false;
    int m_i_PointMarkerSize = 5;
    std::vector<Pixel> m_v_GreyRow; // reused for every row of an 8-bit image
};

#endif
