/*
 * Declares RectRegion: setters store one pair of numbers per axis in the live form, private
 * helpers derive the other pair and the empty flag, and getters convert between the two forms.
 */
#ifndef TESSEL_RECTREGION_H
#define TESSEL_RECTREGION_H

// Forward declarations suffice because the header names these types only as parameters.
class PixelBuffer;
class GeoCoordinate;

// A rectangle with inclusive ends (end = start + size - 1), kept either as
// integers (pixel rectangles) or as floats (object boxes); only the numbers of
// the current form mean anything. Every getter reads 0 while the region is empty.
class RectRegion
{
public:
    RectRegion();
    RectRegion(int x, int y, int width, int height);
    RectRegion(float x, float y, float width, float height);
    // A null buffer gives an empty integer region; otherwise the region spans from (0, 0) over the
    // buffer's size.
    RectRegion(PixelBuffer* buffer);

    int GetStartX() const;
    int GetStartY() const;
    int GetEndX() const;
    int GetEndY() const;
    int GetWidth() const;
    int GetHeight() const;
    float GetStartXFloat() const;
    float GetStartYFloat() const;
    float GetEndXFloat() const;
    float GetEndYFloat() const;
    float GetWidthFloat() const;
    float GetHeightFloat() const;
    // Needed to tell an empty region apart, since its getters read 0 just as a region starting at
    // the origin does for its start.
    bool IsEmpty() const { return m_b_Empty; }
    bool IsFloat() const { return m_b_Float; }
    void GetXYXY(int& startX, int& startY, int& endX, int& endY) const;

    void SetEmpty();
    void SetXYWH(int x, int y, int width, int height);
    void SetXYWH(float x, float y, float width, float height);
    void SetXYXY(int x1, int y1, int x2, int y2);
    void SetXYXY(float x1, float y1, float x2, float y2);
    void SetStartX(int x);
    void SetStartX(float x);
    void SetStartY(int y);
    void SetStartY(float y);
    void SetEndX(int x);
    void SetEndX(float x);
    void SetEndY(int y);
    void SetEndY(float y);
    void SetWidth(int width);
    void SetWidth(float width);
    void SetHeight(int height);
    void SetHeight(float height);
    void Set(PixelBuffer* buffer);
    // Integer form returns only through the integer SetXYWH or SetXYXY, Set, or AddPoint or
    // AddRegion on an empty region.
    void ConvertToFloat();
    void MoveOffset(int dx, int dy);

    void ClipAt(const RectRegion& clip);
    void Extend(int left, int top, int right, int bottom);
    void AddRegion(const RectRegion& other);
    void AddPoint(int x, int y);
    void AddCoordinate(GeoCoordinate* point);

    bool PointInRegion(int x, int y) const;
    bool PointInRegion(float x, float y) const;
    bool PointInRegion(GeoCoordinate point) const;
    bool ContainsRegion(const RectRegion& other) const;
    bool OverlapsRegion(const RectRegion& other) const;

private:
    // AdjustEnd derives the ends from start and size, and AdjustWidthHeight derives the sizes from
    // the ends; both reset m_b_Empty.
    void AdjustEnd();
    void AdjustWidthHeight();
    void OrderEnds();
    void StoreSize(bool horizontal, int size, float sizeFloat);

    int m_i_StartX;
    int m_i_StartY;
    int m_i_Width;
    int m_i_Height;
    int m_i_EndX;
    int m_i_EndY;
    float m_f_StartX;
    float m_f_StartY;
    float m_f_Width;
    float m_f_Height;
    float m_f_EndX;
    float m_f_EndY;
    // Set from the live sizes by the Adjust helpers, and directly by SetEmpty and AddCoordinate.
    bool m_b_Empty;
    bool m_b_Float;
};

#endif
