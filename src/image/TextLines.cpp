#include "TextLines.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList TextLines::Split(const QByteArray& data)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype cut = start;
        while (cut < end && (unsigned char)data[cut] >= 0x20)
            cut++;
        lines.append(QString::fromUtf8(data.constData() + start, cut - start));
        start = end + 1;
    }
    return lines;
}

QString TextLines::Sanitize(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return result;
}

QByteArray TextLines::Join(const QStringList& lines)
{
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }
    return data;
}

TextLines::ReadResult TextLines::ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& data)
{
    data.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadMissing : ReadFailed;
    if (!S_ISREG(st.st_mode))
        return ReadNotRegular;
    // Without O_NONBLOCK a FIFO put in place after the check would still
    // block the open; fstat then tells what was really opened.
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? ReadMissing : ReadFailed;
    ReadResult result = ReadOk;
    if (fstat(fd, &st) != 0)
        result = ReadFailed;
    else if (!S_ISREG(st.st_mode))
        result = ReadNotRegular;
    else if (st.st_size > maxBytes)
        result = ReadTooLarge;
    // The size may change while reading: one byte over the cap is enough to know.
    while (result == ReadOk) {
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = ReadFailed;
        else if (n == 0)
            break;
        else if (data.size() + n > maxBytes)
            result = ReadTooLarge;
        else
            data.append(buffer, n);
    }
    close(fd);
    if (result != ReadOk)
        data.clear();
    return result;
}
