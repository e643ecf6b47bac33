#ifndef TESSEL_STAGINGDIRECTORY_H
#define TESSEL_STAGINGDIRECTORY_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// The places the program stages or unpacks files in, each named after the
// process that made it (a prefix, its id in eight hex digits, "-" and six
// random characters), so that what a killed process left can be told from
// what a running one still uses, and removed at the next start.
class StagingDirectory
{
public:
    enum Place {
        Staging,      // ".staging-": a document gathered while it is written (flat)
        Unpack,       // ".unpack-": a document unpacked while it is read (flat)
        KernelUnpack, // ".KERNELS-unpack-": the built-in kernel library unpacked (a tree)
        RunDirectory, // "tessel-": a run's own temporary directory, in the system's
        PassingRecord // ".passing-": a file naming one passing file beside a target
    };

    // The start of this process's names of the place.
    static QString Prefix(Place place = Staging);

    // Removes from directory what processes no longer running left there:
    // their places above (the files and links in them go, nothing is
    // followed, a tree only as deep as its place has one), the passing files
    // their records name and, when given, the regular files whose names
    // match files, whose first capture is the writer's process id in eight
    // hex digits. Only this user's entries of a real directory of this user
    // (or of a shared one whose entries only their owners may remove, as the
    // system's temporary directory), never through a link. Returns the number
    // removed.
    static int RemoveStale(const QString& directory, const QRegularExpression& files = QRegularExpression());

    // What a start removes: the leftovers of ended processes in the
    // program's temporary directory and in the system's, where the program
    // stages when its own directory cannot be written.
    static int RemoveLeftovers(const QString& tempDirectory);

    // A fresh name of this process for a file that passes beside the target
    // named name (".", at most 200 bytes of name, ".", the process id in
    // eight hex digits, "-" and six random characters).
    static QByteArray PassingName(const QByteArray& name);

    // Records, in the program's temporary directory, the path of a passing
    // file about to be made, so that the next start finds it should this
    // process be killed before it is gone. The record's path, or empty
    // text where nothing could be recorded.
    static QByteArray RecordPassing(const QByteArray& path);
    // Removes a record once its passing file is gone or renamed.
    static void DropRecord(QByteArray& record);

    // True when the process with this id (eight hex digits) has ended; never
    // for this process. A process id used again by a later process keeps
    // what the ended one left until that one ends too.
    static bool ProcessEnded(const QString& hexId);
};

#endif
