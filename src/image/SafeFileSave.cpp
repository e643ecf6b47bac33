#include "SafeFileSave.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

SafeFileSave::SafeFileSave(QString target)
    : m_qba_Target(QFile::encodeName(target)), m_b_Open(false)
{
}

SafeFileSave::~SafeFileSave()
{
    if (m_b_Open)
        unlink(m_qba_TempPath.constData());
}

bool SafeFileSave::Open()
{
    if (m_b_Open || m_qba_Target.isEmpty() || m_qba_Target.endsWith('/'))
        return false;
    int slash = m_qba_Target.lastIndexOf('/');
    QByteArray directory = slash >= 0 ? m_qba_Target.left(slash + 1) : QByteArray();
    QByteArray name = m_qba_Target.mid(slash + 1);
    QByteArray pattern = directory + "." + name + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    close(fd);
    m_qba_TempPath = pattern;
    m_b_Open = true;
    return true;
}

int SafeFileSave::Commit()
{
    if (!m_b_Open)
        return -1;
    // mkstemp makes the file private; give it the mode the old file had, or
    // the one a plain fopen would have given.
    struct stat old;
    mode_t mode;
    if (stat(m_qba_Target.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    chmod(m_qba_TempPath.constData(), mode);
    if (rename(m_qba_TempPath.constData(), m_qba_Target.constData()) != 0)
        return -1;
    m_b_Open = false;
    return 0;
}
