#ifndef TESSEL_STAGINGDIRECTORY_H
#define TESSEL_STAGINGDIRECTORY_H

#include <QRegularExpression>
#include <QString>

// The directories a document is gathered in while it is written, named after
// the writing process (".staging-", its id in eight hex digits, "-" and six
// random characters), so that what a killed writer left can be told from
// what a running one is still writing, and removed at the next start.
class StagingDirectory
{
public:
    // The start of this process's staging names.
    static QString Prefix();

    // Removes from directory what writers of processes no longer running
    // left there: their staging directories (the files and links in them go,
    // nothing is followed) and, when given, the regular files whose names
    // match files, whose first capture is the writer's process id in eight
    // hex digits. Only this user's entries of a real directory of this user,
    // never through a link. Returns the number removed.
    static int RemoveStale(const QString& directory, const QRegularExpression& files = QRegularExpression());

    // True when the process with this id (eight hex digits) has ended; never
    // for this process.
    static bool ProcessEnded(const QString& hexId);
};

#endif
