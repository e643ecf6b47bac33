// The coded data of arithmetic-coded scans, followed by the walk before
// decoding as libjpeg decodes it: libjpeg's own streams are followed to
// their end, and a bad code is claimed only where libjpeg warns of one.
#include "JpegArithmeticFollower.h"
#include "JpegRules.h"

#include "ImageFileFixtures.h"

#include <jerror.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// libjpeg's own table of probability estimates, which the follower keeps a
// copy of.
extern "C" const long jpeg_aritab[];

namespace {

// A decompressor under the rules, destroyed at the end of its scope.
struct ArithmeticDecompressor
{
    jpeg_decompress_struct info;
    JpegRules rules;
    ArithmeticDecompressor()
    {
        rules.Install((j_common_ptr)&info);
        jpeg_create_decompress(&info);
    }
    ~ArithmeticDecompressor() { jpeg_destroy_decompress(&info); }
};

// Decodes a stream as the program's roads read it (every row, nothing
// after) into row, made as wide as the stream's rows; false when the rules
// stopped it, the warning or error that did in info.err->msg_code. Holds no
// object with a destructor: the rules jump out of it.
bool DecodeArithmetic(ArithmeticDecompressor* d, const QByteArray* bytes, std::vector<unsigned char>* row)
{
    if (setjmp(d->rules.m_Jump))
        return false;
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
    return true;
}

JpegRules::Walk WalkOf(const QByteArray& bytes)
{
    return JpegRules::WalkScans(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
                                JpegRules::ScanBlockBudget);
}

// Soft gradients with grain: coefficients of every size, runs of zeros and
// long magnitudes alike.
std::vector<unsigned char> GrainSamples(int width, int height, int components, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> samples((size_t)width * height * components);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++) {
                const int grain = int(random() % 61) - 30;
                const int value = (x * 255 / width + y * (c + 1) * 97 / height) % 256 + grain;
                samples[((size_t)y * width + x) * components + c] = (unsigned char)std::clamp(value, 0, 255);
            }
    return samples;
}

using Setup = std::function<void(jpeg_compress_struct&)>;

QByteArray Arithmetic(int width, int height, int components, const Setup& setup = {})
{
    return Fixture::JpegInMemory(width, height, components, GrainSamples(width, height, components, uint32_t(width)),
                                 [&](jpeg_compress_struct& info) {
                                     info.arith_code = TRUE;
                                     if (setup)
                                         setup(info);
                                 });
}

const Setup Progressive = [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); };

Setup Sampled(int h, int v, bool progressive, unsigned int restart = 0)
{
    return [=](jpeg_compress_struct& info) {
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
        info.restart_interval = restart;
        if (progressive)
            jpeg_simple_progression(&info);
    };
}

// Conditioning other than the defaults on both tables, which the encoder
// writes in its DAC segments.
Setup Conditioned(bool progressive)
{
    return [=](jpeg_compress_struct& info) {
        info.arith_dc_L[0] = 2;
        info.arith_dc_U[0] = 6;
        info.arith_ac_K[0] = 12;
        info.arith_dc_L[1] = 0;
        info.arith_dc_U[1] = 3;
        info.arith_ac_K[1] = 2;
        if (progressive)
            jpeg_simple_progression(&info);
    };
}

// Luma coded with tables 5 and 9 of the sixteen a scan may name, other
// than the defaults in their conditioning.
Setup HighTables(bool progressive)
{
    return [=](jpeg_compress_struct& info) {
        info.comp_info[0].dc_tbl_no = 5;
        info.comp_info[0].ac_tbl_no = 9;
        info.arith_dc_L[5] = 1;
        info.arith_dc_U[5] = 4;
        info.arith_ac_K[9] = 7;
        if (progressive)
            jpeg_simple_progression(&info);
    };
}

// A sequential colour picture of one scan a component, luma sampled 2 x 2:
// each scan's blocks follow its component's own size.
const Setup ScanAComponent = [](jpeg_compress_struct& info) {
    static jpeg_scan_info scans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    info.scan_info = scans;
    info.num_scans = 3;
};

struct Stream {
    std::string name;
    QByteArray bytes;
};

// libjpeg's encoder in every mode the follower emulates.
std::vector<Stream> EncodedStreams()
{
    return {
        {"grey sequential", Arithmetic(64, 48, 1)},
        {"grey sequential, a restart every 7 MCUs", Arithmetic(61, 37, 1, Sampled(1, 1, false, 7))},
        {"grey progressive, odd size", Arithmetic(61, 37, 1, Progressive)},
        {"grey progressive, a restart each row", Arithmetic(45, 29, 1,
                                                            [](jpeg_compress_struct& info) {
                                                                info.restart_in_rows = 1;
                                                                jpeg_simple_progression(&info);
                                                            })},
        {"colour sequential 2 x 2", Arithmetic(50, 34, 3)},
        {"colour sequential 2 x 1, a restart every MCU", Arithmetic(40, 24, 3, Sampled(2, 1, false, 1))},
        {"colour sequential, a scan a component", Arithmetic(50, 34, 3, ScanAComponent)},
        {"colour progressive 2 x 2, a restart every 3 MCUs", Arithmetic(77, 45, 3, Sampled(2, 2, true, 3))},
        {"colour progressive 1 x 2", Arithmetic(33, 65, 3, Sampled(1, 2, true))},
        {"colour progressive 1 x 1 at quality 100", Arithmetic(48, 32, 3,
                                                               [](jpeg_compress_struct& info) {
                                                                   info.comp_info[0].h_samp_factor = 1;
                                                                   info.comp_info[0].v_samp_factor = 1;
                                                                   jpeg_set_quality(&info, 100, TRUE);
                                                                   jpeg_simple_progression(&info);
                                                               })},
        {"colour progressive at quality 10", Arithmetic(48, 32, 3,
                                                        [](jpeg_compress_struct& info) {
                                                            jpeg_set_quality(&info, 10, TRUE);
                                                            jpeg_simple_progression(&info);
                                                        })},
        {"CMYK sequential", Arithmetic(45, 29, 4)},
        {"CMYK progressive, one ink 2 x 2, a restart every 5 MCUs", Arithmetic(45, 29, 4, Sampled(2, 2, true, 5))},
        {"conditioned sequential", Arithmetic(50, 34, 3, Conditioned(false))},
        {"conditioned progressive", Arithmetic(50, 34, 3, Conditioned(true))},
        {"tables 5 and 9", Arithmetic(50, 34, 3, HighTables(true))},
    };
}

// The first and last byte (exclusive) of each scan's coded data.
std::vector<std::pair<qsizetype, qsizetype>> ScanData(const QByteArray& stream)
{
    std::vector<std::pair<qsizetype, qsizetype>> data;
    for (qsizetype at = stream.indexOf("\xff\xda"); at > 0; at = stream.indexOf("\xff\xda", at + 2)) {
        const qsizetype start = at + 2 + ((unsigned char)stream[at + 2] << 8 | (unsigned char)stream[at + 3]);
        const qsizetype end = Fixture::JpegSegmentEnd(stream, at);
        if (end > start)
            data.push_back({start, end});
        at = std::max(at, end - 2);
    }
    return data;
}

} // namespace

TEST(JpegArithmeticFollower, ItsTableIsLibjpegs)
{
    for (int state = 0; state < 114; state++)
        EXPECT_EQ(JpegArithmeticFollower::QeTable[state], jpeg_aritab[state]) << "state " << state;
}

// Every stream of libjpeg's encoder is followed to its end, scan for scan,
// and opens: from memory and from a file read in blocks (the large stream
// spans several). Fill bytes before markers, restarts included, and a
// sequential scan header that names fewer coefficients (libjpeg decodes
// them all) change nothing.
TEST(JpegArithmeticFollower, LibjpegsOwnStreamsAreFollowedToTheirEnd)
{
    std::vector<Stream> streams = EncodedStreams();
    const QByteArray restarts = Arithmetic(640, 480, 3, Sampled(2, 2, true, 2));
    ASSERT_GT(restarts.size(), 2 * 64 * 1024);
    streams.push_back({"large colour progressive, a restart every 2 MCUs", restarts});
    streams.push_back({"fill bytes", Fixture::JpegWithFillBytes(Arithmetic(77, 45, 3, Sampled(2, 2, true, 3)), 2)});
    QByteArray narrowed = Arithmetic(64, 48, 1);
    const qsizetype scan = narrowed.indexOf("\xff\xda");
    ASSERT_EQ((unsigned char)narrowed[scan + 8], 63);
    narrowed[scan + 8] = 5;
    streams.push_back({"a sequential scan header ending at coefficient 5", narrowed});
    streams.push_back(
        {"cjpeg", Fixture::ReadBytes(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                                     + "/tests/image/data/jpeg/cjpeg-arithmetic-progressive.jpg")});
    QTemporaryDir dir;
    std::vector<unsigned char> row(640 * 4);
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.bytes.isEmpty());
        const JpegRules::Walk walk = WalkOf(s.bytes);
        EXPECT_FALSE(walk.damaged) << walk.why;
        EXPECT_TRUE(walk.ended);
        EXPECT_GE(walk.scans, 1);
        EXPECT_EQ(walk.followed, walk.scans);
        ArithmeticDecompressor d;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(DecodeArithmetic(&d, &s.bytes, &row));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(walk.scans, d.info.input_scan_number);

        const QString path = dir.filePath("stream.jpg");
        ASSERT_TRUE(Fixture::WriteBytes(path, s.bytes));
        std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.toLocal8Bit().constData(), "rb"), &fclose);
        ASSERT_NE(file, nullptr);
        const JpegRules::Walk read = JpegRules::WalkScans(file.get(), JpegRules::ScanBlockBudget);
        EXPECT_FALSE(read.damaged);
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.followed, walk.scans);
    }
}

// Streams changed inside their coded data (bytes replaced, a scan's data
// cut short by the next marker, restart markers changed), decoded by libjpeg under the program's
// rules against the walk: a bad code, or a marker where a restart was due
// (renumbered or made unknown), that the walk claims is libjpeg's first
// warning, in the same scan, and the walk refuses every stream libjpeg
// warns of here (some at a marker its walk over the markers meets in the
// coded data first). What else the walk refuses and libjpeg opens is a marker
// made in coded data that the marker walk meets where libjpeg does not: an
// unknown one that libjpeg drops as it resyncs at the next restart, or a
// segment's, after a sequential picture's only scan, whose length of
// garbage runs off the end (libjpeg stops after the rows).
TEST(JpegArithmeticFollower, ABadCodeIsClaimedOnlyWhereLibjpegWarnsOfOne)
{
    const std::vector<Stream> bases = {
        {"grey sequential, restarts", Arithmetic(96, 64, 1, Sampled(1, 1, false, 5))},
        {"colour sequential 2 x 1", Arithmetic(64, 48, 3, Sampled(2, 1, false))},
        {"colour sequential, a scan a component", Arithmetic(64, 48, 3, ScanAComponent)},
        {"colour progressive 2 x 2", Arithmetic(77, 45, 3, Progressive)},
        {"colour progressive, restarts", Arithmetic(64, 48, 3, Sampled(2, 2, true, 2))},
        {"CMYK progressive", Arithmetic(45, 29, 4, Progressive)},
        {"conditioned progressive", Arithmetic(64, 48, 3, Conditioned(true))},
        {"conditioned sequential", Arithmetic(64, 48, 3, Conditioned(false))},
        {"tables 5 and 9, progressive", Arithmetic(64, 48, 3, HighTables(true))},
        {"tables 5 and 9, sequential", Arithmetic(64, 48, 3, HighTables(false))},
    };
    std::mt19937 random(20261217);
    int libjpegCaught = 0, walkCaught = 0, resynced = 0, refusedByWalk = 0, variants = 0;
    std::vector<unsigned char> row(96 * 4);
    for (const Stream& base : bases) {
        const auto data = ScanData(base.bytes);
        ASSERT_FALSE(data.empty()) << base.name;
        for (int v = 0; v < 250; v++) {
            const auto& [start, end] = data[random() % data.size()];
            QByteArray bytes = base.bytes;
            const qsizetype at = start + qsizetype(random() % uint32_t(end - start));
            const int kind = int(random() % 5);
            std::string what;
            std::vector<qsizetype> restarts;
            for (qsizetype i = start; i + 1 < end; i++)
                if ((unsigned char)bytes[i] == 0xFF && ((unsigned char)bytes[i + 1] & 0xF8) == 0xD0)
                    restarts.push_back(i + 1);
            if (kind == 4 && !restarts.empty()) {
                // A restart marker renumbered, or made one libjpeg knows not.
                const qsizetype marker = restarts[random() % restarts.size()];
                const uint32_t to = random() % 10;
                bytes[marker] = char(to < 8 ? 0xD0 + to : to == 8 ? 0x97 : 0x01);
                what = "restart marker at " + std::to_string(marker) + " made " + std::to_string(to);
            } else if (kind == 0) {
                // The scan's data ends early at the marker that follows it.
                bytes.remove(at, end - at);
                what = "cut at " + std::to_string(at);
            } else {
                const int count = kind >= 3 ? 3 : 1;
                for (int i = 0; i < count && at + i < end; i++)
                    bytes[at + i] = char(bytes[at + i] ^ char(1 + random() % 255));
                what = "changed at " + std::to_string(at);
            }
            SCOPED_TRACE(base.name + ", " + what);
            variants++;
            const JpegRules::Walk walk = WalkOf(bytes);
            ArithmeticDecompressor d;
            testing::internal::CaptureStderr();
            const bool opens = DecodeArithmetic(&d, &bytes, &row);
            testing::internal::GetCapturedStderr();
            const auto followed = [](int why) { return why == JWRN_ARITH_BAD_CODE || why == JWRN_MUST_RESYNC; };
            const bool libjpegWarned = !opens && followed(d.info.err->msg_code);
            const bool walkClaimed = walk.damaged && followed(walk.why);
            libjpegCaught += libjpegWarned;
            walkCaught += libjpegWarned && walk.damaged;
            resynced += libjpegWarned && d.info.err->msg_code == JWRN_MUST_RESYNC;
            refusedByWalk += walk.damaged;
            if (walk.damaged && opens)
                EXPECT_TRUE(walk.why == JERR_UNKNOWN_MARKER || walk.why == JWRN_JPEG_EOF) << walk.why;
            if (walkClaimed) {
                EXPECT_TRUE(libjpegWarned);
                EXPECT_EQ(walk.why, d.info.err->msg_code);
                EXPECT_EQ(walk.scans, d.info.input_scan_number);
            }
        }
    }
    printf("%d variants: libjpeg warned of a bad code or a restart out of place in %d (%d restarts), the walk "
           "refused %d of them; the walk refused %d\n",
           variants, libjpegCaught, resynced, walkCaught, refusedByWalk);
    RecordProperty("libjpegCaught", libjpegCaught);
    RecordProperty("walkCaught", walkCaught);
    EXPECT_GT(libjpegCaught, variants / 20);
    EXPECT_GT(resynced, variants / 100);
    EXPECT_EQ(walkCaught, libjpegCaught);
}

// The fuzz finds, each refused in the scan libjpeg warns in, before any is
// decoded: flat scans over 16384 x 16384 whose code goes wrong after they
// fill 512 MB of coefficients, or in a second scan. Flat scans beyond the
// budget are refused for it without being followed; those within it are
// followed, every one.
TEST(JpegArithmeticFollower, TheKeptArithmeticStreamsAreJudgedBeforeDecoding)
{
    const QString kept = QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/fuzz/regressions/JpegFuzz/";
    const QByteArray passes = Fixture::ReadBytes(kept + "jpeg-arithmetic-26-scans-flat-16384.jpg");
    ASSERT_FALSE(passes.isEmpty());
    const qsizetype last = passes.lastIndexOf("\xff\xda");
    ASSERT_GT(last, 0);
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged, over;
        int scans, followed;
    } cases[] = {
        {"15 flat scans, then a bad code",
         Fixture::ReadBytes(kept + "jpeg-arithmetic-15-flat-scans-then-a-bad-code-16384.jpg"), true, false, 15, 14},
        {"two components", Fixture::ReadBytes(kept + "jpeg-arithmetic-two-components-16384.jpg"), true, false, 2, 1},
        {"8 x 8 scans in 2048", Fixture::ReadBytes(kept + "jpeg-arithmetic-8x8-scans-in-2048.jpg"), true, false, 2, 1},
        {"26 flat scans", passes, false, true, 26, 0},
        {"the first 25 of them", passes.left(last) + "\xff\xd9", false, false, 25, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const JpegRules::Walk walk = WalkOf(c.bytes);
        EXPECT_EQ(walk.damaged, c.damaged);
        EXPECT_EQ(walk.why, c.damaged ? JWRN_ARITH_BAD_CODE : 0);
        EXPECT_EQ(walk.over, c.over);
        EXPECT_EQ(walk.scans, c.scans);
        EXPECT_EQ(walk.followed, c.followed);
    }
}

// A sequential picture whose code goes wrong in its last rows: where its
// frame holds more than FollowedBlocksPerByte blocks a byte (a flat picture
// with grain in its last rows), it is refused before any row is decoded,
// with libjpeg's words for it, where libjpeg itself warns only after
// decoding the rows above; a photo, a block for several bytes, is left to
// decoding, which refuses it at that warning.
TEST(JpegArithmeticFollower, ASequentialCodeGoingWrongNearItsEndIsRefusedBeforeDecoding)
{
    const struct {
        const char* name;
        int width, height, flatRows;
        bool followed;
    } cases[] = {
        {"nearly flat", 2048, 2048, 2040, true},
        {"photo", 256, 256, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> samples = GrainSamples(c.width, c.height, 1, uint32_t(c.width));
        std::fill(samples.begin(), samples.begin() + size_t(c.width) * c.flatRows, 128);
        const QByteArray whole = Fixture::JpegInMemory(c.width, c.height, 1, samples,
                                                       [](jpeg_compress_struct& info) { info.arith_code = TRUE; });
        EXPECT_EQ(uint64_t(c.width / 8) * (c.height / 8) > JpegRules::FollowedBlocksPerByte * uint64_t(whole.size()),
                  c.followed);
        const auto data = ScanData(whole);
        ASSERT_EQ(data.size(), 1u);
        const qsizetype end = data[0].second;
        std::vector<unsigned char> row(size_t(c.width));
        QByteArray bad;
        JDIMENSION decodedRows = 0;
        // The first change among the last bytes that libjpeg warns of.
        for (qsizetype at = end - 40; at < end && bad.isEmpty(); at++) {
            for (int flip : {0x55, 0xAA, 0x0F}) {
                QByteArray bytes = whole;
                bytes[at] = char(bytes[at] ^ flip);
                if ((unsigned char)bytes[at] == 0xFF)
                    continue;
                ArithmeticDecompressor d;
                testing::internal::CaptureStderr();
                const bool opens = DecodeArithmetic(&d, &bytes, &row);
                testing::internal::GetCapturedStderr();
                if (!opens && d.info.err->msg_code == JWRN_ARITH_BAD_CODE) {
                    bad = bytes;
                    decodedRows = d.info.output_scanline;
                    break;
                }
            }
        }
        ASSERT_FALSE(bad.isEmpty());
        EXPECT_GT(decodedRows, JDIMENSION(c.height * 3 / 4));
        const auto* bytes = reinterpret_cast<const unsigned char*>(bad.constData());
        const JpegRules::Walk walk = JpegRules::WalkScans(bytes, size_t(bad.size()), JpegRules::ScanBlockBudget,
                                                          JpegRules::FollowedBlocksPerByte);
        EXPECT_EQ(walk.damaged, c.followed);
        EXPECT_EQ(walk.why, c.followed ? JWRN_ARITH_BAD_CODE : 0);
        EXPECT_EQ(walk.followed, 0);
        EXPECT_EQ(walk.scans, 1);
        JpegRules rules;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rules.AdmitStream(bytes, size_t(bad.size())), !c.followed);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rules.GetRefusal(), c.followed ? JpegRules::Damaged : JpegRules::NotRefused);
        EXPECT_EQ(said.find("JPEG: Corrupt JPEG data: bad arithmetic code; the file is not read") != std::string::npos,
                  c.followed)
            << said;
        // A TIFF's piece of one scan may be read short of its last rows: the
        // walk leaves it to decoding.
        bool follow = true;
        EXPECT_TRUE(rules.AdmitPiece(bytes, size_t(bad.size()), uint32_t(c.width), uint32_t(c.height), follow));
        EXPECT_FALSE(follow);
    }
}
