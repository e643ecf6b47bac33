#include "JpegRules.h"

#include "PixelBuffer.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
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
    // A scan cut short is decoded as grey blocks with only a warning,
    // whether the data ends (JWRN_JPEG_EOF) or a marker such as the end of
    // image comes early (JWRN_HIT_MARKER); an arithmetic-coded scan whose
    // code goes wrong, as it does where a few bytes stand for a larger
    // frame, is given up for its remaining blocks (JWRN_ARITH_BAD_CODE); a
    // scan out of its progression's order (JWRN_BOGUS_PROGRESSION), such as
    // refinements without the first DC scan, builds on coefficients no scan
    // gave, so that a few hundred bytes open as a flat picture of any size.
    // Reading stops at that warning: a progressive picture's coefficient
    // rows are cleared and filled only as a scan reaches them, so a header
    // claiming a huge picture over a few bytes costs what those bytes decode
    // to (no bound by the file's size could, as arithmetic coding holds a
    // flat picture of 4000 x 3000 in 368 bytes). Bytes skipped before a
    // marker where the data is whole (a writer's padding) are no damage.
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_ARITH_BAD_CODE
           || code == JWRN_BOGUS_PROGRESSION;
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
    if (level < 0 && IsDamage(info->err->msg_code))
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
struct JpegRules::WalkSource
{
    static constexpr size_t BlockSize = 64 * 1024;
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    FILE* file = nullptr;
    std::unique_ptr<unsigned char[]> block;

    bool Fill()
    {
        if (!file)
            return false;
        const size_t got = fread(block.get(), 1, BlockSize, file);
        at = block.get();
        end = at + got;
        return got > 0;
    }
    int Byte()
    {
        if (at == end && !Fill())
            return -1;
        return *at++;
    }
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
    // A segment's length field, less its own two bytes; -1 when cut or bad.
    int Length()
    {
        const int high = Byte(), low = Byte();
        if (high < 0 || low < 0 || (high << 8 | low) < 2)
            return -1;
        return (high << 8 | low) - 2;
    }
};

// Follows what libjpeg reads: one frame, then scans of its components. On
// anything libjpeg would stop at (or that the walk does not know) it stops
// too, leaving the judgement to decoding.
JpegRules::Walk JpegRules::WalkStream(WalkSource& source, uint64_t allowance)
{
    Walk walk;
    if (source.Byte() != 0xFF || source.Byte() != 0xD8)
        return walk;
    struct Component {
        int id;
        Sampling sampling;
    };
    Component frame[MAX_COMPONENTS];
    int components = 0;
    uint32_t width = 0, height = 0;
    Sampling max = {1, 1};
    for (;;) {
        const int code = source.Marker();
        if (code < 0 || code == 0xD8)
            return walk;
        if (code == 0xD9) {
            walk.ended = true;
            return walk;
        }
        if (code == 0x01)
            continue;
        if (code < 0xC0)
            return walk;
        const int length = source.Length();
        if (length < 0)
            return walk;
        const bool sof = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (sof) {
            if (components > 0 || length < 6)
                return walk;
            const int precision = source.Byte(), h1 = source.Byte(), h0 = source.Byte(), w1 = source.Byte(),
                      w0 = source.Byte(), count = source.Byte();
            if (precision < 0 || w0 < 0 || count < 1 || count > MAX_COMPONENTS || length != 6 + 3 * count)
                return walk;
            height = uint32_t(h1 << 8 | h0);
            width = uint32_t(w1 << 8 | w0);
            if (width == 0 || height == 0)
                return walk;
            for (int c = 0; c < count; c++) {
                const int id = source.Byte(), factors = source.Byte(), table = source.Byte();
                const Sampling sampling = {factors >> 4, factors & 15};
                if (table < 0 || sampling.h < 1 || sampling.h > 4 || sampling.v < 1 || sampling.v > 4)
                    return walk;
                frame[c] = {id, sampling};
                max = {std::max(max.h, sampling.h), std::max(max.v, sampling.v)};
            }
            components = count;
        } else if (code == 0xDA) {
            const int count = source.Byte();
            if (components == 0 || count < 1 || count > MAX_COMPS_IN_SCAN || length != 4 + 2 * count)
                return walk;
            Sampling scan[MAX_COMPS_IN_SCAN];
            for (int c = 0; c < count; c++) {
                const int id = source.Byte();
                source.Byte();
                int k = 0;
                while (k < components && frame[k].id != id)
                    k++;
                if (id < 0 || k == components)
                    return walk;
                scan[c] = frame[k].sampling;
            }
            if (!source.Skip(3))
                return walk;
            const uint64_t blocks = ScanBlocks(width, height, max, scan, count);
            walk.scans++;
            if (walk.scans > ScanLimit || walk.blocks + blocks > allowance) {
                walk.over = true;
                return walk;
            }
            walk.blocks += blocks;
        } else if (!source.Skip(size_t(length))) {
            return walk;
        }
    }
}

JpegRules::Walk JpegRules::WalkScans(const unsigned char* data, size_t size, uint64_t allowance)
{
    WalkSource source;
    source.at = data;
    source.end = data + size;
    return WalkStream(source, allowance);
}

JpegRules::Walk JpegRules::WalkScans(FILE* file, uint64_t allowance)
{
    WalkSource source;
    source.file = file;
    source.block.reset(new unsigned char[WalkSource::BlockSize]);
    const long start = ftell(file);
    Walk walk = WalkStream(source, allowance);
    if (start < 0 || fseek(file, start, SEEK_SET) != 0)
        walk = Walk();
    clearerr(file);
    return walk;
}

uint64_t JpegRules::BudgetLeft() const
{
    return ScanBlockBudget - std::min(std::max(m_ui_ScanBlocks, m_ui_WalkedBlocks), ScanBlockBudget);
}

bool JpegRules::Admit(const Walk& walk)
{
    if (!walk.over) {
        m_ui_WalkedBlocks += walk.blocks;
        return true;
    }
    SayTooManyScans(walk.scans, walk.scans > ScanLimit);
    Note(TooManyScans);
    return false;
}

bool JpegRules::AdmitStream(const unsigned char* data, size_t size)
{
    return Admit(WalkScans(data, size, BudgetLeft()));
}

bool JpegRules::AdmitStream(FILE* file)
{
    return Admit(WalkScans(file, BudgetLeft()));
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
