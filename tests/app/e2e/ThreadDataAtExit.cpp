// Preloaded into the programs under X. Qt's accessibility bridge starts Qt's
// D-Bus thread, which the static destructors end at the exit: they wait for
// the thread's own clean-up, but not for the thread itself, which then still
// drops its thread data in a destructor of Qt's core library's thread-data
// key. A later static destructor of that library deletes the key, and a
// thread that had not reached that destructor yet never does: its data is
// then lost to LeakSanitizer's check at the very end, as a leak of Qt's
// internals whose stack names none of them. When the core library deletes a
// key, the D-Bus thread is waited for first.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace {
// Qt names its threads after their class: "QDBusConnectionManager", cut to
// the 15 bytes the kernel keeps.
bool DBusThreadRuns()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
        if (FILE* f = std::fopen(path, "r")) {
            char name[32] = {};
            if (std::fgets(name, sizeof name, f) && std::strncmp(name, "QDBusConnection", 15) == 0)
                found = true;
            std::fclose(f);
        }
        if (found)
            break;
    }
    closedir(tasks);
    return found;
}

bool CalledFromQtCore(void* caller)
{
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "libQt6Core.so");
}
} // namespace

extern "C" int pthread_key_delete(pthread_key_t key)
{
    using Delete = int (*)(pthread_key_t);
    const Delete real = reinterpret_cast<Delete>(dlsym(RTLD_NEXT, "pthread_key_delete"));
    if (CalledFromQtCore(__builtin_return_address(0))) {
        // The thread has finished its work and is only ending; the deadline
        // only keeps a program whose thread was never ended from hanging.
        const timespec pause{0, 1000000};
        for (int i = 0; i < 10000 && DBusThreadRuns(); i++)
            nanosleep(&pause, nullptr);
    }
    return real(key);
}
