#ifndef TESSEL_FILECLOCK_H
#define TESSEL_FILECLOCK_H

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file system stamps a file's change time with a clock of its own,
// coarser than the program's: a file made a second later by the program's
// clock may still share its second. Tests that order files by time wait
// until this holds: a file made now at probe (made and removed here) gets a
// change time in a later whole second, the unit the browser orders by, than
// the file at path.
inline bool ChangesInALaterSecond(const QString& probe, const QString& path)
{
    struct stat made, fresh;
    if (lstat(QFile::encodeName(path).constData(), &made) != 0)
        return false;
    const QByteArray name = QFile::encodeName(probe);
    unlink(name.constData());
    const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    const bool later = lstat(name.constData(), &fresh) == 0 && fresh.st_ctim.tv_sec > made.st_ctim.tv_sec;
    unlink(name.constData());
    return later;
}

#endif
