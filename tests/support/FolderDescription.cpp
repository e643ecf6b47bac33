/*
 * Describes each entry of a folder as one text line built from lstat. A test can then take the
 * lists before and after a step and compare them.
 */
#include "FolderDescription.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

QStringList DescribeFolder(const QString& directory)
{
    QStringList described;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : QDir(directory).entryList(all, QDir::Name)) {
        const QString path = directory + "/" + name;
        struct stat st;
        // lstat describes a link itself rather than its target. An entry that goes between the
        // listing and lstat is skipped.
        if (lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const bool folder = S_ISDIR(st.st_mode);
        QFile file(path);
        // Only the permission bits are kept, in octal, so 0100644 gives "644". Contents are added
        // only for a regular file that opens.
        described << QString("%1 uid=%2 mode=%3 ino=%4 time=%5.%6 %7")
                         .arg(name)
                         .arg(st.st_uid)
                         .arg(st.st_mode & 07777, 0, 8)
                         .arg(st.st_ino)
                         .arg(folder ? 0 : st.st_mtim.tv_sec)
                         .arg(folder ? 0 : st.st_mtim.tv_nsec)
                         .arg(S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly) ? QString(file.readAll()) : "");
    }
    return described;
}
