/*
 * Reads the process's memory figures from /proc/self/status, falling back to getrusage for the
 * peak, and asks mincore which pages of one block are held. A test calls ResetHighWaterKilobytes
 * before a step and HighWaterKilobytes after it, because the reset writes to /proc/self/clear_refs
 * before it reads the mark back.
 */
#include "ResidentMemory.h"

#include <cstdio>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
// A "Name: value kB" line of /proc/self/status, or -1.
long StatusKilobytes(const char* format)
{
    // Stays -1 when the file does not open or no line matches.
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        // The literal prefix in the format makes the scan fail on every other line, so the loop
        // stops at the first line that names the field.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, format, &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}
} // namespace

long ResidentKilobytes()
{
    return StatusKilobytes("VmRSS: %ld kB");
}

long HighWaterKilobytes()
{
    const long mark = StatusKilobytes("VmHWM: %ld kB");
    if (mark >= 0)
        return mark;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is counted in kilobytes, the same unit as the status line.
    return usage.ru_maxrss;
}

long ResetHighWaterKilobytes()
{
    const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (clear >= 0) {
        // The result is ignored: where the kernel refuses the write, the mark read below is the
        // earlier peak.
        [[maybe_unused]] const ssize_t written = write(clear, "5", 1);
        close(clear);
    }
    return HighWaterKilobytes();
}

size_t ResidentBytesOf(const void* data, size_t bytes)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t page = pageSize > 0 ? (size_t)pageSize : 4096;
    // begin is rounded down to a page boundary. With 4096-byte pages, data at 0x1010 with 8192
    // bytes gives begin 0x1000, end 0x3010 and three pages.
    const uintptr_t begin = (uintptr_t)data / page * page, end = (uintptr_t)data + bytes;
    std::vector<unsigned char> held((end - begin + page - 1) / page);
    // An empty block, or a failed mincore, counts as fully held.
    if (bytes == 0 || mincore((void*)begin, end - begin, held.data()) != 0)
        return bytes;
    size_t count = 0;
    // Only the lowest bit of each byte tells whether the page is resident. Whole pages are
    // counted, so the result can exceed bytes.
    for (unsigned char h : held)
        count += h & 1;
    return count * page;
}
