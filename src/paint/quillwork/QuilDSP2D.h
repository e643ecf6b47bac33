#ifndef TESSEL_QUILDSP2D_H
#define TESSEL_QUILDSP2D_H

// One colour channel as doubles, row by row. Reads outside the array give 0.0
// and writes outside it are ignored, so kernels may sample freely around a pixel.
class QuilDSP2D
{
public:
    QuilDSP2D(unsigned int width, unsigned int height);
    ~QuilDSP2D();
    QuilDSP2D(const QuilDSP2D&) = delete;
    QuilDSP2D& operator=(const QuilDSP2D&) = delete;

    void resize(unsigned int width, unsigned int height);
    double get(long long x, long long y) const
    {
        if (x < 0 || y < 0 || x >= (long long)xSize || y >= (long long)ySize)
            return 0.0;
        return data[x + y * (long long)xSize];
    }
    void set(long long x, long long y, double value)
    {
        if (x < 0 || y < 0 || x >= (long long)xSize || y >= (long long)ySize)
            return;
        data[x + y * (long long)xSize] = value;
    }

    unsigned int getWidth() const { return xSize; }
    unsigned int getHeight() const { return ySize; }
    unsigned int getCount() const { return count; }
    double* getData() { return data; }
    const double* getData() const { return data; }

private:
    unsigned int xSize = 0;
    unsigned int ySize = 0;
    int counter = 0;
    unsigned int count = 0;
    double* data = nullptr;
};

#endif
