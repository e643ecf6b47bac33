#include "SaveProgress.h"

namespace {
SaveProgress::Observer g_Observer;
}

void SaveProgress::SetObserver(Observer observer)
{
    g_Observer = std::move(observer);
}

void SaveProgress::Pass(const char* step)
{
    if (g_Observer)
        g_Observer(step);
}
