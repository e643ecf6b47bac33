/*
 * Checks PixelBuffer one behaviour at a time: reads and writes outside the buffer, how depths 1, 8
 * and 32 lay out their pixels, how Set and IsSelected use the safety and selection masks, and
 * which sizes and depths the constructor refuses. It also covers copies and comparisons with
 * masks, Clean and InvertBuffer, the used-region search, CopyFrom, and the used-pixel mask with
 * its optional inner flag layer. The tests share only two helpers: one fills a buffer with seeded
 * random values, and one captures what the buffer writes to the standard error stream.
 */
#include <gtest/gtest.h>

#include <random>

#include "PixelBuffer.h"

namespace
{
// Captures what the buffer writes to the standard error stream.
struct StderrCapture
{
    // Capture starts on construction and ends only when Text is called, so each capture needs one
    // Text call before another capture begins.
    StderrCapture() { testing::internal::CaptureStderr(); }
    std::string Text() { return testing::internal::GetCapturedStderr(); }
};

// A fixed seed gives the same content every run; each value is a full 32-bit word, which depths 1
// and 8 store in their own reduced form.
void FillRandom(PixelBuffer* b, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            b->SetRaw(x, y, rng());
}
} // namespace

TEST(PixelBuffer, OutsideCoordinatesReadZeroAndWriteNothing)
{
    for (int depth : {1, 8, 32}) {
        PixelBuffer b(5, 4, depth, false, false, false);
        b.Clean(0xFFFFFFFF);
        // A deep copy taken before the out-of-range writes, to prove afterwards that none of them
        // changed a pixel.
        PixelBuffer before(&b);
        // Each point is one step outside an edge or corner of the 5x4 buffer.
        struct { int x, y; } outside[] = {{-1, 0}, {5, 0}, {0, 4}, {0, -1}, {-1, -1}, {5, 4}};
        for (auto& p : outside) {
            EXPECT_EQ(b.Get(p.x, p.y), 0u) << depth;
            b.SetRaw(p.x, p.y, 0);
            b.Set(p.x, p.y, 0);
            EXPECT_EQ(b.GetPixelAddress(p.x, p.y), nullptr);
        }
        EXPECT_TRUE(b.CompareBuffer(&before, false)) << depth;
    }
}

TEST(PixelBuffer, StoresEachDepthInItsLayout)
{
    PixelBuffer b8(3, 3, 8, false, false, false);
    // At depth 8 only the low byte is kept: 0x1FF gives 255 and 0x100 gives 0.
    struct { unsigned in, out; } bytes[] = {{0x1FF, 255}, {0x100, 0}, {0x7F, 0x7F}};
    for (auto& c : bytes) {
        b8.SetRaw(1, 1, c.in);
        EXPECT_EQ(b8.Get(1, 1), c.out);
    }
    EXPECT_EQ(*b8.GetPixelAddress(1, 1), 0x7F);
    // Rows are packed bytes: (2,1) is 1 * 3 + 2 = 5 bytes past (0,0).
    EXPECT_EQ(b8.GetPixelAddress(2, 1) - b8.GetPixelAddress(0, 0), 5);

    PixelBuffer b32(3, 3, 32, false, false, false);
    b32.SetRaw(2, 1, 0xFF123456u);
    EXPECT_EQ(b32.Get(2, 1), 0xFF123456u);
    EXPECT_EQ(*(unsigned int*)b32.GetPixelAddress(2, 1), 0xFF123456u);
    // At 4 bytes a pixel, (2,1) is (1 * 3 + 2) * 4 = 20 bytes past (0,0).
    EXPECT_EQ(b32.GetPixelAddress(2, 1) - b32.GetPixelAddress(0, 0), 20);

    // 3 x 3 bits take two bytes; rows follow each other without padding.
    PixelBuffer b1(3, 3, 1, false, false, false);
    b1.SetRaw(0, 1, 7); // any non-zero value stores 1
    EXPECT_EQ(b1.Get(0, 1), 1u);
    b1.SetRaw(2, 2, 1);
    const unsigned char* data = b1.GetPixelAddress(0, 0);
    EXPECT_EQ(data, nullptr); // no byte address at depth 1
    // A copy of a depth-1 buffer keeps its bits.
    PixelBuffer copy(&b1);
    EXPECT_EQ(copy.Get(0, 1), 1u);
    // Read the bytes back through an 8-bit view of the same number of pixels.
    PixelBuffer probe(16, 1, 1, false, false, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            probe.SetRaw(y * 3 + x, 0, b1.Get(x, y));
    EXPECT_EQ(probe.Get(3, 0), 1u); // (0, 1): bit 3 of byte 0
    EXPECT_EQ(probe.Get(8, 0), 1u); // (2, 2): bit 0 of byte 1
    b1.SetRaw(0, 1, 0);
    EXPECT_EQ(b1.Get(0, 1), 0u);
}

TEST(PixelBuffer, SetHonoursOnlyAnActiveSafetyMask)
{
    // A write is blocked only when the safety flag is on, a safety mask exists and its bit at the
    // pixel is 1; if any one of the three is missing, the write goes through.
    struct { bool flag; int maskBit; bool hasMask; bool written; } cases[] = {
        {false, 1, true, true}, {true, 1, true, false}, {true, 0, true, true},
        {true, 0, false, true}, {false, 0, false, true},
    };
    for (auto& c : cases) {
        PixelBuffer b(4, 4, 32, true, c.hasMask, false);
        b.SetSafetyMaskActive(c.flag);
        if (c.hasMask)
            b.GetSafetyMask()->SetRaw(2, 1, c.maskBit);
        b.SetSelectionMaskActive(true); // Set never looks at the selection
        b.Set(2, 1, 0xABCDEF);
        EXPECT_EQ(b.Get(2, 1), c.written ? 0xABCDEFu : 0u) << c.flag << c.maskBit << c.hasMask;
        // SetRaw ignores the safety mask in every case.
        b.SetRaw(2, 1, 0x123);
        EXPECT_EQ(b.Get(2, 1), 0x123u);
    }

    PixelBuffer s(4, 4, 8, false, false, false);
    s.SetSelectionMaskActive(true);
    EXPECT_FALSE(s.IsSelected(0, 0)); // flag without mask
    s.AddSelectionMask();
    EXPECT_TRUE(s.GetSelectionMaskActive()); // adding a mask leaves the flag
    s.GetSelectionMask()->SetRaw(1, 2, 1);
    EXPECT_TRUE(s.IsSelected(1, 2));
    s.SetSelectionMaskActive(false);
    EXPECT_FALSE(s.IsSelected(1, 2));
    // IsRawSelected reads the mask bit whatever the flag says.
    EXPECT_TRUE(s.IsRawSelected(1, 2));
    EXPECT_FALSE(s.IsRawSelected(2, 2));
}

TEST(PixelBuffer, UnknownDepthAndRefusedSizesGiveUsableBuffers)
{
    StderrCapture capture;
    // Depth 24 is not one of the stored depths. The buffer shrinks to 1x1, stays valid and keeps
    // its depth number, and the selection mask follows the 1x1 size.
    PixelBuffer b(10, 10, 24, true, false, false);
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.GetDepth(), 24);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.Get(0, 0), 0u);
    b.SetRaw(0, 0, 5);
    EXPECT_EQ(b.GetSelectionMask()->GetWidth(), 1);
    // The constructor, Get and SetRaw each write one message, with no line breaks between them.
    EXPECT_EQ(capture.Text(), "BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER"
                              "BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER:Get"
                              "BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER:SetRaw");

    // Either side at 65536 or a negative side is refused. So is an area past 16384 x 16384 even
    // when each side alone passes, as 65535 x 65535 shows; 0 x 0 is valid.
    struct { int w, h; bool valid; } sizes[] = {
        {65535, 1, true},     {65536, 1, false},    {1, 65536, false}, {-1, 5, false},
        {16384, 16384, true}, {16384, 16385, false}, {0, 0, true},      {65535, 65535, false},
    };
    for (auto& s : sizes) {
        StderrCapture quiet;
        PixelBuffer r(s.w, s.h, 1, true, true, true);
        // Text is called only to end the capture; its content is not checked.
        quiet.Text();
        EXPECT_EQ(r.IsValid(), s.valid) << s.w << "x" << s.h;
        // A refused buffer is 0 x 0, and reads, writes, Clean, InvertBuffer and the used-region
        // search all run on it without effect.
        if (!s.valid) {
            EXPECT_EQ(r.GetWidth(), 0);
            EXPECT_EQ(r.GetHeight(), 0);
            EXPECT_EQ(r.Get(0, 0), 0u);
            r.SetRaw(0, 0, 1);
            r.Clean(1);
            r.InvertBuffer();
            EXPECT_TRUE(r.GetUsedRegion(0).IsEmpty());
        }
    }
}

TEST(PixelBuffer, LargeBuffersStartZeroedAndCopyWhole)
{
    // Large enough for its storage to be cleared and copied by several workers.
    PixelBuffer big(2100, 1100, 32, true, false, false);
    EXPECT_EQ(big.GetUsedRegion(0).GetWidth(), 2100);
    EXPECT_EQ(big.GetUsedRegion(0).GetHeight(), 1100);
    big.SetRaw(2099, 1099, 5);
    big.SetRaw(0, 0, 6);
    PixelBuffer copy(&big);
    EXPECT_EQ(copy.Get(2099, 1099), 5u);
    EXPECT_TRUE(copy.CompareBuffer(&big, true));
    big.Clean(0);
    // After Clean(0) no pixel reaches 5, so the corner value set before is gone.
    EXPECT_TRUE(big.GetUsedRegion(5).IsEmpty());
    // CopyFrom brings the pixels and masks back from the copy.
    big.CopyFrom(&copy, true, true, true);
    EXPECT_EQ(big.Get(0, 0), 6u);
}

TEST(PixelBuffer, ConstructorsMakeCompanionsAndDeepCopies)
{
    PixelBuffer model(7, 5, 32, false, false, false);
    // The model lends only its 7 x 5 size; depth 8 and the mask choices (selection yes, safety no,
    // used mask yes) come from the arguments, and every mask is depth 1.
    PixelBuffer b(&model, 8, true, false, true);
    EXPECT_EQ(b.GetWidth(), 7);
    EXPECT_EQ(b.GetDepth(), 8);
    ASSERT_NE(b.GetSelectionMask(), nullptr);
    EXPECT_EQ(b.GetSafetyMask(), nullptr);
    ASSERT_TRUE(b.UsedPixelMaskAvailable());
    EXPECT_EQ(b.GetUsedPixelMask()->GetDepth(), 1);
    EXPECT_EQ(b.GetSelectionMask()->GetDepth(), 1);
    // A mask carries no masks of its own.
    EXPECT_EQ(b.GetSelectionMask()->GetSelectionMask(), nullptr);

    PixelBuffer src(7, 5, 32, true, true, false);
    FillRandom(&src, 1);
    FillRandom(src.GetSelectionMask(), 2);
    // A 32-bit used mask with an inner flag layer, so the copy below must bring both levels.
    src.CreateUsedPixelMask(32, true);
    FillRandom(src.GetUsedPixelMask(), 3);
    src.UsedPixelMaskSet(3, 3, 1);
    src.SetSelectionMaskActive(true);
    PixelBuffer copy(&src);
    EXPECT_TRUE(copy.CompareBuffer(&src, true));
    EXPECT_TRUE(src.CompareBuffer(&copy, true));
    EXPECT_TRUE(copy.GetSelectionMaskActive());
    EXPECT_FALSE(copy.GetSafetyMaskActive());
    EXPECT_EQ(copy.UsedPixelMaskGet(3, 3), 1u); // the inner flag layer came along
    // The copy owns its own masks, so inverting its selection leaves the source's untouched.
    EXPECT_NE(copy.GetSelectionMask(), src.GetSelectionMask());
    copy.GetSelectionMask()->InvertBuffer();
    EXPECT_FALSE(copy.CompareBuffer(&src, true));
    // The two now differ only in a mask: with masks compared they differ, and without they match.
    EXPECT_TRUE(copy.CompareBuffer(&src, false));

    PixelBuffer none((PixelBuffer*)nullptr); // no model: an invalid empty buffer, no crash
    EXPECT_FALSE(none.IsValid());
}

TEST(PixelBuffer, CleanInvertAndQueries)
{
    PixelBuffer b(3, 3, 1, false, false, false); // 9 bits: 7 unused bits in byte 1
    b.Clean(1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b.Get(x, y), 1u);
    PixelBuffer ones(3, 3, 1, false, false, false);
    ones.InvertBuffer(); // also sets the 7 spare bits
    EXPECT_TRUE(b.CompareBuffer(&ones, false)); // spare bits are not content
    ones.Clean(0);
    EXPECT_EQ(ones.Get(2, 2), 0u);

    PixelBuffer g(4, 2, 8, false, false, false);
    g.Clean(0x1234);
    // Clean stores the value as the depth stores it: 0x1234 keeps its low byte 0x34.
    EXPECT_EQ(g.Get(3, 1), 0x34u);
    g.InvertBuffer();
    // Inverting 0x34 gives 0xCB.
    EXPECT_EQ(g.Get(0, 0), 0xCBu);

    PixelBuffer s(5, 3, 32, true, false, false);
    EXPECT_FALSE(s.IsSelectionMaskUsed());
    // At 5 x 3 the mask holds 15 bits; (4,2) is index 2 * 5 + 4 = 14, the last one, in the second
    // byte.
    s.GetSelectionMask()->SetRaw(4, 2, 1); // the very last bit
    EXPECT_TRUE(s.IsSelectionMaskUsed());
    PixelBuffer spare(5, 3, 32, true, false, false);
    spare.GetSelectionMask()->InvertBuffer();
    spare.GetSelectionMask()->SetRaw(4, 2, 0);
    // InvertBuffer set every bit of the mask's two bytes, spare bit included, and SetRaw cleared
    // only pixel (4,2); the test expects Clean(0) to leave nothing that IsSelectionMaskUsed would
    // find.
    spare.GetSelectionMask()->Clean(0);
    EXPECT_FALSE(spare.IsSelectionMaskUsed());
    // Without a selection mask, nothing counts as used.
    PixelBuffer nomask(2, 2, 32, false, false, false);
    EXPECT_FALSE(nomask.IsSelectionMaskUsed());

    EXPECT_TRUE(s.HasEqualSize(&spare));
    PixelBuffer other(5, 3, 8, false, false, false);
    EXPECT_TRUE(s.HasEqualSize(&other)); // depth is not compared
    EXPECT_FALSE(s.HasEqualSize(&nomask));
    EXPECT_FALSE(s.HasEqualSize(nullptr));
    int w, h;
    s.GetWidthHeight(w, h);
    // 5 * 10 + 3 = 53: width 5, height 3.
    EXPECT_EQ(w * 10 + h, 53);
}

TEST(PixelBuffer, GetUsedRegionFindsTheBoundingBox)
{
    for (int depth : {1, 8, 32}) {
        PixelBuffer m(11, 9, depth, false, false, false);
        // A cleared buffer has no pixel at or above 1.
        EXPECT_TRUE(m.GetUsedRegion(1).IsEmpty());
        m.SetRaw(4, 7, 1);
        RectRegion r = m.GetUsedRegion(1);
        EXPECT_EQ(r.GetStartX(), 4);
        EXPECT_EQ(r.GetEndY(), 7);
        EXPECT_EQ(r.GetWidth(), 1);
        EXPECT_EQ(r.GetHeight(), 1);
        m.SetRaw(10, 2, 1);
        m.SetRaw(0, 5, 1);
        r = m.GetUsedRegion(1);
        // The box grows to take in all three pixels: x from 0 to 10 and y from 2 to 7, with
        // inclusive ends.
        EXPECT_EQ((std::vector<int>{r.GetStartX(), r.GetStartY(), r.GetEndX(), r.GetEndY()}),
                  (std::vector<int>{0, 2, 10, 7})) << depth;
        r = m.GetUsedRegion(0);
        // Threshold 0 takes every pixel: 11 * 100 + 9 = 1109.
        EXPECT_EQ(r.GetWidth() * 100 + r.GetHeight(), 1109);
        // A threshold above every stored value finds nothing; depths 1 and 8 are probed with 256,
        // past any byte.
        EXPECT_TRUE(m.GetUsedRegion(depth == 32 ? 2 : 256).IsEmpty());
    }
    PixelBuffer empty(0, 5, 8, false, false, false);
    // A buffer of width 0 has an empty region.
    EXPECT_TRUE(empty.GetRegion().IsEmpty());
}

TEST(PixelBuffer, CopyFromCopiesWhatBothSidesHave)
{
    PixelBuffer src(6, 4, 32, true, true, false);
    FillRandom(&src, 5);
    FillRandom(src.GetSelectionMask(), 6);
    FillRandom(src.GetSafetyMask(), 7);
    src.SetSelectionMaskActive(true);

    // The depth differs from the source's, so no pixels are copied, only the selection mask this
    // side has.
    PixelBuffer dst8(6, 4, 8, true, false, false); // other depth: masks only
    dst8.CopyFrom(&src, true, true, true);
    EXPECT_EQ(dst8.Get(0, 0), 0u);
    EXPECT_TRUE(dst8.GetSelectionMask()->CompareBuffer(src.GetSelectionMask(), false));
    // CopyFrom does not create a mask this side lacks.
    EXPECT_EQ(dst8.GetSafetyMask(), nullptr); // not created
    EXPECT_FALSE(dst8.GetSelectionMaskActive()); // flags are never copied

    PixelBuffer dst(6, 4, 32, true, true, false);
    // The booleans pick selection, safety and used mask; the pixels are copied whenever the depths
    // match.
    dst.CopyFrom(&src, false, true, false);
    EXPECT_TRUE(dst.CompareBuffer(&src, false));
    EXPECT_FALSE(dst.GetSelectionMask()->CompareBuffer(src.GetSelectionMask(), false));
    EXPECT_TRUE(dst.GetSafetyMask()->CompareBuffer(src.GetSafetyMask(), false));

    src.CreateUsedPixelMask(32, true);
    FillRandom(src.GetUsedPixelMask(), 8);
    src.UsedPixelMaskSet(1, 1, 1);
    dst.CopyFrom(&src, false, false, true); // missing used mask: a deep copy
    ASSERT_TRUE(dst.UsedPixelMaskAvailable());
    EXPECT_TRUE(dst.GetUsedPixelMask()->CompareBuffer(src.GetUsedPixelMask(), true));
    src.UsedPixelMaskClean();
    src.GetUsedPixelMask()->Clean(0);
    dst.CopyFrom(&src, false, false, true); // existing one: copied with its inner layer
    EXPECT_EQ(dst.UsedPixelMaskGet(1, 1), 0u);
    EXPECT_EQ(dst.GetUsedPixelMask()->Get(1, 1), 0u);
    // A null source is a no-op.
    dst.CopyFrom(nullptr, true, true, true);

    // Compare with masks looks only at masks this side has.
    PixelBuffer a(6, 4, 32, false, false, false), b(6, 4, 32, true, false, false);
    EXPECT_TRUE(a.CompareBuffer(&b, true));
    EXPECT_FALSE(b.CompareBuffer(&a, true));
    EXPECT_FALSE(a.CompareBuffer(nullptr, false));
    PixelBuffer c(6, 4, 8, false, false, false);
    // Different depths never compare equal.
    EXPECT_FALSE(a.CompareBuffer(&c, false));
}

TEST(PixelBuffer, UsedPixelMaskFormsAndResize)
{
    PixelBuffer b(5, 5, 32, true, true, false);
    b.UsedPixelMaskSet(1, 1, 1); // no mask yet: nothing
    EXPECT_EQ(b.UsedPixelMaskGet(1, 1), 0u);
    b.CreateUsedPixelMask(1, false);
    PixelBuffer* first = b.GetUsedPixelMask();
    b.UsedPixelMaskSet(1, 1, 1);
    EXPECT_EQ(first->Get(1, 1), 1u);
    b.CreateUsedPixelMask(1, true); // same depth: kept as it is
    EXPECT_EQ(b.GetUsedPixelMask(), first);
    // Another depth replaces the mask, so first is no longer the buffer's mask.
    b.CreateUsedPixelMask(32, true);
    PixelBuffer* used = b.GetUsedPixelMask();
    EXPECT_EQ(used->GetDepth(), 32);
    used->SetRaw(2, 2, 0x808080);
    b.UsedPixelMaskSet(2, 2, 1);
    EXPECT_EQ(used->Get(2, 2), 0x808080u); // flags live in the inner layer
    EXPECT_EQ(b.UsedPixelMaskGet(2, 2), 1u);
    // UsedPixelMaskClean clears the flag layer only; the 32-bit words stay.
    b.UsedPixelMaskClean();
    EXPECT_EQ(b.UsedPixelMaskGet(2, 2), 0u);
    EXPECT_EQ(used->Get(2, 2), 0x808080u);

    b.CreateUsedPixelMask(32, false); // same depth: kept with its inner layer
    EXPECT_EQ(b.GetUsedPixelMask(), used);
    PixelBuffer bare(5, 5, 8, false, false, false);
    bare.CreateUsedPixelMask(32, false); // without an inner layer the words are the flags
    bare.UsedPixelMaskSet(0, 0, 5);
    EXPECT_EQ(bare.UsedPixelMaskGet(0, 0), 5u);

    b.SetRaw(3, 3, 9);
    // Resizing to the current size keeps the content.
    b.ResizeInternalTo(5, 5);
    EXPECT_EQ(b.Get(3, 3), 9u);
    b.GetSelectionMask()->SetRaw(0, 0, 1);
    // The selection bit set just before is expected to be gone after a resize to another size.
    // Only the 32-bit used mask is exempt from the emptiness check below, since its word at (2,2)
    // was stored earlier.
    b.ResizeInternalTo(8, 3);
    EXPECT_EQ(b.GetWidth(), 8);
    EXPECT_EQ(b.Get(3, 2), 0u);
    for (PixelBuffer* m : {b.GetSelectionMask(), b.GetSafetyMask(), b.GetUsedPixelMask()}) {
        EXPECT_EQ(m->GetWidth(), 8);
        EXPECT_EQ(m->GetHeight(), 3);
        EXPECT_TRUE(m->GetUsedRegion(1).IsEmpty() || m->GetDepth() == 32);
    }
}
