#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

struct WorkerPool::Job
{
    const Task* body;
    long long tasks;
    std::atomic<long long> next{0};
    std::atomic<bool> failed{false};
};

namespace
{
// Set while this thread runs a task, so that a run inside it stays on this thread
// instead of waiting for workers that are all busy with the outer run.
thread_local bool t_InTask = false;

// Tasks left before the one that fails on purpose; 0 or below: none fails.
std::atomic<long long> g_FailIn{0};
} // namespace

WorkerPool& WorkerPool::Instance()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool()
{
    const int wanted = (int)std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (int slot = 1; slot < wanted; ++slot) {
        try {
            m_Threads.emplace_back(&WorkerPool::Loop, this, slot);
        } catch (const std::system_error&) {
            break; // fewer threads do the same work
        }
    }
    m_i_Size = (int)m_Threads.size() + 1;
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_b_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& t : m_Threads)
        t.join();
}

long long WorkerPool::FailTask(long long n)
{
    return g_FailIn.exchange(n);
}

void WorkerPool::Report(const char* what)
{
    fprintf(stderr, "Worker thread failed (%s); the operation was abandoned\n", what);
}

bool WorkerPool::Work(Job& job, int slot)
{
    const bool outer = t_InTask;
    t_InTask = true;
    for (long long t; !job.failed.load(std::memory_order_relaxed) && (t = job.next++) < job.tasks;) {
        try {
            if (g_FailIn.load(std::memory_order_relaxed) > 0 && g_FailIn.fetch_sub(1) == 1)
                throw std::bad_alloc();
            (*job.body)(t, slot);
        } catch (const std::exception& e) {
            if (!job.failed.exchange(true))
                Report(e.what());
        } catch (...) {
            if (!job.failed.exchange(true))
                Report("unknown exception");
        }
    }
    t_InTask = outer;
    return !job.failed;
}

bool WorkerPool::RunHere(long long tasks, const Task& body)
{
    Job job{&body, tasks};
    return Work(job, 0);
}

bool WorkerPool::Run(long long tasks, int workers, const Task& body)
{
    if (tasks <= 0)
        return true;
    const int cap = m_i_MaxWorkers;
    workers = (int)std::min<long long>({(long long)workers, tasks, (long long)m_i_Size, cap > 0 ? cap : 1LL << 30});
    if (workers <= 1 || t_InTask)
        return RunHere(tasks, body);
    std::unique_lock<std::mutex> run(m_Run, std::try_to_lock);
    if (!run.owns_lock())
        return RunHere(tasks, body);
    Job job{&body, tasks};
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_p_Job = &job;
        m_i_Helpers = workers - 1;
        m_i_Pending = workers - 1;
        ++m_ul_Generation;
    }
    m_Wake.notify_all();
    Work(job, 0);
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Done.wait(lock, [this] { return m_i_Pending == 0; });
    m_p_Job = nullptr;
    return !job.failed;
}

void WorkerPool::Loop(int slot)
{
    unsigned long long seen = 0;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Wake.wait(lock, [&] { return m_b_Stop || m_ul_Generation != seen; });
            if (m_b_Stop)
                return;
            seen = m_ul_Generation;
            // A run counts its helpers by slot; the others sleep on. A counted
            // thread cannot miss its run: the next one waits for it to finish.
            if (slot > m_i_Helpers)
                continue;
            job = m_p_Job;
        }
        Work(*job, slot);
        std::lock_guard<std::mutex> lock(m_Lock);
        if (--m_i_Pending == 0)
            m_Done.notify_one();
    }
}
