#include "Filter.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "PixelBuffer.h"
#include "RectRegion.h"
#include "Utilities.h"

namespace {
Filter::ActualPictureSource s_ActualPictureSource = nullptr;

int Red(Pixel p) { return int(p >> 16 & 0xFF); }
int Green(Pixel p) { return int(p >> 8 & 0xFF); }
int Blue(Pixel p) { return int(p & 0xFF); }
Pixel Rgb(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }

// In 64 bits: a window may be as wide as the image.
void ChannelSums(const std::vector<Pixel>& pixels, long long& r, long long& g, long long& b)
{
    for (Pixel p : pixels) {
        r += Red(p);
        g += Green(p);
        b += Blue(p);
    }
}
} // namespace

void Filter::SetActualPictureSource(ActualPictureSource source)
{
    s_ActualPictureSource = source;
}

Filter::Filter(GlobalStorage* storage) : m_p_GlobalStorage(storage) {}

Filter::~Filter() {}

void Filter::DoFilter()
{
    switch (m_i_FilterType) {
    case 1: DoFilterMedian(); break;
    case 2: DoFilterMiddle(); break;
    case 3: DoFilterSharp(); break;
    default: break;
    }
}

void Filter::CreateCopy()
{
    m_p_SourceCopy = nullptr;
    m_b_CopyOwned = false;
    if (!m_p_Image)
        return;
    // The undo history's current picture is the unfiltered image whenever it
    // holds the same pixels, and saves a full copy.
    PixelBuffer* picture = s_ActualPictureSource ? s_ActualPictureSource(m_p_GlobalStorage) : nullptr;
    if (picture && picture != m_p_Image && picture->CompareBuffer(m_p_Image, false)) {
        m_p_SourceCopy = picture;
        return;
    }
    auto* copy = new PixelBuffer(m_p_Image);
    if (!copy->IsValid()) {
        delete copy;
        return;
    }
    m_p_SourceCopy = copy;
    m_b_CopyOwned = true;
}

void Filter::CleanUp()
{
    if (m_b_CopyOwned)
        delete m_p_SourceCopy;
    m_p_SourceCopy = nullptr;
    m_b_CopyOwned = false;
}

template <typename Rule> void Filter::Walk(Rule rule)
{
    CreateCopy();
    PixelBuffer* source = m_p_SourceCopy;
    if (!source || source->GetDepth() != 32 || m_p_Image->GetDepth() != 32 || !source->HasEqualSize(m_p_Image)) {
        CleanUp();
        return;
    }
    const int width = m_p_Image->GetWidth();
    const int height = m_p_Image->GetHeight();
    // A negative half width means no window at all; one wider than the image
    // is clipped to it anyway.
    const int w = std::clamp(m_i_FilterWidth, 0, std::max(width, height));

    int x1 = 0, y1 = 0, x2 = width - 1, y2 = height - 1;
    PixelBuffer* mask = nullptr;
    if (m_p_Image->GetSelectionMaskActive()) {
        // The mask that goes with the unfiltered pixels; without one the
        // image's own.
        mask = source->GetSelectionMask() ? source->GetSelectionMask() : m_p_Image->GetSelectionMask();
        if (mask) {
            const RectRegion box = mask->GetUsedRegion(1);
            if (box.IsEmpty()) {
                CleanUp();
                return;
            }
            box.GetXYXY(x1, y1, x2, y2);
        }
    }

    std::vector<Pixel> taking;
    taking.reserve(size_t(std::min(2 * w + 1, height)) * size_t(std::min(2 * w + 1, width)));
    for (int y = y1; y <= y2; ++y) {
        const int top = std::max(0, y - w), bottom = std::min(height - 1, y + w);
        for (int x = x1; x <= x2; ++x) {
            if (mask && mask->Get(x, y) == 0)
                continue;
            const Pixel centre = source->Get(x, y);
            if (m_b_OnlyOneMode && Utilities::PixelDistance(centre, m_px_OnlyOneColor) > m_i_OnlyOneDistance)
                continue;
            const int left = std::max(0, x - w), right = std::min(width - 1, x + w);
            taking.clear();
            for (int v = top; v <= bottom; ++v)
                for (int u = left; u <= right; ++u) {
                    const Pixel p = source->Get(u, v);
                    if (!m_b_NearMode || (u == x && v == y) || Utilities::PixelDistance(p, centre) <= m_i_NearDistance)
                        taking.push_back(p);
                }
            Pixel result = 0;
            if (rule(centre, taking, result))
                m_p_Image->Set(x, y, result);
        }
    }
    CleanUp();
}

void Filter::DoFilterMiddle()
{
    Walk([](Pixel, const std::vector<Pixel>& taking, Pixel& result) {
        const int n = int(taking.size());
        if (n == 0)
            return false;
        long long r = 0, g = 0, b = 0;
        ChannelSums(taking, r, g, b);
        result = Rgb(int(r / n), int(g / n), int(b / n));
        return true;
    });
}

void Filter::DoFilterSharp()
{
    Walk([](Pixel centre, const std::vector<Pixel>& taking, Pixel& result) {
        const int n = int(taking.size());
        if (n == 0)
            return false;
        long long r = 0, g = 0, b = 0;
        ChannelSums(taking, r, g, b);
        // (2 c n - S) / n, truncated toward zero: not 2 c minus the
        // truncated mean.
        auto channel = [n](int c, long long sum) { return int(std::clamp((2LL * c * n - sum) / n, 0LL, 255LL)); };
        result = Rgb(channel(Red(centre), r), channel(Green(centre), g), channel(Blue(centre), b));
        return true;
    });
}

void Filter::DoFilterMedian()
{
    std::vector<unsigned char> red, green, blue;
    Walk([&](Pixel, const std::vector<Pixel>& taking, Pixel& result) {
        const int n = int(taking.size());
        if (n <= 2)
            return false;
        red.resize(size_t(n));
        green.resize(size_t(n));
        blue.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            red[size_t(i)] = (unsigned char)Red(taking[size_t(i)]);
            green[size_t(i)] = (unsigned char)Green(taking[size_t(i)]);
            blue[size_t(i)] = (unsigned char)Blue(taking[size_t(i)]);
        }
        // Entry n / 2 of each channel sorted into descending order: the
        // middle value, or the lower of the two middle ones.
        auto median = [n](std::vector<unsigned char>& bytes) {
            std::nth_element(bytes.begin(), bytes.begin() + n / 2, bytes.begin() + n, std::greater<unsigned char>());
            return int(bytes[size_t(n / 2)]);
        };
        result = Rgb(median(red), median(green), median(blue));
        return true;
    });
}
