#ifndef TESSEL_GEOCOORDINATE_H
#define TESSEL_GEOCOORDINATE_H

// A point of two floats, (0, 0) by default.
class GeoCoordinate
{
public:
    GeoCoordinate() : m_f_X(0.0f), m_f_Y(0.0f) {}
    GeoCoordinate(float x, float y) : m_f_X(x), m_f_Y(y) {}

    void SetXY(float x, float y)
    {
        m_f_X = x;
        m_f_Y = y;
    }
    void SetX(float x) { m_f_X = x; }
    void SetY(float y) { m_f_Y = y; }
    float GetX() const { return m_f_X; }
    float GetY() const { return m_f_Y; }

    void Transform(float dx, float dy);
    void Multiply(float fx, float fy);

    // Euclidean distance.
    float DifferenceTo(GeoCoordinate other) const;
    float DifferenceTo(float x, float y) const;

    // Angle of this point seen from (x, y), measured from the y axis towards
    // the x axis, in 0..2 pi; 0 for the point itself.
    float AngleTo(float x, float y) const;
    float AngleTo(GeoCoordinate other) const;

private:
    float m_f_X;
    float m_f_Y;
};

#endif
