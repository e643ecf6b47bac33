/*
 * Tests PixelBuffer's quarter turns, mirrors, rotation by any angle, scaling, colour tables,
 * histograms, canvas extension, cut-outs, border distances and icons. Each is checked against the
 * per-pixel result of Oracle, where an empty string from Oracle::Difference means the two buffers
 * match. Small letter pictures show results that can be read by eye. Letters writes character
 * codes as pixels and Rows reads them back. ForRandomBuffers runs one check over every depth,
 * shape and mask set, each buffer from its own seed, so any failure can be reproduced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "PixelBuffer.h"
#include "PixelBufferOracle.h"
#include "PixelVector.h"
#include "ScopedSetting.h"

using Buffer = std::unique_ptr<PixelBuffer>;

namespace
{
// Radian angles for Rotate(double), which returns a new buffer; the integer Rotate takes degrees
// and works in place.
const double Pi = 3.141592653589793;

// Rows of letters, one pixel a letter, as in "ABC/DEF".
Buffer Letters(const std::vector<std::string>& rows, int depth = 32)
{
    // Width comes from the first row only, so every row must be as long as it. The first flag
    // gives the buffer a selection mask, which QuarterTurnsOfLetters relies on.
    Buffer b(new PixelBuffer((int)rows[0].size(), (int)rows.size(), depth, true, false, false));
    for (int y = 0; y < (int)rows.size(); ++y)
        for (int x = 0; x < (int)rows[y].size(); ++x)
            b->SetRaw(x, y, (unsigned)rows[y][x]);
    return b;
}

// Reads a buffer back as one string per row. This is the inverse of Letters, except that white
// reads as '.'.
std::vector<std::string> Rows(const PixelBuffer* b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b->GetHeight(); ++y) {
        std::string r;
        for (int x = 0; x < b->GetWidth(); ++x)
            r += b->Get(x, y) == 0xFFFFFF ? '.' : (char)b->Get(x, y);
        rows.push_back(r);
    }
    return rows;
}

// Sizes whose depth-1 rows start inside bytes, sizes whose rows all start on a byte,
// and mask layouts to go with them.
struct Shape
{
    // Width and height in pixels.
    int w, h;
};
// Widths 1, 7, 13, 9 and 65 start the depth-1 rows after the first inside a byte; with w = 7, row
// 1 starts at bit 7. Widths 64, 16 and 8 start every row on a byte boundary.
const Shape g_Shapes[] = {{1, 1}, {7, 3}, {13, 5}, {64, 3}, {9, 17}, {65, 67}, {16, 24}, {8, 8}};
const int g_MaskSets[] = {Oracle::NoMasks, Oracle::Selection | Oracle::Safety | Oracle::Used32,
                          Oracle::Selection | Oracle::Used1,
                          Oracle::Selection | Oracle::Safety | Oracle::Used1 | Oracle::Blank,
                          Oracle::Selection | Oracle::Used32 | Oracle::Blank};

// Runs check(buffer, label) on random buffers of every depth, shape and mask set.
template <typename Check> void ForRandomBuffers(Check check)
{
    // The seed rises by one per buffer, so all 3 × 8 × 5 = 120 buffers differ while each run stays
    // the same.
    unsigned seed = 1;
    for (int depth : {1, 8, 32})
        for (Shape s : g_Shapes)
            for (int masks : g_MaskSets) {
                Buffer b(Oracle::RandomBuffer(s.w, s.h, depth, masks, seed++));
                // The seed has already been advanced here. The first buffer sees 2, so neither
                // mask is active. The second sees 3, so both the selection and the safety mask are
                // active. Across the buffers, the active-flag pairs come out in different
                // combinations.
                b->SetSelectionMaskActive(seed % 2);
                b->SetSafetyMaskActive(seed % 3 == 0);
                std::string label = std::to_string(s.w) + "x" + std::to_string(s.h) + " depth " +
                                    std::to_string(depth) + " masks " + std::to_string(masks);
                check(b.get(), label);
            }
}

} // namespace

TEST(PixelBufferTransforms, QuarterTurnsOfLetters)
{
    // "ABC/DEF" turned 90 degrees is 2 wide and 3 high, with D at the top left, so the turn is
    // clockwise. The selected A at (0,0) ends at (1,0) after 90, (0,2) after 270 and (2,1) after
    // 180.
    struct { int angle; std::vector<std::string> rows; int selX, selY; } cases[] = {
        {90, {"DA", "EB", "FC"}, 1, 0},
        {270, {"CF", "BE", "AD"}, 0, 2},
        {180, {"FED", "CBA"}, 2, 1},
    };
    for (auto& c : cases) {
        Buffer b = Letters({"ABC", "DEF"});
        b->GetSelectionMask()->SetRaw(0, 0, 1); // on A
        EXPECT_EQ(b->Rotate(c.angle), 1);
        EXPECT_EQ(Rows(b.get()), c.rows) << c.angle;
        EXPECT_EQ(b->GetSelectionMask()->GetWidth(), b->GetWidth());
        EXPECT_EQ(b->GetSelectionMask()->GetUsedRegion(1).GetStartX(), c.selX) << c.angle;
        EXPECT_EQ(b->GetSelectionMask()->GetUsedRegion(1).GetStartY(), c.selY) << c.angle;
    }
    // Only 90, 180 and 270 are accepted. Any other angle, including -90 and 360, returns 0 and
    // leaves the pixels unchanged.
    for (int angle : {45, 0, -90, 360}) {
        Buffer b = Letters({"ABC", "DEF"});
        EXPECT_EQ(b->Rotate(angle), 0);
        EXPECT_EQ(Rows(b.get()), (std::vector<std::string>{"ABC", "DEF"}));
    }
}

TEST(PixelBufferTransforms, QuarterTurnsMatchThePerPixelDefinition)
{
    // The limit is set for one pass of the loop. SIZE_MAX lets the turn use a scratch copy of any
    // size, and 0 forbids one.
    for (size_t limit : {SIZE_MAX, (size_t)0}) { // with a scratch copy, and strictly in place
        ScopedSetting<size_t> scratch(PixelBuffer::SetQuarterTurnScratchLimit, limit);
        ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
            for (int angle : {90, 180, 270}) {
                // The integer Rotate changes its buffer, so the oracle reads the untouched b and
                // the turn works on a copy.
                Buffer expected(Oracle::QuarterTurned(b, angle));
                Buffer actual(new PixelBuffer(b));
                actual->Rotate(angle);
                EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "")
                    << label << " angle " << angle << " limit " << limit;
            }
            // A 90-degree turn followed by a 270-degree turn must restore the original exactly,
            // masks included.
            Buffer back(new PixelBuffer(b));
            back->Rotate(90);
            back->Rotate(270);
            EXPECT_EQ(Oracle::Difference(b, back.get()), "") << label;
        });
    }
}

TEST(PixelBufferTransforms, MirrorsMatchThePerPixelDefinition)
{
    // On a single row, MirrorX reverses the pixels and MirrorY changes nothing. On a single
    // column, MirrorY reverses the rows.
    Buffer row = Letters({"ABC"});
    row->MirrorX();
    EXPECT_EQ(Rows(row.get()), (std::vector<std::string>{"CBA"}));
    row->MirrorY();
    EXPECT_EQ(Rows(row.get()), (std::vector<std::string>{"CBA"}));
    Buffer col = Letters({"AB", "CD", "EF"});
    col->MirrorY();
    EXPECT_EQ(Rows(col.get()), (std::vector<std::string>{"EF", "CD", "AB"}));

    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        for (bool leftRight : {true, false}) {
            // leftRight true is compared with MirrorX, false with MirrorY.
            Buffer expected(Oracle::Mirrored(b, leftRight));
            Buffer actual(new PixelBuffer(b));
            if (leftRight)
                actual->MirrorX();
            else
                actual->MirrorY();
            EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "") << label << " leftRight " << leftRight;
        }
    });
}

TEST(PixelBufferTransforms, RotationByAnAngle)
{
    Buffer b(Oracle::RandomBuffer(100, 50, 32, Oracle::NoMasks, 3));
    // A 100x50 buffer turned by pi/2 comes out 51x101, one column and one row larger. The loops
    // below require that extra column and row to be white.
    Buffer r(b->Rotate(Pi / 2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetWidth(), 51);
    EXPECT_EQ(r->GetHeight(), 101);
    for (int y = 0; y < 101; ++y)
        EXPECT_EQ(r->Get(50, y), 0xFFFFFFu) << y;
    for (int x = 0; x < 51; ++x)
        EXPECT_EQ(r->Get(x, 100), 0xFFFFFFu) << x;
    // b is turned in place only after r was taken from it. The remaining 50x100 of r must then
    // equal the exact quarter turn.
    b->Rotate(90);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(r->Get(x, y), b->Get(x, y)) << x << "," << y;

    // A negative angle takes whole quarter turns downwards: -pi/2 is three quarter turns.
    Buffer n(Oracle::RandomBuffer(9, 4, 32, Oracle::Selection, 4));
    // A 9x4 buffer gives width 4 + 1 = 5, whichever of the two equal angles is used.
    Buffer minus(n->Rotate(-Pi / 2)), plus(n->Rotate(3 * Pi / 2));
    EXPECT_EQ(Oracle::Difference(plus.get(), minus.get()), "");
    EXPECT_EQ(minus->GetWidth(), 5);

    // Non-finite angles give no buffer at all.
    EXPECT_EQ(n->Rotate(std::nan("")), nullptr);
    EXPECT_EQ(n->Rotate(INFINITY), nullptr);

    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        // The angles include 0, negative angles, and angles beyond a full turn (7.0 and 100.5
        // radians).
        for (double angle : {0.0, 0.3, -0.3, 1.0, 2.5, 4.0, -2.0, -Pi / 6, 7.0, 100.5}) {
            Buffer expected(Oracle::Rotated(b, angle));
            Buffer actual(b->Rotate(angle));
            ASSERT_TRUE(actual) << label;
            // The rotated buffer never has its selection mask active, even when the source's was.
            EXPECT_FALSE(actual->GetSelectionMaskActive());
            EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "") << label << " angle " << angle;
        }
    });
}

TEST(PixelBufferTransforms, ScalingWalksTheErrorTerm)
{
    Buffer ab = Letters({"AB"});
    // Scaling 2 to 4 repeats each column twice, and 1 to 2 repeats the row. Scaling 4 to 2 keeps
    // columns 0 and 2.
    Buffer up(ab->Scale(4, 2));
    EXPECT_EQ(Rows(up.get()), (std::vector<std::string>{"AABB", "AABB"}));
    Buffer abcd = Letters({"ABCD"});
    Buffer down(abcd->Scale(2, 1));
    EXPECT_EQ(Rows(down.get()), (std::vector<std::string>{"AC"}));
    Buffer odd(abcd->Scale(3, 1));
    EXPECT_EQ(Rows(odd.get()), (std::vector<std::string>{"ACD"})); // term 1: -3, -1 ... keeps 0, 2, 3

    // Sizes include a zero width, and sizes larger than most shapes in either direction.
    struct { int w, h; } sizes[] = {{1, 1}, {2, 1}, {10, 3}, {129, 70}, {3, 200}, {0, 4}};
    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        Buffer before(new PixelBuffer(b));
        for (auto s : sizes) {
            // Unchanged width, unchanged height, and shrinking by whole steps (evenly spaced columns).
            for (auto size : {s, decltype(s){b->GetWidth(), s.h}, decltype(s){s.w, b->GetHeight()},
                              decltype(s){b->GetWidth() / 2, s.h}, decltype(s){b->GetWidth() / 3, b->GetHeight() / 2}}) {
                // Oracle::Scaled decides which source column and row each target pixel takes.
                Buffer expected(Oracle::Scaled(b, size.w, size.h));
                Buffer actual(b->Scale(size.w, size.h));
                ASSERT_TRUE(actual);
                EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "")
                    << label << " to " << size.w << "x" << size.h;
            }
        }
        // Scale returns a new buffer. The source must still equal the copy taken before all the
        // scaling.
        EXPECT_EQ(Oracle::Difference(before.get(), b), "") << "the source stays as it was";
    });

    Buffer line(Oracle::RandomBuffer(5, 2, 32, Oracle::Selection, 9));
    Buffer target(new PixelBuffer(10, 3, 32, true, false, false));
    // Row 1 of the 5-wide source is stretched across row 2 of the 10-wide target, so target x
    // reads source x / 2. For example, x = 7 reads source pixel 3. The selection mask row follows
    // the pixels.
    line->ScaleLineInBuffer(1, target.get(), 2, true, false, false);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(target->Get(x, 2), line->Get(x / 2, 1));
        EXPECT_EQ(target->GetSelectionMask()->Get(x, 2), line->GetSelectionMask()->Get(x / 2, 1));
    }
}

TEST(PixelBufferTransforms, ColourTablesRespectActiveMasks)
{
    // The seeded random tables give every channel its own mapping; same is the identity table.
    unsigned char red[256], green[256], blue[256], same[256];
    std::mt19937 rng(11);
    for (int i = 0; i < 256; ++i) {
        red[i] = (unsigned char)rng();
        green[i] = (unsigned char)rng();
        blue[i] = (unsigned char)rng();
        same[i] = (unsigned char)i;
    }
    // Oracle::ConvertColors defines which pixels an active mask lets through.
    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        Buffer expected(new PixelBuffer(b));
        Oracle::ConvertColors(expected.get(), red, green, blue);
        Buffer actual(new PixelBuffer(b));
        actual->ConvertColors(red, green, blue);
        EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "") << label;
    });

    Buffer b(Oracle::RandomBuffer(6, 6, 32, Oracle::NoMasks, 12));
    for (int x = 0; x < 6; ++x)
        b->SetRaw(x, 0, b->Get(x, 0) & 0xFFFFFF);
    Buffer copy(new PixelBuffer(b.get()));
    b->ConvertColors(same, same, same);
    EXPECT_EQ(Rows(b.get())[0], Rows(copy.get())[0]);
    b->SetSelectionMaskActive(true); // no mask: every pixel converts
    b->ConvertColors(red, green, blue);
    // With no selection mask, even an active flag masks nothing. The result is red, green and blue
    // looked up separately and packed as red << 16 | green << 8 | blue.
    EXPECT_EQ(b->Get(3, 3), (unsigned)red[PixelRed(copy->Get(3, 3))] << 16 |
                                (unsigned)green[PixelGreen(copy->Get(3, 3))] << 8 | blue[PixelBlue(copy->Get(3, 3))]);
    // A null table must be tolerated; nothing is checked afterwards.
    b->ConvertColors(nullptr, green, blue);
}

TEST(PixelBufferTransforms, HistogramsCountEveryPixel)
{
    PixelBuffer one(1, 1, 32, false, false, false);
    one.SetRaw(0, 0, MakePixel(10, 20, 30));
    // 32-bit counters in 256 bins.
    PixelVector bins(32, 256);
    // The preset bin must read 0 afterwards, so a histogram clears the vector before counting.
    bins.Set(7, 99);
    one.HistogramBW(&bins);
    // The pixel (10, 20, 30) falls in bin (10 + 20 + 30) / 3 = 20.
    EXPECT_EQ(bins.Get(20), 1u);
    EXPECT_EQ(bins.Get(7), 0u);
    // A null vector must be tolerated.
    one.HistogramBW(nullptr);

    Buffer b(Oracle::RandomBuffer(300, 301, 32, Oracle::Selection, 13));
    // The active selection does not limit what is counted, as the expected counts below include
    // every pixel.
    b->SetSelectionMaskActive(true); // histograms count every pixel all the same
    PixelVector r(32, 256), g(32, 256), bl(32, 256), bw(32, 256);
    b->HistogramRGB(&r, &g, &bl);
    b->HistogramBW(&bw);
    std::vector<unsigned> er(256), eg(256), eb(256), ebw(256);
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x) {
            Pixel p = b->Get(x, y);
            ++er[PixelRed(p)], ++eg[PixelGreen(p)], ++eb[PixelBlue(p)];
            // The black-and-white bin is the truncated mean of the three channels.
            ++ebw[(PixelRed(p) + PixelGreen(p) + PixelBlue(p)) / 3];
        }
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(r.Get(i), er[i]) << i;
        ASSERT_EQ(g.Get(i), eg[i]) << i;
        ASSERT_EQ(bl.Get(i), eb[i]) << i;
        ASSERT_EQ(bw.Get(i), ebw[i]) << i;
    }

    // 8-bit counters wrap as increments would; one vector three times sums all channels.
    PixelBuffer grey(300, 1, 8, false, false, false);
    // An 8-bit value of 90 reads as red 0, green 0 and blue 90. Its black-and-white bin is
    // therefore 90 / 3 = 30.
    grey.Clean(90);
    PixelVector small(8, 256), all(32, 256);
    grey.HistogramBW(&small);
    // 300 counts in an 8-bit counter wrap to 300 % 256 = 44.
    EXPECT_EQ(small.Get(30), 300u % 256);
    grey.HistogramRGB(&all, &all, &all);
    // Red and green both land in bin 0, giving 300 + 300 = 600; blue adds 300 to bin 90.
    EXPECT_EQ(all.Get(0), 600u);
    EXPECT_EQ(all.Get(90), 300u);
    PixelVector shortVector(32, 10);
    // With only 10 bins, bin 90 is dropped while bin 0 still counts 600.
    grey.HistogramRGB(&shortVector, &shortVector, &shortVector); // bins beyond the end are dropped
    EXPECT_EQ(shortVector.Get(0), 600u);
}

TEST(PixelBufferTransforms, ExtendingTheCanvas)
{
    Buffer b(Oracle::RandomBuffer(10, 10, 32, Oracle::NoMasks, 14));
    // The arguments are left, right, top, bottom and the fill colour. The result is 10 + 1 + 2 =
    // 13 wide and 10 + 3 + 4 = 17 high, with source (0,0) at (1,3).
    Buffer e(b->GetExtendedBuffer(1, 2, 3, 4, 0xFFFFFF));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetWidth(), 13);
    EXPECT_EQ(e->GetHeight(), 17);
    EXPECT_EQ(e->Get(1, 3), b->Get(0, 0));
    EXPECT_EQ(e->Get(10, 12), b->Get(9, 9));
    EXPECT_EQ(e->Get(0, 5), 0xFFFFFFu);
    EXPECT_EQ(e->Get(11, 12), 0xFFFFFFu);
    EXPECT_EQ(e->Get(5, 13), 0xFFFFFFu);
    // The extended buffer gets a selection mask, a safety mask and a used-pixel mask even though
    // the source had none.
    ASSERT_TRUE(e->GetSelectionMask() && e->GetSafetyMask() && e->UsedPixelMaskAvailable());

    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        // Negative sides crop. For example, -2 left and 3 right make the buffer one column wider.
        struct { int l, r, t, bt; } sides[] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {-2, 3, 1, -1}, {9, 0, 0, 7}};
        for (auto s : sides) {
            // Combinations that would leave a negative width or height are not tried.
            if (b->GetWidth() + s.l + s.r < 0 || b->GetHeight() + s.t + s.bt < 0)
                continue;
            Buffer expected(Oracle::Extended(b, s.l, s.r, s.t, s.bt, 0x123456, true));
            Buffer actual(b->GetExtendedBuffer(s.l, s.r, s.t, s.bt, 0x123456));
            ASSERT_TRUE(actual);
            EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "") << label << " sides " << s.l << s.r;
        }
    });

    // Extending again and again does not grow masks inside masks.
    Buffer m(Oracle::RandomBuffer(4, 4, 8, Oracle::Selection | Oracle::Used32, 15));
    for (int i = 0; i < 6; ++i)
        m.reset(m->GetExtendedBuffer(1, 1, 1, 1, 7));
    EXPECT_EQ(m->GetWidth(), 16);
    // The masks of the result carry no masks of their own, except the used-pixel mask's own
    // used-pixel layer.
    EXPECT_EQ(m->GetSelectionMask()->GetSelectionMask(), nullptr);
    EXPECT_EQ(m->GetSafetyMask()->GetUsedPixelMask(), nullptr);
    ASSERT_NE(m->GetUsedPixelMask()->GetUsedPixelMask(), nullptr); // the inner flag layer stays
    EXPECT_EQ(m->GetUsedPixelMask()->GetUsedPixelMask()->GetWidth(), 16);

    // This b is the 10x10 buffer. Cropping 11 columns leaves a negative width, and 70000 extra
    // columns is too large; both give no buffer.
    EXPECT_EQ(b->GetExtendedBuffer(-11, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(b->GetExtendedBuffer(70000, 0, 0, 0, 0), nullptr);
}

TEST(PixelBufferTransforms, CutOuts)
{
    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        // The regions include one partly above and left of the buffer, one wider than any shape,
        // and one with zero width.
        struct { int x, y, w, h; } regions[] = {{0, 0, 1, 1}, {-2, -1, 5, 4}, {3, 1, 70, 2}, {1, 1, 0, 3}};
        for (auto r : regions) {
            Buffer actual(b->CreateNewImageFromRegion(RectRegion(r.x, r.y, r.w, r.h)));
            // A region with zero width or height is expected as a 0x0 buffer, not as no buffer.
            int w = r.w > 0 && r.h > 0 ? r.w : 0, h = r.w > 0 && r.h > 0 ? r.h : 0;
            Buffer expected(Oracle::FromRegion(b, r.x, r.y, w, h));
            ASSERT_TRUE(actual);
            EXPECT_EQ(Oracle::Difference(expected.get(), actual.get()), "") << label << " at " << r.x << "," << r.y;
        }
    });

    Buffer b(Oracle::RandomBuffer(8, 6, 32, Oracle::Safety, 16));
    b->AddSelectionMask();
    RectRegion box;
    // A freshly added selection mask selects nothing, so there is nothing to cut.
    EXPECT_EQ(b->CreateNewImageFromSelected(&box, nullptr), nullptr); // nothing selected
    b->GetSelectionMask()->SetRaw(2, 3, 1);
    b->GetSelectionMask()->SetRaw(4, 3, 1);
    // Two selected pixels on row 3 give a cut as wide as their box, 3x1. The unselected middle
    // pixel reads white, unselected and unprotected.
    Buffer cut(b->CreateNewImageFromSelected(&box, nullptr));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 3);
    EXPECT_EQ(cut->GetHeight(), 1);
    EXPECT_EQ(cut->Get(0, 0), b->Get(2, 3));
    EXPECT_EQ(cut->Get(1, 0), 0xFFFFFFu);
    EXPECT_EQ(cut->Get(2, 0), b->Get(4, 3));
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(cut->GetSelectionMask()->Get(x, 0), x == 1 ? 0u : 1u);
        EXPECT_EQ(cut->GetSafetyMask()->Get(x, 0), x == 1 ? 0u : b->GetSafetyMask()->Get(2 + x, 3));
    }
    // The box starts at (2,3), written here as 23, and its end X of 4 is the last selected column
    // itself.
    EXPECT_EQ(box.GetStartX() * 10 + box.GetStartY(), 23);
    EXPECT_EQ(box.GetEndX(), 4);

    // Every depth and mask layout against a pixel-by-pixel cut of the mask's used box:
    // selected pixels keep colour and safety, the others read white and unselected.
    ForRandomBuffers([&](PixelBuffer* b, const std::string& label) {
        PixelBuffer* mask = b->GetSelectionMask();
        if (!mask)
            return;
        Buffer cut(b->CreateNewImageFromSelected(nullptr, nullptr));
        RectRegion box = mask->GetUsedRegion(1);
        // A cut exists exactly when the mask's used box for the value 1 is not empty.
        ASSERT_EQ(cut == nullptr, box.IsEmpty()) << label;
        if (!cut)
            return;
        Buffer expected(new PixelBuffer(box.GetWidth(), box.GetHeight(), b->GetDepth(), true, true, false));
        for (int y = 0; y < box.GetHeight(); ++y)
            for (int x = 0; x < box.GetWidth(); ++x) {
                int sx = box.GetStartX() + x, sy = box.GetStartY() + y;
                bool in = mask->Get(sx, sy) == 1;
                expected->SetRaw(x, y, in ? b->Get(sx, sy) : 0xFFFFFF);
                expected->GetSelectionMask()->SetRaw(x, y, in);
                expected->GetSafetyMask()->SetRaw(x, y, in && b->GetSafetyMask() ? b->GetSafetyMask()->Get(sx, sy) : 0);
            }
        EXPECT_EQ(Oracle::Difference(expected.get(), cut.get()), "") << label;
    });

    PixelBuffer other(8, 6, 1, false, false, false); // an explicit mask wins over the own one
    other.SetRaw(7, 5, 1);
    // Only (7,5) is selected in the given mask, so the cut is that one pixel.
    Buffer corner(b->CreateNewImageFromSelected(nullptr, &other));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->Get(0, 0), b->Get(7, 5));
    PixelBuffer wider(10, 6, 1, false, false, false); // a mask of another size: its pixels beyond the image read 0
    wider.SetRaw(7, 5, 1);
    wider.SetRaw(9, 5, 1);
    // The box over x = 7 to 9 is 3 wide. x = 9 lies outside the 8-wide image, so it reads 0 yet
    // stays selected.
    Buffer beyond(b->CreateNewImageFromSelected(nullptr, &wider));
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->GetWidth(), 3);
    EXPECT_EQ(beyond->Get(0, 0), b->Get(7, 5));
    EXPECT_EQ(beyond->Get(1, 0), 0xFFFFFFu);
    EXPECT_EQ(beyond->Get(2, 0), 0u);
    EXPECT_EQ(beyond->GetSelectionMask()->Get(2, 0), 1u);
    PixelBuffer plain(3, 3, 32, false, false, false);
    // A buffer without a selection mask gives no cut.
    EXPECT_EQ(plain.CreateNewImageFromSelected(nullptr, nullptr), nullptr);
}

TEST(PixelBufferTransforms, BorderDistanceCountsRingsInward)
{
    // A full 5x5 selection counts rings from the edge: 1 on the outer ring, 2 on the next and 3 at
    // the centre, in an 8-bit result.
    PixelBuffer full(5, 5, 32, true, false, false);
    full.GetSelectionMask()->Clean(1);
    Buffer d(full.CreateBorderDistanceBuffer());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetDepth(), 8);
    const char* rings[] = {"11111", "12221", "12321", "12221", "11111"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(d->Get(x, y), (unsigned)(rings[y][x] - '0')) << x << "," << y;

    // An unselected pixel inside: distances run toward it from every side.
    PixelBuffer holed(7, 3, 8, true, false, false);
    holed.GetSelectionMask()->Clean(1);
    // The unselected pixel gets 0. Its neighbours count 1, so along row 1 the distances grow from
    // both it and the right edge to 2.
    holed.GetSelectionMask()->SetRaw(1, 1, 0);
    Buffer h(holed.CreateBorderDistanceBuffer());
    const char* expected[] = {"1111111", "1012221", "1111111"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(h->Get(x, y), (unsigned)(expected[y][x] - '0')) << x << "," << y;

    // A selection mask that holds no pixels gives a result that is 0 everywhere.
    PixelBuffer none(5, 5, 32, true, false, false);
    Buffer z(none.CreateBorderDistanceBuffer());
    EXPECT_TRUE(z->GetUsedRegion(0).GetWidth() == 5 && z->GetUsedRegion(0).GetHeight() == 5);
    // Without a selection mask there is no distance buffer.
    PixelBuffer nomask(5, 5, 32, false, false, false);
    EXPECT_EQ(nomask.CreateBorderDistanceBuffer(), nullptr);
}

TEST(PixelBufferTransforms, IconsFitTheBox)
{
    // The icon fits the box while keeping the aspect ratio, and small pictures grow too: 64x32
    // becomes 128x64. For 100x60 the height is 60 × 128 / 100 = 76.8, kept as 76. A 1x1000 picture
    // keeps a width of 1.
    struct { int w, h, iw, ih; } cases[] = {
        {256, 128, 128, 64}, {64, 32, 128, 64}, {640, 480, 128, 96}, {100, 60, 128, 76}, {1, 1000, 1, 128},
    };
    for (auto c : cases) {
        PixelBuffer b(c.w, c.h, 8, true, false, false);
        Buffer icon(b.CreateIconFromBuffer(128, 128));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->GetWidth(), c.iw) << c.w << "x" << c.h;
        EXPECT_EQ(icon->GetHeight(), c.ih) << c.w << "x" << c.h;
        // Every icon is 32-bit with a selection mask and no safety mask, even when the source is
        // 8-bit.
        EXPECT_EQ(icon->GetDepth(), 32);
        EXPECT_NE(icon->GetSelectionMask(), nullptr);
        EXPECT_EQ(icon->GetSafetyMask(), nullptr);
    }
    Buffer b(Oracle::RandomBuffer(256, 128, 32, Oracle::Selection, 17));
    Buffer icon(b->CreateIconFromBuffer(128, 128));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // Halving samples every second pixel, starting at (0,0), for both colour and
            // selection.
            ASSERT_EQ(icon->Get(x, y), b->Get(2 * x, 2 * y));
            ASSERT_EQ(icon->GetSelectionMask()->Get(x, y), b->GetSelectionMask()->Get(2 * x, 2 * y));
        }
    PixelBuffer empty(0, 0, 32, false, false, false);
    // An empty picture, or a box with zero width, gives no icon.
    EXPECT_EQ(empty.CreateIconFromBuffer(128, 128), nullptr);
    EXPECT_EQ(b->CreateIconFromBuffer(0, 128), nullptr);
}

// Large enough for the work to be split over threads; bands must meet exactly.
TEST(PixelBufferTransforms, SplitWorkGivesTheSameResult)
{
    for (int depth : {1, 8, 32}) {
        // 701x403 gives odd row lengths for every depth, and an active selection mask takes the
        // masked paths.
        Buffer b(Oracle::RandomBuffer(701, 403, depth, Oracle::Selection | Oracle::Safety | Oracle::Used1, 20));
        b->SetSelectionMaskActive(true);
        Buffer rotated(b->Rotate(0.3)), rotatedOracle(Oracle::Rotated(b.get(), 0.3));
        EXPECT_EQ(Oracle::Difference(rotatedOracle.get(), rotated.get()), "") << depth;
        Buffer scaled(b->Scale(1402, 201)), scaledOracle(Oracle::Scaled(b.get(), 1402, 201));
        EXPECT_EQ(Oracle::Difference(scaledOracle.get(), scaled.get()), "") << depth;
        for (int angle : {270, 180}) {
            Buffer turned(new PixelBuffer(b.get())), turnedOracle(Oracle::QuarterTurned(b.get(), angle));
            turned->Rotate(angle);
            EXPECT_EQ(Oracle::Difference(turnedOracle.get(), turned.get()), "") << depth << " " << angle;
        }
        Buffer mirrored(new PixelBuffer(b.get())), mirroredOracle(Oracle::Mirrored(b.get(), true));
        mirrored->MirrorX();
        EXPECT_EQ(Oracle::Difference(mirroredOracle.get(), mirrored.get()), "") << depth;
        unsigned char table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = (unsigned char)(255 - i);
        Buffer converted(new PixelBuffer(b.get())), convertedOracle(new PixelBuffer(b.get()));
        converted->ConvertColors(table, table, table);
        Oracle::ConvertColors(convertedOracle.get(), table, table, table);
        EXPECT_EQ(Oracle::Difference(convertedOracle.get(), converted.get()), "") << depth;
    }
}

// An empty mask is carried over without a walk, so a mask that is empty but
// for one pixel, wherever that pixel lies, must still move with its image.
TEST(PixelBufferTransforms, AMaskOfOnePixelIsNotTakenForEmpty)
{
    const int w = 701, h = 403; // neither the rows nor the mask bytes come out even
    const int spots[][2] = {{0, 0}, {w - 1, h - 1}, {w - 2, h - 1}, {350, 200}, {w - 1, 0}};
    for (auto spot : spots) {
        Buffer b(Oracle::RandomBuffer(w, h, 32, Oracle::Selection | Oracle::Safety | Oracle::Used1 | Oracle::Blank, 21));
        // Setting one safety pixel at each spot makes the safety mask hold exactly that one pixel;
        // the spots include corners and the pixel before the last.
        b->GetSafetyMask()->SetRaw(spot[0], spot[1], 1);
        std::string label = std::to_string(spot[0]) + "," + std::to_string(spot[1]);
        Buffer scaled(b->Scale(350, 402)), scaledOracle(Oracle::Scaled(b.get(), 350, 402));
        EXPECT_EQ(Oracle::Difference(scaledOracle.get(), scaled.get()), "") << label;
        Buffer rotated(b->Rotate(0.3)), rotatedOracle(Oracle::Rotated(b.get(), 0.3));
        EXPECT_EQ(Oracle::Difference(rotatedOracle.get(), rotated.get()), "") << label;
        Buffer extended(b->GetExtendedBuffer(3, 0, 1, 2, 7)),
            extendedOracle(Oracle::Extended(b.get(), 3, 0, 1, 2, 7, true));
        EXPECT_EQ(Oracle::Difference(extendedOracle.get(), extended.get()), "") << label;
        for (int angle : {90, 180}) {
            Buffer turned(new PixelBuffer(b.get())), turnedOracle(Oracle::QuarterTurned(b.get(), angle));
            turned->Rotate(angle);
            EXPECT_EQ(Oracle::Difference(turnedOracle.get(), turned.get()), "") << label << " " << angle;
        }
        Buffer mirrored(new PixelBuffer(b.get())), mirroredOracle(Oracle::Mirrored(b.get(), false));
        mirrored->MirrorY();
        EXPECT_EQ(Oracle::Difference(mirroredOracle.get(), mirrored.get()), "") << label;
    }
}

TEST(PixelBufferTransforms, SetFullCopiesMasksEvenOfProtectedPixels)
{
    Buffer src(Oracle::RandomBuffer(3, 3, 32, Oracle::Selection | Oracle::Safety | Oracle::Used1, 18));
    src->GetSelectionMask()->SetRaw(1, 1, 1);
    // The destination has selection and safety masks. Its pixel (2,2) is protected once the safety
    // mask is active.
    PixelBuffer dst(4, 4, 32, true, true, false);
    dst.GetSafetyMask()->SetRaw(2, 2, 1);
    dst.SetSafetyMaskActive(true);
    // The colour at the protected pixel stays 0, but its selection and safety values are copied
    // from source (1,1) all the same.
    dst.SetFull(2, 2, src.get(), 1, 1);
    EXPECT_EQ(dst.Get(2, 2), 0u); // protected
    EXPECT_EQ(dst.GetSelectionMask()->Get(2, 2), 1u);
    EXPECT_EQ(dst.GetSafetyMask()->Get(2, 2), src->GetSafetyMask()->Get(1, 1));
    // An unprotected pixel takes the source colour.
    dst.SetFull(0, 0, src.get(), 2, 0);
    EXPECT_EQ(dst.Get(0, 0), src->Get(2, 0));
    // A null source must be tolerated.
    dst.SetFull(0, 0, nullptr, 0, 0);
}

TEST(PixelBufferTransforms, RefusedSizesGiveNoBuffer)
{
    Buffer b(Oracle::RandomBuffer(4, 4, 32, Oracle::Selection | Oracle::Used32, 19));
    // Refused sizes may print to stderr; capturing it keeps the test output quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(b->Scale(70000, 1), nullptr);
    EXPECT_EQ(b->Scale(-1, 4), nullptr);
    // 20000 × 20000 is 400 million pixels, refused like a width of 70000 or -1.
    EXPECT_EQ(b->Scale(20000, 20000), nullptr);
    EXPECT_EQ(b->CreateNewImageFromRegion(RectRegion(0, 0, 66000, 1)), nullptr);
    testing::internal::GetCapturedStderr();
    // A 0x0 target is not refused: it gives an empty buffer.
    Buffer zero(b->Scale(0, 0));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->GetWidth(), 0);
}

TEST(PixelBufferTransforms, UnknownDepthsStayHarmless)
{
    testing::internal::CaptureStderr();
    // Depth 24 is none of 1, 8 or 32. Every transform must still return as it does for the known
    // depths, keep the depth, and leave histogram bin 0 empty.
    PixelBuffer b(5, 5, 24, true, false, false);
    EXPECT_EQ(b.Rotate(90), 1);
    b.MirrorX();
    b.MirrorY();
    unsigned char table[256] = {};
    b.ConvertColors(table, table, table);
    Buffer r(b.Rotate(0.5));
    Buffer s(b.Scale(3, 3));
    Buffer e(b.GetExtendedBuffer(1, 1, 1, 1, 0));
    Buffer i(b.CreateIconFromBuffer(8, 8));
    PixelVector bins(32, 256);
    b.HistogramBW(&bins);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.GetDepth(), 24);
    ASSERT_TRUE(r && s && e && i);
    EXPECT_EQ(s->GetDepth(), 24);
    EXPECT_EQ(bins.Get(0), 0u);
}
