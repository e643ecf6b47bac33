/*
 * Converts between bytes and text lines. Join ends each line with a newline as UTF-8, Split cuts
 * at newlines, Sanitize blanks control characters, and ReadCapped reads a regular file up to a
 * size limit.
 */
#include "TextLines.h"

#include <QFile>

#include <sys/stat.h>

QStringList TextLines::Split(const QByteArray& data)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype cut = start;
        // A line ends at its first byte below 0x20, so a carriage return or tab drops the rest of
        // the line.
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

bool TextLines::ReadCapped(const QString& fileName, qint64 maxBytes, QByteArray& data)
{
    data.clear();
    struct stat st;
    if (stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reading one byte past the cap catches a file that grew after stat.
    data = file.read(maxBytes + 1);
    if (data.size() > maxBytes || file.error() != QFileDevice::NoError) {
        data.clear();
        return false;
    }
    return true;
}
