#ifndef TESSEL_FIXEDROTATION_H
#define TESSEL_FIXEDROTATION_H

// A panel that turns the window's image by quarter turns: the keys 7, 8
// and 9 of a main window reach it through this.
class FixedRotation
{
public:
    virtual ~FixedRotation() {}
    // 90, 180 or 270 degrees.
    virtual void RotateFixedAngle(int degrees) = 0;
};

#endif
