/*
 * Keeps the one save-step observer in a global; Pass calls it when set.
 */
#include "SaveProgress.h"

#include <utility>

namespace {
SaveProgress::Observer g_Observer;
}

SaveProgress::Observer SaveProgress::SetObserver(Observer observer)
{
    // Returns the replaced observer so it can be put back.
    return std::exchange(g_Observer, std::move(observer));
}

void SaveProgress::Pass(const char* step)
{
    if (g_Observer)
        g_Observer(step);
}
