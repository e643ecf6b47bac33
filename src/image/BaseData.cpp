#include "BaseData.h"

#include "FileIdentity.h"
#include "NumberText.h"
#include "PlaceLock.h"
#include "SafeFileSave.h"
#include "TempDirectory.h"
#include "TextLines.h"
#include "WholeWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::function<void(BaseData::SaveStage)> s_SettingsSaveObserver;
int s_i_SettingsLockWait = BaseData::DefaultLockWait;

void TellSettingsSaveStage(BaseData::SaveStage stage)
{
    if (s_SettingsSaveObserver)
        s_SettingsSaveObserver(stage);
}

// One line for every lock not had; error: the system's error number, if any.
void TellSettingsLockUnused(const QByteArray& path, const char* why, int error = 0)
{
    std::fprintf(stderr, "Tessel: the settings lock %s %s%s%s%s; saving the settings without it\n", path.constData(),
                 why, error ? " (" : "", error ? std::strerror(error) : "", error ? ")" : "");
}

// Why file could not be saved: the save's own sentence where it names the
// file or its folder, else the system's error after the file's name.
QString SaveErrorText(const QString& fileName, const SafeFileSave& save)
{
    const QString said = save.GetErrorText();
    if (said != QString::fromLocal8Bit(std::strerror(save.GetError())))
        return said;
    return QString("%1 cannot be written: %2").arg(fileName, said);
}

// True when the descriptor is open on the file the path names now.
bool IsNamedBy(int fd, const QByteArray& path)
{
    return FileIdentity::Names(AT_FDCWD, path.constData(), fd);
}

// The fresh lock file is made under this name beside the lock, by one copy
// at a time: making it is the right to replace the lock.
constexpr const char* FreshLockSuffix = ".fresh";
// What OpenSettingsLock gives while another copy replaces the lock file, or
// when it was replaced meanwhile: look again.
constexpr int LockReplacedMeanwhile = -2;

// Removes a file made beside the lock by a copy that is no longer running:
// one of this user that nobody holds a lock on. A live copy locks what it
// makes there before anything else; the name says nothing of its maker, so
// a lock that cannot tell keeps it. True when it was removed.
bool RemoveLeftover(const QByteArray& path)
{
    const PlaceLock::Probe probe(AT_FDCWD, path.constData());
    const struct stat& st = probe.Stat();
    return probe.IsFree(false) && S_ISREG(st.st_mode) && st.st_uid == geteuid() && unlink(path.constData()) == 0;
}

// The lock's leftovers beside it: the fresh file of a copy killed while it
// replaced the lock, and the temporary names "<lock>.XXXXXX" that earlier
// versions made for the same purpose.
void RemoveLockLeftovers(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray directory = slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    const QByteArray prefix = path.mid(slash + 1) + ".";
    DIR* d = opendir(directory.constData());
    if (!d)
        return;
    QList<QByteArray> names;
    while (const struct dirent* e = readdir(d)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix))
            continue;
        const QByteArray rest = name.mid(prefix.size());
        const bool temporary = rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
                                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                               });
        if (temporary || "." + rest == FreshLockSuffix)
            names.append(name);
    }
    closedir(d);
    for (const QByteArray& name : names)
        RemoveLeftover(directory + "/" + name);
}

// A fresh lock file of mode 0600 in place of one others could open: they may
// hold a lock through a descriptor opened before, whatever the mode is now,
// and keep it on the old file, which no copy locks any more. The fresh file
// is locked before it takes the name, and takes it only while the name still
// leads to the file judged open to others: a second copy that judged the same
// file must not put its own over the first one's lock. Gives the locked
// descriptor; LockReplacedMeanwhile; or -1 (told) when the file cannot be
// replaced.
int ReplaceSettingsLock(const QByteArray& path, const struct stat& judged)
{
    const QByteArray fresh = path + FreshLockSuffix;
    int fd = -1;
    // The name may be taken by another copy's fresh file, or by one that a
    // killed copy left, which is removed and the name taken at once.
    for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
        fd = open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST) {
            TellSettingsLockUnused(path, "is open to others and cannot be replaced", errno);
            return -1;
        }
        if (fd < 0 && !RemoveLeftover(fresh))
            return LockReplacedMeanwhile;
    }
    if (fd < 0)
        return LockReplacedMeanwhile;
    // A clean-up may have taken the file between its making and this lock,
    // and removed it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !IsNamedBy(fd, fresh)) {
        close(fd);
        return LockReplacedMeanwhile;
    }
    TellSettingsSaveStage(BaseData::SaveReplacesLock);
    const bool judgedStill = FileIdentity::Names(AT_FDCWD, path.constData(), judged);
    // The mode exactly, whatever the umask took away: a narrower one would
    // have the next copy replace the file again.
    if (!judgedStill || fchmod(fd, 0600) != 0 || rename(fresh.constData(), path.constData()) != 0) {
        const int error = errno;
        unlink(fresh.constData());
        close(fd);
        if (!judgedStill)
            return LockReplacedMeanwhile;
        TellSettingsLockUnused(path, "is open to others and cannot be replaced", error);
        return -1;
    }
    return fd;
}

// The lock file opened, a regular file of this user that only this user can
// open; -1 when the save goes without it (told, when that is worth a line),
// or LockReplacedMeanwhile.
int OpenSettingsLock(const QByteArray& path)
{
    // No link is followed and nothing is ever written: a planted link or
    // another user's file must not be created or held through the lock.
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        // A directory this user cannot write: the save goes as it would
        // without the lock (and reports its own failure, if any).
        if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ENOENT && errno != ENOTDIR)
            TellSettingsLockUnused(path, "cannot be used", errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        TellSettingsLockUnused(path, "is not a regular file of this user");
        close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) == 0600)
        return fd;
    close(fd);
    return ReplaceSettingsLock(path, st);
}

// The settings file is replaced by a rename, which would drop a lock held on
// it; the lock lives on a file beside it instead. That file is never removed:
// a copy that removed it could let the next two lock two different files. One
// open to others is replaced, so a lock counts only while the name still
// leads to the locked file; the holder removes what replacements by killed
// copies left beside it.
class SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString& settingsFile);
    ~SettingsFileLock()
    {
        if (m_i_Descriptor >= 0)
            close(m_i_Descriptor); // releases the lock
    }
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

private:
    // Whether the lock on fd was had before the deadline; told when not.
    static bool Take(int fd, const QByteArray& path, std::chrono::steady_clock::time_point deadline, bool& told);
    // Waits a moment for another copy, telling the first wait; false (told)
    // once the deadline has passed.
    static bool WaitATurn(const QByteArray& path, std::chrono::steady_clock::time_point deadline, bool& told);

    // The lock file's descriptor once it is locked; -1 when the file is saved
    // without the lock.
    int m_i_Descriptor = -1;
};

SettingsFileLock::SettingsFileLock(const QString& settingsFile)
{
    const QByteArray path = QFile::encodeName(settingsFile + ".lock");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_i_SettingsLockWait);
    bool told = false;
    // Another copy may replace the file while this one waits for its lock;
    // the lock is then taken again on the new one. Only a replacement of a
    // file open to others does that, so a few turns are plenty. A copy that
    // is replacing it is waited for as one holding the lock.
    for (int turn = 0; turn < 4;) {
        const int fd = OpenSettingsLock(path);
        if (fd == LockReplacedMeanwhile) {
            if (!WaitATurn(path, deadline, told))
                return;
            continue;
        }
        if (fd < 0)
            return;
        if (!Take(fd, path, deadline, told)) {
            close(fd);
            return;
        }
        if (IsNamedBy(fd, path)) {
            m_i_Descriptor = fd;
            // No other copy replaces the lock while this one holds it.
            RemoveLockLeftovers(path);
            return;
        }
        close(fd);
        ++turn;
    }
    TellSettingsLockUnused(path, "keeps being replaced");
}

bool SettingsFileLock::Take(int fd, const QByteArray& path, std::chrono::steady_clock::time_point deadline, bool& told)
{
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            TellSettingsLockUnused(path, "cannot be taken", errno);
            return false;
        }
        if (!WaitATurn(path, deadline, told))
            return false;
    }
}

bool SettingsFileLock::WaitATurn(const QByteArray& path, std::chrono::steady_clock::time_point deadline, bool& told)
{
    // Polled rather than waited for: a copy that hangs with the lock must
    // not keep this one from ending.
    if (!told) {
        TellSettingsSaveStage(BaseData::SaveWaitsForLock);
        told = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        TellSettingsLockUnused(path, "is held by another copy for too long");
        return false;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    return true;
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("BaseData", text);
}

// Empty when the settings file and the folder it is written in belong to
// the user this process runs as; else says which does not. The file is
// followed through links as the save follows them. What cannot be looked at
// is left to the save, which reports its own failure. Only root's saves
// are held back: what root makes in a user's folder is lost to that user.
// For any other user the system's own rights decide (a shared home folder,
// a home on sshfs showing the server's user id).
QString OtherUsersSettings(const QString& fileName)
{
    if (geteuid() != 0)
        return QString();
    QFileInfo target(fileName);
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    struct stat st;
    if (stat(QFile::encodeName(fileName).constData(), &st) == 0) {
        if (st.st_uid != geteuid())
            return Tr("the settings file %1 belongs to another user").arg(fileName);
    } else if (errno != ENOENT) {
        return QString();
    }
    // The new file is made there and renamed over the old one: a folder of
    // another user may hold anything by the time it is written, and what is
    // made in it is lost to its owner.
    const QString folder = target.absolutePath();
    if (stat(QFile::encodeName(folder).constData(), &st) == 0 && st.st_uid != geteuid())
        return Tr("the folder %1 of the settings file %2 belongs to another user").arg(folder, fileName);
    // Root with a home that is not its own (a shared folder root owns,
    // named by a user's HOME) writes nothing there either.
    const QString home = TempDirectory::Home();
    struct stat in;
    if (!TempDirectory::OtherUsersHome(home).isEmpty()
        && stat(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), &in) == 0
        && stat(QFile::encodeName(home).constData(), &st) == 0 && FileIdentity::Same(in, st))
        return Tr("the settings file %1 is in the home directory %2 of another user").arg(fileName, home);
    return QString();
}

} // namespace

BaseData::BaseData() = default;

BaseData::BaseData(QString fileName)
{
    LoadFile(fileName);
}

std::function<void(BaseData::SaveStage)> BaseData::SetSaveObserver(std::function<void(SaveStage)> observer)
{
    std::swap(observer, s_SettingsSaveObserver);
    return observer;
}

int BaseData::SetLockWait(int milliseconds)
{
    return std::exchange(s_i_SettingsLockWait, std::max(0, milliseconds));
}

QString BaseData::CalculateFilename(QString name)
{
    // The program's one home, which the temporary directory counts from too.
    const QString file = "." + name + ".rc";
    const QString home = TempDirectory::Home();
    return home.isEmpty() ? file : home + "/" + file;
}

int BaseData::LoadFile(QString fileName)
{
    m_qsl_Lines.clear();
    m_qsl_ChangedKeys.clear();
    m_i_Modified = 0;
    m_qs_Filename = fileName;
    m_qs_LoadError.clear();
    m_qs_OwnerError = OtherUsersSettings(fileName);

    bool missing = false;
    m_qs_LoadError = ReadLines(fileName, m_qsl_Lines, missing);
    if (!m_qs_LoadError.isEmpty()) {
        // What was not read must not be replaced by the defaults at exit.
        m_qs_Filename.clear();
        return 0;
    }
    return missing ? 0 : 1;
}

QString BaseData::ReadLines(const QString& fileName, QStringList& lines, bool& missing)
{
    lines.clear();
    missing = false;
    QByteArray data;
    switch (TextLines::ReadRegularFile(fileName, MaxFileSize, data)) {
    case TextLines::ReadOk:
        break;
    case TextLines::ReadMissing:
        missing = true;
        return QString();
    case TextLines::ReadNotRegular:
        return Tr("the settings file %1 is not a regular file").arg(fileName);
    case TextLines::ReadTooLarge:
        return Tr("the settings file %1 is larger than %2 bytes").arg(fileName).arg(MaxFileSize);
    case TextLines::ReadFailed:
        return Tr("the settings file %1 cannot be read").arg(fileName);
    }
    // Empty lines are skipped rather than ending the file, so nothing after
    // them is lost at the next save.
    for (const QString& line : TextLines::Split(data))
        if (!line.isEmpty())
            lines.append(line);
    return QString();
}

int BaseData::SaveFile()
{
    m_qs_SaveError.clear();
    if (m_qs_Filename.isEmpty()) {
        m_qs_SaveError = m_qs_LoadError.isEmpty() ? QString("the settings have no file")
                                                  : m_qs_LoadError + ", so it is left alone";
        return 0;
    }
    if (!m_i_Modified)
        return 1;
    // Looked at again: the file may have come, or been replaced, since.
    m_qs_OwnerError = OtherUsersSettings(m_qs_Filename);
    if (!m_qs_OwnerError.isEmpty()) {
        m_qs_SaveError = m_qs_OwnerError + ", so it is left alone";
        return 0;
    }
    // Another running copy may have written the file since it was read: only
    // what this one changed goes on top of the file as it is now, so neither
    // undoes the other's settings. The lock keeps a copy saving at this very
    // moment from reading the file before this one has renamed its own.
    SettingsFileLock lock(m_qs_Filename);
    QStringList lines;
    bool missing = false;
    const QString readError = ReadLines(m_qs_Filename, lines, missing);
    if (!readError.isEmpty()) {
        m_qs_SaveError = readError + ", so it is left alone";
        return 0;
    }
    TellSettingsSaveStage(SaveHasReadFile);
    for (const QString& key : std::as_const(m_qsl_ChangedKeys)) {
        const int i = FindKey(key);
        if (i >= 0)
            PutLine(lines, key, m_qsl_Lines[i]);
        else
            // Removed here: every line of it goes from the file too.
            for (int at = FindKey(lines, key); at >= 0; at = FindKey(lines, key, at))
                lines.removeAt(at);
    }
    // Written whole to a new file that takes the old one's place only then:
    // a full disk or a crash never leaves a truncated or empty settings file.
    // Every write and the close are checked; a buffered writer may lose a
    // failure of its last flush.
    SafeFileSave file(m_qs_Filename);
    file.SetSyncWhenReplacing();
    if (!file.Open()) {
        m_qs_SaveError = SaveErrorText(m_qs_Filename, file);
        return 0;
    }
    const QByteArray data = TextLines::Join(lines);
    const int fd = file.TakeDescriptor();
    const bool written = WriteAll(fd, data.constData(), size_t(data.size()));
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        m_qs_SaveError = QString("%1 cannot be written: %2")
                             .arg(m_qs_Filename, QString::fromLocal8Bit(std::strerror(written ? errno : writeError)));
        return 0;
    }
    if (file.Commit() != 0) {
        m_qs_SaveError = SaveErrorText(m_qs_Filename, file);
        // Only the disk did not confirm a file that took the name: it holds
        // the values, and the error says what is not known.
        if (!file.IsInPlace())
            return 0;
    }
    // The other copy's settings are now this one's too; the changes are out.
    m_qsl_Lines = lines;
    m_qsl_ChangedKeys.clear();
    m_i_Modified = 0;
    return 1;
}

int BaseData::FindKey(const QStringList& lines, const QString& key, int from)
{
    for (int i = from; i < lines.size(); i++) {
        const QString& line = lines[i];
        qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && QStringView(line).left(eq) == key)
            return i;
    }
    return -1;
}

int BaseData::FindKey(const QString& key, int from) const
{
    return FindKey(m_qsl_Lines, key, from);
}

bool BaseData::PutLine(QStringList& lines, const QString& key, const QString& line)
{
    // A file edited by hand may name a key more than once; every line of it
    // goes, or an older one would still be found on reading.
    int i = FindKey(lines, key);
    if (i >= 0 && lines[i] == line && FindKey(lines, key, i + 1) < 0)
        return false;
    for (; i >= 0; i = FindKey(lines, key, i))
        lines.removeAt(i);
    lines.append(line);
    return true;
}

bool BaseData::GetValue(QString key, QString& value) const
{
    int i = FindKey(key);
    if (i < 0)
        return false;
    const QString& line = m_qsl_Lines[i];
    value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return true;
}

QStringList BaseData::GetValuesOf(const QString& prefix) const
{
    QStringList values;
    for (const QString& line : m_qsl_Lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.startsWith(prefix) && equals + 1 < line.size())
            values << line.mid(equals + 1);
    }
    return values;
}

bool BaseData::GetValue(QString key, int& value) const
{
    QString text;
    if (!GetValue(key, text))
        return false;
    value = NumberText::ToInt(text);
    return true;
}

bool BaseData::GetValue(QString key, int& value, int minimum, int maximum) const
{
    if (!GetValue(key, value))
        return false;
    value = std::clamp(value, minimum, maximum);
    return true;
}

bool BaseData::GetValue(QString key, double& value) const
{
    QString text;
    if (!GetValue(key, text))
        return false;
    value = NumberText::ToDouble(text);
    return true;
}

bool BaseData::GetValue(QString key, bool& value) const
{
    QString text;
    if (!GetValue(key, text))
        return false;
    value = NumberText::ToInt(text) != 0;
    return true;
}

int BaseData::SetValue(QString key, QString value)
{
    // A line break inside a value would split the entry in the file.
    const QString name = TextLines::Sanitize(key);
    if (!PutLine(m_qsl_Lines, name, name + "=" + TextLines::Sanitize(value)))
        return 1;
    if (!m_qsl_ChangedKeys.contains(name))
        m_qsl_ChangedKeys.append(name);
    m_i_Modified = 1;
    return 1;
}

int BaseData::RemoveValue(const QString& key)
{
    const QString name = TextLines::Sanitize(key);
    int removed = 0;
    for (int at = FindKey(name); at >= 0; at = FindKey(name, at)) {
        m_qsl_Lines.removeAt(at);
        ++removed;
    }
    if (removed > 0) {
        if (!m_qsl_ChangedKeys.contains(name))
            m_qsl_ChangedKeys.append(name);
        m_i_Modified = 1;
    }
    return removed;
}

int BaseData::SetValue(QString key, int value)
{
    return SetValue(key, QString::number(value));
}

int BaseData::SetValue(QString key, double value)
{
    return SetValue(key, NumberText::FromDouble(value));
}

int BaseData::SetValue(QString key, bool value)
{
    return SetValue(key, QString::number(value ? 1 : 0));
}
