#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "Tracer.h"

#include <atomic>
#include <thread>

// Apart from the other trace tests, one of which starts a child process:
// this one runs in the ThreadSanitizer build too, where a child started by
// the program leaves its records of locks unreliable.

// A document is packed on a worker thread, which traces, while the GUI thread
// builds tracing objects of new modules and flips switches.
TEST(TracerThreads, TracingOnAWorkerWhileModulesAreAddedAndSwitched)
{
    // The address checker sees a fault only when the list moves right under
    // the reader, which takes many moves; the thread checker sees the first
    // unguarded pair, and its locks are slow.
#if defined(__SANITIZE_THREAD__)
    const int modules = 100;
#else
    const int modules = 1000;
#endif
    Tracer early("Early");
    std::atomic<bool> stop{false}, started{false};
    // The worker traces a burst for each module added: tracing without a
    // pause, it takes the lock back before the woken GUI thread gets to it,
    // and on two cores the loop below waited minutes. Relaxed, the count
    // orders nothing, so the checkers still see every pair the lock guards.
    const int burst = 64;
    std::atomic<int> added{0};
    std::thread worker([&stop, &started, &added] {
        Tracer packer("WorkerSide");
        int seen = -1;
        while (!stop.load()) {
            int now = added.load(std::memory_order_relaxed);
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            for (int i = 0; i < burst; i++)
                packer << "";
            started = true;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < modules; i++) {
        Tracer module(QString::asprintf("Added%05d", i));
        Tracer::SetActive(TraceModuleIndex("Early"), i % 2 == 0);
        added.store(i + 1, std::memory_order_relaxed);
    }
    stop = true;
    worker.join();
    Tracer::SetActive(TraceModuleIndex("Early"), false);
    EXPECT_GE(Tracer::GetNumberOfModules(), modules);
}
