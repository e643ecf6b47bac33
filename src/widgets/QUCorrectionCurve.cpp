/*
 * Edits a 256-entry tone-correction table for one colour channel. The table is drawn as a curve
 * over the histogram, with a grey bar of inputs below it and a bar of corrected outputs beside it.
 * In linear mode, draggable points joined by lines from the bottom-left to the top-right corner
 * define the table piecewise. In gamma mode, one handle or a typed value sets an exponent. The
 * curve view's graphic-object layer reports moves through a callback; each recalculation refills
 * the table and the output bar, and CurveChanged hands the table on. View rows count down, so row
 * y stands for output 255 - y, or 255 - 2y in the half-size view.
 */
#include "QUCorrectionCurve.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "PixelVector.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"
#include "TesselFileWriter.h"

namespace {
constexpr Pixel k_Background = 0xCCCCCC;
constexpr Pixel k_HistogramColour = 0x996633;
constexpr float k_MinGamma = 0.1f;
constexpr float k_MaxGamma = 9.0f;

// "%f" on a typed text: leading blanks, an optional sign, then the longest
// number; false when there is none. Read in the C locale whatever the user's.
bool ReadFloat(const QString& text, float& value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n'))
        ++p;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped here. For example,
    // " +2.5x" reads 2.5.
    if (p < end && *p == '+')
        ++p;
    double parsed = 0;
    const std::from_chars_result r = std::from_chars(p, end, parsed);
    // A failed parse leaves r.ptr at p; a value beyond double's range reports result_out_of_range
    // and is rejected as well.
    if (r.ec != std::errc() || r.ptr == p)
        return false;
    value = static_cast<float>(parsed);
    return true;
}

// NaN becomes the neutral gamma; anything else is held to the field's range.
float LimitGamma(float gamma)
{
    if (std::isnan(gamma))
        return 1.0f;
    // For example, a typed 0.02 becomes 0.1 and a typed 12 becomes 9.
    return std::clamp(gamma, k_MinGamma, k_MaxGamma);
}

// The gamma the handle stands for at (x, y) of a view whose last row and
// column are at last: ln(output) / ln(input), each share held to 0.99 and
// raised to one step where it is not above 0.
float HandleGamma(float x, float y, float last)
{
    // The 0.99 cap keeps ln(input) from reaching 0 at the right edge, where the quotient would
    // divide by zero. The raise to one step keeps both logarithms finite. For example, with last
    // 255, a handle at (127.5, 127.5) has both shares at 0.5 and gives gamma 1.
    auto limit = [&](float f) {
        f = std::min(f, 0.99f);
        return f > 0.0f ? f : 1.0f / last;
    };
    return std::log(limit((last - y) / last)) / std::log(limit(x / last));
}

// A gamma read from a document may be anything the handle reached, far
// beyond what may be typed: only what no place of the handle gives is held.
// The handle stays on whole columns, but a typed gamma leaves it between two
// rows, so it gets as close to the bottom row as a float can.
float LimitHandleGamma(double gamma, float last)
{
    if (std::isnan(gamma))
        return 1.0f;
    // lowest comes from the top-left corner: output share capped at 0.99, input raised to 1/last.
    // highest comes from the right edge with y just above last: a tiny positive output share over
    // ln(0.99). Clamping in double holds a document value beyond float's range before it is
    // narrowed.
    const float lowest = HandleGamma(0.0f, 0.0f, last);
    const float highest = HandleGamma(last, std::nextafter(last, 0.0f), last);
    return float(std::clamp(gamma, double(lowest), double(highest)));
}

// A float truncated to an int without the undefined result of a value
// beyond int's range.
int TruncClamped(float v, int low, int high)
{
    // The negated comparisons also send NaN to low, since every comparison with NaN is false.
    if (!(v >= float(low)))
        return low;
    if (!(v <= float(high)))
        return high;
    return int(v);
}

Pixel Grey(int level, Pixel mask)
{
    // The level is copied into all three bytes and only the channel's bytes are kept. For example,
    // level 0x80 with mask 0xFF0000 gives 0x800000.
    return (Pixel(level & 0xFF) * 0x010101u) & mask;
}

void HideObject(GraphicObject* object)
{
    // Deselecting as well means a hidden point can no longer be the object Delete Point acts on.
    object->SetVisible(false);
    object->SelectObject(false);
}
} // namespace

// Only bit 0 of halfSize counts, and the channel colour keeps its low three bytes.
QUCorrectionCurve::QUCorrectionCurve(QWidget* parent, GlobalStorage* storage, int halfSize,
                                     unsigned int channelColour)
    : QWidget(parent), Tracer("QUCorrectionCurve"), m_p_PanelStorage(storage), m_i_HalfSize(halfSize & 1),
      m_px_ChannelColour(channelColour & 0xFFFFFF)
{
    // S is the side of the square curve view; the half-size editor shows every second level.
    const int S = m_i_HalfSize ? 128 : 256;
    m_i_ViewSize = S;
    m_i_BarThickness = m_i_HalfSize ? 15 : 20;
    const int B = m_i_BarThickness;

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    QWidget* left = new QWidget(this);
    QWidget* right = new QWidget(this);
    layout->addWidget(left);
    layout->addWidget(right);

    QVBoxLayout* controls = new QVBoxLayout(left);
    controls->setContentsMargins(2, 2, 2, 2);
    m_p_ModeBox = new QComboBox(left);
    m_p_ModeBox->addItem(tr("Linear Lines"));
    m_p_ModeBox->addItem(tr("Gamma Curve"));
    m_p_ModeBox->setCurrentIndex(m_i_Mode);
    m_p_AddButton = new QPushButton(tr("Add Point"), left);
    m_p_DeleteButton = new QPushButton(tr("Delete Point"), left);
    m_p_GammaField = new QLineEdit(left);
    m_p_GammaField->setMaximumWidth(6 * QtUtility::MaximalFontWidth(this));
    m_p_ResetButton = new QPushButton(tr("Reset"), left);
    controls->addWidget(m_p_ModeBox);
    controls->addWidget(m_p_AddButton);
    controls->addWidget(m_p_DeleteButton);
    controls->addWidget(m_p_GammaField);
    controls->addWidget(m_p_ResetButton);
    controls->addWidget(new QtUtilSpacer(false, true, left));

    QGridLayout* views = new QGridLayout(right);
    views->setContentsMargins(1, 1, 1, 1);

    connect(m_p_ModeBox, &QComboBox::activated, this, &QUCorrectionCurve::LineModeChanged);
    connect(m_p_AddButton, &QPushButton::clicked, this, &QUCorrectionCurve::AddPressed);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &QUCorrectionCurve::DeletePressed);
    connect(m_p_ResetButton, &QPushButton::clicked, this, &QUCorrectionCurve::ResetPressed);
    connect(m_p_GammaField, &QLineEdit::textChanged, this, &QUCorrectionCurve::TextChanged);

    // The identity table, every level mapped to itself, stands until a curve is computed.
    for (int i = 0; i < 256; ++i)
        m_uc_Table[i] = (unsigned char)i;

    // The views are made with their pictures, not with a white one each.
    m_p_CurveBuffer = new PixelBuffer(S, S, 32, true, true, true);
    FillBackgroundAndHistogram();
    m_p_InputBarBuffer = new PixelBuffer(S, B, 32, true, true, true);
    for (int y = 0; y < B; ++y)
        for (int x = 0; x < S; ++x)
            m_p_InputBarBuffer->SetRaw(x, y, Grey(m_i_HalfSize ? 2 * x : x, m_px_ChannelColour));
    m_p_OutputBarBuffer = new PixelBuffer(B, S, 32, true, true, true);

    m_p_CurveView = new ImageFrame(right, 1, S, S, m_p_CurveBuffer);
    m_p_InputBarView = new ImageFrame(right, 3, S, B, m_p_InputBarBuffer);
    m_p_OutputBarView = new ImageFrame(right, 3, B, S, m_p_OutputBarBuffer);
    views->addWidget(m_p_CurveView, 0, 0);
    views->addWidget(m_p_OutputBarView, 0, 1);
    views->addWidget(m_p_InputBarView, 1, 0);
    // The curve view's own storage, whose graphic objects are the handles; it is a different
    // storage from the panel storage passed in.
    m_p_ViewStorage = m_p_CurveView->GetGlobalStorage();
    CalculateCorrectedBuffer();

    GraphicObjectMain* objects = m_p_ViewStorage->m_p_GraphicObjectMain;
    objects->SetVisible(true);
    m_p_CurveLayer = objects->CreateLayer("Curve");
    const float half = float(S) * 0.5f;
    // The gamma handle starts at the centre, which HandleGamma reads as a gamma close to 1.
    m_p_GammaPoint = new GraphicObjectPoint(half, half);
    m_p_GammaPoint->SetVisible(false);
    m_p_CurveLayer->AddObject(m_p_GammaPoint);
    // All MaxPoints points and MaxPoints + 1 lines are created now and hidden. m_i_PointCount says
    // how many are in use, and slots beyond it are reused rather than deleted.
    for (int i = 0; i < MaxPoints; ++i) {
        m_p_Points[i] = new GraphicObjectPoint(float(i), float(i));
        m_p_Points[i]->SetVisible(false);
        m_p_CurveLayer->AddObject(m_p_Points[i]);
    }
    for (int i = 0; i <= MaxPoints; ++i) {
        m_p_Lines[i] = new GraphicObjectLine(float(i), float(i), float(i + 1), float(i + 1));
        m_p_Lines[i]->SetVisible(false);
        // Lines cannot be selected, so only the points and the gamma handle can be grabbed.
        m_p_Lines[i]->SetSelectable(false);
        m_p_CurveLayer->AddObject(m_p_Lines[i]);
    }

    EnableOneLinePoint();
    // The table follows the curve that is shown from the start.
    RecalculateCorrectionCurve();
    RedrawCurveView();
    SetSensitivity();
    // The callback is installed last, once every slot it looks objects up in exists.
    objects->SetEventCallback(Callback(GraphicObjectCallbackCB, this));
    objects->ActivateInput(true);
}

QUCorrectionCurve::~QUCorrectionCurve()
{
    // The view goes with the children; it must not report to a half-destroyed editor.
    if (m_p_ViewStorage && m_p_ViewStorage->m_p_GraphicObjectMain)
        m_p_ViewStorage->m_p_GraphicObjectMain->SetEventCallback(Callback());
}

void QUCorrectionCurve::RedrawCurveView()
{
    m_p_CurveView->RedrawAll(false);
}

void QUCorrectionCurve::PointXY(int slot, int& x, int& y) const
{
    float fx = 0, fy = 0;
    m_p_Points[slot]->GetPosition(fx, fy);
    // Positions are floats and may lie outside the view; truncation holds them to 0 to S - 1.
    x = TruncClamped(fx, 0, m_i_ViewSize - 1);
    y = TruncClamped(fy, 0, m_i_ViewSize - 1);
}

void QUCorrectionCurve::FillBackgroundAndHistogram()
{
    const int S = m_i_ViewSize;
    m_p_CurveBuffer->Clean(k_Background);
    if (!m_p_Histogram)
        return;
    // In half size, each column shows the larger count of its two levels; for example, column 10
    // takes the maximum of the counts for 20 and 21.
    auto count = [&](int x) -> unsigned int {
        if (!m_i_HalfSize)
            return m_p_Histogram->Get(x);
        return std::max(m_p_Histogram->Get(2 * x), m_p_Histogram->Get(2 * x + 1));
    };
    unsigned int largest = 0;
    for (int i = 0; i < 256; ++i)
        largest = std::max(largest, m_p_Histogram->Get(i));
    if (largest == 0)
        return;
    // Heights are logarithmic: h = ln(c) / ln(largest) * S. For example, largest 1000, c 100 and S
    // 256 give 2/3 of 256, which is 170.
    const float L = std::log(float(largest));
    for (int x = 0; x < S; ++x) {
        const unsigned int c = count(x);
        int h;
        if (largest == 1) // ln 1 = 0: every level present is as high as it gets
            h = c ? S : 0;
        else
            h = TruncClamped((c ? std::log(float(c)) : 0.0f) / L * float(S), 0, S);
        // Bars rise from the bottom row starting at S - h + 1. A bar of height h fills h - 1 rows,
        // so a count of 1 draws nothing and row 0 stays free.
        for (int y = S - h + 1; y <= S - 1; ++y)
            m_p_CurveBuffer->SetRaw(x, y, k_HistogramColour);
    }
}

void QUCorrectionCurve::RecalculateCorrectionCurveGamma()
{
    // The picture is rebuilt in every mode; only gamma mode also rewrites the table and draws the
    // curve over it.
    FillBackgroundAndHistogram();
    if (m_i_Mode != 1)
        return;
    const int S = m_i_ViewSize;
    for (int i = 0; i < 256; ++i) {
        // For example, gamma 2 and i = 128 give 255 * 0.502^2 + 0.5 = 64.75, stored as 64.
        const double v = 255.0 * std::pow(double(i) / 255.0, double(m_f_Gamma)) + 0.5;
        m_uc_Table[i] = (unsigned char)std::clamp(int(std::clamp(v, -1.0, 256.0)), 0, 255);
    }
    for (int x = 0; x < S; ++x) {
        const int v = m_i_HalfSize ? m_uc_Table[2 * x] / 2 : m_uc_Table[x];
        // One pixel per column, at row S - 1 - v, so level 0 sits on the bottom row; half size
        // halves the level of every second entry.
        m_p_CurveBuffer->SetRaw(x, S - 1 - v, 0);
    }
    CalculateCorrectedBuffer();
    RedrawCurveView();
}

void QUCorrectionCurve::CalculateCorrectedBuffer()
{
    const int S = m_i_ViewSize;
    for (int r = 0; r < S; ++r) {
        // Row 0 is the top, so rows run down from input 255; half size skips every second input.
        // For example, row 10 shows the output for input 235.
        const int input = m_i_HalfSize ? 255 - 2 * r : 255 - r;
        const Pixel colour = Grey(m_uc_Table[input], m_px_ChannelColour);
        for (int x = 0; x < m_i_BarThickness; ++x)
            m_p_OutputBarBuffer->SetRaw(x, r, colour);
    }
    m_p_OutputBarView->RedrawAll(false);
}

void QUCorrectionCurve::RecalculateLines()
{
    const int S = m_i_ViewSize;
    // The chain starts at the bottom-left corner (0, S - 1), and the line after the last point
    // ends at the top-right (S - 1, 0). So n points use n + 1 lines, and the rest are hidden.
    GeoCoordinate previous(0.0f, float(S - 1));
    for (int i = 0; i <= MaxPoints; ++i) {
        if (i < m_i_PointCount) {
            const GeoCoordinate here = m_p_Points[i]->GetPosition();
            m_p_Lines[i]->SetPosition(previous.GetX(), previous.GetY(), here.GetX(), here.GetY());
            previous = here;
        } else if (i == m_i_PointCount) {
            m_p_Lines[i]->SetPosition(previous.GetX(), previous.GetY(), float(S - 1), 0.0f);
        }
        m_p_Lines[i]->SetVisible(i <= m_i_PointCount);
    }
}

void QUCorrectionCurve::FillTableSegment(float x1, float y1, float x2, float y2)
{
    // Ends are in level units. Adding 0.2 before truncation turns 127.9 into index 128 while 127.7
    // stays 127. The range -1 to 256 lets ends outside the table through without indexing it.
    const int i1 = TruncClamped(x1 + 0.2f, -1, 256);
    const int i2 = TruncClamped(x2 + 0.2f, -1, 256);
    if (x1 == x2) {
        // A vertical step: its entry takes the level it ends at, which the
        // curve on screen shows there.
        if (i1 >= 0 && i1 <= 255)
            m_uc_Table[i1] = (unsigned char)(255 - TruncClamped(y2, 0, 255));
        return;
    }
    // Each entry between the truncated ends is interpolated from i1 and flipped, because y counts
    // down. For example, the segment (0, 255) to (255, 0) at i = 100 gives v = 155 and entry 100.
    for (int i = std::max(i1, 0); i <= std::min(i2, 255); ++i) {
        const float v = float(i - i1) / (x2 - x1) * (y2 - y1) + y1;
        m_uc_Table[i] = (unsigned char)(255 - TruncClamped(v, 0, 255));
    }
}

void QUCorrectionCurve::RecalculateCorrectionCurve()
{
    if (m_i_PointCount == 0) {
        for (int i = 0; i < 256; ++i)
            m_uc_Table[i] = (unsigned char)i;
    } else {
        // Half-size positions are doubled into level units before the segments are filled.
        const float scale = m_i_HalfSize ? 2.0f : 1.0f;
        // The chain starts at level 0 with y 255, the bottom-left corner in level units.
        float px = 0.0f, py = 255.0f;
        for (int i = 0; i < m_i_PointCount; ++i) {
            const GeoCoordinate p = m_p_Points[i]->GetPosition();
            const float x = p.GetX() * scale, y = p.GetY() * scale;
            FillTableSegment(px, py, x, y);
            px = x;
            py = y;
        }
        // A last point short of 255 is joined to the top-right corner (255, 0); in half size the
        // last x is at most 254, so this always happens.
        if (px < 255.0f)
            FillTableSegment(px, py, 255.0f, 0.0f);
    }
    CalculateCorrectedBuffer();
}

void QUCorrectionCurve::EnableOneLinePoint()
{
    const float half = float(m_i_ViewSize) * 0.5f;
    // A single point at the centre lies on the diagonal, so the starting table is close to the
    // identity.
    m_p_Points[0]->MoveTo(half, half);
    m_p_Points[0]->SelectObject(true);
    m_p_Points[0]->SetVisible(true);
    m_i_PointCount = 1;
    RecalculateLines();
}

void QUCorrectionCurve::SetSensitivity()
{
    m_p_AddButton->setEnabled(m_i_Mode == 0);
    m_p_DeleteButton->setEnabled(m_i_Mode == 0);
    m_p_GammaField->setEnabled(m_i_Mode == 1);
}

void QUCorrectionCurve::SetGammaEditField()
{
    // The guard keeps TextChanged from parsing this text and moving the handle away from where a
    // drag left it.
    m_i_TextGuard = 1;
    // "%8f" prints six decimals; for example, gamma 1 shows as 1.000000.
    m_p_GammaField->setText(QString::asprintf("%8f", double(m_f_Gamma)));
    m_i_TextGuard = 0;
}

void QUCorrectionCurve::SetHistogramIntoBuffer(PixelVector* histogram)
{
    // The histogram is kept by pointer and its first 256 entries are read again on every later
    // repaint, so it has to stay valid while it is set.
    m_p_Histogram = histogram;
    RecalculateCorrectionCurveGamma();
    RedrawCurveView();
}

void QUCorrectionCurve::Redraw()
{
    RecalculateCorrectionCurveGamma();
    RedrawCurveView();
}

void QUCorrectionCurve::AddPressed()
{
    *this << "Add pressed\n";
    // Gamma mode and a full set of points add nothing.
    if (m_i_Mode == 1 || m_i_PointCount >= MaxPoints)
        return;
    const int S = m_i_ViewSize;
    if (m_i_PointCount == 0) {
        m_p_Points[0]->MoveTo(float(S) * 0.5f, float(S) * 0.5f);
        m_p_Points[0]->SetVisible(true);
        m_i_PointCount = 1;
    } else {
        // Finds the widest gap in x between consecutive points, starting from x 0; gapSlot is the
        // point that closes that gap.
        int widest = -1, gapSlot = 0, previous = 0;
        for (int i = 0; i < m_i_PointCount; ++i) {
            int x, y;
            PointXY(i, x, y);
            if (x - previous > widest) {
                widest = x - previous;
                gapSlot = i;
            }
            previous = x;
        }
        int lastX, lastY;
        PointXY(m_i_PointCount - 1, lastX, lastY);
        // If the stretch after the last point is wider, the new point goes halfway to the right
        // edge at half the last y. For example, S 256 and a last point at (128, 128) give (191,
        // 64).
        if (S - 1 - lastX > widest) {
            m_p_Points[m_i_PointCount]->MoveTo(float((lastX + S - 1) / 2), float(lastY / 2));
        } else {
            int ax = 0, ay = S - 1, bx, by;
            if (gapSlot > 0)
                PointXY(gapSlot - 1, ax, ay);
            PointXY(gapSlot, bx, by);
            // Otherwise, points from gapSlot on move up one slot and gapSlot takes the midpoint of
            // the gap, keeping points ordered by x. The first gap starts at (0, S - 1).
            for (int j = m_i_PointCount; j > gapSlot; --j) {
                const GeoCoordinate p = m_p_Points[j - 1]->GetPosition();
                m_p_Points[j]->MoveTo(p.GetX(), p.GetY());
            }
            m_p_Points[gapSlot]->MoveTo(float((ax + bx) / 2), float((ay + by) / 2));
        }
        m_p_Points[m_i_PointCount]->SetVisible(true);
        ++m_i_PointCount;
    }
    RecalculateLines();
    RecalculateCorrectionCurve();
    RedrawCurveView();
    emit CurveChanged(m_uc_Table);
}

void QUCorrectionCurve::DeletePressed()
{
    *this << "Delete pressed\n";
    GraphicObject* selected = nullptr;
    // If the selected object is not a point in use, no slot changes, but the lines and table are
    // still recomputed and CurveChanged is emitted.
    if (m_i_Mode == 1 || m_p_CurveLayer->GetNumberOfSelectedObjects(selected) == 0 || !selected)
        return;
    selected->SelectObject(false);
    for (int k = 0; k < m_i_PointCount; ++k) {
        if (m_p_Points[k] != selected)
            continue;
        // Later points move down one slot by position, so the slot objects themselves stay put and
        // the last one in use is hidden.
        for (int j = k; j < m_i_PointCount - 1; ++j) {
            const GeoCoordinate p = m_p_Points[j + 1]->GetPosition();
            m_p_Points[j]->MoveTo(p.GetX(), p.GetY());
        }
        HideObject(m_p_Points[m_i_PointCount - 1]);
        --m_i_PointCount;
        break;
    }
    RecalculateLines();
    RedrawCurveView();
    RecalculateCorrectionCurve();
    emit CurveChanged(m_uc_Table);
}

void QUCorrectionCurve::ResetPressed()
{
    const int S = m_i_ViewSize;
    if (m_i_Mode == 1) {
        m_f_Gamma = 1.0f;
        // 0.5 to the power 1 is 0.5, so the handle returns to the centre.
        m_p_GammaPoint->MoveTo(float(S) * 0.5f, float(S) * (1.0f - std::pow(0.5f, 1.0f)));
        RecalculateCorrectionCurveGamma();
        SetGammaEditField();
    } else {
        // All points are hidden and deselected before one point is put back at the centre.
        for (int i = 0; i < m_i_PointCount; ++i)
            HideObject(m_p_Points[i]);
        m_i_PointCount = 0;
        EnableOneLinePoint();
        RedrawCurveView();
        RecalculateCorrectionCurve();
    }
    emit CurveChanged(m_uc_Table);
}

void QUCorrectionCurve::LineModeChanged(int mode)
{
    *this << "Line Mode changed " << mode << "\n";
    // Any index other than 1 means linear.
    m_i_Mode = mode == 1 ? 1 : 0;
    if (m_i_Mode == 0) {
        m_p_GammaPoint->SetVisible(false);
        for (int i = 0; i < m_i_PointCount; ++i)
            m_p_Points[i]->SetVisible(true);
        // The background is repainted, so a gamma curve drawn into the picture disappears.
        FillBackgroundAndHistogram();
        RecalculateLines();
        RedrawCurveView();
        RecalculateCorrectionCurve();
    } else {
        for (int i = 0; i < m_i_PointCount; ++i)
            m_p_Points[i]->SetVisible(false);
        for (int i = 0; i <= m_i_PointCount; ++i)
            m_p_Lines[i]->SetVisible(false);
        m_p_GammaPoint->SetVisible(true);
        // The table is recomputed from the current gamma, so switching modes replaces the linear
        // table.
        RecalculateCorrectionCurveGamma();
        SetGammaEditField();
    }
    SetSensitivity();
    emit CurveChanged(m_uc_Table);
}

void QUCorrectionCurve::TextChanged(const QString& text)
{
    if (m_i_TextGuard)
        return;
    float gamma = 1.0f;
    // Unreadable text counts as gamma 1.
    if (!ReadFloat(text, gamma))
        gamma = 1.0f;
    m_f_Gamma = LimitGamma(gamma);
    const int S = m_i_ViewSize;
    // The handle sits on the middle column at the curve's output there, 0.5 to the power gamma.
    // For example, gamma 2 with S 256 gives row 255 * 0.75, about 191.
    m_p_GammaPoint->MoveTo(float(S / 2), float(S - 1) * (1.0f - std::pow(0.5f, m_f_Gamma)));
    RecalculateCorrectionCurveGamma();
    emit CurveChanged(m_uc_Table);
}

void* QUCorrectionCurve::GraphicObjectCallbackCB(void* self, void* data)
{
    // Static entry point for the Callback registered in the constructor; self is this editor.
    return static_cast<QUCorrectionCurve*>(self)->GraphicObjektCallback(static_cast<GraphicObjectMainEvent*>(data));
}

void* QUCorrectionCurve::GraphicObjektCallback(GraphicObjectMainEvent* event)
{
    if (!event)
        return nullptr;
    *this << "Object Callback " << event->m_i_Type << "\n";
    // Moves recompute as the drag goes without emitting anything; only Finished announces the
    // table, so listeners hear of a drag once it ends.
    if (event->m_i_Type == GraphicObjectMainEvent::Moving) {
        if (m_i_Mode == 0)
            ObjectMovedLinear(event->m_p_Object);
        else
            ObjectMovedGamma();
    } else if (event->m_i_Type == GraphicObjectMainEvent::Finished) {
        emit CurveChanged(m_uc_Table);
    }
    return nullptr;
}

void QUCorrectionCurve::ObjectMovedLinear(GraphicObject* object)
{
    int slot = -1;
    // Looks up the slot of the moved object; a move of anything else only redraws.
    for (int i = 0; i < m_i_PointCount; ++i)
        if (m_p_Points[i] == object)
            slot = i;
    if (slot >= 0) {
        const float limit = float(m_i_ViewSize - 1);
        GeoCoordinate p = m_p_Points[slot]->GetPosition();
        const float x = std::clamp(p.GetX(), 0.0f, limit);
        const float y = std::clamp(p.GetY(), 0.0f, limit);
        if (x != p.GetX() || y != p.GetY())
            m_p_Points[slot]->MoveTo(x, y);
        // Points before the slot that lie to its right, and points after it that lie to its left,
        // are pushed to its x with their y kept, so the chain stays ordered left to right.
        for (int i = 0; i < m_i_PointCount; ++i) {
            const GeoCoordinate q = m_p_Points[i]->GetPosition();
            if ((i < slot && q.GetX() > x) || (i > slot && q.GetX() < x))
                m_p_Points[i]->MoveTo(x, q.GetY());
        }
    }
    RecalculateLines();
    RecalculateCorrectionCurve();
    RedrawCurveView();
}

void QUCorrectionCurve::ObjectMovedGamma()
{
    const GeoCoordinate p = m_p_GammaPoint->GetPosition();
    m_f_Gamma = HandleGamma(p.GetX(), p.GetY(), float(m_i_ViewSize - 1));
    RecalculateCorrectionCurveGamma();
    SetGammaEditField();
}

int QUCorrectionCurve::WriteFile(TesselFileWriter* writer, QString name)
{
    writer->StartStructure(name, "QUCorrectionCurve");
    writer->AddValue("CurveMode", m_i_Mode);
    writer->AddValue("GammaValue", double(m_f_Gamma));
    writer->AddValue("CurvePoints", m_i_PointCount);
    // The whole layer is written, with the gamma handle, every point slot and every line, which is
    // what LoadFile rebuilds the slots from.
    m_p_CurveLayer->WriteFile(writer, "ObjectLayer");
    writer->FinishStructure();
    return 0;
}

int QUCorrectionCurve::LoadFile(TesselFileWriter* writer)
{
    // Keys missing from the document leave the current mode and count in place.
    int mode = m_i_Mode;
    int count = m_i_PointCount;
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "CurveMode")
                mode = NumberText::ToInt(value);
            else if (key == "GammaValue")
                m_f_Gamma = LimitHandleGamma(NumberText::ToDouble(value), float(m_i_ViewSize - 1));
            else if (key == "CurvePoints")
                count = NumberText::ToInt(value);
        },
        [&](const QString& key, const QString& type) {
            if (key != "ObjectLayer" || type != "GraphicObjectLayer")
                return false;
            // The layer's objects are replaced by the document's, so every slot pointer is cleared
            // and refilled from them in layer order. The first point becomes the gamma handle, the
            // next MaxPoints become curve points, and lines fill m_p_Lines.
            m_p_CurveLayer->DeleteAllObjects();
            m_p_CurveLayer->LoadFile(writer);
            m_p_GammaPoint = nullptr;
            std::fill(std::begin(m_p_Points), std::end(m_p_Points), nullptr);
            std::fill(std::begin(m_p_Lines), std::end(m_p_Lines), nullptr);
            int points = 0, lines = 0;
            for (int i = 0; i < m_p_CurveLayer->GetObjectCount(); ++i) {
                GraphicObject* object = m_p_CurveLayer->GetObject(i);
                if (GraphicObjectPoint* point = dynamic_cast<GraphicObjectPoint*>(object)) {
                    if (!m_p_GammaPoint)
                        m_p_GammaPoint = point;
                    else if (points < MaxPoints)
                        m_p_Points[points++] = point;
                    else
                        fprintf(stderr, "Problem curve point\n");
                } else if (GraphicObjectLine* line = dynamic_cast<GraphicObjectLine*>(object)) {
                    if (lines <= MaxPoints)
                        m_p_Lines[lines++] = line;
                    else
                        fprintf(stderr, "Problem curve line\n");
                }
            }
            return true;
        });
    // The count is held only once the structure is read; RepairSlots then fills empty slots and
    // hides unused ones.
    m_i_PointCount = std::clamp(count, 0, MaxPoints);
    RepairSlots();
    m_i_Mode = std::clamp(mode, 0, 1);
    // setCurrentIndex does not emit activated, so LineModeChanged is called by hand to apply
    // visibility, table, picture and sensitivity for the loaded mode and to emit CurveChanged.
    m_p_ModeBox->setCurrentIndex(m_i_Mode);
    LineModeChanged(m_i_Mode);
    return 0;
}

// A document may lack objects or place them anywhere: every slot gets an
// object again, positions stay inside the view and only the points in use
// can be seen.
void QUCorrectionCurve::RepairSlots()
{
    const float limit = float(m_i_ViewSize - 1);
    const float half = float(m_i_ViewSize) * 0.5f;
    // Missing objects are made the way the constructor makes them and added to the layer.
    if (!m_p_GammaPoint) {
        m_p_GammaPoint = new GraphicObjectPoint(half, half);
        m_p_CurveLayer->AddObject(m_p_GammaPoint);
    }
    for (int i = 0; i < MaxPoints; ++i)
        if (!m_p_Points[i]) {
            m_p_Points[i] = new GraphicObjectPoint(float(i), float(i));
            m_p_CurveLayer->AddObject(m_p_Points[i]);
        }
    for (int i = 0; i <= MaxPoints; ++i)
        if (!m_p_Lines[i]) {
            m_p_Lines[i] = new GraphicObjectLine(float(i), float(i), float(i + 1), float(i + 1));
            m_p_CurveLayer->AddObject(m_p_Lines[i]);
        }
    auto inside = [&](GraphicObjectPoint* point) {
        const GeoCoordinate p = point->GetPosition();
        point->MoveTo(std::clamp(p.GetX(), 0.0f, limit), std::clamp(p.GetY(), 0.0f, limit));
    };
    inside(m_p_GammaPoint);
    // The handle and every line are hidden here, and unused points are hidden and deselected;
    // LineModeChanged, which LoadFile calls next, shows what the loaded mode needs.
    m_p_GammaPoint->SetVisible(false);
    for (int i = 0; i < MaxPoints; ++i) {
        inside(m_p_Points[i]);
        if (i >= m_i_PointCount)
            HideObject(m_p_Points[i]);
    }
    for (int i = 0; i <= MaxPoints; ++i) {
        m_p_Lines[i]->SetVisible(false);
        m_p_Lines[i]->SetSelectable(false);
    }
}
