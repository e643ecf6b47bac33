/*
 * Colours a 32-bit image from coloured points. Two points give a gradient along their line; three
 * or more first get the hull, its mask, the surviving lines and triangles, then either every pixel
 * is sampled through GetSamplePoint or, when smoothing, only a coarse grid is sampled and a
 * B-spline surface fills the image column by column. Pixels inside the hull take the colour of the
 * triangle holding them, outer ones that of the nearest hull edge or point. Every write goes
 * through SetInResult, which keeps the changed region.
 */
#include "Blend.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "BSpline.h"
#include "ColorCalculation.h"
#include "D3Matrix.h"
#include "D3Vector.h"
#include "GeoLine.h"
#include "Geometry.h"
#include "MathHermite.h"
#include "PixelBuffer.h"
#include "Utilities.h"

namespace {

GeoCoordinate Position(const BlendPoint& p)
{
    return GeoCoordinate(float(p.m_i_X), float(p.m_i_Y));
}

// Truncated and clamped to a channel; a value that is not a number gives 0.
int ChannelFromFloat(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return int(v);
}

// As Utilities::Hypothenusis of the differences, which a point far outside
// the image could carry beyond int.
float Distance(int x, int y, const BlendPoint& p)
{
    long long dx = (long long)x - p.m_i_X, dy = (long long)y - p.m_i_Y;
    if (dx >= INT_MIN && dx <= INT_MAX && dy >= INT_MIN && dy <= INT_MAX)
        return Utilities::Hypothenusis(int(dx), int(dy));
    return float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
}

int ChannelFromUnit(double v)
{
    // Spline samples are colour fractions that the surface can overshoot; e.g. 1.02 gives 255,
    // -0.01 gives 0, and NaN fails the test and gives 0.
    double scaled = v * 255.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return int(scaled);
}

} // namespace

bool Blend::HasSelectedPixel(const PixelBuffer* image)
{
    // Without a mask nothing is selected; with one the scan stops at the first selected pixel.
    if (!image->GetSelectionMask())
        return false;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            if (image->IsRawSelected(x, y))
                return true;
    return false;
}

Blend::Blend()
    : Tracer("Blend"), m_p_Image(nullptr), m_p_BlendPoints(nullptr), m_i_PointCount(0), m_b_OnlyInSelection(false),
      m_b_Transparency(false), m_i_TransparencyPercent(50), m_p_HullMask(nullptr), m_i_GridStep(18), m_b_Smooth(true)
{
    // Lines and triangles are set to be deleted with their lists; the hull list is not, as its
    // entries point into the caller's point array.
    m_Lines.SetAutodelete(true);
    m_Triangles.SetAutodelete(true);
}

Blend::~Blend()
{
    delete m_p_HullMask;
    m_Triangles.Remove();
    m_Lines.Remove();
    m_HullPoints.Remove();
}

void Blend::SetBlendPointList(BlendPoint* points, int count)
{
    m_p_BlendPoints = points;
    // A null array or a negative count leaves no points, so DoBlend does nothing.
    m_i_PointCount = points ? std::max(count, 0) : 0;
}

void Blend::SetTransparency(bool on, int percent)
{
    m_b_Transparency = on;
    // A share outside 0..100 would carry channels into their neighbours.
    m_i_TransparencyPercent = std::clamp(percent, 0, 100);
}

void Blend::DoBlend()
{
    // Emptied first, so a refused run reports no change.
    m_ChangedRegion.SetEmpty();
    if (!m_p_Image || !m_p_Image->IsValid() || m_p_Image->GetDepth() != 32 || m_i_PointCount < 2)
        return;
    if (m_i_PointCount == 2) {
        DoBlend2Points();
        return;
    }

    int width = m_p_Image->GetWidth(), height = m_p_Image->GetHeight();
    // Grid nodes lie every m_i_GridStep pixels with three spare nodes past the image; e.g. width
    // 100 with step 18 gives 100 / 18 + 3 = 8 node columns.
    int gridWidth = width / m_i_GridStep + 3;
    int gridHeight = height / m_i_GridStep + 3;
    // Each step needs the one before: triangles are made from the surviving lines, and sampling
    // needs the hull points, hull mask and triangles.
    CalculateBorderPoints();
    CreateLineList();
    CreateTriangleList();

    // A smooth fill that cannot be sampled falls back to sampling every pixel directly.
    if (!m_b_Smooth || !SmoothFill(gridWidth, gridHeight)) {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                SetInResult(x, y, GetSamplePoint(x, y));
    }

    // The hull points and mask stay after the run; the lines and triangles are freed.
    DeleteTriangleList();
    DeleteLineList();
}

bool Blend::SmoothFill(int gridWidth, int gridHeight)
{
    int width = m_p_Image->GetWidth(), height = m_p_Image->GetHeight();
    D3Matrix grid(gridWidth, gridHeight);
    // An empty grid means it could not be made, and the caller then samples every pixel.
    if (grid.GetWidth() == 0)
        return false;
    FillD3Matrix(&grid);

    // The surface is sampled column by column straight into the image: a
    // matrix of the whole image would take 40 bytes a pixel.
    D3Vector last(height);
    if (last.GetCount() != height)
        return false;
    BSpline spline;
    spline.SetOrder(3);
    // One grid step more than the image is asked for; e.g. 8 node columns of order 3 make 6
    // intervals, countX = 118 gives per = 117 / 6 = 19 and 1 + 6 * 19 = 115 columns, of which
    // those at 100 and beyond are dropped by store.
    int countX = width + m_i_GridStep, countY = height + m_i_GridStep;
    int stored = 0;
    auto store = [&](int x, D3Vector* column) {
        if (x >= width)
            return;
        // countY was set by the column just sampled, so min(countY, height) is how many rows carry
        // values.
        ApplySplineResults(x, column, std::min(countY, height));
        for (int y = 0; y < height; y++)
            last.Set(y, column->Get(y));
        stored = x + 1;
    };
    // Refused, or no column reached the image: the caller then samples every pixel directly.
    if (spline.CalculateBSpline2DimensionsColumns(&grid, gridWidth, gridHeight, height, countX, countY, store) != 0 ||
        stored == 0)
        return false;
    // Sizes the samples do not reach to the edge repeat the last column.
    for (int x = stored; x < width; x++)
        ApplySplineResults(x, &last, std::min(countY, height));
    return true;
}

void Blend::DoBlend2Points()
{
    const BlendPoint& first = m_p_BlendPoints[0];
    const BlendPoint& second = m_p_BlendPoints[1];
    // t is where the perpendicular through a pixel meets the line, 0 at the first point and 1 at
    // the second; beyond either end the colour stays that point's.
    GeoLine line(Position(first), Position(second));
    MathHermite ease;
    ease.Set(0, 0, 1, 0);
    int width = m_p_Image->GetWidth(), height = m_p_Image->GetHeight();
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Masked-out pixels are skipped here to save the work; SetInResult would drop them as
            // well.
            if (m_b_OnlyInSelection && !m_p_Image->IsRawSelected(x, y))
                continue;
            GeoCoordinate foot;
            // Two points at one place give no direction: t stays 0, the first colour.
            float t = line.PerpendicularOfPointCutsAt(GeoCoordinate(float(x), float(y)), foot);
            Pixel colour;
            if (t <= 0.0f) {
                colour = first.m_Colour;
            } else if (t >= 1.0f) {
                colour = second.m_Colour;
            } else {
                double share = t;
                // With smoothing the share is eased by a Hermite curve before it becomes a
                // percentage.
                if (m_b_Smooth)
                    share = ease.Calc(share);
                colour = ColorCalculation::TransparentColor(second.m_Colour, first.m_Colour, int(share * 100.0));
            }
            SetInResult(x, y, colour);
        }
    }
    // Every pixel may have changed, so the region is the whole image.
    m_ChangedRegion.Set(m_p_Image);
}

Pixel Blend::GetSamplePoint(int x, int y)
{
    // Only pixels the hull mask marks with 1 look for a triangle; with no mask every pixel takes
    // the outer colour.
    if (m_p_HullMask && m_p_HullMask->Get(x, y) == 1) {
        for (unsigned int i = 0; i < m_Triangles.GetCount(); i++) {
            BlendTriangle* triangle = m_Triangles.GetIndex(i);
            // A flat triangle would claim every position yet has no inside to
            // interpolate over.
            if (triangle->IsDegenerate())
                continue;
            // The first triangle in the list that holds the pixel wins, so a pixel on a shared
            // edge takes the earlier one.
            if (triangle->CoordinateInTriangle(float(x), float(y)))
                return CalculateTrianglePoint(triangle, x, y);
        }
    }
    return CalculateOuterPoint(x, y);
}

Pixel Blend::CalculateTrianglePoint(BlendTriangle* triangle, int x, int y)
{
    return CalculateTrianglePoint(*triangle->m_p_A, *triangle->m_p_B, *triangle->m_p_C, x, y);
}

Pixel Blend::CalculateTrianglePoint(BlendPoint a, BlendPoint b, BlendPoint c, int x, int y)
{
    // At the corner itself the ray below would have no direction.
    if (x == a.m_i_X && y == a.m_i_Y)
        return a.m_Colour;
    GeoLine ray(Position(a), GeoCoordinate(float(x), float(y)));
    GeoLine side(Position(b), Position(c));
    GeoCoordinate crossing;
    float s = 0.0f, u = 0.0f;
    // No crossing, or one at or behind a, keeps a's colour.
    if (!ray.CutsLineExtended(side, crossing, &s, &u) || s <= 0.0f)
        return a.m_Colour;
    int channel[3];
    // Red, green and blue are read from bits 16, 8 and 0; other bits are not carried over.
    const int shift[3] = {16, 8, 0};
    // With s the ray's parameter at the crossing on the line of b and c and u the side's, the
    // crossing's colour q mixes b and c by u, and the pixel, 1 / s of the way from a to the
    // crossing, gets a * (s - 1) / s + q / s; e.g. s = 2 gives the mean of a and q.
    for (int k = 0; k < 3; k++) {
        float ca = float((a.m_Colour >> shift[k]) & 0xFF);
        float cb = float((b.m_Colour >> shift[k]) & 0xFF);
        float cc = float((c.m_Colour >> shift[k]) & 0xFF);
        float q = (1 - u) * cb + u * cc;
        channel[k] = ChannelFromFloat(ca * (s - 1) / s + q / s);
    }
    return MakePixel(channel[0], channel[1], channel[2]);
}

Pixel Blend::CalculateOuterPoint(int x, int y)
{
    unsigned int count = m_HullPoints.GetCount();
    // No hull points gives a zero pixel.
    if (count == 0)
        return 0;
    BlendPoint* nearest = nullptr;
    float nearestDistance = 0.0f;
    GeoCoordinate position{float(x), float(y)};
    // Edges run from each hull point to the next, the last closing back to the first.
    for (unsigned int i = 0; i < count; i++) {
        BlendPoint* from = m_HullPoints.GetIndex(i);
        BlendPoint* to = m_HullPoints.GetIndex((i + 1) % count);
        GeoCoordinate foot;
        float t = GeoLine(Position(*from), Position(*to)).PerpendicularOfPointCutsAt(position, foot);
        // A foot strictly inside the edge already keeps the angle between edge and pixel under a
        // quarter turn on either side, so the angle test only picks the side where edge minus
        // toPoint, wrapped into one turn, is below a quarter turn.
        if (t > 0.0f && t < 1.0f) {
            double edge = std::atan2(double(to->m_i_Y) - from->m_i_Y, double(to->m_i_X) - from->m_i_X);
            double toPoint = std::atan2(double(y) - from->m_i_Y, double(x) - from->m_i_X);
            if (edge < toPoint)
                edge += Geometry::TWO_PI;
            if (edge - toPoint < Geometry::PI / 2)
                return ColorCalculation::TransparentColor(to->m_Colour, from->m_Colour, int(double(t) * 100.0));
        }
        // The nearest hull point among those examined is the fallback when no edge claims the
        // pixel.
        float distance = Distance(x, y, *from);
        if (!nearest || distance < nearestDistance) {
            nearest = from;
            nearestDistance = distance;
        }
    }
    return nearest->m_Colour;
}

void Blend::FillD3Matrix(D3Matrix* grid)
{
    int width = m_p_Image->GetWidth(), height = m_p_Image->GetHeight();
    for (int j = 0; j < grid->GetHeight(); j++) {
        for (int i = 0; i < grid->GetWidth(); i++) {
            // Node (i, j) samples pixel (i * step, j * step), clamped to the last column and row
            // in 64 bits; e.g. node 6 of a 100-wide image with step 18 samples x = 99 instead of
            // 108.
            int x = int(std::min<long long>((long long)i * m_i_GridStep, width - 1));
            int y = int(std::min<long long>((long long)j * m_i_GridStep, height - 1));
            Pixel colour = GetSamplePoint(x, y);
            // The colour rides in the last three components as fractions of 255; the first two
            // stay zero.
            grid->Set(i, j,
                      D3Coordinate(0.0, 0.0, PixelRed(colour) / 255.0, PixelGreen(colour) / 255.0,
                                   PixelBlue(colour) / 255.0));
        }
    }
}

void Blend::ApplySplineResults(int x, D3Vector* column, int rows)
{
    int height = m_p_Image->GetHeight();
    // A column with no sampled rows writes nothing.
    if (rows <= 0)
        return;
    for (int y = 0; y < height; y++) {
        // Rows the samples do not reach repeat the last sampled one.
        D3Coordinate value = column->Get(std::min(y, rows - 1));
        SetInResult(x, y,
                    MakePixel(ChannelFromUnit(value.GetComponent(3)), ChannelFromUnit(value.GetComponent(4)),
                              ChannelFromUnit(value.GetComponent(5))));
    }
}

void Blend::SetInResult(int x, int y, Pixel colour)
{
    if (m_b_OnlyInSelection && !m_p_Image->IsRawSelected(x, y))
        return;
    // With transparency the new colour is mixed with the pixel already there by the set
    // percentage.
    if (m_b_Transparency)
        colour = ColorCalculation::TransparentColor(m_p_Image->Get(x, y), colour, m_i_TransparencyPercent);
    m_p_Image->Set(x, y, colour);
    // Only pixels actually written grow the changed region.
    m_ChangedRegion.AddPoint(x, y);
}
