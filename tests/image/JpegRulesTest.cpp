// The rules every JPEG stream is read by: what its scans cost, which
// warnings stop reading, and the refusal of scans beyond the limit.
#include "JpegRules.h"

#include "ImageFileFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A decompressor under the rules, destroyed at the end of its scope.
struct RuledDecompressor
{
    jpeg_decompress_struct info;
    JpegRules rules;
    RuledDecompressor()
    {
        rules.Install((j_common_ptr)&info);
        jpeg_create_decompress(&info);
    }
    ~RuledDecompressor() { jpeg_destroy_decompress(&info); }
};

// Decodes a whole stream; false when the rules stopped it. Holds no object
// with a destructor: the rules jump out of it.
bool DecodeRuled(RuledDecompressor* d, const QByteArray* bytes, unsigned char* row)
{
    if (setjmp(d->rules.m_Jump))
        return false;
    jpeg_abort_decompress(&d->info);
    d->rules.StartStream(&d->info);
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(bytes->constData()), (unsigned long)bytes->size());
    jpeg_read_header(&d->info, TRUE);
    jpeg_start_decompress(&d->info);
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW rows = row;
        jpeg_read_scanlines(&d->info, &rows, 1);
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

std::vector<unsigned char> RulesSamples(int width, int height, int components)
{
    std::vector<unsigned char> samples((size_t)width * height * components);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (unsigned char)(i * 7 % 253);
    return samples;
}

QByteArray RulesProgressive(int width, int height, int components)
{
    return Fixture::ProgressiveJpeg(width, height, components, RulesSamples(width, height, components));
}

// A colour picture in libjpeg's progression with a restart after every
// MCU, of samples an entropy coder keeps no long runs of.
QByteArray RestartProgressive(int width, int height)
{
    std::vector<unsigned char> samples((size_t)width * height * 3);
    uint32_t seed = 12345;
    for (unsigned char& s : samples) {
        seed = seed * 1103515245u + 12345u;
        s = (unsigned char)(seed >> 24);
    }
    return Fixture::RestartJpeg(width, height, 3, samples);
}

// Fill bytes before every marker but the start: restarts inside the coded
// data, tables, frame, scan headers and the end.
QByteArray WithFillBytes(const QByteArray& stream)
{
    QByteArray filled = stream.left(2);
    for (qsizetype i = 2; i < stream.size(); i++) {
        const unsigned char next = i + 1 < stream.size() ? (unsigned char)stream[i + 1] : 0;
        if ((unsigned char)stream[i] == 0xFF && next != 0x00 && next != 0xFF)
            filled += "\xff\xff\xff";
        filled += stream[i];
    }
    return filled;
}

} // namespace

// Each scan costs the blocks it passes over; the cost of every stream read
// on one decompressor adds up. Worked out by hand: grey 40 x 24 is 5 x 3
// blocks, in libjpeg's progression 6 scans of them. Colour 48 x 32 with
// chroma halved both ways is 6 x 4 luma blocks and 3 x 2 of each chroma; its
// progression has two DC scans of all three (6 MCUs of 6 blocks), four of
// luma alone and two of each chroma: 72 + 96 + 24. Its sequential form is
// one scan of all three: 36.
TEST(JpegRules, ScansCostTheBlocksTheyPassOver)
{
    const std::vector<unsigned char> colour = RulesSamples(48, 32, 3);
    QTemporaryDir dir;
    ASSERT_TRUE(Fixture::WriteJpeg(dir.filePath("sequential.jpg"), 48, 32, 3, colour));
    const QByteArray sequential = Fixture::ReadBytes(dir.filePath("sequential.jpg"));
    const struct { const char* name; QByteArray bytes; uint64_t blocks; } cases[] = {
        {"grey progressive", RulesProgressive(40, 24, 1), 90},
        {"colour progressive", RulesProgressive(48, 32, 3), 192},
        {"colour sequential", sequential, 36},
    };
    RuledDecompressor all;
    uint64_t sum = 0;
    std::vector<unsigned char> row(48 * 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuledDecompressor one;
        ASSERT_TRUE(DecodeRuled(&one, &c.bytes, row.data()));
        EXPECT_EQ(one.rules.GetScanBlocks(), c.blocks);
        EXPECT_EQ(one.rules.GetRefusal(), JpegRules::NotRefused);
        // The same stream twice on one decompressor counts twice.
        ASSERT_TRUE(DecodeRuled(&all, &c.bytes, row.data()));
        ASSERT_TRUE(DecodeRuled(&all, &c.bytes, row.data()));
        sum += 2 * c.blocks;
        EXPECT_EQ(all.rules.GetScanBlocks(), sum);
    }
}

// Reading stops at the warnings that say data is made up or built on
// nothing, and goes on past padding; a stream of more scans than the limit
// is refused for its scans, which the thread's count of such refusals
// tells (damage does not add to it).
TEST(JpegRules, DamageAndScansBeyondTheLimitStopReading)
{
    const QByteArray whole = RulesProgressive(40, 24, 1);
    const qsizetype lastScan = whole.lastIndexOf("\xff\xda");
    ASSERT_GT(lastScan, 0);
    QByteArray padded = whole, marked = whole.left(lastScan + 20) + "\xff\xd9";
    padded.insert(whole.indexOf("\xff\xda"), QByteArray(2, '\0'));
    QByteArray dcless = Fixture::ReadBytes(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                                           + "/fuzz/regressions/JpegFuzz/jpeg-progressive-without-dc-scans.jpg");
    ASSERT_FALSE(dcless.isEmpty());
    // Every coefficient refined a bit at a time: 704 scans.
    std::vector<std::array<int, 5>> script;
    for (int k = 0; k < 64; k++)
        for (int bit = 10; bit >= 0; bit--)
            script.push_back({0, k, k, bit == 10 ? 0 : bit + 1, bit});
    const QByteArray scans = Fixture::ProgressiveJpeg(16, 16, 1, RulesSamples(16, 16, 1), script);

    const struct { const char* name; QByteArray bytes; JpegRules::Refusal refusal; } cases[] = {
        {"whole", whole, JpegRules::NotRefused},
        {"padded before its first scan", padded, JpegRules::NotRefused},
        {"cut in its last scan", whole.left(lastScan + 20), JpegRules::Damaged},
        {"ended by a marker in its last scan", marked, JpegRules::Damaged},
        {"without its DC scans", dcless, JpegRules::Damaged},
        {"704 scans", scans, JpegRules::TooManyScans},
    };
    std::vector<unsigned char> row(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int refusals = JpegRules::GetScanRefusals();
        RuledDecompressor d;
        testing::internal::CaptureStderr();
        const bool read = DecodeRuled(&d, &c.bytes, row.data());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, c.refusal == JpegRules::NotRefused);
        EXPECT_EQ(d.rules.GetRefusal(), c.refusal);
        EXPECT_EQ(JpegRules::GetScanRefusals() - refusals, c.refusal == JpegRules::TooManyScans ? 1u : 0u);
    }
}

// The walk before decoding counts what decoding counts, scan for scan:
// the real files of every encoder at hand, a stream of restarts and fill
// bytes; a stream it cannot follow to its end is left to decoding; one
// beyond the budget, or the scan limit, is over at the scan that passes it.
// From a file it reads in blocks (the large stream spans several) and
// leaves the position where it was.
TEST(JpegRules, TheWalkBeforeDecodingCountsTheScansDecodingCounts)
{
    const QString source = QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"));
    struct Case {
        std::string name;
        QByteArray bytes;
        bool decodes, ended, over;
        int scans; // counted by the walk; 0: as decoding counts them
    };
    std::vector<Case> cases;
    QDir real(source + "/tests/image/data/jpeg");
    for (const QString& name : real.entryList({"*.jpg"}, QDir::Files))
        cases.push_back({name.toStdString(), Fixture::ReadBytes(real.filePath(name)), true, true, false, 0});
    ASSERT_GE(cases.size(), 8u);
    const QByteArray restarts = RestartProgressive(640, 480);
    ASSERT_GT(restarts.size(), 2 * 64 * 1024);
    const QByteArray grey = RulesProgressive(40, 24, 1);
    const qsizetype lastScan = grey.lastIndexOf("\xff\xda");
    std::vector<std::array<int, 5>> script;
    for (int k = 0; k < 64; k++)
        for (int bit = 10; bit >= 0; bit--)
            script.push_back({0, k, k, bit == 10 ? 0 : bit + 1, bit});
    cases.push_back({"restarts", restarts, true, true, false, 0});
    cases.push_back({"restarts and fill bytes", WithFillBytes(restarts), true, true, false, 0});
    cases.push_back({"cut in its last scan", grey.left(lastScan + 20), false, false, false, 6});
    cases.push_back({"no JPEG", QByteArray("GIF89a\xff\xd9", 8), false, false, false, 0});
    cases.push_back({"499 scans over 16384 x 16384",
                     Fixture::ReadBytes(source + "/fuzz/regressions/JpegFuzz/jpeg-arithmetic-499-scans-flat-16384.jpg"),
                     false, false, true, 26});
    cases.push_back({"704 scans", Fixture::ProgressiveJpeg(16, 16, 1, RulesSamples(16, 16, 1), script), false, false,
                     true, 501});
    QTemporaryDir dir;
    std::vector<unsigned char> row(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.constData());
        const JpegRules::Walk walk = JpegRules::WalkScans(data, size_t(c.bytes.size()), JpegRules::ScanBlockBudget);
        EXPECT_EQ(walk.ended, c.ended);
        EXPECT_EQ(walk.over, c.over);
        if (c.decodes) {
            RuledDecompressor d;
            ASSERT_TRUE(DecodeRuled(&d, &c.bytes, row.data()));
            EXPECT_EQ(walk.blocks, d.rules.GetScanBlocks());
            EXPECT_EQ(walk.scans, d.info.input_scan_number);
        } else {
            EXPECT_EQ(walk.scans, c.scans);
        }
        // The same from a file, from a position past other bytes.
        const QString path = dir.filePath("stream");
        ASSERT_TRUE(Fixture::WriteBytes(path, "lead" + c.bytes));
        std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.toLocal8Bit().constData(), "rb"), &fclose);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseek(file.get(), 4, SEEK_SET), 0);
        const JpegRules::Walk read = JpegRules::WalkScans(file.get(), JpegRules::ScanBlockBudget);
        EXPECT_EQ(ftell(file.get()), 4);
        EXPECT_EQ(read.blocks, walk.blocks);
        EXPECT_EQ(read.scans, walk.scans);
        EXPECT_EQ(read.ended, walk.ended);
        EXPECT_EQ(read.over, walk.over);
        // Refused, and counted as a refusal for its scans, only when over.
        const unsigned int refusals = JpegRules::GetScanRefusals();
        JpegRules rules;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rules.AdmitStream(data, size_t(c.bytes.size())), !c.over);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rules.GetRefusal(), c.over ? JpegRules::TooManyScans : JpegRules::NotRefused);
        EXPECT_EQ(JpegRules::GetScanRefusals() - refusals, c.over ? 1u : 0u);
    }

    // Earlier streams' scans leave less of the budget: the first 25 scans
    // of 26 over 16384 x 16384 fit it exactly, and not after any other
    // stream read by the same rules (the pieces of one TIFF).
    const QByteArray passes
        = Fixture::ReadBytes(source + "/fuzz/regressions/JpegFuzz/jpeg-arithmetic-26-scans-flat-16384.jpg");
    qsizetype last = -1;
    for (int scan = 0; scan < 26; scan++)
        last = passes.indexOf("\xff\xda", last + 1);
    ASSERT_GT(last, 0);
    // Ended where the 26th scan would start: without its end marker an
    // arithmetic-coded stream is damage.
    const QByteArray fits = passes.left(last) + "\xff\xd9";
    const auto* fitting = reinterpret_cast<const unsigned char*>(fits.constData());
    JpegRules fresh;
    EXPECT_TRUE(fresh.AdmitStream(fitting, size_t(fits.size())));
    // So do earlier streams walked and not yet decoded.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.AdmitStream(reinterpret_cast<const unsigned char*>(grey.constData()), size_t(grey.size())));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.GetRefusal(), JpegRules::TooManyScans);
    RuledDecompressor after;
    ASSERT_TRUE(DecodeRuled(&after, &grey, row.data()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(after.rules.AdmitStream(fitting, size_t(fits.size())));
    testing::internal::GetCapturedStderr();
}
