#ifndef TESSEL_CHILDPROCESS_H
#define TESSEL_CHILDPROCESS_H

#include <functional>
#include <sys/types.h>

// Other processes for the tests: a run killed half-way, or one that goes on
// holding its locks. Each runs step through the program's own code.
namespace ChildProcess {

// A child of the test, killed (SIGKILL) and collected when this goes out of
// scope, so that an assertion that fails and leaves the test early ends it
// at once: a child left running holds the test's output open, and CTest
// waits for it until its deadline.
class Child
{
public:
    Child() = default;
    // Takes fork's result: -1 (failed) and 0 (in the child) own nothing.
    explicit Child(pid_t pid);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Its id, kept once it has ended; -1 when there is none.
    pid_t Pid() const { return m_Pid; }
    // Kills it and waits until it has ended; nothing once it has.
    void Kill();
    // Waits until it ends by itself: its wait status, -1 when there was none
    // to wait for.
    int Wait();

private:
    pid_t m_Pid = -1;
    bool m_b_Live = false;
    // A forked copy of this process leaves the child to its maker.
    pid_t m_Maker = -1;
};

// The child runs body and exits with its result; it never returns into the
// caller. Pid() is -1 when no child could be made.
Child Started(const std::function<int()>& body);
// The child runs step and is killed (SIGKILL) before it cleans up, if step
// did not have it killed earlier; it has ended on return. Its id, or -1.
pid_t KilledAfter(const std::function<void()>& step);
// The child runs step and then waits, holding what it made, until it is
// killed; none (Pid() -1) when step failed.
Child RunningAfter(const std::function<bool()>& step);

} // namespace ChildProcess

#endif
