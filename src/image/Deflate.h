#ifndef TESSEL_DEFLATE_H
#define TESSEL_DEFLATE_H

#include <cstddef>
#include <vector>

#include <zlib.h>

namespace Deflate {
// Runs deflate until it has taken all input and done the flush (Z_NO_FLUSH,
// Z_SYNC_FLUSH or Z_FINISH), writing after the z.total_out bytes already in
// out and growing it as needed. False when zlib reports an error.
bool Pump(z_stream& z, int flush, std::vector<unsigned char>& out);
// Deflates all the input in the room left; false when deflate failed or the
// room ran out (deflateBound rules that out; if it happened, the save would
// fail rather than leave the file short).
bool InRoom(z_stream& z, int flush);

// A compressor kept over many pieces: its tables cost a third of a megabyte
// to make and touch, more than compressing a small piece.
struct Stream
{
    z_stream z{};
    Stream() = default;
    Stream(const Stream&) = delete; // z's state points back at z
    Stream& operator=(const Stream&) = delete;
    ~Stream();
    // Ready for a new stream of these settings (windowBits as deflateInit2
    // takes them); false when zlib could not be set up.
    bool SetUp(int level, int windowBits, int strategy);

private:
    bool m_b_Ready = false; // deflateInit2 made z with these settings
    int m_i_Level = 0, m_i_WindowBits = 0, m_i_Strategy = 0;
};

// Compressed pieces one after another in one block of memory, kept by its
// owner from one save to the next: only what the pieces fill is touched.
struct Output
{
    unsigned char* data = nullptr;
    size_t room = 0, used = 0;
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();
    // Room for that many more bytes; what is there keeps its offsets.
    bool Reserve(size_t bytes);
    // Gives the block back when it grew beyond keep bytes.
    void Trim(size_t keep);
};
} // namespace Deflate

#endif
