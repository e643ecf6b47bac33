#ifndef TESSEL_TEXTLINES_H
#define TESSEL_TEXTLINES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The line rules shared by the program's text files (settings, control file,
// text entries): UTF-8, "\n" line ends, every line read whole and cut at its
// first byte below 0x20.
class TextLines
{
public:
    // Every line of the data; a last line without "\n" counts too, while the
    // empty text after a final "\n" does not.
    static QStringList Split(const QByteArray& data);
    // Bytes below 0x20 would end a line early on reading: they become a blank.
    static QString Sanitize(const QString& text);
    static QByteArray Join(const QStringList& lines);
    // The whole content of a regular file of at most maxBytes bytes; false
    // (and data empty) when it cannot be read or is larger. The cap is checked
    // while reading, so a file that grows meanwhile is refused too.
    static bool ReadCapped(const QString& fileName, qint64 maxBytes, QByteArray& data);
};

#endif
