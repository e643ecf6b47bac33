#include "ChildProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

pid_t KilledAfter(const std::function<void()>& step)
{
    const pid_t child = fork();
    if (child == 0) {
        step();
        raise(SIGKILL);
        _exit(1);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
    return child;
}

pid_t RunningAfter(const std::function<bool()>& step)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        if (!step() || write(ready[1], "r", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    const bool running = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!running && child > 0)
        waitpid(child, nullptr, 0);
    return running ? child : -1;
}

void Kill(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace ChildProcess
