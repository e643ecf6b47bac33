#ifndef TESSEL_JPEGRULES_H
#define TESSEL_JPEGRULES_H

// libjpeg's header needs the standard I/O declarations before it.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>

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

    // A component of a scan, by its sampling in the frame.
    struct Sampling {
        int h, v;
    };
    // The blocks one scan passes over: each component's own blocks when it
    // is alone in the scan, else whole MCUs of all of them, as libjpeg
    // decodes them. max is the frame's largest sampling.
    static uint64_t ScanBlocks(uint32_t width, uint32_t height, Sampling max, const Sampling* scan, int count);

    // What a walk over a stream's markers found: the blocks and scans
    // counted, whether they passed the allowance or ScanLimit (the walk
    // stops there), and whether it reached the end of image. damaged is
    // damage found before any scan is decoded: libjpeg would stop at a
    // marker, or at the end of the data, before the scans make the picture
    // whole (in a frame of many scans, which it reads to its end marker as
    // decoding starts, before that marker), build on coefficients no scan
    // gave, or leave a component in no scan. why is libjpeg's message for
    // it, with its parameters (-1 for a component in no scan, its index the
    // first parameter).
    struct Walk {
        uint64_t blocks = 0;
        int scans = 0;
        bool over = false;
        bool ended = false;
        bool damaged = false;
        bool framed = false; // a frame header was read
        bool arithmetic = false;
        bool manyScans = false; // read whole as decoding starts
        uint32_t width = 0, height = 0; // the frame's
        uint64_t frameBlocks = 0; // of all its components
        uint64_t bytes = 0; // of the stream, up to where the walk stopped
        int followed = 0; // arithmetic-coded scans followed to their end
        int why = 0;
        int parms[4] = {};
    };
    // The blocks of its frame a byte of an arithmetic-coded stream must
    // stand for before its coded data is followed; see JpegRules.cpp for
    // why this many.
    static constexpr uint64_t FollowedBlocksPerByte = 4;
    // Walks a stream from its start marker as libjpeg's decompressor reads
    // it, skipping the coded data of its scans. An arithmetic-coded stream
    // the walk admits is walked again, its coded data followed as libjpeg
    // decodes it, to its first bad code or restart out of place (which is
    // damage), where its frame holds more than followBeyond blocks a byte of
    // the stream: a stream beyond the budget is not worth the time.
    static Walk WalkScans(const unsigned char* data, size_t size, uint64_t allowance, uint64_t followBeyond = 0);
    // The same from a file's current position, read in small blocks; the
    // position is kept.
    static Walk WalkScans(FILE* file, uint64_t allowance, uint64_t followBeyond = 0);
    // Refuses a stream whose scans, walked before any is decoded, would
    // pass the budget left or the scan limit, or that the walk finds
    // damaged; false when refused. What is left is the budget less the
    // larger of what earlier streams' walks admitted and what decoding
    // counted: the pieces of one TIFF can all be walked before the first is
    // decoded. Decoding still counts each scan (what the walk missed).
    // Arithmetic-coded scans are followed beyond FollowedBlocksPerByte.
    bool AdmitStream(const unsigned char* data, size_t size);
    bool AdmitStream(FILE* file);
    // The same for a piece of a TIFF, which must hold a picture: one whose
    // walk finds no frame (not a JPEG stream, a stream libjpeg stops in
    // before its frame, or tables alone) fails once it is decoded, after the
    // pieces before it, and is refused with the rest.
    // Its coded data is not followed here: every piece is walked against
    // the budget first, and those follow names are followed after, by
    // FollowPiece (false, and damage, where the follower finds it): pieces
    // beyond FollowedBlocksPerByte of many scans (one scan alone may be read
    // short of its last rows) whose frame is no larger than the piece's
    // width and most rows (decoding refuses a larger one before its first
    // scan).
    bool AdmitPiece(const unsigned char* data, size_t size, uint32_t width, uint32_t rowsMost, bool& follow);
    bool FollowPiece(const unsigned char* data, size_t size);

    // Installs the error handling on a decompressor or compressor, before
    // it is created (jpeg_create_* keeps only these).
    void Install(j_common_ptr info);
    // Counts the scans of the stream a created decompressor reads next,
    // from its first; the cost of earlier streams stays counted.
    void StartStream(j_decompress_ptr info);

    // Whether a warning's code means libjpeg filled in data the stream does
    // not hold, or decodes it wrong. The end of the data (JWRN_JPEG_EOF) is
    // judged apart, by the walk: a stream may lack only its end marker.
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
    void Note(Refusal refusal);
    [[noreturn]] void Refuse(Refusal refusal);
    bool Admit(const Walk& walk);
    uint64_t BudgetLeft() const;
    static void SayTooManyScans(int scan, bool overLimit);
    static void SayDamaged(int why, const int* parms);
    struct WalkSource;
    static Walk WalkMarkers(WalkSource& source, uint64_t allowance, bool follow);
    static Walk WalkStream(WalkSource& source, uint64_t allowance, bool follow);
    static Walk WalkMemory(const unsigned char* data, size_t size, uint64_t allowance, bool follow);
    static bool IsFollowed(const Walk& walk, uint64_t blocksPerByte);
    static Walk WalkThenFollow(const std::function<Walk(bool follow)>& walkStream, uint64_t followBeyond);

    jpeg_error_mgr m_Error;
    jpeg_progress_mgr m_Progress;
    void (*m_p_StandardEmit)(j_common_ptr, int) = nullptr;
    Refusal m_e_Refusal = NotRefused;
    int m_i_CountedScan = 0; // of the stream being decoded
    uint64_t m_ui_ScanBlocks = 0;
    uint64_t m_ui_WalkedBlocks = 0; // admitted by walks before decoding
};

#endif
