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
    // The places the program makes, each spelled here once.
    enum Place {
        Staging,      // ".staging-": a document gathered while it is written (flat)
        Unpack,       // ".unpack-": a document unpacked while it is read (flat)
        KernelUnpack, // ".KERNELS-unpack-": the built-in kernel library unpacked (a tree)
        RunDirectory, // "tessel-": a run's own temporary directory, in the system's
        PassingRecord // ".passing-": a file naming one passing file beside a target
    };
    static const char* PlacePrefix(Place place);
    // The place a prefix (without its "-") names, as PlaceName captures it.
    static Place PlaceOf(const QString& prefix);
    // How deep a tree a place may hold: the documents' places are flat, the
    // kernel library and a run's directory are trees.
    static int Depth(Place place);

    // Host, "-", process id and "-": what follows a prefix in this
    // process's names.
    static QString Owner();
    static QByteArray RandomSuffix();

    // This machine as the names carry it: its host name with every
    // character other than a letter, a digit, "-" or "_" made "_", at most
    // 32 characters (a longer one keeps its start and a checksum of the
    // whole). Empty when the system gives no name: the names then carry
    // none, as those of earlier versions, which count as this machine's.
    static QString HostName();
    // Tests make a process act as another machine. Returns the name it
    // replaces, for a ScopedSetting.
    static QString SetHostName(QString host);
    // The characters a host takes in a name, for patterns of other names.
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

    // The user's work in a run's directory: the names the program gives
    // autosaved documents and snapshots, in the folders of these names.
    static const char* AutosaveFolder() { return "Autosave"; }
    static const char* SnapshotFolder() { return "Snapshot"; }
    static const QRegularExpression& AutosaveName();
    static const QRegularExpression& SnapshotName();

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
