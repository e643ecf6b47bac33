#ifndef TESSEL_D3COORDINATE_H
#define TESSEL_D3COORDINATE_H

// A value of five doubles, components 1 to 5; the colour blend keeps red,
// green and blue (0..1) in components 3 to 5.
class D3Coordinate
{
public:
    D3Coordinate();
    D3Coordinate(int c1, int c2, int c3, int c4, int c5);
    D3Coordinate(double c1, double c2, double c3, double c4, double c5);

    // Component 1..5; any other number reads 0 and is not written.
    double GetComponent(int c) const;
    void SetComponent(int c, double value);

    // Add or subtract into this coordinate itself, which is returned.
    D3Coordinate& operator+(const D3Coordinate& other);
    D3Coordinate& operator-(const D3Coordinate& other);
    // A new coordinate scaled by the factor; this one stays as it is.
    D3Coordinate operator*(double factor) const;

private:
    double m_d_Component[5];
};

#endif
