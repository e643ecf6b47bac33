#include "Deflate.h"

#include <algorithm>
#include <cstdlib>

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
