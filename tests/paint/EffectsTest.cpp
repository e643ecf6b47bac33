#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Effects.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

using Image = std::unique_ptr<PixelBuffer>;

// Random numbers from a script, 0 once it runs out.
class SequenceRandom : public PainterRandom
{
public:
    explicit SequenceRandom(std::vector<int> ints) : m_Ints(ints.begin(), ints.end()) {}
    int Random(int n) override
    {
        m_i_Calls++;
        if (m_Ints.empty() || n < 1)
            return 0;
        int v = m_Ints.front();
        m_Ints.pop_front();
        return std::min(v, n - 1);
    }
    float Random(float) override { return 0.0f; }
    std::deque<int> m_Ints;
    int m_i_Calls = 0;
};

std::vector<Pixel> Pixels(PixelBuffer* image)
{
    std::vector<Pixel> out;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            out.push_back(image->Get(x, y));
    return out;
}

Image WithMasks(int w, int h, Pixel fill)
{
    Image image(new PixelBuffer(w, h, 32, true, true, false));
    image->Clean(fill);
    return image;
}

} // namespace

// ---------------------------------------------------------------- comic

TEST(EffectsComic, ColourOperations)
{
    EXPECT_EQ(Effects::Flatten(MakePixel(127, 195, 161)), MakePixel(96, 192, 160));
    EXPECT_EQ(Effects::Boost(MakePixel(32, 64, 128)), MakePixel(63, 127, 255));
    EXPECT_EQ(Effects::Boost(0x000000u), 0x000000u);
    EXPECT_EQ(Effects::PixelError(0x000000, 0xFFFFFF), 195075);
    EXPECT_EQ(Effects::PixelError(MakePixel(1, 2, 3), MakePixel(4, 0, 3)), 9 + 4);
}

TEST(EffectsComic, UniformImageGetsTheColourActionInsideItsBorder)
{
    const Pixel c = MakePixel(127, 195, 161);
    struct Case
    {
        int action;
        Pixel inner;
    } cases[] = {{0, MakePixel(96, 192, 160)}, {1, c}, {2, MakePixel(166, 255, 210)},
                 {3, MakePixel(127, 255, 212)}, {7, c}};
    for (const Case& k : cases) {
        Image image(MakeImage(5, 4, c));
        Effects effects;
        effects.SetComicAlgorithmus(k.action, 0);
        effects.DoComicEffect(image.get());
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++) {
                bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 2;
                EXPECT_EQ(image->Get(x, y), inner ? k.inner : c) << "action " << k.action << " at " << x << "," << y;
            }
    }
}

TEST(EffectsComic, OutlinesWhereContrastExceedsTheLevel)
{
    // Left three columns a colour, right three white: the contrast beside the
    // edge is 128^2 + 60^2 + 94^2 = 28820.
    const Pixel left = MakePixel(127, 195, 161), white = 0xFFFFFF, boosted = MakePixel(127, 255, 212);
    struct Case
    {
        bool lines;
        int level;
        std::vector<Pixel> row; // x = 0..5 of an inner row
    } cases[] = {
        {true, 2050, {left, boosted, 0, 0, white, white}},
        {true, 28819, {left, boosted, 0, 0, white, white}},
        {true, 28820, {left, boosted, boosted, white, white, white}},
        {false, 0, {left, boosted, boosted, white, white, white}},
    };
    for (const Case& k : cases) {
        Image image(MakeImage(6, 5, white));
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 3; x++)
                image->SetRaw(x, y, left);
        Effects effects;
        effects.SetComicBlackLineLevel(k.lines, k.level);
        effects.DoComicEffect(image.get());
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) {
                Pixel expected = (y == 0 || y == 4) ? (x < 3 ? left : white) : k.row[x];
                EXPECT_EQ(image->Get(x, y), expected) << "level " << k.level << " at " << x << "," << y;
            }
    }
}

TEST(EffectsComic, BoostedSamplesHideContrastOfShades)
{
    // Grey 64 beside grey 128: contrast 3 * 64^2 = 12288, but both boost to white.
    for (int pre : {0, 1}) {
        Image image(MakeImage(4, 3, Grey(128)));
        image->SetRaw(0, 1, Grey(64));
        image->SetRaw(1, 1, Grey(64));
        Effects effects;
        effects.SetComicAlgorithmus(1, pre);
        effects.DoComicEffect(image.get());
        EXPECT_EQ(image->Get(1, 1), pre ? Grey(64) : 0u);
        EXPECT_EQ(image->Get(2, 1), pre ? Grey(128) : 0u);
    }
}

TEST(EffectsComic, SelectionAndSafetyMaskLimitTheChange)
{
    const Pixel c = MakePixel(127, 195, 161), changed = MakePixel(127, 255, 212);
    // Selected: the block x 1..4, y 1..3 without (3,2). Its box shrunk by one
    // leaves (2,2) and (3,2); (3,2) is not selected.
    Image image = WithMasks(7, 6, c);
    for (int y = 1; y <= 3; y++)
        for (int x = 1; x <= 4; x++)
            image->GetSelectionMask()->SetRaw(x, y, 1);
    image->GetSelectionMask()->SetRaw(3, 2, 0);
    image->SetSelectionMaskActive(true);
    Effects effects;
    effects.DoComicEffect(image.get());
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(image->Get(x, y), (x == 2 && y == 2) ? changed : c) << x << "," << y;

    // An active selection with nothing selected changes nothing.
    Image empty = WithMasks(5, 5, c);
    empty->SetSelectionMaskActive(true);
    effects.DoComicEffect(empty.get());
    EXPECT_EQ(CountValue(empty.get(), c), 25);

    // Protected pixels keep their colour.
    Image safe = WithMasks(5, 5, c);
    safe->GetSafetyMask()->SetRaw(2, 2, 1);
    safe->SetSafetyMaskActive(true);
    effects.DoComicEffect(safe.get());
    EXPECT_EQ(safe->Get(2, 2), c);
    EXPECT_EQ(safe->Get(1, 2), changed);
    EXPECT_EQ(CountValue(safe.get(), changed), 8);
}

TEST(EffectsComic, LargeImageMatchesThePixelByPixelRule)
{
    // Large enough to be split over workers; every pixel against the rule.
    const int w = 640, h = 420;
    Image image(MakeImage(w, h, 0));
    std::mt19937 generator(7);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image->SetRaw(x, y, (x / 7 + y / 5) % 3 ? MakePixel(x & 255, y & 255, 90) : generator() & 0xFFFFFF);
    Image before(new PixelBuffer(image.get()));
    Effects effects;
    effects.SetComicAlgorithmus(3, 1);
    effects.DoComicEffect(image.get());
    auto at = [&](int x, int y) { return Effects::Boost(before->Get(x, y)); };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Pixel expected = before->Get(x, y);
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                int contrast = std::max({Effects::PixelError(at(x - 1, y), at(x + 1, y)),
                                         Effects::PixelError(at(x, y - 1), at(x, y + 1)),
                                         Effects::PixelError(at(x - 1, y - 1), at(x + 1, y + 1)),
                                         Effects::PixelError(at(x + 1, y - 1), at(x - 1, y + 1))});
                expected = contrast > 2050 ? 0 : Effects::Boost(Effects::Flatten(expected));
            }
            ASSERT_EQ(image->Get(x, y), expected) << x << "," << y;
        }
}

TEST(EffectsComic, TinyAndEmptyImagesAreLeftAlone)
{
    Effects effects;
    effects.DoComicEffect(nullptr);
    Image none(new PixelBuffer(0, 0, 32, false, false, false));
    effects.DoComicEffect(none.get());
    for (int side : {1, 2}) {
        Image image(MakeImage(side, side, MakePixel(127, 195, 161)));
        effects.DoComicEffect(image.get());
        EXPECT_EQ(CountValue(image.get(), MakePixel(127, 195, 161)), side * side);
    }
}

// ---------------------------------------------------------------- mosaic

namespace {

// Each pixel named by a letter in its red channel, row by row from 'a'.
Image Letters(int w, int h)
{
    Image image = WithMasks(w, h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image->SetRaw(x, y, MakePixel('a' + y * w + x, 0, 0));
    return image;
}

// One mosaic run with scripted random numbers; gives the number drawn.
int Mosaic(PixelBuffer* image, std::vector<int> script, int size, bool randomSize, int form, int shine)
{
    SequenceRandom random(std::move(script));
    Effects effects;
    effects.SetRandomSource(&random);
    effects.SetMosaicSize(size, randomSize);
    effects.SetMosaicForm(form);
    effects.SetMosaicShineThrough(shine);
    effects.DoMosaicEffect(image);
    return random.m_i_Calls;
}

std::string LetterPicture(PixelBuffer* image)
{
    std::string text;
    for (int y = 0; y < image->GetHeight(); y++) {
        for (int x = 0; x < image->GetWidth(); x++)
            text += (char)PixelRed(image->Get(x, y));
        text += '/';
    }
    return text;
}

} // namespace

TEST(EffectsMosaic, DiscTilesOfSizeOneArePlusShapesInTheirCentreColour)
{
    // a b c d / e f g h / i j k l. Random points x then y: (1,1) covers five,
    // (3,2) three more, (3,0) two more: 10 of 12 >= 80 %. The grid sweep of
    // step 2 then places tiles at (0,0) and (0,2).
    for (bool safety : {false, true}) {
        Image image = Letters(4, 3);
        image->GetSafetyMask()->SetRaw(2, 1, 1);
        image->SetSafetyMaskActive(safety);
        EXPECT_EQ(Mosaic(image.get(), {1, 1, 3, 2, 3, 0}, 1, false, 0, 0), 6);
        EXPECT_EQ(LetterPicture(image.get()), safety ? "aadd/ifgd/iill/" : "aadd/iffd/iill/");
    }
}

TEST(EffectsMosaic, SquareTilesCoverTheirWholeBox)
{
    // (1,1) with size 1 covers everything at once.
    Image image = Letters(3, 3);
    EXPECT_EQ(Mosaic(image.get(), {1, 1}, 1, false, 1, 0), 2);
    EXPECT_EQ(LetterPicture(image.get()), "eee/eee/eee/");
}

TEST(EffectsMosaic, ShineThroughGrowsTowardTheRim)
{
    // Black image with a white centre, one tile at the centre covering all.
    // Value = (255 * (100 - p) + 50) / 100 for the share p of the black below.
    struct Case
    {
        int form, size, shine;
        std::vector<int> rows; // rows 0..2 of the 5 x 5 result (the rest mirror them)
    } cases[] = {
        // Square, r = 2, R = trunc(4 * 1.4142) = 5: d2 1, 2, 4, >= 5 give p 10, 20, 40, 50.
        {1, 2, 5, {128, 128, 153, 128, 128, 128, 204, 230, 204, 128, 153, 230, 255, 230, 153}},
        // Disc, r = 3: p = trunc(d2 / 9 * 100): d2 1, 2, 4, 5, 8 give 11, 22, 44, 55, 88.
        {0, 3, 10, {31, 115, 143, 115, 31, 115, 199, 227, 199, 115, 143, 227, 255, 227, 143}},
        // Square, r = 2, shine 10: p 20, 40, 80, then 100 (the black below) from d2 = 5 on.
        {1, 2, 10, {0, 0, 51, 0, 0, 0, 153, 204, 153, 0, 51, 204, 255, 204, 51}},
    };
    for (const Case& k : cases) {
        Image image(MakeImage(5, 5, 0));
        image->SetRaw(2, 2, 0xFFFFFF);
        Mosaic(image.get(), {2, 2}, k.size, false, k.form, k.shine);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                int v = k.rows[(y < 3 ? y : 4 - y) * 5 + x];
                EXPECT_EQ(image->Get(x, y), Grey(v)) << "form " << k.form << " at " << x << "," << y;
            }
    }
}

TEST(EffectsMosaic, RandomTileSizeDrawsARadiusPerTile)
{
    // Size 3 with random size: radius Random(3) + 1 = 3 covers the 5 x 5 image.
    Image image(MakeImage(5, 5, 0));
    image->SetRaw(2, 2, 0xFFFFFF);
    EXPECT_EQ(Mosaic(image.get(), {2, 2, 2}, 3, true, 1, 0), 3);
    EXPECT_EQ(CountValue(image.get(), 0xFFFFFF), 25);
}

TEST(EffectsMosaic, EveryPixelTakesAColourFromWithinItsTile)
{
    // With the program's own random numbers a size-1 disc tile reaches one
    // step, so each pixel ends as itself or one of its four neighbours.
    const int w = 40, h = 30;
    Image image(MakeImage(w, h, 0));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image->SetRaw(x, y, MakePixel(x, y, 9));
    Effects effects;
    effects.SetMosaicSize(1, false);
    effects.SetMosaicForm(0);
    effects.SetMosaicShineThrough(0);
    effects.DoMosaicEffect(image.get());
    int moved = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Pixel p = image->Get(x, y);
            int dx = PixelRed(p) - x, dy = PixelGreen(p) - y;
            EXPECT_LE(std::abs(dx) + std::abs(dy), 1) << x << "," << y;
            EXPECT_EQ(PixelBlue(p), 9);
            moved += dx != 0 || dy != 0;
        }
    EXPECT_GT(moved, w * h / 4);
}

TEST(EffectsMosaic, OddSettingsEndWithoutHarm)
{
    const Pixel c = MakePixel(10, 20, 30);
    Effects effects;
    effects.DoMosaicEffect(nullptr);
    Image none(new PixelBuffer(0, 0, 32, false, false, false));
    EXPECT_EQ(Mosaic(none.get(), {}, 1, false, 0, 0), 0);

    // Another form paints nothing and draws nothing.
    Image image(MakeImage(4, 4, c));
    image->SetRaw(0, 0, 0);
    EXPECT_EQ(Mosaic(image.get(), {}, 1, false, 2, 0), 0);
    EXPECT_EQ(CountValue(image.get(), c), 15);

    // Size 0 (also with random size and shine) is taken as 1; a source that
    // only ever gives covered points still ends, the grid sweep covering the
    // rest. Row 0: the random tile at (0,0), the step 4 tile at (4,0), the
    // step 2 tile at (2,0), then the step 1 tiles at (1,1), (3,1) and (5,1).
    for (bool random : {false, true}) {
        Image small = Letters(6, 5);
        Mosaic(small.get(), {}, 0, random, 0, 0);
        EXPECT_EQ(LetterPicture(small.get()).substr(0, 6), "ahcjel");
    }

    // A tile larger than the image is clipped to it.
    Image wide(MakeImage(3, 1, c));
    wide->SetRaw(1, 0, 0xABCDEF);
    Mosaic(wide.get(), {1, 0}, 1000, false, 0, 0);
    EXPECT_EQ(CountValue(wide.get(), 0xABCDEF), 3);
}

// ---------------------------------------------------------------- colour reduction

TEST(EffectsColorReduce, KeysPutRedLowAndBlueHigh)
{
    EXPECT_EQ(Effects::ColorKey(MakePixel(255, 0, 0)), 63);
    EXPECT_EQ(Effects::ColorKey(MakePixel(0, 255, 0)), 63 << 6);
    EXPECT_EQ(Effects::ColorKey(MakePixel(0, 0, 255)), 63 << 12);
    EXPECT_EQ(Effects::ColorKey(MakePixel(7, 8, 200)), 1 | (2 << 6) | (50 << 12));
}

TEST(EffectsColorReduce, PaletteKeepsTheLeastDifference)
{
    // A (200,0,0) x6, B (160,0,0) x5 (10 steps from A), C (0,0,200) x4 (100 from A, 90 from B).
    const Pixel A = MakePixel(200, 0, 0), B = MakePixel(160, 0, 0), C = MakePixel(0, 0, 200);
    const Pixel wideA = MakePixel(203, 3, 3), wideB = MakePixel(163, 3, 3), wideC = MakePixel(3, 3, 203);
    struct Case
    {
        int colours, least;
        Pixel a, b, c;
    } cases[] = {
        {2, 20, wideA, wideA, wideC}, // B too near A: C is taken, B maps to A
        {2, 5, wideA, wideB, wideB},  // A and B kept: C is nearer B
        {3, 5, wideA, wideB, wideC},
        {1, 20, wideA, wideA, wideA},
        {2, 0, wideA, wideA, wideA}, // no least difference: every entry the most frequent colour
    };
    for (const Case& k : cases) {
        Image image(MakeImage(5, 3, A));
        for (int i = 6; i < 11; i++)
            image->SetRaw(i % 5, i / 5, B);
        for (int i = 11; i < 15; i++)
            image->SetRaw(i % 5, i / 5, C);
        Effects effects;
        effects.SetColorReduceLeastDifference(k.least);
        effects.DoColorReduce(image.get(), k.colours);
        EXPECT_EQ(image->Get(0, 0), k.a);
        EXPECT_EQ(image->Get(1, 1), k.b) << k.colours << "/" << k.least;
        EXPECT_EQ(image->Get(4, 2), k.c) << k.colours << "/" << k.least;
    }
}

TEST(EffectsColorReduce, RedAndBlackStayWidenedFromSixBits)
{
    Image image(MakeImage(4, 4, 0));
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 2; y++)
            image->SetRaw(x, y, MakePixel(255, 0, 0));
    Effects effects;
    effects.DoColorReduce(image.get(), 2);
    EXPECT_EQ(CountValue(image.get(), MakePixel(255, 3, 3)), 8);
    EXPECT_EQ(CountValue(image.get(), MakePixel(3, 3, 3)), 8);
}

TEST(EffectsColorReduce, EnoughColoursKeepEveryKey)
{
    // 16 colours of distinct counts; with room for all of them each pixel
    // keeps its own key, whatever the unused keys chosen besides.
    Image image(MakeImage(17, 8, 0));
    int i = 0;
    for (int c = 0; c < 16; c++)
        for (int n = 0; n <= c && i < 17 * 8; n++, i++)
            image->SetRaw(i % 17, i / 17, MakePixel(c * 16, 255 - c * 12, c * 5));
    std::vector<Pixel> before = Pixels(image.get());
    for (int colours : {16, 40, 300000}) {
        Image copy(new PixelBuffer(image.get()));
        Effects effects;
        effects.SetColorReduceLeastDifference(1);
        effects.DoColorReduce(copy.get(), colours);
        std::vector<Pixel> after = Pixels(copy.get());
        for (size_t p = 0; p < before.size(); p++) {
            Pixel b = before[p];
            EXPECT_EQ(after[p], MakePixel((PixelRed(b) >> 2) * 4 + 3, (PixelGreen(b) >> 2) * 4 + 3,
                                          (PixelBlue(b) >> 2) * 4 + 3))
                << colours;
        }
    }
}

TEST(EffectsColorReduce, SafetyMaskAndOddCounts)
{
    const Pixel red = MakePixel(255, 0, 0);
    Image image = WithMasks(3, 1, red);
    image->SetRaw(2, 0, 0);
    image->GetSafetyMask()->SetRaw(1, 0, 1);
    image->SetSafetyMaskActive(true);
    Effects effects;
    for (int colours : {0, -4}) {
        effects.DoColorReduce(image.get(), colours);
        EXPECT_EQ(Pixels(image.get()), (std::vector<Pixel>{red, red, 0}));
    }
    effects.DoColorReduce(image.get(), 2);
    EXPECT_EQ(Pixels(image.get()), (std::vector<Pixel>{MakePixel(255, 3, 3), red, MakePixel(3, 3, 3)}));

    effects.DoColorReduce(nullptr, 5);
    Image none(new PixelBuffer(0, 0, 32, false, false, false));
    effects.DoColorReduce(none.get(), 5);
}

namespace {

// The colour reduction written out step by step, as the oracle of the fast one.
struct DirectReduction
{
    static constexpr int Keys = 1 << 18;
    std::vector<unsigned int> count = std::vector<unsigned int>(Keys, 0);
    std::vector<int> sorted = std::vector<int>(Keys);

    static int Distance(int a, int b)
    {
        return std::abs((a & 63) - (b & 63)) + std::abs(((a >> 6) & 63) - ((b >> 6) & 63)) +
               std::abs(((a >> 12) & 63) - ((b >> 12) & 63));
    }

    void Sort(int lo, int hi)
    {
        unsigned int pivot = count[sorted[(lo + hi) / 2]];
        int i = lo, j = hi;
        do {
            while (count[sorted[i]] > pivot)
                i++;
            while (pivot > count[sorted[j]])
                j--;
            if (i <= j)
                std::swap(sorted[i++], sorted[j--]);
        } while (i <= j);
        if (lo < j)
            Sort(lo, j);
        if (i < hi)
            Sort(i, hi);
    }

    std::vector<Pixel> Run(PixelBuffer* image, int n, int least)
    {
        std::vector<Pixel> pixels = Pixels(image);
        for (Pixel p : pixels)
            count[Effects::ColorKey(p)]++;
        for (int k = 0; k < Keys; k++)
            sorted[k] = k;
        Sort(0, Keys - 1);
        std::vector<int> palette;
        int i = 0;
        while ((int)palette.size() < n) {
            bool taken = false;
            for (; i < Keys - (int)palette.size() && !taken; i++) {
                bool far = true;
                for (int chosen : palette)
                    far = far && Distance(sorted[i], chosen) >= least;
                if (far) {
                    palette.push_back(sorted[i]);
                    taken = true;
                    break;
                }
            }
            if (!taken)
                break;
        }
        for (int k = (int)palette.size(); k < n; k++)
            palette.push_back(sorted[Keys - n + k - 1]);
        for (Pixel& p : pixels) {
            int key = Effects::ColorKey(p), best = 0;
            for (int k = 1; k < n; k++)
                if (Distance(key, palette[k]) < Distance(key, palette[best]))
                    best = k;
            int c = palette[best];
            p = MakePixel((c & 63) * 4 + 3, ((c >> 6) & 63) * 4 + 3, ((c >> 12) & 63) * 4 + 3);
        }
        return pixels;
    }
};

} // namespace

TEST(EffectsColorReduce, MatchesTheStepByStepReduction)
{
    // Pictures of a few dozen colours with skewed counts; the least
    // differences include ones that run out of colours to choose.
    std::mt19937 generator(20261214);
    for (int picture = 0; picture < 3; picture++) {
        std::vector<Pixel> colours;
        for (int c = 0; c < 12 + picture * 20; c++)
            colours.push_back(generator() & 0xFFFFFF);
        Image image(MakeImage(48, 32, 0));
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 48; x++) {
                unsigned int r = generator() % colours.size();
                image->SetRaw(x, y, colours[r * r / colours.size()]);
            }
        for (auto [n, least] : {std::pair{2, 20}, {5, 1}, {30, 5}, {100, 50}, {3, 200}, {40, 0}}) {
            Image copy(new PixelBuffer(image.get()));
            Effects effects;
            effects.SetColorReduceLeastDifference(least);
            effects.DoColorReduce(copy.get(), n);
            EXPECT_EQ(Pixels(copy.get()), DirectReduction().Run(image.get(), n, least))
                << "picture " << picture << ", " << n << " colours, least " << least;
        }
    }
}

// ---------------------------------------------------------------- black/white

TEST(EffectsBlackWhite, BrightnessMixesTheTwoColours)
{
    struct Case
    {
        Pixel from, to;
        bool optical;
        Pixel in, out;
    } cases[] = {
        {0x000000, 0xFFFFFF, false, MakePixel(255, 0, 0), Grey(85)},
        {0x000000, 0xFFFFFF, true, MakePixel(255, 0, 0), Grey(76)},
        {0x000000, 0xFFFFFF, true, MakePixel(0, 255, 0), Grey(150)}, // 0.587 * 255 + 0.5 = 150.185
        {0x000000, 0xFFFFFF, false, 0xFFFFFF, 0xFFFFFF},
        {0x000000, 0xFFFFFF, true, 0xFFFFFF, 0xFFFFFF}, // the weights may sum above 1: capped
        {MakePixel(0, 0, 200), MakePixel(100, 0, 0), false, Grey(0), MakePixel(0, 0, 200)},
        // f = 382 / 765: 100 f + 0.5 = 50.4, 200 (1 - f) + 0.5 = 100.6
        {MakePixel(0, 0, 200), MakePixel(100, 0, 0), false, MakePixel(255, 0, 127), MakePixel(50, 0, 100)},
    };
    for (const Case& k : cases) {
        Image image(MakeImage(2, 1, k.in));
        Effects effects;
        effects.SetBlackWhiteColors(k.from, k.to);
        effects.SetBlackWhiteOpticalCorrection(k.optical);
        effects.DoBlackWhiteEffect(image.get());
        EXPECT_EQ(image->Get(0, 0), k.out) << std::hex << k.in << " optical " << k.optical;
    }
}

TEST(EffectsBlackWhite, IgnoresTheSelectionButNotTheSafetyMask)
{
    Image image = WithMasks(3, 2, MakePixel(255, 0, 0));
    image->GetSelectionMask()->SetRaw(0, 0, 1);
    image->SetSelectionMaskActive(true);
    image->GetSafetyMask()->SetRaw(2, 1, 1);
    image->SetSafetyMaskActive(true);
    Effects effects;
    effects.SetBlackWhiteColors(0x000000, 0xFFFFFF);
    effects.DoBlackWhiteEffect(image.get());
    EXPECT_EQ(CountValue(image.get(), Grey(85)), 5);
    EXPECT_EQ(image->Get(2, 1), MakePixel(255, 0, 0));

    effects.DoBlackWhiteEffect(nullptr);
    Image none(new PixelBuffer(0, 0, 32, false, false, false));
    effects.DoBlackWhiteEffect(none.get());
}
