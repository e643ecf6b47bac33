#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Filter.h"
#include "PixelBuffer.h"

namespace {
// A w x h image from rows of pixels, with selection and safety masks.
std::unique_ptr<PixelBuffer> Image(const std::vector<std::vector<Pixel>>& rows)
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

Pixel Grey(int v) { return Pixel(v) * 0x010101u; }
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
        auto image = Image(c.image);
        RunFilter(image.get(), c.settings);
        EXPECT_EQ(Rows(image.get()), c.expected) << c.what;
    }
}

TEST(FilterTest, MasksLimitTheFilterButNotWhatItReads)
{
    const std::vector<std::vector<Pixel>> rows{{Grey(0), Grey(30), Grey(60)}, {Grey(90), Grey(120), Grey(150)}};
    // The protected centre keeps its colour; its neighbours still read it.
    auto safe = Image(rows);
    safe->GetSafetyMask()->SetRaw(1, 0, 1);
    safe->SetSafetyMaskActive(true);
    RunFilter(safe.get(), {2, 1});
    EXPECT_EQ(safe->Get(1, 0), Grey(30));
    EXPECT_EQ(safe->Get(0, 0), Grey(60));  // (0+30+90+120)/4
    EXPECT_EQ(safe->Get(2, 1), Grey(90)); // (30+60+120+150)/4

    // Only the selected pixels change.
    auto selected = Image(rows);
    selected->GetSelectionMask()->SetRaw(2, 1, 1);
    selected->SetSelectionMaskActive(true);
    RunFilter(selected.get(), {2, 1});
    auto expected = rows;
    expected[1][2] = Grey(90);
    EXPECT_EQ(Rows(selected.get()), expected);

    // An active mask without a selected pixel changes nothing.
    auto none = Image(rows);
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
        auto image = Image(rows);
        auto undo = Image(equal ? rows : std::vector<std::vector<Pixel>>{{Grey(200), Grey(200)}});
        g_p_UndoPicture = undo.get();
        RunFilter(image.get(), {2, 1});
        // The result comes from the image's own pixels either way.
        EXPECT_EQ(Rows(image.get()), (std::vector<std::vector<Pixel>>{{Grey(45), Grey(45)}})) << equal;
        EXPECT_EQ(undo->Get(0, 0), equal ? Grey(0) : Grey(200)) << equal;
    }
    g_p_UndoPicture = nullptr;
    Filter::SetActualPictureSource(nullptr);
}
