#ifndef TESSEL_DEFLATE_H
#define TESSEL_DEFLATE_H

#include "KeptState.h"
#include "WorkerPool.h"

#include <cstddef>
#include <functional>
#include <memory>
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

// A level and strategy as deflateInit2 takes them.
struct Settings
{
    int level, strategy;
};

// Whether zlib's search for repeats (search) earns its time over a quicker
// compression (quick), judged on a sample of a picture of that many rows:
// true when it makes the sample at least percent smaller. The search pays
// on drawings and screenshots, whose long repeats it finds quickly; on
// photographs, gradients and enlargements it gains little and costs
// several times the time. The sample is about one row in a hundred, in
// bands of a few rows spread over the picture, each compressed by itself,
// side by side on the workers, so the answer depends on the picture
// alone; band(first, last, slot, bytes), run on the pool's worker slot,
// adds rows first to last - 1 to bytes as they are to be compressed.
// zlib's quickest search is tried first: where it finds nothing beyond
// quick's runs, the answer is no, and the slow search is not tried on the
// pictures where it is slowest. Throws std::bad_alloc when memory or a
// worker failed.
using SampleBand = std::function<void(int first, int last, int slot, std::vector<unsigned char>& bytes)>;
bool SearchPays(int height, const SampleBand& band, Settings search, Settings quick, int percent);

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
    // Makes room after what is there for input bytes deflated by z at their
    // worst (deflateBound's, and a little for a flush at the end) z's
    // output; false without the memory. End counts what z wrote there,
    // which starts at the used bytes Begin found, and gives its size.
    bool Begin(z_stream& z, size_t input);
    size_t End(const z_stream& z);

private:
    size_t m_i_Open = 0; // room handed to z by Begin
};

// One worker state W (with an Output named output) for each thread of the
// pool, kept from one save to the next; at the end of a use each gives back
// its output when it grew beyond keep bytes.
template <typename W> class Workers
{
public:
    explicit Workers(size_t keep) : m_i_Keep(keep) {}
    ~Workers()
    {
        for (std::unique_ptr<W>& w : m_Kept.Get())
            w->output.Trim(m_i_Keep);
    }
    // A worker for each thread of the pool, their outputs empty.
    std::vector<std::unique_ptr<W>>& Ready()
    {
        std::vector<std::unique_ptr<W>>& workers = m_Kept.Get();
        while ((int)workers.size() < WorkerPool::Instance().Size())
            workers.push_back(std::make_unique<W>());
        for (std::unique_ptr<W>& w : workers)
            w->output.used = 0;
        return workers;
    }
    const unsigned char* Data(int worker, size_t at) { return m_Kept.Get()[worker]->output.data + at; }

private:
    KeptState<std::vector<std::unique_ptr<W>>> m_Kept;
    size_t m_i_Keep;
};
} // namespace Deflate

#endif
