#ifndef TESSEL_JPEGRULES_H
#define TESSEL_JPEGRULES_H

// libjpeg's header needs the standard I/O declarations before it.
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// The rules every JPEG stream is read by, a .jpg file's (picture, thumbnail
// and preview) and a JPEG-compressed TIFF piece's alike: which of libjpeg's
// warnings are damage, what the scans may cost, which colours are read.
// Installed on a codec object it takes over libjpeg's error handling: an
// error, a warning that is damage, or a scan beyond the budget jumps back to
// m_Jump, which the caller sets with setjmp before each library call (from
// a function holding no object with a destructor).
class JpegRules
{
public:
    enum Refusal {
        NotRefused,
        Damaged,     // a libjpeg error, or a warning that says data is made up
        TooManyScans // the scans would cost more passes than real files need
    };

    // Scans of one stream at most, whatever the frame's size.
    static constexpr int ScanLimit = 500;
    // Blocks the scans of a picture (or of all the pieces of a TIFF) may
    // pass over in all; see JpegRules.cpp for why this many.
    static const uint64_t ScanBlockBudget;

    // Installs the error handling on a decompressor or compressor, before
    // it is created (jpeg_create_* keeps only these).
    void Install(j_common_ptr info);
    // Counts the scans of the stream a created decompressor reads next,
    // from its first; the cost of earlier streams stays counted.
    void StartStream(j_decompress_ptr info);

    // Whether a warning's code means libjpeg filled in data the stream does
    // not hold, or decodes it wrong.
    static bool IsDamage(int code);
    // The colours a .jpg file is read in: grey, RGB or CMYK.
    static bool IsColourSpaceRead(J_COLOR_SPACE space, int components);

    // Costly files refused by this thread so far, so that a load that came
    // back empty can tell why (the readers report only failure).
    static unsigned int GetScanRefusals();

    Refusal GetRefusal() const { return m_e_Refusal; }
    uint64_t GetScanBlocks() const { return m_ui_ScanBlocks; }

    jmp_buf m_Jump;

private:
    static JpegRules* Of(j_common_ptr info);
    static void ErrorExit(j_common_ptr info);
    static void EmitMessage(j_common_ptr info, int level);
    static void Progress(j_common_ptr info);
    [[noreturn]] void Refuse(Refusal refusal);

    jpeg_error_mgr m_Error;
    jpeg_progress_mgr m_Progress;
    void (*m_p_StandardEmit)(j_common_ptr, int) = nullptr;
    Refusal m_e_Refusal = NotRefused;
    int m_i_CountedScan = 0;
    uint64_t m_ui_ScanBlocks = 0;
};

#endif
