#ifndef TESSEL_SHAPEPOINTS_H
#define TESSEL_SHAPEPOINTS_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PixelBuffer.h"

// Brush shapes as sets of points, so that a test compares a shape with one
// drawn by hand and a failure names the pixels.
namespace ShapePoints {

using Points = std::set<std::pair<int, int>>;

// The set pixels of a 1-bit shape.
inline Points SetPixels(PixelBuffer* shape)
{
    Points p;
    for (int y = 0; y < shape->GetHeight(); ++y)
        for (int x = 0; x < shape->GetWidth(); ++x)
            if (shape->Get(x, y))
                p.insert({x, y});
    return p;
}

// A shape drawn as rows of '#' and '.'.
inline Points FromRows(const std::vector<std::string>& rows)
{
    Points p;
    for (int y = 0; y < (int)rows.size(); ++y)
        for (int x = 0; x < (int)rows[y].size(); ++x)
            if (rows[y][x] == '#')
                p.insert({x, y});
    return p;
}

inline std::string Show(const Points& p)
{
    std::string s;
    for (auto [x, y] : p)
        s += std::string("(").append(std::to_string(x)) + "," + std::to_string(y) + ")";
    return s;
}

} // namespace ShapePoints

#endif
