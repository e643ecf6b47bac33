// A stand-in harness for the check of "tools/dev fuzz" (FuzzRunGoesOn.sh):
// every input longer than the two-byte seed has the outcome FUZZ_OUTCOME
// names, so that the fuzzer meets it within its first mutations.
//   picture  600 MB resident for a picture of 12000 x 12500 it tells of:
//            over the run's limit, in step with what it decodes
//   nothing  the same 600 MB for no picture: out of step
//   crash    a write past the end of a block
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {
void* volatile g_Held;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size)
{
    const char* outcome = std::getenv("FUZZ_OUTCOME");
    if (size < 3 || !outcome)
        return 0;
    if (!std::strcmp(outcome, "crash")) {
        g_Held = std::malloc(2);
        static_cast<char*>(g_Held)[2] = 1;
        std::free(g_Held);
        return 0;
    }
    const bool picture = !std::strcmp(outcome, "picture");
    if (picture && std::getenv("TESSEL_FUZZ_TELL_PICTURE"))
        std::fprintf(stderr, "picture 12000 x 12500\n");
    // Mapped in huge pages where the system gives them: resident all the
    // same, at a few hundred page faults rather than 150,000, which cost
    // seconds of the check's time where a fresh page is dear.
    const size_t bytes = size_t(600) << 20;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return 0;
    madvise(block, bytes, MADV_HUGEPAGE);
    std::memset(block, 1, bytes);
    g_Held = block;
    // Held past the fuzzer's once-a-second look at the resident size.
    usleep(1500 * 1000);
    munmap(g_Held, bytes);
    return 0;
}
