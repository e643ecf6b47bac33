// Every test program runs with TMPDIR in a fresh directory of its own: a
// start of the application object removes from the system's temporary
// directory what ended runs of the program left there, and no test may
// reach the developer's own. A child the program runs again inherits it.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct PrivateTemporaryDirectory
{
    QByteArray m_qba_Path;
    pid_t m_Owner = getpid();

    PrivateTemporaryDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        const QByteArray parent = base && *base ? QByteArray(base) : QByteArray("/tmp");
        QDir().mkpath(QFile::decodeName(parent));
        QByteArray pattern = parent + "/tessel-tests.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "no private temporary directory in %s\n", parent.constData());
            std::abort();
        }
        m_qba_Path = pattern;
        setenv("TMPDIR", m_qba_Path.constData(), 1);
    }

    ~PrivateTemporaryDirectory()
    {
        // A forked child that ends through exit() leaves its parent's.
        if (getpid() == m_Owner)
            QDir(QFile::decodeName(m_qba_Path)).removeRecursively();
    }
} s_PrivateTemporaryDirectory;

} // namespace
