#ifndef TESSEL_CODECBUFFER_H
#define TESSEL_CODECBUFFER_H

#include <cstddef>
#include <memory>

// A buffer a codec or a library's conversion writes into, cleared before
// each piece: what they leave unwritten reads as zero, never as an earlier
// piece or as the memory of an earlier picture. Its storage is pixel
// storage (PixelPlane::AllocPixels): a large one may be a block an earlier
// picture freed, and tests and fuzz harnesses fill what may hold earlier
// data (PixelPlane::SetUnwrittenFill), so that a clear left out shows.
// Fresh, a large one's pages come as they are written, and are given back
// when it is cleared.
class CodecBuffer
{
public:
    // Storage of bytes (at least one); false when it is not to be had.
    bool Make(size_t bytes);
    // The storage cleared for the next piece.
    unsigned char* Clear();
    // What the last piece wrote.
    unsigned char* Data() const { return m_p_Data.get(); }

private:
    struct Free
    {
        void operator()(unsigned char* data) const;
    };
    std::unique_ptr<unsigned char, Free> m_p_Data;
    size_t m_ui_Size = 0;
};

#endif
