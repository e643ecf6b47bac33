#include "MathHermite.h"

MathHermite::MathHermite() : m_d_A(0.0), m_d_B(0.0), m_d_C(0.0), m_d_D(0.0) {}

MathHermite::MathHermite(double p0, double m0, double p1, double m1) : MathHermite()
{
    Set(p0, m0, p1, m1);
}

void MathHermite::Set(double p0, double m0, double p1, double m1)
{
    m_d_A = 2 * p0 - 2 * p1 + m0 + m1;
    m_d_B = -3 * p0 + 3 * p1 - 2 * m0 - m1;
    m_d_C = m0;
    m_d_D = p0;
}

double MathHermite::Calc(double t) const
{
    // Evaluated term by term in this order; the blend's rounding depends on it.
    return ((m_d_A * t) * t) * t + (m_d_B * t) * t + m_d_C * t + m_d_D;
}
