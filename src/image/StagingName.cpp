/*
 * Builds and recognizes the names of the program's temporary places: a place prefix, this
 * process's owner part (reduced host name, "-", process id in eight hex digits, "-") and six
 * random letters or digits. The host name is read once under a lock and cached, and SetHostName
 * replaces it while returning the earlier value. Each pattern is built once, on its first call,
 * and reads a name from its fixed-width end. FreeName picks numbered names for moved files.
 */
#include "StagingName.h"

#include <QRandomGenerator>

#include <mutex>
#include <unistd.h>

namespace {

struct StagingPlace
{
    const char* prefix;
    int depth;
};
// Indexed by StagingDirectory::Place, so the order must match that enum; depth is how deep a tree
// the place may hold.
const StagingPlace k_StagingPlaces[] = {
    {".staging-", 0}, {".unpack-", 0}, {".KERNELS-unpack-", 8}, {"tessel-", 16}, {".passing-", 0},
};

constexpr int k_StagingHostLength = 32;

std::mutex g_HostLock;
bool g_b_HostKnown = false;
QString g_qs_Host;

// Each byte other than a letter, digit or "-" becomes "_", so no host holds "/" or "."; a longer
// name keeps its first 23 bytes, then "_" and an eight-digit hex hash of the raw bytes, exactly 32
// in all.
QString ReducedHost(const QByteArray& raw)
{
    QByteArray host;
    for (const char c : raw) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        host += plain ? c : '_';
    }
    if (host.size() > k_StagingHostLength) {
        // Machines whose long names share their start stay apart.
        quint32 sum = 2166136261u;
        for (const char c : raw)
            sum = (sum ^ quint8(c)) * 16777619u;
        host = host.left(k_StagingHostLength - 9) + "_" + QByteArray::number(sum, 16).rightJustified(8, '0');
    }
    return QString::fromLatin1(host);
}

} // namespace

const char* StagingName::PlacePrefix(int place)
{
    return k_StagingPlaces[place].prefix;
}

int StagingName::Depth(const QString& prefix)
{
    // The prefix arrives without its "-", hence the one appended; an unknown prefix counts as
    // flat.
    for (const StagingPlace& place : k_StagingPlaces)
        if (prefix + "-" == QLatin1String(place.prefix))
            return place.depth;
    return 0;
}

QString StagingName::Owner()
{
    const QString host = HostName();
    // Host "build-7" with process id 0x1a2b gives "build-7-00001a2b-"; with no host only
    // "00001a2b-" remains, which the patterns accept since their host group is optional.
    return (host.isEmpty() ? QString() : host + "-") + QString::asprintf("%08x-", unsigned(getpid()));
}

QByteArray StagingName::RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, 'X');
    for (char& c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

QString StagingName::HostName()
{
    const std::lock_guard<std::mutex> lock(g_HostLock);
    if (!g_b_HostKnown) {
        // A truncated name may lack its null; the zeroed buffer and the size less one keep one at
        // the end.
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0)
            g_qs_Host = ReducedHost(QByteArray(name));
        g_b_HostKnown = true;
    }
    return g_qs_Host;
}

QString StagingName::SetHostName(QString host)
{
    // Called first so the cache is filled, and a later HostName call cannot replace the value set
    // here; it takes and releases the lock itself, so locking follows.
    const QString old = HostName();
    const std::lock_guard<std::mutex> lock(g_HostLock);
    g_qs_Host = ReducedHost(host.toLatin1());
    return old;
}

QString StagingName::HostPattern()
{
    // Built on each call: other files' patterns are made before this file's
    // values may be.
    return QStringLiteral("[A-Za-z0-9_-]{1,%1}").arg(k_StagingHostLength);
}

const QRegularExpression& StagingName::PlaceName()
{
    static const QRegularExpression name(QStringLiteral("\\A(\\.staging|\\.unpack|\\.KERNELS-unpack|tessel)-(?:(")
                                         + HostPattern() + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
    return name;
}

const QRegularExpression& StagingName::RecordName()
{
    static const QRegularExpression name(QStringLiteral("\\A\\.passing-(?:(") + HostPattern()
                                         + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
    return name;
}

const QRegularExpression& StagingName::PassingFileName()
{
    static const QRegularExpression name(QStringLiteral("\\A\\..{1,200}\\.(?:(?<host>") + HostPattern()
                                             + QStringLiteral(")-)?(?<pid>[0-9a-f]{8})-[A-Za-z0-9]{6}\\z"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return name;
}

const QRegularExpression& StagingName::OldPassingFileName()
{
    // Only documents are written into a run's folders: a hidden name of any
    // other kind may be the user's own.
    static const QRegularExpression name(QStringLiteral("\\A\\..{1,200}\\.tessel\\.[A-Za-z0-9]{6}\\z"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return name;
}

const char* StagingName::RunLockName()
{
    return ".tessel-run.lock";
}

const char* StagingName::KernelLibraryName()
{
    return ".KERNELS";
}

QByteArray StagingName::FreeName(const QByteArray& name, int n)
{
    // "a-12345678_123456_2.tif" with n 3: stem "a-12345678_123456_2" loses its "_2" and gives
    // "a-12345678_123456_3.tif"; "notes" with n 2 gives "notes_2".
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at index 0 begins a hidden name, not an extension: ".cfg" with n 2 gives ".cfg_2".
    QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    static const QRegularExpression numbered(QStringLiteral("-[0-9]{8}_[0-9]{6}(_[0-9]+)\\z"));
    const QRegularExpressionMatch match = numbered.match(QString::fromLatin1(stem));
    if (match.hasMatch())
        stem.chop(match.capturedLength(1));
    return stem + "_" + QByteArray::number(n) + extension;
}
