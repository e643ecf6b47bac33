/*
 * A dense width-by-height array of doubles; resize frees the old storage and resets the sizes.
 */
#include "QuilDSP2D.h"

#include <new>

QuilDSP2D::QuilDSP2D(unsigned int width, unsigned int height)
{
    resize(width, height);
}

QuilDSP2D::~QuilDSP2D()
{
    delete[] data;
}

void QuilDSP2D::resize(unsigned int width, unsigned int height)
{
    delete[] data;
    data = nullptr;
    counter = 0;
    xSize = width;
    ySize = height;
    // The product is formed in 64 bits so it cannot wrap before the check; for example, 70000 x
    // 70000 exceeds a 32-bit count and gives an empty array.
    unsigned long long n = (unsigned long long)width * height;
    // A size whose count does not fit is treated like an empty array.
    if (width == 0 || height == 0 || n > 0xFFFFFFFFull) {
        xSize = ySize = 0;
        count = 0;
        return;
    }
    // A failed allocation also leaves an empty array instead of throwing.
    data = new (std::nothrow) double[n];
    if (!data) {
        xSize = ySize = 0;
        count = 0;
        return;
    }
    count = (unsigned int)n;
}
