#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "ColorCalculation.h"
#include "PainterRandom.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"

namespace {

constexpr int KeyCount = 1 << 18;

// Points a member at a run's working buffer, owned by the run, for the length
// of the run: every way out of it leaves the member null again.
template <class T>
class RunBuffer
{
public:
    RunBuffer(T*& member, T* buffer) : m_Member(member) { m_Member = buffer; }
    ~RunBuffer() { m_Member = nullptr; }
    RunBuffer(const RunBuffer&) = delete;
    RunBuffer& operator=(const RunBuffer&) = delete;

private:
    T*& m_Member;
};

// Rows of a 32-bit image for reading while the image itself is written through Set.
const Pixel* Row(const PixelBuffer* buffer, int y)
{
    return (const Pixel*)buffer->GetData() + (size_t)y * (size_t)buffer->GetWidth();
}

bool IsUsable32(PixelBuffer* image)
{
    return image && image->IsValid() && image->GetDepth() == 32 && image->GetData() && image->GetWidth() > 0 &&
           image->GetHeight() > 0;
}

Pixel WidenKey(int key)
{
    return MakePixel((key & 63) * 4 + 3, ((key >> 6) & 63) * 4 + 3, ((key >> 12) & 63) * 4 + 3);
}

} // namespace

Effects::Effects()
    : m_i_ComicDistance(1), m_i_ComicBlackLineLevel(2050), m_b_ComicBlackLine(true), m_i_ComicColorAction(3),
      m_i_ComicPreModify(0), m_i_MosaicSize(1), m_b_MosaicRandomSize(false), m_i_MosaicForm(0),
      m_i_MosaicShineThrough(0), m_p_MosaicCoverage(nullptr), m_p_Copy(nullptr), m_p_EffectImage(nullptr),
      m_i_HistogramSize(0), m_pui_Histogram(nullptr), m_pi_SortedKeys(nullptr), m_i_LeastDifference(20),
      m_ui_BlackWhiteColor1(0x000000), m_ui_BlackWhiteColor2(0xFFFFFF), m_b_OpticalCorrection(false),
      m_p_Random(PainterRandom::Default()), m_ll_MosaicCovered(0)
{
}

Effects::~Effects() = default;

void Effects::SetRandomSource(PainterRandom* source)
{
    m_p_Random = source ? source : PainterRandom::Default();
}

// ---------------------------------------------------------------- comic

void Effects::SetComicBlackLineLevel(bool on, int level)
{
    m_b_ComicBlackLine = on;
    m_i_ComicBlackLineLevel = level;
}

void Effects::SetComicAlgorithmus(int colourAction, int preModification)
{
    m_i_ComicColorAction = colourAction;
    m_i_ComicPreModify = preModification;
}

Pixel Effects::Flatten(Pixel c)
{
    return c & 0xE0E0E0;
}

Pixel Effects::Boost(Pixel c)
{
    int r = PixelRed(c), g = PixelGreen(c), b = PixelBlue(c);
    int m = std::max(r, std::max(g, b));
    if (m == 0)
        return c;
    return MakePixel(r * 255 / m, g * 255 / m, b * 255 / m);
}

int Effects::PixelError(Pixel a, Pixel b)
{
    int dr = PixelRed(a) - PixelRed(b), dg = PixelGreen(a) - PixelGreen(b), db = PixelBlue(a) - PixelBlue(b);
    return dr * dr + dg * dg + db * db;
}

Pixel Effects::ComicColor(Pixel c) const
{
    switch (m_i_ComicColorAction) {
    case 0: return Flatten(c);
    case 2: return Boost(c);
    case 3: return Boost(Flatten(c));
    default: return c;
    }
}

Pixel Effects::ComicSample(Pixel c) const
{
    return m_i_ComicPreModify == 1 ? Boost(c) : c;
}

void Effects::ComicRow(PixelBuffer* image, int y, int startX, int endX, bool selectedOnly) const
{
    const PixelBuffer* copy = m_p_Copy;
    const PixelBuffer* selection = copy->GetSelectionMask();
    const int d = m_i_ComicDistance;
    const Pixel* above = Row(copy, y - d);
    const Pixel* row = Row(copy, y);
    const Pixel* below = Row(copy, y + d);
    auto error = [this](Pixel a, Pixel b) { return PixelError(ComicSample(a), ComicSample(b)); };
    for (int x = startX; x <= endX; x++) {
        if (selectedOnly && selection->Get(x, y) != 1)
            continue;
        if (m_b_ComicBlackLine) {
            int contrast = std::max(std::max(error(row[x - d], row[x + d]), error(above[x], below[x])),
                                    std::max(error(above[x - d], below[x + d]), error(above[x + d], below[x - d])));
            if (contrast > m_i_ComicBlackLineLevel) {
                image->Set(x, y, 0x000000);
                continue;
            }
        }
        image->Set(x, y, ComicColor(row[x]));
    }
}

void Effects::DoComicEffect(PixelBuffer* image)
{
    if (!IsUsable32(image))
        return;
    const auto copy = std::make_unique<PixelBuffer>(image);
    if (!copy->IsValid() || !copy->GetData())
        return;
    const RunBuffer<PixelBuffer> copyHeld(m_p_Copy, copy.get());
    int startX = 0, startY = 0, endX = image->GetWidth() - 1, endY = image->GetHeight() - 1;
    bool selectedOnly = image->GetSelectionMaskActive() && m_p_Copy->GetSelectionMask();
    bool run = true;
    if (selectedOnly) {
        RectRegion box = m_p_Copy->GetSelectionMask()->GetUsedRegion(1);
        if (box.IsEmpty())
            run = false;
        else
            box.GetXYXY(startX, startY, endX, endY);
    }
    const int d = std::max(m_i_ComicDistance, 0);
    if (run && startX + d <= endX - d && startY + d <= endY - d) {
        // Rows only read the copy and write their own image pixels, so bands
        // of rows can run side by side with the same result. They allocate
        // nothing and cannot throw, so the image is never left half done.
        const int first = startY + d, rows = endY - d - first + 1;
        PixelPlane::ForBands(rows, PixelPlane::WorkerCount((size_t)image->GetWidth() * image->GetHeight()), 1,
                             [&](int begin, int end) {
                                 for (int y = first + begin; y < first + end; y++)
                                     ComicRow(image, y, startX + d, endX - d, selectedOnly);
                             });
    }
}

// ---------------------------------------------------------------- mosaic

void Effects::SetMosaicSize(int size, bool random)
{
    m_i_MosaicSize = size;
    m_b_MosaicRandomSize = random;
}

void Effects::SetMosaicForm(int form)
{
    m_i_MosaicForm = form;
}

void Effects::SetMosaicShineThrough(int factor)
{
    m_i_MosaicShineThrough = factor;
}

namespace {

// The coverage is a 1-bit buffer of the image's size, read and written
// bit by bit here in the tile loops.
bool IsCovered(const unsigned char* bits, size_t i)
{
    return (bits[i >> 3] >> (i & 7)) & 1;
}

// Largest a >= 0 with a * a <= n (n >= 0).
long long SquareRootFloor(long long n)
{
    long long a = (long long)std::sqrt((double)n);
    while (a * a > n)
        a--;
    while ((a + 1) * (a + 1) <= n)
        a++;
    return a;
}

} // namespace

void Effects::MosaicSetPixel(int x, int y)
{
    const int w = m_p_EffectImage->GetWidth(), h = m_p_EffectImage->GetHeight();
    unsigned char* covered = m_p_MosaicCoverage->GetData();
    if (IsCovered(covered, (size_t)y * w + x))
        return;
    // A size below 1 would mean no tile at all (and Random of 0).
    const int size = std::max(m_i_MosaicSize, 1);
    const long long r = m_b_MosaicRandomSize ? (long long)m_p_Random->Random(size) + 1 : size;
    const Pixel c = Row(m_p_Copy, y)[x];
    const int y0 = (int)std::max<long long>(y - r, 0), y1 = (int)std::min<long long>(y + r, h - 1);
    const long long r2 = r * r;
    const long long squareLimit = (long long)((double)r2 * 1.4142);
    const bool disc = m_i_MosaicForm == 0;
    const int shine = std::clamp(m_i_MosaicShineThrough, 0, 10);
    for (int yy = y0; yy <= y1; yy++) {
        const long long dy = yy - y;
        // The disc's pixels of this row are those with dx^2 <= r^2 - dy^2.
        const long long reach = disc ? SquareRootFloor(r2 - dy * dy) : r;
        const int x0 = (int)std::max<long long>(x - reach, 0), x1 = (int)std::min<long long>(x + reach, w - 1);
        const Pixel* under = Row(m_p_Copy, yy);
        const size_t rowStart = (size_t)yy * w;
        for (int xx = x0; xx <= x1; xx++) {
            Pixel value = c;
            if (shine != 0) {
                const long long dx = xx - x;
                const long long d2 = dx * dx + dy * dy;
                float t = disc ? (float)d2 / (float)r2 : std::min((float)d2 / (float)squareLimit, 1.0f);
                int p = (int)(t * shine * 10.0);
                value = ColorCalculation::TransparentColor(under[xx], c, p);
            }
            m_p_EffectImage->Set(xx, yy, value);
            const size_t i = rowStart + xx;
            if (!IsCovered(covered, i)) {
                covered[i >> 3] |= (unsigned char)(1u << (i & 7));
                m_ll_MosaicCovered++;
            }
        }
    }
}

void Effects::DoMosaicEffect(PixelBuffer* image)
{
    // Another form paints no tile, so the covering would never end.
    if (!IsUsable32(image) || (m_i_MosaicForm != 0 && m_i_MosaicForm != 1))
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    const auto copy = std::make_unique<PixelBuffer>(image);
    const auto coverage = std::make_unique<PixelBuffer>(w, h, 1, false, false, false);
    const RunBuffer<PixelBuffer> copyHeld(m_p_Copy, copy.get());
    const RunBuffer<PixelBuffer> coverageHeld(m_p_MosaicCoverage, coverage.get());
    const RunBuffer<PixelBuffer> imageHeld(m_p_EffectImage, image);
    if (m_p_Copy->GetData() && m_p_MosaicCoverage->GetData()) {
        m_ll_MosaicCovered = 0;
        const long long pixels = (long long)w * h;
        const long long target = pixels * 80 / 100;
        // The draws are bounded so that a source that keeps hitting covered
        // points cannot hold the run; the grid sweeps cover what is left.
        const long long maxDraws = pixels * 64 + 1024;
        for (long long draws = 0; m_ll_MosaicCovered < target && draws < maxDraws; draws++) {
            int x = m_p_Random->Random(w);
            int y = m_p_Random->Random(h);
            MosaicSetPixel(x, y);
        }
        for (int step = 16; step >= 1; step /= 2)
            for (int y = 0; y < h; y += step)
                for (int x = 0; x < w; x += step)
                    MosaicSetPixel(x, y);
    }
}

// ---------------------------------------------------------------- colour reduction

void Effects::SetColorReduceLeastDifference(int difference)
{
    m_i_LeastDifference = difference;
}

int Effects::ColorKey(Pixel c)
{
    return (PixelRed(c) >> 2) | ((PixelGreen(c) >> 2) << 6) | ((PixelBlue(c) >> 2) << 12);
}

// Descending by count; this exact partitioning fixes the order of equal
// counts, which decides the fallback colours. The smaller side recurses and
// the larger loops, so a hostile histogram cannot exhaust the stack.
void Effects::SortKeys(int lo, int hi)
{
    const unsigned int* count = m_pui_Histogram;
    int* keys = m_pi_SortedKeys;
    while (lo < hi) {
        const unsigned int pivot = count[keys[(lo + hi) / 2]];
        int i = lo, j = hi;
        do {
            while (count[keys[i]] > pivot)
                i++;
            while (pivot > count[keys[j]])
                j--;
            if (i <= j) {
                std::swap(keys[i], keys[j]);
                i++;
                j--;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                SortKeys(lo, j);
            lo = i;
        } else {
            if (i < hi)
                SortKeys(i, hi);
            hi = j;
        }
    }
}

// Marks every key nearer than the least difference to the key just chosen,
// so that testing a candidate costs one look-up whatever the palette size.
static void BlockNear(unsigned char* blocked, int key, int leastDifference)
{
    const int reach = leastDifference - 1;
    if (reach < 0)
        return;
    const int r = key & 63, g = (key >> 6) & 63, b = (key >> 12) & 63;
    for (int dr = std::max(-r, -reach); dr <= std::min(63 - r, reach); dr++) {
        const int restR = reach - std::abs(dr);
        for (int dg = std::max(-g, -restR); dg <= std::min(63 - g, restR); dg++) {
            const int restG = restR - std::abs(dg);
            const int b0 = std::max(b - restG, 0), b1 = std::min(b + restG, 63);
            unsigned char* row = blocked + (((r + dr) | ((g + dg) << 6)));
            for (int bb = b0; bb <= b1; bb++)
                row[bb << 12] = 1;
        }
    }
}

void Effects::ChoosePalette(int numberOfColours, int* palette)
{
    const int* keys = m_pi_SortedKeys;
    std::vector<unsigned char> blocked(KeyCount, 0);
    int k = 0, i = 0;
    while (k < numberOfColours) {
        bool taken = false;
        for (; i < m_i_HistogramSize - k; i++) {
            if (!blocked[keys[i]]) {
                palette[k++] = keys[i];
                BlockNear(blocked.data(), keys[i], m_i_LeastDifference);
                taken = true;
                break;
            }
        }
        if (!taken)
            break;
    }
    for (int rest = k; rest < numberOfColours; rest++)
        palette[rest] = keys[m_i_HistogramSize - numberOfColours + rest - 1];
}

// For every key the palette position of its nearest colour (6-bit L1
// distance), the first of equally near ones. A breadth-first walk over the
// key cube from all palette colours at once: its steps are exactly the L1
// distance, and a key one step further takes the lowest position found
// among its neighbours of the layer before.
static std::vector<int> NearestPaletteEntry(const int* palette, int n)
{
    std::vector<int> best(KeyCount, -1);
    std::vector<short> distance(KeyCount, -1);
    std::vector<int> layer, next;
    for (int k = 0; k < n; k++) {
        if (distance[palette[k]] < 0) {
            distance[palette[k]] = 0;
            best[palette[k]] = k;
            layer.push_back(palette[k]);
        }
    }
    for (short d = 0; !layer.empty(); d++) {
        next.clear();
        for (int key : layer) {
            const int channels[3] = {key & 63, (key >> 6) & 63, (key >> 12) & 63};
            for (int c = 0; c < 3; c++) {
                for (int step = -1; step <= 1; step += 2) {
                    const int value = channels[c] + step;
                    if (value < 0 || value > 63)
                        continue;
                    const int neighbour = key + step * (1 << (6 * c));
                    if (distance[neighbour] < 0) {
                        distance[neighbour] = (short)(d + 1);
                        best[neighbour] = best[key];
                        next.push_back(neighbour);
                    } else if (distance[neighbour] == d + 1 && best[key] < best[neighbour]) {
                        best[neighbour] = best[key];
                    }
                }
            }
        }
        std::swap(layer, next);
    }
    return best;
}

void Effects::DoColorReduce(PixelBuffer* image, int numberOfColours)
{
    if (!IsUsable32(image) || numberOfColours < 1)
        return;
    // More colours than keys cannot be told apart.
    const int n = std::min(numberOfColours, KeyCount);
    const int w = image->GetWidth(), h = image->GetHeight();
    const RunBuffer<PixelBuffer> imageHeld(m_p_EffectImage, image);
    const auto histogram = std::make_unique<unsigned int[]>(KeyCount); // zeroed
    const auto sortedKeys = std::make_unique_for_overwrite<int[]>(KeyCount);
    const RunBuffer<unsigned int> histogramHeld(m_pui_Histogram, histogram.get());
    const RunBuffer<int> keysHeld(m_pi_SortedKeys, sortedKeys.get());
    m_i_HistogramSize = KeyCount;
    for (int y = 0; y < h; y++) {
        const Pixel* row = Row(image, y);
        for (int x = 0; x < w; x++)
            m_pui_Histogram[ColorKey(row[x])]++;
    }
    for (int key = 0; key < KeyCount; key++)
        m_pi_SortedKeys[key] = key;
    SortKeys(0, KeyCount - 1);

    std::vector<int> palette((size_t)n);
    ChoosePalette(n, palette.data());
    // The counts turn into the colour map of the occurring keys.
    std::vector<int> nearest = NearestPaletteEntry(palette.data(), n);
    for (int key = 0; key < KeyCount; key++)
        if (m_pui_Histogram[key] != 0)
            m_pui_Histogram[key] = WidenKey(palette[nearest[key]]);

    const unsigned int* map = m_pui_Histogram;
    // In place; the bands only look up the colour map and cannot throw.
    PixelPlane::ForBands(h, PixelPlane::WorkerCount((size_t)w * h), 1, [&](int begin, int end) {
        for (int y = begin; y < end; y++) {
            const Pixel* row = Row(image, y);
            for (int x = 0; x < w; x++)
                image->Set(x, y, map[ColorKey(row[x])]);
        }
    });
    m_i_HistogramSize = 0;
}

// ---------------------------------------------------------------- black/white

void Effects::SetBlackWhiteColors(Pixel colour1, Pixel colour2)
{
    m_ui_BlackWhiteColor1 = colour1;
    m_ui_BlackWhiteColor2 = colour2;
}

void Effects::SetBlackWhiteOpticalCorrection(bool on)
{
    m_b_OpticalCorrection = on;
}

void Effects::DoBlackWhiteEffect(PixelBuffer* image)
{
    if (!IsUsable32(image))
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    const Pixel colour1 = m_ui_BlackWhiteColor1, colour2 = m_ui_BlackWhiteColor2;
    const bool optical = m_b_OpticalCorrection;
    // In place; the bands only compute and cannot throw.
    PixelPlane::ForBands(h, PixelPlane::WorkerCount((size_t)w * h), 1, [&](int begin, int end) {
        for (int y = begin; y < end; y++) {
            const Pixel* row = Row(image, y);
            for (int x = 0; x < w; x++) {
                Pixel p = row[x];
                float r = (float)(PixelRed(p) / 255.0);
                float g = (float)(PixelGreen(p) / 255.0);
                float b = (float)(PixelBlue(p) / 255.0);
                float f = optical ? (float)(0.299 * r + 0.587 * g + 0.114 * b) : (float)((r + g + b) / 3.0);
                if (f > 1.0f)
                    f = 1.0f;
                image->Set(x, y, ColorCalculation::MixColor(colour1, colour2, f));
            }
        }
    });
}
