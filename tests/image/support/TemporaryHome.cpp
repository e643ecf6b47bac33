// Every image test runs with HOME in a fresh temporary directory, so that
// nothing reads or writes the real user's settings.
#include <QFile>
#include <QTemporaryDir>

namespace {

struct TemporaryHome
{
    QTemporaryDir dir;
    TemporaryHome() { qputenv("HOME", QFile::encodeName(dir.path())); }
} s_TemporaryHome;

} // namespace
