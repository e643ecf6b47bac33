/*
 * Plain numeric helpers; their only shared state is the C library's random() sequence.
 */
#include "Utilities.h"

#include <cmath>
#include <cstdlib>

void Utilities::swap(int& a, int& b)
{
    int t = a;
    a = b;
    b = t;
}

void Utilities::swap(float& a, float& b)
{
    float t = a;
    a = b;
    b = t;
}

float Utilities::Hypothenusis(int a, int b)
{
    // 64-bit squares: the same sum as in int wherever int does not overflow.
    long long sum = (long long)a * a + (long long)b * b;
    return (float)std::sqrt((double)sum);
}

int Utilities::PixelDistance(Pixel a, Pixel b)
{
    return std::abs(PixelRed(a) - PixelRed(b)) + std::abs(PixelGreen(a) - PixelGreen(b)) +
           std::abs(PixelBlue(a) - PixelBlue(b));
}

void Utilities::QSortBytes(unsigned char* bytes, int first, int last)
{
    if (first >= last)
        return;
    // A Hoare partition around the middle byte with the comparisons reversed, so larger bytes
    // gather to the left. The indices cross before each half is sorted recursively.
    unsigned char pivot = bytes[(first + last) / 2];
    int i = first, j = last;
    do {
        while (bytes[i] > pivot)
            i++;
        while (bytes[j] < pivot)
            j--;
        if (i <= j) {
            unsigned char t = bytes[i];
            bytes[i] = bytes[j];
            bytes[j] = t;
            i++;
            j--;
        }
    } while (i <= j);
    if (first < j)
        QSortBytes(bytes, first, j);
    if (i < last)
        QSortBytes(bytes, i, last);
}

int Utilities::Random(int n)
{
    if (n <= 0)
        return 0;
    return (int)(random() % n);
}

float Utilities::Random(float limit)
{
    // random() gives 0..2147483647, so the quotient lies in 0..1, and both 0 and limit itself can
    // be returned.
    return (float)(random() / 2147483647.0 * limit);
}
