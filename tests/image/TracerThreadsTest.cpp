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
    std::thread worker([&stop, &started] {
        Tracer packer("WorkerSide");
        while (!stop.load()) {
            packer << "";
            started = true;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < modules; i++) {
        Tracer added(QString::asprintf("Added%05d", i));
        Tracer::SetActive(TraceModuleIndex("Early"), i % 2 == 0);
    }
    stop = true;
    worker.join();
    Tracer::SetActive(TraceModuleIndex("Early"), false);
    EXPECT_GE(Tracer::GetNumberOfModules(), modules);
}
