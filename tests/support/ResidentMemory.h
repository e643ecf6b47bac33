#ifndef TESSEL_RESIDENTMEMORY_H
#define TESSEL_RESIDENTMEMORY_H

// The process's resident memory as the kernel counts it, in kilobytes,
// and that of one block.

#include <cstddef>

// Resident now.
long ResidentKilobytes();
// The high-water mark of resident memory; the peak so far where there is none.
long HighWaterKilobytes();
// Sets the mark back to what is resident now, so that the mark after a step
// is the step's own peak, and gives it. Where the kernel does not allow it,
// a later step shows only what it takes beyond the earlier peak.
long ResetHighWaterKilobytes();

// The bytes of the pages [data, data + bytes) lies on that the system
// holds, however they came: written, or only read (a page read is held
// where the system backs such reads, and counted where it maps a shared
// page of zeros instead, a huge one as a whole). Unlike the process's
// figures, the sanitizers' shadow and the heap are not in it.
size_t ResidentBytesOf(const void* data, size_t bytes);

#endif
