#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Filter.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"
#include "RectRegion.h"
#include "ScopedSetting.h"
#include "Utilities.h"
#include "WorkerPool.h"

namespace {
// A w x h image from rows of pixels, with selection and safety masks.
std::unique_ptr<PixelBuffer> ImageOfRows(const std::vector<std::vector<Pixel>>& rows)
{
    auto image = std::make_unique<PixelBuffer>(int(rows[0].size()), int(rows.size()), 32, true, true, true);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x)
            image->SetRaw(x, y, rows[size_t(y)][size_t(x)]);
    return image;
}

std::vector<std::vector<Pixel>> Rows(PixelBuffer* image)
{
    std::vector<std::vector<Pixel>> rows(size_t(image->GetHeight()), std::vector<Pixel>(size_t(image->GetWidth())));
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            rows[size_t(y)][size_t(x)] = image->Get(x, y);
    return rows;
}

struct Settings
{
    int type = 2;
    int width = 1;
    bool nearMode = false;
    int nearDistance = 30;
    bool onlyOne = false;
    Pixel onlyOneColor = 0;
    int onlyOneDistance = 30;
};

void RunFilter(PixelBuffer* image, const Settings& s)
{
    Filter filter(nullptr);
    filter.SetFilterType(s.type);
    filter.SetFilterWidth(s.width);
    filter.SetOriginalBuffer(image);
    filter.SetNearMode(s.nearMode);
    filter.SetNearDistance(s.nearDistance);
    filter.SetOnlyOneMode(s.onlyOne);
    filter.SetOnlyOneColor(s.onlyOneColor);
    filter.SetOnlyOneColorDistance(s.onlyOneDistance);
    filter.DoFilter();
}

} // namespace

// Each case: the image, the settings, the image expected, worked out by hand.
TEST(FilterTest, WindowsAndRulesWorkedByHand)
{
    const Pixel A = 0x102030, B = 0x405060;
    const struct
    {
        const char* what;
        std::vector<std::vector<Pixel>> image;
        Settings settings;
        std::vector<std::vector<Pixel>> expected;
    } cases[] = {
        {"half width 0 keeps every pixel (mean)", {{A, B}, {B, A}}, {2, 0}, {{A, B}, {B, A}}},
        {"half width 0 keeps every pixel (sharpen)", {{A, B}, {B, A}}, {3, 0}, {{A, B}, {B, A}}},
        {"half width 0 keeps every pixel (median)", {{A, B}, {B, A}}, {1, 0}, {{A, B}, {B, A}}},
        // Corners see 2 x 2, the edge pixel 3 x 2: (0+30+60+90)/4 = 45 at
        // the left, (0+30+60+90+120+150)/6 = 75 in the middle.
        {"mean at corners and edges",
         {{Grey(0), Grey(60), Grey(120)}, {Grey(30), Grey(90), Grey(150)}},
         {2, 1},
         {{Grey(45), Grey(75), Grey(105)}, {Grey(45), Grey(75), Grey(105)}}},
        // Mean truncates: (1 + 2) / 2 = 1.
        {"mean truncates", {{0x010101, 0x020202}}, {2, 1}, {{0x010101, 0x010101}}},
        // Red 40, 30, 20, 10 sorted down: entry 2 is 20; green 1..4: 2; the
        // channels are taken apart.
        {"median of four is the lower middle, per channel",
         {{0x280100, 0x1E0200}, {0x140300, 0x0A0400}},
         {1, 1},
         {{0x140200, 0x140200}, {0x140200, 0x140200}}},
        {"median of two pixels leaves them", {{Grey(10), Grey(200)}}, {1, 1}, {{Grey(10), Grey(200)}}},
        // Red: centre 10 with 10 and 11 around: (2*10*3 - 31) / 3 = 9, not
        // 2*10 - 10; the ends see two pixels: (2*10*2 - 20)/2 = 10 and
        // (2*11*2 - 21) / 2 = 11.
        {"sharpen divides once", {{0x0A0000, 0x0A0000, 0x0B0000}}, {3, 1}, {{0x0A0000, 0x090000, 0x0B0000}}},
        {"sharpen clamps", {{Grey(0), Grey(250), Grey(0)}}, {3, 1}, {{Grey(0), Grey(255), Grey(0)}}},
        {"sharpen of a flat area", {{A, A}, {A, A}}, {3, 2}, {{A, A}, {A, A}}},
        // Near distance 0: only pixels of the centre's own colour take part.
        {"near mode 0 keeps the centre (mean)", {{A, B, A}}, {2, 1, true, 0}, {{A, B, A}}},
        {"near mode 0 keeps the centre (median)", {{A, B, A, A}}, {1, 1, true, 0}, {{A, B, A, A}}},
        // Only-one mode with distance 0: only pixels of exactly that colour.
        {"only one colour", {{Grey(0), Grey(90), Grey(30)}}, {2, 1, false, 30, true, Grey(90), 0},
         {{Grey(0), Grey(40), Grey(30)}}},
        {"type 0 runs nothing", {{Grey(0), Grey(90)}}, {0, 1}, {{Grey(0), Grey(90)}}},
        {"an unknown type runs nothing", {{Grey(0), Grey(90)}}, {7, 1}, {{Grey(0), Grey(90)}}},
        {"a negative half width runs nothing", {{Grey(0), Grey(90)}}, {2, -3}, {{Grey(0), Grey(90)}}},
        {"a window far wider than the image", {{Grey(0), Grey(90)}}, {2, 1 << 30}, {{Grey(45), Grey(45)}}},
    };
    for (const auto& c : cases) {
        auto image = ImageOfRows(c.image);
        RunFilter(image.get(), c.settings);
        EXPECT_EQ(Rows(image.get()), c.expected) << c.what;
    }
}

TEST(FilterTest, MasksLimitTheFilterButNotWhatItReads)
{
    const std::vector<std::vector<Pixel>> rows{{Grey(0), Grey(30), Grey(60)}, {Grey(90), Grey(120), Grey(150)}};
    // The protected centre keeps its colour; its neighbours still read it.
    auto safe = ImageOfRows(rows);
    safe->GetSafetyMask()->SetRaw(1, 0, 1);
    safe->SetSafetyMaskActive(true);
    RunFilter(safe.get(), {2, 1});
    EXPECT_EQ(safe->Get(1, 0), Grey(30));
    EXPECT_EQ(safe->Get(0, 0), Grey(60));  // (0+30+90+120)/4
    EXPECT_EQ(safe->Get(2, 1), Grey(90)); // (30+60+120+150)/4

    // Only the selected pixels change.
    auto selected = ImageOfRows(rows);
    selected->GetSelectionMask()->SetRaw(2, 1, 1);
    selected->SetSelectionMaskActive(true);
    RunFilter(selected.get(), {2, 1});
    auto expected = rows;
    expected[1][2] = Grey(90);
    EXPECT_EQ(Rows(selected.get()), expected);

    // An active mask without a selected pixel changes nothing.
    auto none = ImageOfRows(rows);
    none->SetSelectionMaskActive(true);
    RunFilter(none.get(), {2, 1});
    EXPECT_EQ(Rows(none.get()), rows);
}

namespace {
PixelBuffer* g_p_UndoPicture = nullptr;
PixelBuffer* UndoPicture(GlobalStorage*) { return g_p_UndoPicture; }
} // namespace

TEST(FilterTest, TheUndoPictureServesOnlyWhileItMatchesAndIsNeverChanged)
{
    const std::vector<std::vector<Pixel>> rows{{Grey(0), Grey(90)}};
    Filter::SetActualPictureSource(UndoPicture);
    for (bool equal : {true, false}) {
        auto image = ImageOfRows(rows);
        auto undo = ImageOfRows(equal ? rows : std::vector<std::vector<Pixel>>{{Grey(200), Grey(200)}});
        g_p_UndoPicture = undo.get();
        RunFilter(image.get(), {2, 1});
        // The result comes from the image's own pixels either way.
        EXPECT_EQ(Rows(image.get()), (std::vector<std::vector<Pixel>>{{Grey(45), Grey(45)}})) << equal;
        EXPECT_EQ(undo->Get(0, 0), equal ? Grey(0) : Grey(200)) << equal;
    }
    g_p_UndoPicture = nullptr;
    Filter::SetActualPictureSource(nullptr);
}

// The undo picture is compared without its masks, so its selection may be
// one from before the user changed it: the area is the image's own.
TEST(FilterTest, TheSelectionIsTheImagesEvenWhenTheUndoPictureServes)
{
    const std::vector<std::vector<Pixel>> rows{{Grey(0), Grey(30), Grey(60)}, {Grey(90), Grey(120), Grey(150)}};
    auto image = ImageOfRows(rows);
    image->GetSelectionMask()->SetRaw(2, 1, 1);
    image->SetSelectionMaskActive(true);
    auto picture = ImageOfRows(rows);
    picture->GetSelectionMask()->SetRaw(0, 0, 1);
    g_p_UndoPicture = picture.get();
    Filter::SetActualPictureSource(UndoPicture);
    RunFilter(image.get(), {2, 1});
    Filter::SetActualPictureSource(nullptr);
    g_p_UndoPicture = nullptr;
    auto expected = rows;
    expected[1][2] = Grey(90); // (30+60+120+150)/4
    EXPECT_EQ(Rows(image.get()), expected);
}

namespace {
// The filter written out pixel by pixel, the slow way: a deep copy as the
// source, the selection's box, every window pixel tested, the median by a
// descending sort of each channel. The fast forms must give exactly this.
void PlainFilter(PixelBuffer* image, const Settings& s)
{
    if (s.type < 1 || s.type > 3)
        return;
    PixelBuffer source(image);
    const int width = image->GetWidth(), height = image->GetHeight(), w = s.width;
    int x1 = 0, y1 = 0, x2 = width - 1, y2 = height - 1;
    PixelBuffer* mask = image->GetSelectionMaskActive() ? image->GetSelectionMask() : nullptr;
    if (mask) {
        const RectRegion box = mask->GetUsedRegion(1);
        if (box.IsEmpty())
            return;
        box.GetXYXY(x1, y1, x2, y2);
    }
    std::vector<unsigned char> bytes[3];
    for (auto& b : bytes)
        b.resize(size_t((2 * w + 1) * (2 * w + 1)));
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (mask && mask->Get(x, y) == 0)
                continue;
            const Pixel c = source.Get(x, y);
            if (s.onlyOne && Utilities::PixelDistance(c, s.onlyOneColor) > s.onlyOneDistance)
                continue;
            int n = 0, sum[3] = {0, 0, 0};
            for (int v = std::max(0, y - w); v <= std::min(height - 1, y + w); ++v)
                for (int u = std::max(0, x - w); u <= std::min(width - 1, x + w); ++u) {
                    const Pixel p = source.Get(u, v);
                    if (s.nearMode && !(u == x && v == y) && Utilities::PixelDistance(p, c) > s.nearDistance)
                        continue;
                    for (int ch = 0; ch < 3; ++ch) {
                        const int value = int(p >> (16 - 8 * ch) & 0xFF);
                        bytes[ch][size_t(n)] = (unsigned char)value;
                        sum[ch] += value;
                    }
                    ++n;
                }
            int out[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int centre = int(c >> (16 - 8 * ch) & 0xFF);
                if (s.type == 1) {
                    Utilities::QSortBytes(bytes[ch].data(), 0, n - 1);
                    out[ch] = bytes[ch][size_t(n / 2)];
                } else if (s.type == 2) {
                    out[ch] = n ? sum[ch] / n : 0;
                } else {
                    out[ch] = n ? std::clamp((2 * centre * n - sum[ch]) / n, 0, 255) : 0;
                }
            }
            if ((s.type == 1 && n <= 2) || n == 0)
                continue;
            image->Set(x, y, Pixel(out[0]) << 16 | Pixel(out[1]) << 8 | Pixel(out[2]));
        }
}

// Random pixels whose channels come from `levels` values, so that few levels
// give flat patches and many ties; the top byte is set as well and must not
// leak into results.
std::unique_ptr<PixelBuffer> RandomImage(int width, int height, int levels, std::mt19937& random)
{
    auto image = std::make_unique<PixelBuffer>(width, height, 32, true, true, true);
    std::uniform_int_distribution<int> level(0, levels - 1);
    auto channel = [&] { return levels == 1 ? 77 : level(random) * 255 / (levels - 1); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetRaw(x, y, Pixel(level(random) & 1) << 24 | Pixel(channel()) << 16 | Pixel(channel()) << 8 |
                                    Pixel(channel()));
    return image;
}

void RandomMask(PixelBuffer* mask, int percent, std::mt19937& random)
{
    std::uniform_int_distribution<int> hundred(0, 99);
    for (int y = 0; y < mask->GetHeight(); ++y)
        for (int x = 0; x < mask->GetWidth(); ++x)
            mask->SetRaw(x, y, hundred(random) < percent ? 1 : 0);
}

// Empty when both images hold the same pixels, else where they first differ.
std::string Difference(PixelBuffer* a, PixelBuffer* b)
{
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x)
            if (a->Get(x, y) != b->Get(x, y))
                return std::string("(").append(std::to_string(x)).append(", ").append(std::to_string(y))
                    .append("): ").append(std::to_string(a->Get(x, y))).append(" against ")
                    .append(std::to_string(b->Get(x, y)));
    return "";
}

std::string Describe(int type, int width, int w, int height, int levels, const char* options)
{
    return "type " + std::to_string(type) + ", half width " + std::to_string(w) + ", " + std::to_string(width) +
           " x " + std::to_string(height) + ", " + std::to_string(levels) + " levels, " + options;
}
} // namespace

// Every type, half widths 0..8 and one wider than most images, on sizes down
// to one pixel, rows whose inner pixels are fewer than, or not a multiple
// of, what the vector forms take at once, and a row longer than the
// stretches they work in, against the pixel-by-pixel form.
TEST(FilterTest, FastFormsMatchThePlainEvaluation)
{
    std::mt19937 random(2107);
    const int halfWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 40};
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 3}, {4, 2}, {10, 4}, {12, 5}, {23, 17}, {600, 3}};
    const struct
    {
        const char* what;
        bool selection, safety, onlyOne, nearMode;
    } options[] = {
        {"plain", false, false, false, false},
        {"selection and safety", true, true, false, false},
        {"only one colour", false, false, true, false},
        {"near mode with a selection", true, false, false, true},
    };
    for (int levels : {1, 3, 256})
        for (const auto& size : sizes)
            for (int w : halfWidths)
                for (const auto& o : options)
                    for (int type = 1; type <= 3; ++type) {
                        auto image = RandomImage(size.width, size.height, levels, random);
                        if (o.selection) {
                            RandomMask(image->GetSelectionMask(), 70, random);
                            image->SetSelectionMaskActive(true);
                        }
                        if (o.safety) {
                            RandomMask(image->GetSafetyMask(), 20, random);
                            image->SetSafetyMaskActive(true);
                        }
                        Settings settings{type, w, o.nearMode, levels == 256 ? 200 : 130, o.onlyOne,
                                          image->Get(0, 0) & 0xFFFFFF, levels == 256 ? 250 : 0};
                        PixelBuffer expected(image.get());
                        PlainFilter(&expected, settings);
                        RunFilter(image.get(), settings);
                        ASSERT_EQ(Difference(image.get(), &expected), "")
                            << Describe(type, size.width, w, size.height, levels, o.what);
                    }
}

// Every half width the filter panel offers, on an image taller and wider
// than the widest window: whole windows of up to 256 pixels take 16-bit
// lanes, larger ones 32-bit lanes.
TEST(FilterTest, EveryPanelWidthMatchesThePlainEvaluation)
{
    std::mt19937 random(31);
    for (int w = 0; w <= 15; ++w)
        for (int type = 1; type <= 3; ++type)
            for (bool selection : {false, true}) {
                auto image = RandomImage(45, 38, 256, random);
                if (selection) {
                    RandomMask(image->GetSelectionMask(), 50, random);
                    image->SetSelectionMaskActive(true);
                }
                const Settings settings{type, w};
                PixelBuffer expected(image.get());
                PlainFilter(&expected, settings);
                RunFilter(image.get(), settings);
                ASSERT_EQ(Difference(image.get(), &expected), "")
                    << Describe(type, 45, w, 38, 256, selection ? "selection" : "plain");
            }
}

// Windows of more than 128 rows or 2^15 pixels take sums too large for the
// vector forms.
TEST(FilterTest, WideWindowsMatchThePlainEvaluation)
{
    std::mt19937 random(4096);
    const struct
    {
        int width, height, w;
    } cases[] = {{72, 60, 40}, {40, 135, 66}};
    for (const auto& c : cases)
        for (int type : {2, 3})
            for (bool onlyOne : {false, true}) {
                auto image = RandomImage(c.width, c.height, 256, random);
                const Settings settings{type, c.w, false, 30, onlyOne, image->Get(5, 5) & 0xFFFFFF, 300};
                PixelBuffer expected(image.get());
                PlainFilter(&expected, settings);
                RunFilter(image.get(), settings);
                EXPECT_EQ(Difference(image.get(), &expected), "")
                    << Describe(type, c.width, c.w, c.height, 256, onlyOne ? "only one colour" : "plain");
            }
}

// Bands on several threads, however the rows are split, give the result of
// one thread; a band that fails leaves the image as it was. The unfiltered
// pixels come from an equal undo picture here, which no run may change.
TEST(FilterTest, BandsGiveOneResultAndAFailedBandChangesNothing)
{
    std::mt19937 random(15);
    auto original = RandomImage(61, 47, 256, random);
    PixelBuffer picture(original.get());
    g_p_UndoPicture = &picture;
    Filter::SetActualPictureSource(UndoPicture);
    for (bool nearMode : {false, true})
        for (int type = 1; type <= 3; ++type)
            for (int w : {1, 4}) {
                const Settings settings{type, w, nearMode, 150};
                const std::string what = "type " + std::to_string(type) + ", half width " + std::to_string(w) +
                                         (nearMode ? ", near mode" : "");
                PixelBuffer single(original.get());
                {
                    ScopedSetting<int> one(Filter::SetWorkers, 1);
                    RunFilter(&single, settings);
                }
                EXPECT_NE(Difference(&single, original.get()), "") << what << ": nothing filtered";
                for (int workers : {2, 3, 8}) {
                    ScopedSetting<int> cap(Filter::SetWorkers, workers);
                    PixelBuffer image(original.get());
                    RunFilter(&image, settings);
                    EXPECT_EQ(Difference(&image, &single), "") << what << " on " << workers << " threads";
                }
                // The first band, and one after others have written.
                for (long long failing : {1, 3}) {
                    ScopedSetting<int> cap(Filter::SetWorkers, 4);
                    PixelBuffer image(original.get());
                    {
                        ScopedSetting<long long> fail(WorkerPool::FailTask, failing);
                        RunFilter(&image, settings);
                    }
                    EXPECT_EQ(Difference(&image, original.get()), "") << what << ", band " << failing << " failed";
                }
                EXPECT_EQ(Difference(&picture, original.get()), "") << what << ": the undo picture changed";
            }
    Filter::SetActualPictureSource(nullptr);
    g_p_UndoPicture = nullptr;
}
