#ifndef TESSEL_TIFFJPEGPIECE_H
#define TESSEL_TIFFJPEGPIECE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tiffio.h>

class JpegRules;

// Decodes the JPEG streams of a new-style JPEG TIFF's strips and tiles (8
// bits a sample) with the program's own JPEG reading, in place of the
// library's codec: every warning of libjpeg is seen and judged by the same
// rules as a .jpg file's, and the scans of all pieces share one budget.
// Rows come as the library's codec gives them under its RGB colour mode:
// contiguous 8-bit samples, GetSamples() a pixel (RGB for YCbCr, the stored
// samples otherwise, one for a plane of separate planes), a row at a time,
// so that memory follows the rows decoded. The TIFF stays the caller's.
class TiffJpegPiece
{
public:
    // fileSize bounds what a piece's stored bytes may take; 0 asks the
    // library for the file's size.
    explicit TiffJpegPiece(TIFF* tif, uint64_t fileSize = 0);
    ~TiffJpegPiece();
    TiffJpegPiece(const TiffJpegPiece&) = delete;
    TiffJpegPiece& operator=(const TiffJpegPiece&) = delete;

    // Whether this road reads the file: new-style JPEG of 8 bits a sample
    // (YCbCr only as three interleaved samples); the library's codec keeps
    // any other.
    static bool Handles(TIFF* tif);

    // Starts decoding strip or tile piece (numbered as the library numbers
    // them, plane by plane for separate planes): reads its stored bytes,
    // the file's tables first, and checks its frame against the piece.
    // The first call walks every piece first (WalkPieces). False is damage
    // or scans beyond the budget, as is false from any call below.
    bool Begin(uint32_t piece);
    // The next row of the piece begun into out, GetRowBytes() bytes.
    bool ReadRow(unsigned char* out);
    // Every row of a piece, rowBytes apart (at least GetRowBytes()).
    bool ReadPiece(uint32_t piece, unsigned char* out, size_t rowBytes);

    // A piece's width in pixels and bytes a pixel; the rows of the piece
    // begun (of a strip, those it holds of the picture: the last strip may
    // be shorter than the others, and its frame taller than those).
    uint32_t GetWidth() const;
    int GetSamples() const;
    size_t GetRowBytes() const;
    uint32_t GetRows() const;
    // Why the last false came: damage, or scans beyond the budget.
    bool IsScanRefusal() const;

    // Walks the JPEG stream of every strip or tile of every plane, read as
    // stored into one buffer, before any is decoded: a file whose scans
    // would pass the budget of rules is refused before any work, wherever
    // its costly piece lies. False when refused, or when a piece's stored
    // bytes cannot be read (none, or more than fileSize).
    static bool WalkPieces(TIFF* tif, uint64_t fileSize, JpegRules& rules);
    // The tallest frame the last strip's stream may hold: writers that
    // pad it pad it to the rows every strip declares.
    static uint32_t LastFrameRowsMost(TIFF* tif);
    // The rows of a strip or tile as the library lays them out, and the
    // picture's row its first one is: a strip's are those it holds of the
    // picture (the last may hold fewer than the others).
    static uint32_t PieceRows(TIFF* tif, bool tile, uint32_t piece, uint32_t* firstRow = nullptr);

    // What the decoding keeps between calls; the codec's types stay out of
    // this header.
    struct State;

private:
    std::unique_ptr<State> m_p_State;
};

#endif
