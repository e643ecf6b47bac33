#include "Deflate.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <utility>

bool Deflate::Pump(z_stream& z, int flush, std::vector<unsigned char>& out)
{
    for (;;) {
        if (out.size() <= z.total_out)
            out.resize(out.size() + out.size() / 2 + 4096);
        z.next_out = out.data() + z.total_out;
        z.avail_out = (uInt)(out.size() - z.total_out);
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)
            return true;
    }
}

bool Deflate::InRoom(z_stream& z, int flush)
{
    int result = deflate(&z, flush);
    if (flush == Z_FINISH)
        return result == Z_STREAM_END;
    return result == Z_OK && z.avail_in == 0 && z.avail_out > 0;
}


Deflate::Stream::~Stream()
{
    if (m_b_Ready)
        deflateEnd(&z);
}

bool Deflate::Stream::SetUp(int level, int windowBits, int strategy)
{
    if (m_b_Ready && level == m_i_Level && windowBits == m_i_WindowBits && strategy == m_i_Strategy)
        return deflateReset(&z) == Z_OK;
    if (m_b_Ready)
        deflateEnd(&z);
    z = z_stream{};
    m_b_Ready = deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) == Z_OK;
    m_i_Level = level;
    m_i_WindowBits = windowBits;
    m_i_Strategy = strategy;
    return m_b_Ready;
}

Deflate::Output::~Output()
{
    std::free(data);
}

bool Deflate::Output::Reserve(size_t bytes)
{
    if (used + bytes <= room)
        return true;
    size_t wanted = std::max(used + bytes, room * 2);
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(data, wanted));
    if (!grown)
        return false;
    data = grown;
    room = wanted;
    return true;
}

void Deflate::Output::Trim(size_t keep)
{
    if (room <= keep)
        return;
    std::free(data);
    data = nullptr;
    room = used = 0;
}

bool Deflate::Output::Begin(z_stream& z, size_t input)
{
    const size_t bound = deflateBound(&z, (uLong)input) + 64;
    if (!Reserve(bound))
        return false;
    m_i_Open = bound;
    z.next_out = data + used;
    z.avail_out = (uInt)bound;
    return true;
}

size_t Deflate::Output::End(const z_stream& z)
{
    const size_t size = m_i_Open - z.avail_out;
    used += size;
    m_i_Open = 0;
    return size;
}

namespace {
// The sample's bands as (first row, end row).
std::vector<std::pair<int, int>> SampleBandRows(int height)
{
    // About one row in a hundred: bands of four rows, one for each 400 rows
    // and at least one, each in the middle of its share of the picture. A
    // band of a few rows still shows the repeats from one row to the next.
    const int rows = std::min(4, height), bands = std::max(1, height / 400);
    std::vector<std::pair<int, int>> sample;
    for (int k = 0; k < bands; k++) {
        const int middle = (int)((2LL * k + 1) * height / (2 * bands));
        const int first = std::clamp(middle - rows / 2, 0, height - rows);
        sample.emplace_back(first, first + rows);
    }
    return sample;
}

// The bytes settings make of data, compressed as one raw deflate stream
// into output, which is reused.
size_t DeflateSampleSize(Deflate::Stream& stream, Deflate::Settings settings, const std::vector<unsigned char>& data,
                         Deflate::Output& output)
{
    if (!stream.SetUp(settings.level, -15, settings.strategy))
        throw std::bad_alloc();
    z_stream& z = stream.z;
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = (uInt)data.size();
    output.used = 0;
    if (!output.Begin(z, data.size()) || !Deflate::InRoom(z, Z_FINISH))
        throw std::bad_alloc();
    return output.End(z);
}

// zlib's quickest search for repeats, as cheap as runs on any picture.
const Deflate::Settings SampleProbe{1, Z_DEFAULT_STRATEGY};

// One worker's band, output and a compressor for each kind tried (quick,
// probe, search), kept from one save to the next: fresh ones cost more to
// touch than the sample does to compress.
struct SampleWorker
{
    std::vector<unsigned char> bytes;
    Deflate::Stream streams[3];
    Deflate::Output output;
};
const size_t SampleKeptOutput = 1u << 20;
} // namespace

bool Deflate::SearchPays(int height, const SampleBand& band, Settings search, Settings quick, int percent)
{
    const std::vector<std::pair<int, int>> bands = SampleBandRows(height);
    const size_t count = bands.size();
    Workers<SampleWorker> kept(SampleKeptOutput);
    std::vector<std::unique_ptr<SampleWorker>>& workers = kept.Ready();
    // Each band by itself with the given kinds (0 quick, 1 probe, 2 search),
    // the bands side by side on the workers; the total bytes of each kind.
    auto compress = [&](std::initializer_list<int> kinds) {
        std::vector<std::array<size_t, 3>> sizes(count, std::array<size_t, 3>{});
        const Settings settings[3] = {quick, SampleProbe, search};
        WorkerPool& pool = WorkerPool::Instance();
        if (!pool.Run((long long)count, pool.Size(), [&](long long k, int slot) {
                SampleWorker& w = *workers[slot];
                w.bytes.clear();
                band(bands[k].first, bands[k].second, slot, w.bytes);
                for (int kind : kinds)
                    sizes[k][kind] = DeflateSampleSize(w.streams[kind], settings[kind], w.bytes, w.output);
            }))
            throw std::bad_alloc();
        std::array<size_t, 3> total{};
        for (const std::array<size_t, 3>& size : sizes)
            for (int kind = 0; kind < 3; kind++)
                total[kind] += size[kind];
        return total;
    };
    const bool probeIsSearch = search.level == SampleProbe.level && search.strategy == SampleProbe.strategy;
    std::array<size_t, 3> total = compress({0, 1});
    // Where the search at its quickest finds nothing beyond quick's runs,
    // the picture has no repeats to speak of, and a longer search costs the
    // most there.
    bool pays = total[1] < total[0];
    if (pays)
        total[2] = probeIsSearch ? total[1] : compress({2})[2];
    return pays && total[2] * 100 <= total[0] * (size_t)(100 - percent);
}
