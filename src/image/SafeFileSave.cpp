#include "SafeFileSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// A save through a symbolic link updates the file it points to and keeps
// the link.
static QString Resolved(const QString& target)
{
    QFileInfo info(target);
    if (info.isSymLink()) {
        QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
    }
    return target;
}

SafeFileSave::SafeFileSave(QString target)
    : m_qba_Target(QFile::encodeName(Resolved(target))), m_b_Open(false), m_i_Descriptor(-1), m_i_Error(0)
{
}

SafeFileSave::~SafeFileSave()
{
    if (m_i_Descriptor >= 0)
        close(m_i_Descriptor);
    if (m_b_Open)
        unlink(m_qba_TempPath.constData());
}

bool SafeFileSave::Open()
{
    if (m_b_Open || m_qba_Target.isEmpty() || m_qba_Target.endsWith('/')) {
        m_i_Error = m_b_Open ? EBUSY : EISDIR;
        return false;
    }
    int slash = m_qba_Target.lastIndexOf('/');
    QByteArray directory = slash >= 0 ? m_qba_Target.left(slash + 1) : QByteArray();
    // Part of the name is enough to recognise a stray temporary file, and a
    // long name must still leave room for the suffix.
    QByteArray name = m_qba_Target.mid(slash + 1).left(200);
    QByteArray pattern = directory + "." + name + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        m_i_Error = errno;
        return false;
    }
    m_i_Descriptor = fd;
    m_qba_TempPath = pattern;
    m_b_Open = true;
    return true;
}

int SafeFileSave::TakeDescriptor()
{
    int fd = m_i_Descriptor;
    m_i_Descriptor = -1;
    return fd;
}

int SafeFileSave::Commit()
{
    if (!m_b_Open) {
        m_i_Error = EBADF;
        return -1;
    }
    if (m_i_Descriptor >= 0) {
        close(m_i_Descriptor);
        m_i_Descriptor = -1;
    }
    // mkstemp makes the file private; give it the mode the old file had, or
    // the one a plain fopen would have given.
    struct stat old;
    mode_t mode;
    if (stat(m_qba_Target.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    else
        mode = 0666 & ~CurrentUmask();
    chmod(m_qba_TempPath.constData(), mode);
    if (rename(m_qba_TempPath.constData(), m_qba_Target.constData()) != 0) {
        m_i_Error = errno;
        return -1;
    }
    m_b_Open = false;
    return 0;
}

mode_t SafeFileSave::CurrentUmask()
{
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    // Without /proc the mask is taken as restrictive as a private file.
    return 077;
}
