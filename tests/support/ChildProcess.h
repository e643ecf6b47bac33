#ifndef TESSEL_CHILDPROCESS_H
#define TESSEL_CHILDPROCESS_H

#include <functional>
#include <sys/types.h>

// Other processes for the tests: a run killed half-way, or one that goes on
// holding its locks. Each runs step through the program's own code.
namespace ChildProcess {

// The child runs step and is killed (SIGKILL) before it cleans up, if step
// did not have it killed earlier; it has ended on return. Its id, or -1.
pid_t KilledAfter(const std::function<void()>& step);
// The child runs step and then waits, holding what it made, until Kill;
// -1 when step failed.
pid_t RunningAfter(const std::function<bool()>& step);
// Kills the child (SIGKILL) and waits until it has ended.
void Kill(pid_t child);

} // namespace ChildProcess

#endif
