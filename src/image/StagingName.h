#ifndef TESSEL_STAGINGNAME_H
#define TESSEL_STAGINGNAME_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// The names of the program's temporary places: a prefix, the host, "-",
// the process id in eight hex digits, "-" and six random characters. A host
// never holds "/" or ".", so no such name is a path; the process id and the
// random end have fixed widths, so a name is read from its end whatever the
// host holds.
class StagingName
{
public:
    // The places, in the order of StagingDirectory::Place.
    static const char* PlacePrefix(int place);
    // How deep a tree a place of this prefix (without its "-") may hold:
    // the documents' places are flat, the kernel library and a run's
    // directory are trees.
    static int Depth(const QString& prefix);

    // Host, "-", process id and "-": what follows a prefix in this
    // process's names.
    static QString Owner();
    static QByteArray RandomSuffix();

    static QString HostName();
    static QString SetHostName(QString host);
    static QString HostPattern();

    // A place's name: captures the prefix, the host and the process id.
    static const QRegularExpression& PlaceName();
    // A record's name: captures the host and the process id.
    static const QRegularExpression& RecordName();
    // A hidden file passing beside its target, or half written in a run's
    // folder: captures "host" and "pid" of its writer.
    static const QRegularExpression& PassingFileName();
    // A document's passing name as earlier versions made it, without host
    // and process id.
    static const QRegularExpression& OldPassingFileName();

    // The file a run holds its lock on, in the directory it uses.
    static const char* RunLockName();
    // The kernel library a run unpacks into its directory.
    static const char* KernelLibraryName();

    // The name a moved file takes when the one it had is taken: "_2", "_3"
    // and on before its extension, in place of such a number after a time
    // stamp; n == 1 gives the name itself.
    static QByteArray FreeName(const QByteArray& name, int n);
};

#endif
