/*
 * Translates, scales and measures a two-float point in place, and computes distance and bearing to
 * another point from the coordinate differences; the GeoCoordinate overloads delegate to the float
 * ones.
 */
#include "GeoCoordinate.h"

#include <cmath>

#include "Geometry.h"

void GeoCoordinate::Transform(float dx, float dy)
{
    m_f_X += dx;
    m_f_Y += dy;
}

void GeoCoordinate::Multiply(float fx, float fy)
{
    m_f_X *= fx;
    m_f_Y *= fy;
}

float GeoCoordinate::DifferenceTo(float x, float y) const
{
    float dx = m_f_X - x;
    float dy = m_f_Y - y;
    float sum = dx * dx + dy * dy;
    return (float)std::sqrt((double)sum);
}

float GeoCoordinate::DifferenceTo(GeoCoordinate other) const
{
    return DifferenceTo(other.m_f_X, other.m_f_Y);
}

float GeoCoordinate::AngleTo(float x, float y) const
{
    float dx = m_f_X - x;
    float dy = m_f_Y - y;
    // atan2 of two zeros may give -pi or pi depending on their signs.
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    // Passing dx before dy measures from the y axis, so a point at (1, 0) seen from the origin
    // gives pi/2.
    double angle = std::atan2((double)dx, (double)dy);
    // A point at (-1, 0) gives -pi/2, which becomes 3pi/2.
    if (angle < 0)
        angle += Geometry::TWO_PI;
    return (float)angle;
}

float GeoCoordinate::AngleTo(GeoCoordinate other) const
{
    return AngleTo(other.m_f_X, other.m_f_Y);
}
