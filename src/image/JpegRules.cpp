#include "JpegRules.h"

#include "PixelBuffer.h"

#include <jerror.h>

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

void JpegRules::Refuse(Refusal refusal)
{
    m_e_Refusal = refusal;
    if (refusal == TooManyScans)
        t_ui_ScanRefusals++;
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

// Called before each step of decoding; a scan is counted once its header
// is read and before any of its blocks is decoded.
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
        fprintf(stderr, "JPEG: more than %d scans; the file is not read\n", ScanLimit);
        rules->Refuse(TooManyScans);
    }
    const uint64_t blocks = uint64_t(decompress->MCUs_per_row) * decompress->MCU_rows_in_scan
                            * uint64_t(decompress->blocks_in_MCU);
    if (rules->m_ui_ScanBlocks + blocks > ScanBlockBudget) {
        fprintf(stderr, "JPEG: its scans pass over more than %llu blocks (%d scans so far); the file is not read\n",
                (unsigned long long)ScanBlockBudget, scan);
        rules->Refuse(TooManyScans);
    }
    rules->m_ui_ScanBlocks += blocks;
}
