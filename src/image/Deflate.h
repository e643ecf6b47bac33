#ifndef TESSEL_DEFLATE_H
#define TESSEL_DEFLATE_H

#include <vector>

#include <zlib.h>

namespace Deflate {
// Runs deflate until it has taken all input and done the flush (Z_NO_FLUSH,
// Z_SYNC_FLUSH or Z_FINISH), writing after the z.total_out bytes already in
// out and growing it as needed. False when zlib reports an error.
bool Pump(z_stream& z, int flush, std::vector<unsigned char>& out);
} // namespace Deflate

#endif
