/*
 * Converts angles between radians and degrees, and brings an angle back toward 0 to 2 pi by one
 * step.
 */
#include "Geometry.h"

double Geometry::AngleNormalize(double angle)
{
    if (angle < 0)
        return angle + TWO_PI;
    if (angle > TWO_PI)
        return angle - TWO_PI;
    return angle;
}

double Geometry::AngleRadianToDegree(double angle)
{
    return angle * 180 / PI;
}

double Geometry::AngleDegreeToRadian(double angle)
{
    return angle * PI / 180;
}
