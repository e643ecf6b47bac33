#ifndef TESSEL_PROGRAMENTRY_H
#define TESSEL_PROGRAMENTRY_H

#include <functional>

class ApplicationFrame;

// The program's start: the application, one window per file argument (or
// one empty window), the event loop, and the clean-up after it.
class ProgramEntry
{
public:
    // started runs once the first windows are shown, before the event loop.
    static int Run(int& argc, char** argv, const std::function<void(ApplicationFrame*)>& started = {});
};

#endif
