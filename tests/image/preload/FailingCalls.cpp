// Preloaded into a child of the image tests: makes one call fail for the
// files of one folder the way network and user-space file systems fail it,
// late and with EIO. TESSEL_FAILING_IN names the folder (as the system
// resolves it), TESSEL_FAILING_CALL the call: "close" (close and fclose of a
// file directly in the folder: the file is closed, and the call says it
// failed) or "fsync-folder" (fsync of the folder itself).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool Failing(const char* call)
{
    const char* failing = getenv("TESSEL_FAILING_CALL");
    return failing && strcmp(failing, call) == 0;
}

// Whether fd is open on the folder itself, or on a file directly in it.
bool InFolder(int fd, bool itself)
{
    const char* folder = getenv("TESSEL_FAILING_IN");
    if (!folder || !*folder || fd < 0)
        return false;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(proc, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const size_t n = strlen(folder);
    if (strncmp(path, folder, n) != 0)
        return false;
    return itself ? path[n] == '\0' : path[n] == '/' && !strchr(path + n + 1, '/');
}

template <typename Function>
Function Next(const char* name)
{
    void* next = dlsym(RTLD_NEXT, name);
    Function function;
    memcpy(&function, &next, sizeof function);
    return function;
}

} // namespace

extern "C" int close(int fd)
{
    static const auto next = Next<int (*)(int)>("close");
    const bool fails = Failing("close") && InFolder(fd, false);
    const int result = next(fd);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int fclose(FILE* file)
{
    static const auto next = Next<int (*)(FILE*)>("fclose");
    const bool fails = Failing("close") && InFolder(fileno(file), false);
    const int result = next(file);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    if (Failing("fsync-folder") && InFolder(fd, true)) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}
