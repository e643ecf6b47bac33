/*
 * Forwards both random draws to Utilities::Random and keeps one shared default instance.
 */
#include "PainterRandom.h"
#include "Utilities.h"

int PainterRandom::Random(int n)
{
    return n < 1 ? 0 : Utilities::Random(n);
}

float PainterRandom::Random(float limit)
{
    return Utilities::Random(limit);
}

PainterRandom* PainterRandom::Default()
{
    static PainterRandom s_Default;
    return &s_Default;
}
