/*
 * Builds and recognizes the names the program gives its staging places, passing files, records,
 * autosaves and snapshots: a place's prefix, the owner text (machine mark or reduced host name,
 * then the process id in eight hex digits) and six random characters. The table of places gives
 * each place its prefix and depth, and the directory patterns are built from that same table and
 * from MakerPattern, so names that Prefix writes are the ones PlaceName and RecordName read back.
 * The machine mark and host name are worked out once, under one mutex, and can be replaced through
 * SetMachineId and SetHostName. MakerOf and WriterEnded use them to judge whether a name's writer
 * is this machine's and whether that process has ended.
 */
#include "StagingName.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace {

struct StagingPlace
{
    StagingName::Place place;
    const char* prefix;
    int depth;
};
// Every prefix must end in "-": DirectoryPrefixes chops its last character, and PlaceOf appends
// "-" before comparing.
const StagingPlace k_StagingPlaces[] = {
    {StagingName::Staging, ".staging-", 0},          {StagingName::Unpack, ".unpack-", 0},
    {StagingName::KernelUnpack, ".KERNELS-unpack-", 8}, {StagingName::RunDirectory, "tessel-", 16},
    {StagingName::PassingRecord, ".passing-", 0},
};

// A place missing from the table falls back to the first row, so it gets the ".staging-" prefix
// and depth 0.
const StagingPlace& PlaceEntry(StagingName::Place place)
{
    for (const StagingPlace& entry : k_StagingPlaces)
        if (entry.place == place)
            return entry;
    return k_StagingPlaces[0];
}

// The prefixes of the directories among the places, without their "-", as
// alternatives of a pattern.
QString DirectoryPrefixes()
{
    QStringList prefixes;
    for (const StagingPlace& entry : k_StagingPlaces)
        if (entry.place != StagingName::PassingRecord)
            prefixes << QRegularExpression::escape(QString::fromLatin1(entry.prefix).chopped(1));
    return prefixes.join('|');
}

// ReducedHost cuts longer names to exactly this length, which is the most MakerPattern accepts for
// a host.
constexpr int k_StagingHostLength = 32;

std::mutex g_HostLock;
// The flags make HostName and MachineMark compute once; all six values are guarded by g_HostLock.
bool g_b_HostKnown = false;
QString g_qs_Host;
bool g_b_MachineKnown = false;
QString g_qs_MachineId;
QString g_qs_MachineMark;

// With the "@", a mark is 13 characters; MakerPattern expects exactly this digit count.
constexpr int k_StagingMachineDigits = 12;

// The machine id is meant to stay private: names carry a digest of it, keyed
// for this program, never the id itself.
QString MarkOf(const QString& id)
{
    if (id.isEmpty())
        return QString();
    const QByteArray digest = QMessageAuthenticationCode::hash(id.toLatin1(), QByteArrayLiteral("Tessel machine"),
                                                               QCryptographicHash::Sha256);
    return "@" + QString::fromLatin1(digest.toHex().left(k_StagingMachineDigits));
}

QString ReadMachineId()
{
    // The first file that opens and holds non-blank text wins (at most 256 bytes, trimmed). With
    // neither, the mark is empty and names carry the host name instead.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.read(256).trimmed();
        if (!id.isEmpty())
            return QString::fromLatin1(id);
    }
    return QString();
}

QString ReducedHost(const QByteArray& raw)
{
    QByteArray host;
    for (const char c : raw) {
        // Every other byte becomes "_", so "my.box" gives "my_box" and the result fits
        // MakerPattern's host alternative.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        host += plain ? c : '_';
    }
    // A 40-byte name keeps its first 23 bytes, then "_" and the 8-digit checksum of the raw name:
    // 32 in all.
    if (host.size() > k_StagingHostLength) {
        // Machines whose long names share their start stay apart.
        host = host.left(k_StagingHostLength - 9) + "_" + StagingName::Checksum(raw).toLatin1();
    }
    return QString::fromLatin1(host);
}

} // namespace

const char* StagingName::PlacePrefix(Place place)
{
    return PlaceEntry(place).prefix;
}

StagingName::Place StagingName::PlaceOf(const QString& prefix)
{
    for (const StagingPlace& entry : k_StagingPlaces)
        if (prefix + "-" == QLatin1String(entry.prefix))
            return entry.place;
    // An unknown prefix is read as Staging.
    return Staging;
}

int StagingName::Depth(Place place)
{
    return PlaceEntry(place).depth;
}

QString StagingName::Owner()
{
    const QString mark = Mark();
    // With mark M and pid 4660 this gives "M-00001234-"; with an empty mark, just "00001234-".
    return (mark.isEmpty() ? QString() : mark + "-") + QString::asprintf("%08x-", unsigned(getpid()));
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
        // Zero-filled, with one byte held back, so a truncated name still ends in NUL. On failure
        // the host stays empty but counts as known, so the lookup is not retried.
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0)
            g_qs_Host = ReducedHost(QByteArray(name));
        g_b_HostKnown = true;
    }
    return g_qs_Host;
}

QString StagingName::SetHostName(QString host)
{
    // Reading first keeps the lazy lookup from later overwriting the set value, and must happen
    // before locking, since std::mutex is not recursive. Returns the earlier reduced name.
    const QString old = HostName();
    const std::lock_guard<std::mutex> lock(g_HostLock);
    g_qs_Host = ReducedHost(host.toLatin1());
    return old;
}

QString StagingName::MachineMark()
{
    const std::lock_guard<std::mutex> lock(g_HostLock);
    if (!g_b_MachineKnown) {
        g_qs_MachineId = ReadMachineId();
        g_qs_MachineMark = MarkOf(g_qs_MachineId);
        g_b_MachineKnown = true;
    }
    return g_qs_MachineMark;
}

QString StagingName::SetMachineId(QString id)
{
    // Same order as SetHostName. An empty id gives an empty mark, so Mark falls back to the host
    // name; the earlier raw id is returned.
    MachineMark();
    const std::lock_guard<std::mutex> lock(g_HostLock);
    g_qs_MachineMark = MarkOf(id);
    return std::exchange(g_qs_MachineId, id);
}

StagingName::Maker StagingName::MakerOf(const QString& mark)
{
    // A host name is no identity: another machine of the same name (a
    // default one, as "localhost") may share the folder. Once this machine
    // has an id, what it wrote under its host name before is told and
    // shown as another mark's.
    const QString machine = MachineMark();
    // A name with no mark counts as this machine's. Once a machine mark exists, a name carrying
    // this machine's host name counts as another machine's.
    return mark.isEmpty() || mark == (machine.isEmpty() ? HostName() : machine) ? Maker::ThisMachine
                                                                                : Maker::OtherMachine;
}

QString StagingName::Mark()
{
    const QString mark = MachineMark();
    return mark.isEmpty() ? HostName() : mark;
}

QString StagingName::MakerPattern()
{
    // Built on each call: other files' patterns are made before this file's
    // values may be.
    return QStringLiteral("(?:@[0-9a-f]{%1}|[A-Za-z0-9_-]{1,%2})").arg(k_StagingMachineDigits).arg(k_StagingHostLength);
}

const QRegularExpression& StagingName::PlaceName()
{
    // Capture 1 is the prefix, 2 the optional maker, 3 the process id. The pattern is built once,
    // on the first call.
    static const QRegularExpression name(QStringLiteral("\\A(") + DirectoryPrefixes() + QStringLiteral(")-(?:(")
                                         + MakerPattern() + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
    return name;
}

const QRegularExpression& StagingName::RecordName()
{
    static const QRegularExpression name(QStringLiteral("\\A")
                                         + QRegularExpression::escape(QLatin1String(PlacePrefix(PassingRecord)))
                                         + QStringLiteral("(?:(") + MakerPattern()
                                         + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
    return name;
}

const QRegularExpression& StagingName::PassingFileName()
{
    // The middle matches PassingName's first 200 bytes of a target name, newlines included.
    static const QRegularExpression name(QStringLiteral("\\A\\..{1,200}\\.(?:(?<host>") + MakerPattern()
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

const QRegularExpression& StagingName::AutosaveName()
{
    // Sixteen hex digits, an optional maker (captured as "machine"), the time stamp and an
    // optional "_n" counter.
    static const QRegularExpression name(
        QStringLiteral("\\A[0-9a-f]{16}(?<machine>") + MakerPattern()
        + QStringLiteral(")?-[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.tessel\\z"));
    return name;
}

const QRegularExpression& StagingName::SnapshotName()
{
    // The picture's name (never hidden, no "/") and the time.
    static const QRegularExpression name(QStringLiteral("\\A[^./][^/]*-[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.tessel\\z"),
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

QString StagingName::Checksum(const QByteArray& bytes)
{
    // A 32-bit xor-then-multiply hash, given as 8 lowercase hex digits with zero padding.
    quint32 sum = 2166136261u;
    for (const char c : bytes)
        sum = (sum ^ quint8(c)) * 16777619u;
    return QString::number(sum, 16).rightJustified(8, '0');
}

QByteArray StagingName::FreeName(const QByteArray& name, int n)
{
    if (n == 1)
        return name;
    // A leading dot alone is no extension: dot > 0 keeps ".x" whole as the stem.
    const qsizetype dot = name.lastIndexOf('.');
    QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    static const QRegularExpression numbered(QStringLiteral("-[0-9]{8}_[0-9]{6}(_[0-9]+)\\z"));
    const QRegularExpressionMatch match = numbered.match(QString::fromLatin1(stem));
    // An earlier counter is dropped first: "a-12345678_123456_2.tessel" with n 3 gives
    // "a-12345678_123456_3.tessel", not "..._2_3".
    if (match.hasMatch())
        stem.chop(match.capturedLength(1));
    return stem + "_" + QByteArray::number(n) + extension;
}

QString StagingName::Prefix(Place place)
{
    return QLatin1String(PlacePrefix(place)) + Owner();
}

bool StagingName::WriterEnded(Maker maker, const QString& hexId)
{
    // Another machine's process ids say nothing here.
    if (maker != Maker::ThisMachine)
        return false;
    // Text that is not hex gives 0, which is judged as not ended.
    const pid_t pid = (pid_t)hexId.toUInt(nullptr, 16);
    if (pid <= 0 || pid == getpid())
        return false;
    // Signal 0 only probes. EPERM (a live process of another user) yields false; only ESRCH counts
    // as ended.
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    // A killed process not yet reaped by its parent uses nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(1024);
    // Searches from the last ") ", since the command name in parentheses may itself hold spaces or
    // ")". The next character is the state, where Z or X means the process uses nothing.
    const qsizetype end = line.lastIndexOf(") ");
    return end > 0 && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X');
}
