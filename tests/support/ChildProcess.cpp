/*
 * Wraps a forked child in a move-only owner that kills and collects it, and builds the tests' two
 * kinds of child on Started. Each owner remembers the process that made it, so a forked copy never
 * kills or waits for its sibling.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace ChildProcess {

Child::Child(pid_t pid) : m_Pid(pid), m_b_Live(pid > 0), m_Maker(getpid())
{
}

Child::Child(Child&& other) noexcept
    : m_Pid(std::exchange(other.m_Pid, -1)), m_b_Live(std::exchange(other.m_b_Live, false)), m_Maker(other.m_Maker)
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        Kill();
        m_Pid = std::exchange(other.m_Pid, -1);
        m_b_Live = std::exchange(other.m_b_Live, false);
        m_Maker = other.m_Maker;
    }
    return *this;
}

Child::~Child()
{
    Kill();
}

void Child::Kill()
{
    if (!m_b_Live || getpid() != m_Maker)
        return;
    kill(m_Pid, SIGKILL);
    Wait();
}

int Child::Wait()
{
    if (!m_b_Live || getpid() != m_Maker)
        return -1;
    int status = -1;
    pid_t waited;
    // Retries only when a signal interrupted the wait. Any other failure leaves -1, and the child
    // is treated as gone.
    while ((waited = waitpid(m_Pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_b_Live = false;
    return waited == m_Pid ? status : -1;
}

Child Started(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        // Not even a throw may take the child back into the tests.
        try {
            // _exit skips destructors and exit handlers, so nothing of the test's state is torn
            // down in the child; an exception gives exit code 127.
            _exit(body());
        } catch (...) {
            _exit(127);
        }
    }
    return Child(child);
}

pid_t KilledAfter(const std::function<void()>& step)
{
    Child child = Started([&step] {
        step();
        raise(SIGKILL);
        return 1;
    });
    child.Wait();
    return child.Pid();
}

Child RunningAfter(const std::function<bool()>& step)
{
    int ready[2];
    if (pipe(ready) != 0)
        return Child();
    Child child = Started([&] {
        close(ready[0]);
        if (!step() || write(ready[1], "r", 1) != 1)
            return 1;
        for (;;)
            pause();
    });
    // The parent drops its write end so that read sees end of file, instead of blocking, when the
    // child exits without writing.
    close(ready[1]);
    char byte = 0;
    const bool running = child.Pid() > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!running)
        child.Wait();
    return running ? std::move(child) : Child();
}

} // namespace ChildProcess
