#include "JpegRules.h"

#include "JpegArithmeticFollower.h"
#include "PixelBuffer.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

thread_local unsigned int t_ui_ScanRefusals = 0;

} // namespace

// Each scan is a pass over the blocks of the components it holds, whatever
// it holds: arithmetic coding passes over an empty block in about 30 ns in
// the shipped build here (a pass over a picture at the size cap, 2^22
// blocks a component, about 0.11 s), so 499 scans over a flat grey frame of
// 16384 x 16384 (a 9 KB file) took 55 s and 100 of them 13 s. The costliest
// scans libjpeg's encoders write (its progression for four components,
// which cjpeg, jpegtran, the image libraries and toolkits all use) pass 24
// times over a picture at the size cap: such a CMYK file of 441 bytes opens
// in 8.4 s, most of it decoding the picture once. The budget is 25 such
// passes: every file those encoders write opens, and none keeps the window
// longer than that. Scripts of 100 scans (cjpeg's most) stay within it for
// grey pictures up to 8192 x 8192; smaller pictures take up to the scan
// limit.
static_assert(JpegArithmeticFollower::Tables == NUM_ARITH_TBLS);

// Following an arithmetic-coded stream's coded data before decoding costs a
// pass of entropy decoding, about 400 ns an MCU of a photo (0.4 s of 12
// megapixels, nearly half again its opening). It pays only where a few
// bytes stand for a large frame. Huffman coding spends at least two bits on
// a block of a sequential scan (a DC difference and an end of block), so
// its streams hold at most 4 blocks a byte (256 pixels of grey; a
// progressive one's first DC scans up to 8): what libjpeg makes of an
// arithmetic-coded stream within that, coefficients of 128 bytes a block
// filled as its scans reach them, is what a Huffman-coded stream of its
// size may cost anyway, whatever its colours, and its scans' passes are
// held to the budget all the same. Real photos hold a block in every 1 to
// 10 bytes; the flat frames that cost hundreds of megabytes in a few
// hundred bytes, tens of thousands of blocks a byte. A stream not followed
// is still refused at the first bad code or restart out of place, once
// libjpeg has decoded up to it and warned.
const uint64_t JpegRules::ScanBlockBudget = 25 * uint64_t(PixelBuffer::MaxPixels / 64);

JpegRules* JpegRules::Of(j_common_ptr info)
{
    return static_cast<JpegRules*>(info->client_data);
}

void JpegRules::Install(j_common_ptr info)
{
    jpeg_std_error(&m_Error);
    m_p_StandardEmit = m_Error.emit_message;
    m_Error.error_exit = ErrorExit;
    m_Error.emit_message = EmitMessage;
    info->err = &m_Error;
    info->client_data = this;
}

void JpegRules::StartStream(j_decompress_ptr info)
{
    m_Progress.progress_monitor = Progress;
    info->progress = &m_Progress;
    m_i_CountedScan = 0;
}

bool JpegRules::IsDamage(int code)
{
    // A scan cut short is decoded as grey blocks with only a warning, once
    // its data ends or a marker such as the end of image comes early
    // (JWRN_HIT_MARKER); an arithmetic-coded scan whose code goes wrong, as
    // it does where a few bytes stand for a larger frame, is given up for
    // its remaining blocks (JWRN_ARITH_BAD_CODE); a scan out of its
    // progression's order (JWRN_BOGUS_PROGRESSION), such as refinements
    // without the first DC scan, builds on coefficients no scan gave, so
    // that a few hundred bytes open as a flat picture of any size. Reading
    // stops at that warning: a progressive picture's coefficient rows are
    // cleared and filled only as a scan reaches them, so a header claiming
    // a huge picture over a few bytes costs what those bytes decode to (no
    // bound by the file's size could, as arithmetic coding holds a flat
    // picture of 4000 x 3000 in 368 bytes). A marker where a restart was
    // due (JWRN_MUST_RESYNC) leaves the data up to the next one made up: a
    // Huffman-coded scan then runs into it (JWRN_HIT_MARKER), but an
    // arithmetic-coded one reads zeros without a word. Bytes skipped before
    // a marker where the data is whole (a writer's padding) are no damage.
    return code == JWRN_HIT_MARKER || code == JWRN_ARITH_BAD_CODE || code == JWRN_BOGUS_PROGRESSION
           || code == JWRN_MUST_RESYNC;
}

bool JpegRules::IsColourSpaceRead(J_COLOR_SPACE space, int components)
{
    return (space == JCS_GRAYSCALE && components == 1) || (space == JCS_RGB && components == 3)
           || (space == JCS_CMYK && components == 4);
}

unsigned int JpegRules::GetScanRefusals()
{
    return t_ui_ScanRefusals;
}

void JpegRules::Note(Refusal refusal)
{
    m_e_Refusal = refusal;
    if (refusal == TooManyScans)
        t_ui_ScanRefusals++;
}

void JpegRules::Refuse(Refusal refusal)
{
    Note(refusal);
    longjmp(m_Jump, 1);
}

void JpegRules::ErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    Of(info)->Refuse(Damaged);
}

void JpegRules::EmitMessage(j_common_ptr info, int level)
{
    JpegRules* rules = Of(info);
    rules->m_p_StandardEmit(info, level);
    const int code = info->err->msg_code;
    // The data source ends a stream whose data runs out with a made-up end
    // marker and this warning. Where the data of a stream whose scans
    // have started may end, the walk before decoding judged; one that was
    // not walked, the tables a TIFF's pieces share, would take tables from
    // the made-up bytes.
    const bool cut = code == JWRN_JPEG_EOF && rules->m_i_CountedScan == 0;
    if (level < 0 && (IsDamage(code) || cut))
        rules->Refuse(Damaged);
}

uint64_t JpegRules::ScanBlocks(uint32_t width, uint32_t height, Sampling max, const Sampling* scan, int count)
{
    const auto blocks = [](uint64_t samples, int sampling, int most) {
        return (samples * uint64_t(sampling) + uint64_t(most) * DCTSIZE - 1) / (uint64_t(most) * DCTSIZE);
    };
    if (count == 1)
        return blocks(width, scan[0].h, max.h) * blocks(height, scan[0].v, max.v);
    uint64_t perMcu = 0;
    for (int c = 0; c < count; c++)
        perMcu += uint64_t(scan[c].h) * uint64_t(scan[c].v);
    return blocks(width, 1, max.h) * blocks(height, 1, max.v) * perMcu;
}

// The bytes of a stream, from memory or from a file a block at a time.
struct JpegRules::WalkSource final : JpegArithmeticFollower::Source
{
    static constexpr size_t BlockSize = 64 * 1024;
    FILE* file = nullptr;
    std::unique_ptr<unsigned char[]> block;
    int met = 0; // a marker the coded data ran into, read already
    uint64_t given = 0; // bytes of the stream read into memory, or given there

    bool Fill() override
    {
        if (!file)
            return false;
        const size_t got = fread(block.get(), 1, BlockSize, file);
        at = block.get();
        end = at + got;
        given += got;
        return got > 0;
    }
    uint64_t Consumed() const { return given - uint64_t(end - at); }
    bool Skip(size_t count)
    {
        while (count > 0) {
            if (at == end && !Fill())
                return false;
            const size_t step = std::min(count, size_t(end - at));
            at += step;
            count -= step;
        }
        return true;
    }
    // The next marker's code, past any bytes that are not one: coded data
    // (where 0xFF 0x00 stands for 0xFF, and restart markers stay inside
    // the scan), fill bytes, a writer's padding.
    int Marker()
    {
        const int read = met;
        met = 0;
        if (read != 0 && (read < 0xD0 || read > 0xD7))
            return read;
        for (;;) {
            const void* ff = memchr(at, 0xFF, size_t(end - at));
            if (!ff) {
                if (!Fill())
                    return -1;
                continue;
            }
            at = static_cast<const unsigned char*>(ff) + 1;
            int code = Byte();
            while (code == 0xFF)
                code = Byte();
            if (code < 0)
                return -1;
            if (code != 0x00 && (code < 0xD0 || code > 0xD7))
                return code;
        }
    }
    // A segment's length field as it stands; -1 when cut.
    int Length()
    {
        const int high = Byte(), low = Byte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
};

namespace {

// The frame of a walked stream, and what its scans carried so far, as
// libjpeg's decompressor holds them.
struct WalkedFrame
{
    bool seen = false, progressive = false, arithmetic = false, multiScan = false;
    int precision = 0, components = 0;
    uint32_t width = 0, height = 0;
    int id[MAX_COMPONENTS] = {};
    JpegRules::Sampling sampling[MAX_COMPONENTS] = {};
    JpegRules::Sampling max = {1, 1};
    bool carried[MAX_COMPONENTS] = {};
    int coefBits[MAX_COMPONENTS][DCTSIZE2];

    WalkedFrame() { std::fill(&coefBits[0][0], &coefBits[0][0] + MAX_COMPONENTS * DCTSIZE2, -1); }

    int Uncarried() const
    {
        for (int c = 0; c < components; c++)
            if (c >= MAX_COMPONENTS || !carried[c])
                return c;
        return -1;
    }
    // Every component in a scan, and a progression refined to its end.
    bool Whole() const
    {
        if (Uncarried() >= 0)
            return false;
        if (progressive)
            for (int c = 0; c < components; c++)
                for (int k = 0; k < DCTSIZE2; k++)
                    if (coefBits[c][k] != 0)
                        return false;
        return true;
    }
};

} // namespace

// Follows the stream as libjpeg-turbo's decompressor reads it: its marker
// reader (which segments it skips, which lengths and contents it stops at
// with an error), what it checks as each scan starts, and a progression's
// state. It stops where libjpeg would stop, or at the end of the data, and
// judges there: a picture the scans so far do not make whole is damage (the
// scans before it would be decoded for nothing), and so is any stop in a
// frame of many scans; a picture of one scan is left to decoding, which
// reads its rows without what follows them. The tables' contents are left
// to decoding: a TIFF's pieces take theirs from a stream of their own.
JpegRules::Walk JpegRules::WalkStream(WalkSource& source, uint64_t allowance, bool follow)
{
    Walk walk = WalkMarkers(source, allowance, follow);
    walk.bytes = source.Consumed();
    return walk;
}

JpegRules::Walk JpegRules::WalkMarkers(WalkSource& source, uint64_t allowance, bool follow)
{
    Walk walk;
    // Not a JPEG stream: libjpeg refuses it from its first two bytes.
    if (source.Byte() != 0xFF || source.Byte() != 0xD8)
        return walk;
    WalkedFrame frame;
    JpegArithmeticFollower::Conditioning conditioning;
    std::unique_ptr<JpegArithmeticFollower> follower;
    const auto say = [&walk](int why, std::initializer_list<int> parms) {
        walk.damaged = true;
        walk.why = why;
        std::copy(parms.begin(), parms.end(), walk.parms);
        return walk;
    };
    // Where libjpeg stops (or the data does, which it ends with a made-up
    // end marker): arithmetic coding reads past the end of its data as
    // zeros without a word, so such a stream cannot be told whole. A frame
    // of many scans is read to its end marker as decoding starts, before
    // the first row, so libjpeg stops there after decoding all its scans;
    // one scan alone is read only as far as its rows.
    const auto stop = [&](int why, std::initializer_list<int> parms = {}) {
        const bool cut = why == JWRN_JPEG_EOF;
        if (frame.seen && (!frame.Whole() || (cut ? frame.arithmetic : frame.multiScan)))
            return say(why, parms);
        return walk;
    };
    const auto cut = [&] { return stop(JWRN_JPEG_EOF); };
    for (;;) {
        const int code = source.Marker();
        if (code < 0)
            return cut();
        if (code == 0xD9) {
            walk.ended = true;
            if (frame.seen && walk.scans == 0)
                return say(JERR_SOF_NO_SOS, {});
            const int component = frame.seen ? frame.Uncarried() : -1;
            return component >= 0 ? say(-1, {component}) : walk;
        }
        if (code == 0x01)
            continue;
        if (code == 0xD8)
            return stop(JERR_SOI_DUPLICATE);
        if (code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA) {
            const int length = source.Length(), precision = source.Byte(), h1 = source.Byte(), h0 = source.Byte(),
                      w1 = source.Byte(), w0 = source.Byte(), count = source.Byte();
            if (length < 0 || count < 0)
                return cut();
            if (frame.seen)
                return stop(JERR_SOF_DUPLICATE);
            frame.height = uint32_t(h1 << 8 | h0);
            frame.width = uint32_t(w1 << 8 | w0);
            if (frame.height == 0 || frame.width == 0 || count == 0)
                return stop(JERR_EMPTY_IMAGE);
            if (length - 8 != 3 * count)
                return stop(JERR_BAD_LENGTH);
            for (int c = 0; c < count; c++) {
                const int id = source.Byte(), factors = source.Byte(), table = source.Byte();
                if (table < 0)
                    return cut();
                if (c < MAX_COMPONENTS) {
                    frame.id[c] = id;
                    frame.sampling[c] = {factors >> 4, factors & 15};
                }
            }
            frame.seen = true;
            walk.framed = true;
            frame.precision = precision;
            frame.components = count;
            frame.progressive = code == 0xC2 || code == 0xCA;
            frame.arithmetic = code == 0xC9 || code == 0xCA;
            walk.arithmetic = frame.arithmetic;
            walk.width = frame.width;
            walk.height = frame.height;
        } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xCC) {
            return stop(JERR_SOF_UNSUPPORTED, {code});
        } else if (code == 0xDA) {
            if (!frame.seen)
                return stop(JERR_SOS_NO_SOF);
            const int length = source.Length(), count = source.Byte();
            if (length < 0 || count < 0)
                return cut();
            if (length != 2 * count + 6 || count < 1 || count > MAX_COMPS_IN_SCAN)
                return stop(JERR_BAD_LENGTH);
            // libjpeg looks for each of the scan's components among the
            // frame's first four only, from the one at its own place in the
            // scan's list on.
            int scan[MAX_COMPS_IN_SCAN];
            JpegArithmeticFollower::Scan coded;
            coded.count = count;
            for (int i = 0; i < count; i++) {
                const int id = source.Byte(), tables = source.Byte();
                if (tables < 0)
                    return cut();
                const int among = std::min(frame.components, MAX_COMPS_IN_SCAN);
                int k = i;
                while (k < among && frame.id[k] != id)
                    k++;
                if (k >= among || std::count(scan, scan + i, k) > 0)
                    return stop(JERR_BAD_COMPONENT_ID, {id});
                scan[i] = k;
                coded.component[i] = k;
                coded.dcTable[i] = tables >> 4;
                coded.acTable[i] = tables & 15;
            }
            const int ss = source.Byte(), se = source.Byte(), approximation = source.Byte();
            if (approximation < 0)
                return cut();
            const int ah = approximation >> 4, al = approximation & 15;
            walk.scans++;
            if (walk.scans == 1) {
                if (frame.height > JPEG_MAX_DIMENSION || frame.width > JPEG_MAX_DIMENSION)
                    return stop(JERR_IMAGE_TOO_BIG, {int(JPEG_MAX_DIMENSION)});
                if (frame.precision != BITS_IN_JSAMPLE)
                    return stop(JERR_BAD_PRECISION, {frame.precision});
                if (frame.components > MAX_COMPONENTS)
                    return stop(JERR_COMPONENT_COUNT, {frame.components, MAX_COMPONENTS});
                for (int c = 0; c < frame.components; c++) {
                    const Sampling f = frame.sampling[c];
                    if (f.h < 1 || f.h > MAX_SAMP_FACTOR || f.v < 1 || f.v > MAX_SAMP_FACTOR)
                        return stop(JERR_BAD_SAMPLING);
                    frame.max = {std::max(frame.max.h, f.h), std::max(frame.max.v, f.v)};
                }
                for (int c = 0; c < frame.components; c++)
                    walk.frameBlocks += ScanBlocks(frame.width, frame.height, frame.max, &frame.sampling[c], 1);
                frame.multiScan = count < frame.components || frame.progressive;
                walk.manyScans = frame.multiScan;
                if (frame.arithmetic && follow) {
                    JpegArithmeticFollower::Sampling factors[MAX_COMPONENTS];
                    for (int c = 0; c < frame.components; c++)
                        factors[c] = {frame.sampling[c].h, frame.sampling[c].v};
                    follower = std::make_unique<JpegArithmeticFollower>(frame.width, frame.height, frame.progressive,
                                                                        factors, frame.components);
                }
            } else if (!frame.multiScan) {
                return stop(JERR_EOI_EXPECTED);
            }
            Sampling sampling[MAX_COMPS_IN_SCAN];
            int mcuBlocks = 0;
            for (int i = 0; i < count; i++) {
                sampling[i] = frame.sampling[scan[i]];
                mcuBlocks += sampling[i].h * sampling[i].v;
            }
            if (count > 1 && mcuBlocks > D_MAX_BLOCKS_IN_MCU)
                return stop(JERR_BAD_MCU_SIZE);
            if (frame.progressive) {
                const bool dc = ss == 0;
                const bool bad = (dc ? se != 0 : ss > se || se >= DCTSIZE2 || count != 1) || (ah != 0 && al != ah - 1)
                                 || al > 13;
                if (bad)
                    return stop(JERR_BAD_PROGRESSION, {ss, se, ah, al});
                for (int i = 0; i < count; i++) {
                    int* bits = frame.coefBits[scan[i]];
                    if (!dc && bits[0] < 0)
                        return say(JWRN_BOGUS_PROGRESSION, {scan[i], 0});
                    for (int k = ss; k <= se; k++) {
                        if (ah != std::max(bits[k], 0))
                            return say(JWRN_BOGUS_PROGRESSION, {scan[i], k});
                        bits[k] = al;
                    }
                }
            }
            const uint64_t blocks = ScanBlocks(frame.width, frame.height, frame.max, sampling, count);
            if (walk.scans > ScanLimit || walk.blocks + blocks > allowance) {
                walk.over = true;
                return walk;
            }
            walk.blocks += blocks;
            for (int i = 0; i < count; i++)
                frame.carried[scan[i]] = true;
            // The coded data is followed as libjpeg will decode it: a bad
            // code refuses the stream before its scans fill the
            // coefficients. A scan it cannot follow leaves the rest of the
            // stream to decoding, as what later scans refine is not known.
            if (follower) {
                coded.ss = ss;
                coded.se = se;
                coded.ah = ah;
                coded.al = al;
                const auto outcome = follower->Follow(coded, conditioning, source);
                if (outcome == JpegArithmeticFollower::BadCode)
                    return say(JWRN_ARITH_BAD_CODE, {});
                if (outcome == JpegArithmeticFollower::RestartOutOfPlace)
                    return say(JWRN_MUST_RESYNC, {follower->GetMarker(), follower->GetExpectedRestart()});
                source.met = follower->GetMarker();
                if (outcome == JpegArithmeticFollower::Followed)
                    walk.followed++;
                else
                    follower.reset();
            }
        } else if (code == 0xC4) {
            // Huffman tables: a table's symbols may not run past the
            // segment, nor the tables end inside it.
            int length = source.Length() - 2;
            if (length < -2)
                return cut();
            while (length > 16) {
                int index = source.Byte(), count = 0;
                bool read = index >= 0;
                for (int i = 0; i < 16 && read; i++) {
                    const int codes = source.Byte();
                    read = codes >= 0;
                    count += codes;
                }
                if (!read)
                    return cut();
                length -= 17;
                if (count > 256 || count > length)
                    return stop(JERR_BAD_HUFF_TABLE);
                if (!source.Skip(size_t(count)))
                    return cut();
                length -= count;
                if (index & 0x10)
                    index -= 0x10;
                if (index >= NUM_HUFF_TBLS)
                    return stop(JERR_DHT_INDEX, {index});
            }
            if (length != 0)
                return stop(JERR_BAD_LENGTH);
        } else if (code == 0xDB) {
            int length = source.Length() - 2;
            if (length < -2)
                return cut();
            while (length > 0) {
                const int table = source.Byte();
                if (table < 0)
                    return cut();
                if ((table & 15) >= NUM_QUANT_TBLS)
                    return stop(JERR_DQT_INDEX, {table & 15});
                const int values = table >> 4 ? 2 * DCTSIZE2 : DCTSIZE2;
                if (!source.Skip(size_t(values)))
                    return cut();
                length -= 1 + values;
            }
            if (length != 0)
                return stop(JERR_BAD_LENGTH);
        } else if (code == 0xDD) {
            const int length = source.Length();
            if (length < 0)
                return cut();
            if (length != 4)
                return stop(JERR_BAD_LENGTH);
            const int interval = source.Length();
            if (interval < 0)
                return cut();
            conditioning.restartInterval = unsigned(interval);
        } else if (code == 0xCC) {
            int length = source.Length() - 2;
            if (length < -2)
                return cut();
            while (length > 0) {
                const int index = source.Byte(), value = source.Byte();
                if (value < 0)
                    return cut();
                length -= 2;
                if (index >= 2 * NUM_ARITH_TBLS)
                    return stop(JERR_DAC_INDEX, {index});
                if (index >= NUM_ARITH_TBLS) {
                    conditioning.acBound[index - NUM_ARITH_TBLS] = value;
                } else {
                    conditioning.dcLower[index] = value & 15;
                    conditioning.dcUpper[index] = value >> 4;
                }
                if (index < NUM_ARITH_TBLS && (value & 15) > (value >> 4))
                    return stop(JERR_DAC_VALUE, {value});
            }
            if (length != 0)
                return stop(JERR_BAD_LENGTH);
        } else if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDC) {
            // Application data, comments and a line count are skipped by
            // their length, less its own two bytes; a length below two
            // skips nothing.
            const int length = source.Length();
            if (length < 0)
                return cut();
            if (length > 2 && !source.Skip(size_t(length - 2)))
                return cut();
        } else {
            return stop(JERR_UNKNOWN_MARKER, {code});
        }
    }
}

JpegRules::Walk JpegRules::WalkMemory(const unsigned char* data, size_t size, uint64_t allowance, bool follow)
{
    WalkSource source;
    source.at = data;
    source.end = data + size;
    source.given = size;
    return WalkStream(source, allowance, follow);
}

bool JpegRules::IsFollowed(const Walk& walk, uint64_t blocksPerByte)
{
    return walk.arithmetic && !walk.over && !walk.damaged && walk.frameBlocks > blocksPerByte * walk.bytes;
}

// Walked first without following: a stream beyond the budget, damaged, or
// holding its frame in bytes enough is not worth the pass.
JpegRules::Walk JpegRules::WalkThenFollow(const std::function<Walk(bool follow)>& walkStream, uint64_t followBeyond)
{
    const Walk walk = walkStream(false);
    return IsFollowed(walk, followBeyond) ? walkStream(true) : walk;
}

JpegRules::Walk JpegRules::WalkScans(const unsigned char* data, size_t size, uint64_t allowance, uint64_t followBeyond)
{
    return WalkThenFollow([&](bool follow) { return WalkMemory(data, size, allowance, follow); }, followBeyond);
}

JpegRules::Walk JpegRules::WalkScans(FILE* file, uint64_t allowance, uint64_t followBeyond)
{
    const long start = ftell(file);
    return WalkThenFollow(
        [&](bool follow) {
            WalkSource source;
            source.file = file;
            source.block.reset(new unsigned char[WalkSource::BlockSize]);
            Walk walk = WalkStream(source, allowance, follow);
            if (start < 0 || fseek(file, start, SEEK_SET) != 0)
                walk = Walk();
            clearerr(file);
            return walk;
        },
        followBeyond);
}

uint64_t JpegRules::BudgetLeft() const
{
    return ScanBlockBudget - std::min(std::max(m_ui_ScanBlocks, m_ui_WalkedBlocks), ScanBlockBudget);
}

bool JpegRules::Admit(const Walk& walk)
{
    if (walk.over) {
        SayTooManyScans(walk.scans, walk.scans > ScanLimit);
        Note(TooManyScans);
        return false;
    }
    if (walk.damaged) {
        SayDamaged(walk.why, walk.parms);
        Note(Damaged);
        return false;
    }
    m_ui_WalkedBlocks += walk.blocks;
    return true;
}

bool JpegRules::AdmitStream(const unsigned char* data, size_t size)
{
    return Admit(WalkScans(data, size, BudgetLeft(), FollowedBlocksPerByte));
}

bool JpegRules::AdmitStream(FILE* file)
{
    return Admit(WalkScans(file, BudgetLeft(), FollowedBlocksPerByte));
}

bool JpegRules::AdmitPiece(const unsigned char* data, size_t size, uint32_t width, uint32_t rowsMost, bool& follow)
{
    const Walk walk = WalkMemory(data, size, BudgetLeft(), false);
    follow = false;
    if (!walk.framed && !walk.over && !walk.damaged) {
        const int none[4] = {};
        SayDamaged(JERR_NO_IMAGE, none);
        Note(Damaged);
        return false;
    }
    if (!Admit(walk))
        return false;
    follow = IsFollowed(walk, FollowedBlocksPerByte) && walk.manyScans && walk.width <= width
             && walk.height <= rowsMost;
    return true;
}

bool JpegRules::FollowPiece(const unsigned char* data, size_t size)
{
    const Walk walk = WalkMemory(data, size, ScanBlockBudget, true);
    if (!walk.damaged)
        return true;
    SayDamaged(walk.why, walk.parms);
    Note(Damaged);
    return false;
}

// In libjpeg's words where it has them, as decoding would have said them.
void JpegRules::SayDamaged(int why, const int* parms)
{
    char text[JMSG_LENGTH_MAX];
    if (why < 0) {
        snprintf(text, sizeof(text), "component %d is in no scan", parms[0]);
    } else {
        jpeg_error_mgr error;
        jpeg_common_struct common = {};
        common.err = jpeg_std_error(&error);
        error.msg_code = why;
        std::copy(parms, parms + 4, error.msg_parm.i);
        error.format_message(&common, text);
    }
    fprintf(stderr, "JPEG: %s; the file is not read\n", text);
}

void JpegRules::SayTooManyScans(int scan, bool overLimit)
{
    if (overLimit)
        fprintf(stderr, "JPEG: more than %d scans; the file is not read\n", ScanLimit);
    else
        fprintf(stderr, "JPEG: its scans pass over more than %llu blocks (%d scans so far); the file is not read\n",
                (unsigned long long)ScanBlockBudget, scan);
}

// Called before each step of decoding; a scan is counted once its header
// is read and before any of its blocks is decoded. The walk before decoding
// judged the stream as it could follow it; this is the count of what is
// decoded indeed.
void JpegRules::Progress(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
    JpegRules* rules = Of(info);
    const int scan = decompress->input_scan_number;
    if (scan == rules->m_i_CountedScan || scan <= 0)
        return;
    rules->m_i_CountedScan = scan;
    if (scan > ScanLimit) {
        SayTooManyScans(scan, true);
        rules->Refuse(TooManyScans);
    }
    Sampling sampling[MAX_COMPS_IN_SCAN];
    for (int c = 0; c < decompress->comps_in_scan; c++)
        sampling[c] = {decompress->cur_comp_info[c]->h_samp_factor, decompress->cur_comp_info[c]->v_samp_factor};
    const Sampling max = {decompress->max_h_samp_factor, decompress->max_v_samp_factor};
    const uint64_t blocks
        = ScanBlocks(decompress->image_width, decompress->image_height, max, sampling, decompress->comps_in_scan);
    if (rules->m_ui_ScanBlocks + blocks > ScanBlockBudget) {
        SayTooManyScans(scan, false);
        rules->Refuse(TooManyScans);
    }
    rules->m_ui_ScanBlocks += blocks;
}
