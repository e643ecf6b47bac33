#ifndef TESSEL_RESIDENTMEMORY_H
#define TESSEL_RESIDENTMEMORY_H

// The process's resident memory as the kernel counts it, in kilobytes.

// Resident now.
long ResidentKilobytes();
// The high-water mark of resident memory; the peak so far where there is none.
long HighWaterKilobytes();
// Sets the mark back to what is resident now, so that the mark after a step
// is the step's own peak, and gives it. Where the kernel does not allow it,
// a later step shows only what it takes beyond the earlier peak.
long ResetHighWaterKilobytes();

#endif
