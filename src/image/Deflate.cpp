#include "Deflate.h"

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
