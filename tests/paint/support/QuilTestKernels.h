#ifndef TESSEL_QUILTESTKERNELS_H
#define TESSEL_QUILTESTKERNELS_H

#include "QuilDSP2D.h"
#include "QuilKERNEL2D.h"
#include "QuilKERNEL_MANAGER.h"

#include <cstdlib>
#include <random>
#include <string>

// A registry that owns the kernels made from text in a test.
class QuilTestRegistry : public QuilKERNEL_MANAGER
{
public:
    ~QuilTestRegistry() override
    {
        for (unsigned int i = 0; i < GetCount(); ++i)
            delete GetIndex(i);
    }
    QuilKERNEL2D* add(const std::string& text, const QString& path = QString())
    {
        QuilKERNEL2D* k = new QuilKERNEL2D(path, this);
        k->parse(text);
        return k;
    }
};

// A channel of random 8-bit values, as the front end fills it.
inline void fillRandom(QuilDSP2D& a, unsigned int seed)
{
    std::mt19937 rng(seed);
    for (unsigned int y = 0; y < a.getHeight(); ++y)
        for (unsigned int x = 0; x < a.getWidth(); ++x)
            a.set(x, y, (double)(rng() % 256) / 255.0);
}

// The plain evaluation at every pixel, as the front end runs it.
inline void filterPlain(QuilKERNEL_MANAGER& registry, QuilKERNEL2D* k, QuilDSP2D& source, QuilDSP2D& result)
{
    for (unsigned int y = 0; y < source.getHeight(); ++y)
        for (unsigned int x = 0; x < source.getWidth(); ++x)
            k->filter(source, result, x, y);
    registry.clearCaches();
}

// The channel value written back for a kernel result.
inline int channelOf(double v)
{
    double s = v * 255.0;
    if (!(s > 0.0))
        return 0;
    return s >= 255.0 ? 255 : (int)s;
}

#endif
