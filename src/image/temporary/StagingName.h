#ifndef TESSEL_STAGINGNAME_H
#define TESSEL_STAGINGNAME_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// The names of the program's temporary places: a prefix, the maker's mark,
// "-", the process id in eight hex digits, "-" and six random characters.
// The mark tells the machine: "@" and a digest of its identity, or, where
// the system gives none, its host name as earlier versions wrote it. A mark
// never holds "/" or ".", so no such name is a path; the process id and the
// random end have fixed widths, so a name is read from its end whatever the
// mark holds.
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

    // Mark, "-", process id and "-": what follows a prefix in this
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

    // This machine's identity as the names carry it: "@" and twelve hex
    // digits of a keyed digest of the system's machine id (/etc/machine-id,
    // else /var/lib/dbus/machine-id), the same whatever the host is called,
    // in a container sharing it or in another PID namespace. Empty when the
    // system has none (or it cannot be read): the names, autosaves
    // included, then carry the host name.
    static QString MachineMark();
    // Tests make a process act as another machine: the machine id it reads
    // (empty: none). Returns the id it replaces, for a ScopedSetting.
    static QString SetMachineId(QString id);
    // Whose a name is, by the mark it carries: this machine's own mark
    // (Mark(): its machine mark, or its host name only while it has no id)
    // or none (as earlier versions wrote) is this machine's, judged by its
    // lock. Any other mark is another machine's: one sharing the folder
    // (whose lock need not reach here, over NFS or sshfs, and no program can
    // tell whether a folder is exported; a machine without an id may bear
    // this one's host name, as "localhost") or this one before its identity
    // changed (a reinstall that kept the home, or its host name from before
    // it had an id). Its work is never removed, moved or taken over; it is
    // shown instead.
    enum class Maker { ThisMachine, OtherMachine };
    static Maker MakerOf(const QString& mark);
    // The mark this machine gives its names: its machine mark, or where the
    // system has no id its host name (empty when it has neither).
    static QString Mark();
    // True when the writer a name tells of, by whose the name is
    // (MakerOf) and its process id (eight hex digits), has
    // ended: a process of this machine no longer running; never this
    // process, nor one of another machine, whose process ids say nothing
    // here. A process id used again by a
    // later process keeps what the ended one left until that one ends too.
    static bool WriterEnded(Maker maker, const QString& hexId);
    // The characters a mark takes in a name, for patterns of other names.
    static QString MakerPattern();

    // A place's name: captures the prefix, the mark and the process id.
    static const QRegularExpression& PlaceName();
    // A record's name: captures the mark and the process id.
    static const QRegularExpression& RecordName();
    // A hidden file passing beside its target, or half written in a run's
    // folder: captures "host" (the mark) and "pid" of its writer.
    static const QRegularExpression& PassingFileName();
    // A document's passing name as earlier versions made it, without host
    // and process id.
    static const QRegularExpression& OldPassingFileName();

    // The user's work in a run's directory: the names the program gives
    // autosaved documents and snapshots, in the folders of these names.
    static const char* AutosaveFolder() { return "Autosave"; }
    static const char* SnapshotFolder() { return "Snapshot"; }
    // An autosave's name: the writer's process id and window in sixteen hex
    // digits, its machine's mark (earlier versions wrote none), "-" and the
    // time; captures "machine", the mark (a host name where the machine
    // has no id).
    static const QRegularExpression& AutosaveName();
    static const QRegularExpression& SnapshotName();

    // The file a run holds its lock on, in the directory it uses.
    static const char* RunLockName();
    // The kernel library a run unpacks into its directory.
    static const char* KernelLibraryName();

    // Eight hex digits of a 32-bit FNV-1a hash of bytes: short, and the
    // same in every run and on every machine (unlike qHash, seeded per
    // process), for names and keys kept from run to run.
    static QString Checksum(const QByteArray& bytes);

    // The name a moved file takes when the one it had is taken: "_2", "_3"
    // and on before its extension, in place of such a number after a time
    // stamp; n == 1 gives the name itself.
    static QByteArray FreeName(const QByteArray& name, int n);

    // The start of this process's names of a place: its prefix and Owner().
    static QString Prefix(Place place = Staging);
};

#endif
