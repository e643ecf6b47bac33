#include "PaintTestSupport.h"

#include "PixelBuffer.h"

PixelBuffer* MakeImage(int width, int height, Pixel fill)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, false, false, false);
    image->Clean(fill);
    return image;
}

std::string Picture(PixelBuffer* image, Pixel background, const std::vector<std::pair<char, Pixel>>& legend)
{
    std::string text;
    for (int y = 0; y < image->GetHeight(); y++) {
        for (int x = 0; x < image->GetWidth(); x++) {
            Pixel p = image->Get(x, y);
            char c = p == background ? '.' : '?';
            for (auto& entry : legend)
                if (c == '?' && entry.second == p)
                    c = entry.first;
            text += c;
        }
        text += '\n';
    }
    return text;
}

int CountValue(PixelBuffer* image, unsigned int value)
{
    int n = 0;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            n += image->Get(x, y) == value;
    return n;
}

int ScriptedRandom::Random(int n)
{
    m_i_IntCalls++;
    if (n < 1)
        return 0;
    return m_i_Int < n ? m_i_Int : n - 1;
}

float ScriptedRandom::Random(float limit)
{
    m_i_FloatCalls++;
    return m_f_Fraction * limit;
}
