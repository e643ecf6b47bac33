#ifndef TESSEL_MATHHERMITE_H
#define TESSEL_MATHHERMITE_H

// A cubic Hermite segment h(t) = a t^3 + b t^2 + c t + d on 0..1, used to ease
// the gradient between two colours.
class MathHermite
{
public:
    MathHermite();
    MathHermite(double p0, double m0, double p1, double m1);

    // Value p0 with slope m0 at t = 0, value p1 with slope m1 at t = 1.
    void Set(double p0, double m0, double p1, double m1);
    double Calc(double t) const;

    double GetA() const { return m_d_A; }
    double GetB() const { return m_d_B; }
    double GetC() const { return m_d_C; }
    double GetD() const { return m_d_D; }

private:
    double m_d_A;
    double m_d_B;
    double m_d_C;
    double m_d_D;
};

#endif
