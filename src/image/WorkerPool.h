#ifndef TESSEL_WORKERPOOL_H
#define TESSEL_WORKERPOOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The one set of worker threads of the program. Whole-image computations split
// their work into tasks that run side by side inside one call and are joined
// before it returns. The threads are started once and then wait for work, so a
// small image does not pay for starting threads on every operation.
//
// Failure policy: a task that throws (typically std::bad_alloc) is caught in
// the thread that ran it and reported on the standard error stream; the tasks
// not yet started are skipped and Run returns false, so the caller can leave
// its image as it was. No exception ever leaves a worker thread.
class WorkerPool
{
public:
    using Task = std::function<void(long long task, int slot)>;

    static WorkerPool& Instance();

    // Runs body(task, slot) for every task in [0, tasks), on at most `workers`
    // threads, the calling thread included. Tasks are handed out in increasing
    // order to whichever thread is free; slot (0 .. workers-1) tells the threads
    // of one run apart. A run inside a task, or while another thread's run holds
    // the workers, is done on the calling thread alone. False when a task threw.
    bool Run(long long tasks, int workers, const Task& body);

    // Threads available to one run, the calling thread included.
    int Size() const { return m_i_Size; }
    // Caps the threads of every later run (at least 1; 0 lifts the cap), for
    // example to time an operation on one core. Returns the cap it replaces.
    int SetMaxWorkers(int workers) { return m_i_MaxWorkers.exchange(workers); }
    // For tests of the callers' failure paths: the n-th task started from now
    // on (counting from 1, in any run) throws std::bad_alloc as a failed
    // allocation would; 0 disarms it. Returns the count it replaces.
    static long long FailTask(long long n);

    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    WorkerPool();
    struct Job;
    void Loop(int slot);
    bool RunHere(long long tasks, const Task& body);
    static void Report(const char* what);
    static bool Work(Job& job, int slot);

    int m_i_Size = 1;
    std::atomic<int> m_i_MaxWorkers{0};
    std::vector<std::thread> m_Threads;
    std::mutex m_Run;  // held by the run that uses the threads
    std::mutex m_Lock; // guards the fields below
    std::condition_variable m_Wake, m_Done;
    Job* m_p_Job = nullptr;
    unsigned long long m_ul_Generation = 0;
    int m_i_Helpers = 0;  // threads asked to join the current job
    int m_i_Pending = 0;  // of those, the ones not finished yet
    bool m_b_Stop = false;
};

#endif
