// The geometric half of the colour blend: convex hull, hull mask and the
// greedy shortest-edge triangulation.
#include "Blend.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BufferPainter.h"
#include "Geometry.h"
#include "PMemVector.h"
#include "PixelBuffer.h"
#include "PixelCoordinate.h"

void Blend::CalculateBorderPoints()
{
    // A new run drops the previous hull and mask first; the points' hull flags are not cleared
    // here.
    m_HullPoints.Remove();
    delete m_p_HullMask;
    m_p_HullMask = nullptr;
    if (!m_p_BlendPoints || m_i_PointCount <= 0)
        return;

    BlendPoint* start = &m_p_BlendPoints[0];
    // The point with the smallest y, and among those the smallest x, is surely on the hull.
    for (int i = 1; i < m_i_PointCount; i++) {
        BlendPoint* p = &m_p_BlendPoints[i];
        if (p->m_i_Y < start->m_i_Y || (p->m_i_Y == start->m_i_Y && p->m_i_X < start->m_i_X))
            start = p;
    }
    if (TraceActive())
        *this << "Start Punkt " << start->m_i_X << " , " << start->m_i_Y << "\n";
    start->m_i_HullFlag = 1;
    m_HullPoints.AddTail(start);

    // The reference holds the direction of the last hull edge; each step takes the point whose
    // direction to the current point turns least past it.
    double reference = Geometry::PI;
    BlendPoint* current = start;
    // Every step flags a new point, so the walk ends after at most all points.
    for (;;) {
        BlendPoint* winner = nullptr;
        double winnerAngle = 0.0, winnerDifference = 0.0;
        for (int i = 0; i < m_i_PointCount; i++) {
            BlendPoint* p = &m_p_BlendPoints[i];
            // The start stays a candidate so the walk can close on it; the current point and
            // points already taken are skipped.
            if (p == current || (p != start && p->m_i_HullFlag))
                continue;
            // In double: points far apart would overflow an int difference.
            double dx = double(current->m_i_X) - double(p->m_i_X), dy = double(current->m_i_Y) - double(p->m_i_Y);
            double angle = Geometry::AngleNormalize(std::atan2(dy, dx));
            double difference = Geometry::AngleNormalize(angle - reference);
            if (TraceActive())
                *this << "Angle to (" << p->m_i_X << "," << p->m_i_Y << ") (" << dx << "/" << dy << ") =" << angle
                      << " Last = " << reference << " Difference = " << difference << "\n";
            // On equal differences the first point in array order wins.
            if (!winner || difference < winnerDifference) {
                winner = p;
                winnerAngle = angle;
                winnerDifference = difference;
            }
        }
        // Back at the start, or no candidate left as with a single point: the hull is complete.
        if (!winner || winner == start)
            break;
        reference = winnerAngle;
        winner->m_i_HullFlag = 1;
        m_HullPoints.AddTail(winner);
        current = winner;
        if (TraceActive())
            *this << "Borderpoint " << winner->m_i_X << "," << winner->m_i_Y << "taken \n";
    }

    if (!m_p_Image)
        return;
    // The mask is set to 1 inside the hull polygon and on its border, the value GetSamplePoint
    // tests; if it cannot be made there is no mask and every pixel takes the outer colour.
    m_p_HullMask = new PixelBuffer(m_p_Image, 1, false, false, false);
    if (!m_p_HullMask->IsValid()) {
        delete m_p_HullMask;
        m_p_HullMask = nullptr;
        return;
    }
    PMemVector<PixelCoordinate> corners(m_HullPoints.GetCount());
    for (unsigned int i = 0; i < m_HullPoints.GetCount(); i++) {
        BlendPoint* p = m_HullPoints.GetIndex(i);
        PixelCoordinate c{p->m_i_X, p->m_i_Y};
        corners.AddTail(&c);
    }
    BufferPainter painter;
    painter.SetBorderColor(1);
    painter.SetInnerColor(1);
    painter.SetDrawInnerEnable(true);
    painter.DrawFreeFigure(m_p_HullMask, &corners, true);
}

void Blend::CreateLineList()
{
    DeleteLineList();
    std::vector<std::unique_ptr<BlendLine>> raw;
    // Every pair of points is a candidate: n points give n(n - 1) / 2 lines, e.g. 6 for 4 points.
    for (int i = 0; i < m_i_PointCount; i++)
        for (int j = i + 1; j < m_i_PointCount; j++)
            raw.push_back(std::make_unique<BlendLine>(&m_p_BlendPoints[i], &m_p_BlendPoints[j]));
    if (TraceActive()) {
        *this << int(raw.size()) << " raw lines created \n";
        for (size_t i = 0; i < raw.size(); i++)
            *this << "Line " << int(i) << " is from " << raw[i]->m_p_First->m_i_X << " " << raw[i]->m_p_First->m_i_Y
                  << " to " << raw[i]->m_p_Second->m_i_X << " " << raw[i]->m_p_Second->m_i_Y << "\n";
    }
    // Equally long lines keep the order they were made in, so the same points
    // always give the same triangulation.
    using Line = std::unique_ptr<BlendLine>;
    std::stable_sort(raw.begin(), raw.end(), [](const Line& a, const Line& b) {
        BlendLine* first = a.get();
        BlendLine* second = b.get();
        return CompareLineLength(&first, &second) < 0;
    });

    // A line survives when no shorter survivor crosses it: the same as every
    // surviving line deleting the later lines it crosses, in one pass over
    // the survivors only.
    std::vector<size_t> kept;
    // Example, a square with corners (0,0), (10,0), (0,10), (10,10): the four sides of length 10
    // come first and all survive, as lines sharing an end never cross; of the two diagonals of
    // about 14.14 the first survives and the second, crossing it in the middle, is dropped,
    // leaving 5 lines.
    for (size_t j = 0; j < raw.size(); j++) {
        size_t killer = 0;
        bool crossed = false;
        for (size_t k : kept) {
            if (raw[k]->CutsLine(raw[j].get())) {
                killer = k;
                crossed = true;
                break;
            }
        }
        if (!crossed) {
            kept.push_back(j);
            continue;
        }
        if (TraceActive())
            *this << "Line Index " << int(j) << " deleted by Line " << int(killer) << "\n";
        // A crossed line is freed at once; the survivors are handed to m_Lines, which then owns
        // them.
        raw[j].reset();
    }
    for (size_t k : kept)
        m_Lines.AddTail(raw[k].release());
    if (TraceActive())
        *this << int(m_Lines.GetCount()) << "lines created \n";
}

void Blend::CreateTriangleList()
{
    DeleteTriangleList();
    int count = int(m_Lines.GetCount());
    // Each pair a, b of lines sharing an end gives corner A and the far ends B and C; a later line
    // joining B and C closes the triangle, and since i < j < k each triangle is found once.
    for (int i = 0; i <= count - 3; i++) {
        BlendLine* a = m_Lines.GetIndex(i);
        for (int j = i + 1; j <= count - 2; j++) {
            BlendLine* b = m_Lines.GetIndex(j);
            BlendPoint *cornerA, *cornerB, *cornerC;
            if (a->m_p_First == b->m_p_First) {
                cornerA = a->m_p_First, cornerB = a->m_p_Second, cornerC = b->m_p_Second;
            } else if (a->m_p_First == b->m_p_Second) {
                cornerA = a->m_p_First, cornerB = a->m_p_Second, cornerC = b->m_p_First;
            } else if (a->m_p_Second == b->m_p_First) {
                cornerA = a->m_p_Second, cornerB = a->m_p_First, cornerC = b->m_p_Second;
            } else if (a->m_p_Second == b->m_p_Second) {
                cornerA = a->m_p_Second, cornerB = a->m_p_First, cornerC = b->m_p_First;
            } else {
                continue;
            }
            for (int k = j + 1; k < count; k++) {
                BlendLine* c = m_Lines.GetIndex(k);
                if ((c->m_p_First == cornerB && c->m_p_Second == cornerC) ||
                    (c->m_p_First == cornerC && c->m_p_Second == cornerB))
                    m_Triangles.AddTail(new BlendTriangle(a, b, c, cornerA, cornerB, cornerC));
            }
        }
    }
    // In the square example the two pairs of sides whose far ends the kept diagonal joins give two
    // triangles; the other two pairs find no closing line.
    RemoveSuperTriangles();
}

void Blend::RemoveSuperTriangles()
{
    // Walked backwards so removing triangle t leaves the indices still to visit unchanged.
    for (int t = int(m_Triangles.GetCount()) - 1; t >= 0; t--) {
        BlendTriangle* triangle = m_Triangles.GetIndex(t);
        if (TraceActive()) {
            *this << "Traingle " << t << " is:\n";
            triangle->printf();
        }
        for (int i = 0; i < m_i_PointCount; i++) {
            BlendPoint* p = &m_p_BlendPoints[i];
            if (p == triangle->m_p_A || p == triangle->m_p_B || p == triangle->m_p_C)
                continue;
            // Any other blend point inside the triangle or on its edges removes it, a second point
            // at a corner's position included.
            if (!triangle->CoordinateInTriangle(float(p->m_i_X), float(p->m_i_Y)))
                continue;
            if (TraceActive()) {
                float x = float(p->m_i_X), y = float(p->m_i_Y);
                *this << "SuperTriangle found, actual = (" << p->m_i_X << " , " << p->m_i_Y << ")\n"
                      << "Actual =" << true << " tr1=" << triangle->IsOnInnerSide(0, x, y)
                      << " tr2=" << triangle->IsOnInnerSide(1, x, y) << " tr2=" << triangle->IsOnInnerSide(2, x, y)
                      << "\n";
            }
            // One such point is enough, so the search for this triangle ends.
            m_Triangles.Remove(unsigned(t));
            break;
        }
    }
}

void Blend::DeleteLineList()
{
    // The list was set in the constructor to delete its entries.
    m_Lines.Remove();
}

void Blend::DeleteTriangleList()
{
    m_Triangles.Remove();
}
