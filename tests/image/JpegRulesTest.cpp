// The rules every JPEG stream is read by: what its scans cost, which
// warnings stop reading, and the refusal of scans beyond the limit.
#include "JpegRules.h"

#include "ImageFileFixtures.h"

#include <jerror.h>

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

// Decodes a whole stream into row, made as wide as the stream's rows;
// false when the rules stopped it. Without toEnd as the program's roads
// read: the rows, and nothing the rows do not need. Holds no object with a
// destructor: the rules jump out of it.
bool DecodeRuled(RuledDecompressor* d, const QByteArray* bytes, std::vector<unsigned char>* row, bool toEnd = true)
{
    if (setjmp(d->rules.m_Jump))
        return false;
    jpeg_abort_decompress(&d->info);
    d->rules.StartStream(&d->info);
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(bytes->constData()), (unsigned long)bytes->size());
    jpeg_read_header(&d->info, TRUE);
    jpeg_start_decompress(&d->info);
    const size_t width = (size_t)d->info.output_width * (size_t)d->info.output_components;
    if (row->size() < width)
        row->resize(width);
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW rows = row->data();
        jpeg_read_scanlines(&d->info, &rows, 1);
    }
    if (toEnd)
        jpeg_finish_decompress(&d->info);
    return true;
}

QByteArray Inserted(QByteArray bytes, qsizetype at, const QByteArray& segment)
{
    return bytes.insert(at, segment);
}

QByteArray Replaced(QByteArray bytes, qsizetype at, const QByteArray& with)
{
    return bytes.replace(at, with.size(), with);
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
        ASSERT_TRUE(DecodeRuled(&one, &c.bytes, &row));
        EXPECT_EQ(one.rules.GetScanBlocks(), c.blocks);
        EXPECT_EQ(one.rules.GetRefusal(), JpegRules::NotRefused);
        // The same stream twice on one decompressor counts twice.
        ASSERT_TRUE(DecodeRuled(&all, &c.bytes, &row));
        ASSERT_TRUE(DecodeRuled(&all, &c.bytes, &row));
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
        const bool read = DecodeRuled(&d, &c.bytes, &row);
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
    cases.push_back({"restarts and fill bytes", Fixture::JpegWithFillBytes(restarts, 3), true, true, false, 0});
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
            ASSERT_TRUE(DecodeRuled(&d, &c.bytes, &row));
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
    ASSERT_TRUE(DecodeRuled(&after, &grey, &row));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(after.rules.AdmitStream(fitting, size_t(fits.size())));
    testing::internal::GetCapturedStderr();
}

// The walk reads a stream segment by segment as libjpeg's decompressor
// does. Each case puts a segment into a whole colour stream (or changes one)
// and says what libjpeg does with it under the rules alone, read as the
// program's roads read (the picture opens, or not; a stream whose end or
// missing scans only the walk can tell opens), and what the walk says
// before decoding:
// nothing (0), or damage with libjpeg's message for it (-1: a component in
// no scan), and its first parameter. Where libjpeg stops before the scans
// make the picture whole, the walk refuses, and so it does anywhere in a
// picture of many scans, which libjpeg reads to its end before the first
// row; a picture of one scan is read without what follows it, and the walk
// leaves what follows to decoding. Whatever the walk
// follows to the end is counted as decoding counts it.
TEST(JpegRules, TheWalkReadsEachSegmentAsLibjpegDoes)
{
    const std::vector<unsigned char> samples = RulesSamples(48, 32, 3);
    const QByteArray progressive = RulesProgressive(48, 32, 3);
    QTemporaryDir dir;
    ASSERT_TRUE(Fixture::WriteJpeg(dir.filePath("sequential.jpg"), 48, 32, 3, samples));
    const QByteArray sequential = Fixture::ReadBytes(dir.filePath("sequential.jpg"));
    const QByteArray apart = Fixture::ProgressiveJpegByComponent(48, 32, samples);
    static const jpeg_scan_info scanAComponent[]
        = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    const QByteArray sequentialApart = Fixture::JpegInMemory(48, 32, 3, samples, [](jpeg_compress_struct& info) {
        info.scan_info = scanAComponent;
        info.num_scans = 3;
    });
    const QByteArray arithmetic = Fixture::ReadBytes(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                                                     + "/tests/image/data/jpeg/cjpeg-arithmetic-progressive.jpg");
    const qsizetype frame = progressive.indexOf("\xff\xc2"), firstScan = progressive.indexOf("\xff\xda"),
                    secondScan = progressive.indexOf("\xff\xda", firstScan + 2), end = progressive.size() - 2;
    ASSERT_GT(frame, 0);
    ASSERT_GT(secondScan, firstScan);
    ASSERT_EQ(progressive.mid(secondScan + 4, 2), QByteArray("\x01\x01", 2)); // an AC scan of luma
    const QByteArray frameSegment = progressive.mid(frame, Fixture::JpegSegmentEnd(progressive, frame) - frame);
    const QByteArray firstScanSegment
        = progressive.mid(firstScan, Fixture::JpegSegmentEnd(progressive, firstScan) - firstScan);
    const QByteArray table(64, '\x01');
    // Put before the first scan, after the frame.
    const auto atStart = [&](const QByteArray& segment) { return Inserted(progressive, firstScan, segment); };
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool opens;
        int why, parm;
    } cases[] = {
        // Skipped by their length less its own two bytes, none below two.
        {"application data of length 0", atStart(QByteArray("\xff\xe1\x00\x00", 4)), true, 0, 0},
        {"application data of length 1", atStart(QByteArray("\xff\xe1\x00\x01", 4)), true, 0, 0},
        {"JFIF's segment of length 0", atStart(QByteArray("\xff\xe0\x00\x00", 4)), true, 0, 0},
        {"Adobe's segment of length 1", atStart(QByteArray("\xff\xee\x00\x01", 4)), true, 0, 0},
        {"a comment of length 0", atStart(QByteArray("\xff\xfe\x00\x00", 4)), true, 0, 0},
        {"a line count", atStart(QByteArray("\xff\xdc\x00\x04\x00\x20", 6)), true, 0, 0},
        // Markers without a length, and segments whose contents fill them.
        {"a temporary and a restart marker", atStart(QByteArray("\xff\x01\xff\xd0", 4)), true, 0, 0},
        {"empty table segments", atStart(QByteArray("\xff\xc4\x00\x02\xff\xdb\x00\x02", 8)), true, 0, 0},
        {"a 16-bit quantisation table", atStart(QByteArray("\xff\xdb\x00\x83\x13", 5) + QByteArray(128, '\x00')), true,
         0, 0},
        {"a restart interval", atStart(QByteArray("\xff\xdd\x00\x04\x00\x00", 6)), true, 0, 0},
        {"arithmetic conditioning", atStart(QByteArray("\xff\xcc\x00\x04\x00\x10", 6)), true, 0, 0},
        {"no end marker", progressive.chopped(2), true, 0, 0},
        // Stopped at with an error before any scan is decoded.
        {"a Huffman segment of length 0", atStart(QByteArray("\xff\xc4\x00\x00", 4)), false, JERR_BAD_LENGTH, 0},
        {"a Huffman segment ending in a table",
         atStart(QByteArray("\xff\xc4\x00\x12\x00", 5) + QByteArray(16, '\x00') + "\xff\xc4\x00\x02"), false,
         JERR_BAD_LENGTH, 0},
        {"more Huffman codes than the segment holds",
         atStart(QByteArray("\xff\xc4\x00\x14\x00\x02", 6) + QByteArray(17, '\x00')), false, JERR_BAD_HUFF_TABLE, 0},
        {"a Huffman table in slot 4", atStart(QByteArray("\xff\xc4\x00\x14\x14\x01", 6) + QByteArray(16, '\x00')),
         false, JERR_DHT_INDEX, 4},
        {"a quantisation segment of length 0", atStart(QByteArray("\xff\xdb\x00\x00", 4)), false, JERR_BAD_LENGTH, 0},
        {"a quantisation table in slot 4", atStart(QByteArray("\xff\xdb\x00\x43\x04", 5) + table), false,
         JERR_DQT_INDEX, 4},
        {"a quantisation table a value short", atStart(QByteArray("\xff\xdb\x00\x42\x00", 5) + table.left(63)), false,
         JERR_BAD_LENGTH, 0},
        {"a restart interval of length 5", atStart(QByteArray("\xff\xdd\x00\x05\x00\x00\x00", 7)), false,
         JERR_BAD_LENGTH, 0},
        {"conditioning in slot 32", atStart(QByteArray("\xff\xcc\x00\x04\x20\x00", 6)), false, JERR_DAC_INDEX, 32},
        {"conditioning bounds crossed", atStart(QByteArray("\xff\xcc\x00\x04\x00\x05", 6)), false, JERR_DAC_VALUE,
         5},
        {"a reserved marker", atStart(QByteArray("\xff\x02", 2)), false, JERR_UNKNOWN_MARKER, 0x02},
        {"a hierarchical marker", atStart(QByteArray("\xff\xde\x00\x02", 4)), false, JERR_UNKNOWN_MARKER, 0xde},
        {"an extension marker", atStart(QByteArray("\xff\xf0\x00\x02", 4)), false, JERR_UNKNOWN_MARKER, 0xf0},
        {"a lossless frame", atStart(QByteArray("\xff\xc3\x00\x02", 4)), false, JERR_SOF_UNSUPPORTED, 0xc3},
        {"a second start", atStart(QByteArray("\xff\xd8", 2)), false, JERR_SOI_DUPLICATE, 0},
        {"a second frame", Inserted(progressive, frame, frameSegment), false, JERR_SOF_DUPLICATE, 0},
        {"a scan header a byte long",
         Replaced(progressive, firstScan + 3, QByteArray(1, char(progressive[firstScan + 3] + 1))), false,
         JERR_BAD_LENGTH, 0},
        {"a scan of a component not in the frame", Replaced(progressive, firstScan + 5, "\x09"), false,
         JERR_BAD_COMPONENT_ID, 9},
        {"a band that ends before it starts", Replaced(progressive, secondScan + 7, QByteArray("\x05\x01", 2)), false,
         JERR_BAD_PROGRESSION, 5},
        {"the end after the frame", progressive.left(firstScan) + "\xff\xd9", false, JERR_SOF_NO_SOS, 0},
        // Damage: scans missing, or out of order. libjpeg opens those it
        // makes up without a word, which the walk alone says are damage.
        {"the first scan twice", Inserted(progressive, secondScan, firstScanSegment), false, JWRN_BOGUS_PROGRESSION,
         0},
        {"cut between scans", progressive.left(progressive.lastIndexOf("\xff\xda")), true, JWRN_JPEG_EOF, 0},
        {"no chroma scans", Fixture::JpegWithoutScansOf(apart, {2, 3}), true, -1, 1},
        {"arithmetic without its end marker", arithmetic.chopped(2), true, JWRN_JPEG_EOF, 0},
        // Before the frame libjpeg stops with nothing decoded, whatever it
        // met: the walk leaves that to it.
        {"a scan before the frame", Inserted(progressive, 2, firstScanSegment), false, 0, 0},
        {"a Huffman segment of length 0 before the frame",
         Inserted(progressive, 2, QByteArray("\xff\xc4\x00\x00", 4)), false, 0, 0},
        // After scans that made the picture whole: progressive pictures are
        // read to their end, sequential ones not past their only scan.
        {"a Huffman segment of length 0 at the end", Inserted(progressive, end, QByteArray("\xff\xc4\x00\x00", 4)),
         false, JERR_BAD_LENGTH, 0},
        {"a reserved marker after a scan a component",
         Inserted(sequentialApart, sequentialApart.size() - 2, QByteArray("\xff\x02", 2)), false,
         JERR_UNKNOWN_MARKER, 0x02},
        {"bytes that are no marker after a scan a component",
         Inserted(sequentialApart, sequentialApart.size() - 2, "junk"), true, 0, 0},
        {"a Huffman segment of length 0 after the scan",
         Inserted(sequential, sequential.size() - 2, QByteArray("\xff\xc4\x00\x00", 4)), true, 0, 0},
        {"a second scan after the only one", Inserted(sequential, sequential.size() - 2, firstScanSegment), true, 0, 0},
    };
    std::vector<unsigned char> row(48 * 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.constData());
        const JpegRules::Walk walk = JpegRules::WalkScans(data, size_t(c.bytes.size()), JpegRules::ScanBlockBudget);
        RuledDecompressor d;
        testing::internal::CaptureStderr();
        const bool opens = DecodeRuled(&d, &c.bytes, &row, false);
        JpegRules rules;
        const bool admitted = rules.AdmitStream(data, size_t(c.bytes.size()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(walk.damaged, c.why != 0);
        EXPECT_EQ(walk.why, c.why);
        EXPECT_EQ(walk.parms[0], c.parm);
        EXPECT_FALSE(walk.over);
        EXPECT_EQ(admitted, c.why == 0);
        EXPECT_EQ(rules.GetRefusal(), c.why == 0 ? JpegRules::NotRefused : JpegRules::Damaged);
        if (c.why != 0)
            EXPECT_NE(said.find("; the file is not read"), std::string::npos) << said;
        if (opens && walk.ended) {
            EXPECT_EQ(walk.scans, d.info.input_scan_number);
            EXPECT_EQ(walk.blocks, d.rules.GetScanBlocks());
        }
    }
}
