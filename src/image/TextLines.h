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

    enum ReadResult
    {
        ReadOk,
        ReadMissing,    // no such file
        ReadNotRegular, // a FIFO, device, socket or directory
        ReadTooLarge,   // more than the cap
        ReadFailed      // could not be opened or read
    };
    // Reads a whole file of at most maxBytes into data. Only a regular file
    // (also through a link) is read: a FIFO would block the caller and a
    // device could be endless. data is empty unless the result is ReadOk.
    static ReadResult ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& data);
};

#endif
