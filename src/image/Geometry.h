#ifndef TESSEL_GEOMETRY_H
#define TESSEL_GEOMETRY_H

// Angle helpers; angles are radians in double.
class Geometry
{
public:
    static constexpr double PI = 3.141592653589793;
    static constexpr double TWO_PI = 6.283185307179586;

    // One step only: below 0 gains 2 pi once, above 2 pi loses it once.
    static double AngleNormalize(double angle);
    static double AngleRadianToDegree(double angle);
    static double AngleDegreeToRadian(double angle);
};

#endif
