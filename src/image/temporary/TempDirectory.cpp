#include "TempDirectory.h"

#include "FileIdentity.h"
#include "KernelPath.h"
#include "StagingDirectory.h"
#include "StagingName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("TempDirectory", text);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::function<QString()>& PasswordHomeLookup()
{
    // Made at its first use: a test may set it before main.
    static std::function<QString()> lookup;
    return lookup;
}

// The folder a typed path names its last folder in: "a/b/" lies in "a".
QString Parent(const QString& path)
{
    return QFile::decodeName(KernelPath::FolderOf(QFile::encodeName(QDir::cleanPath(path))));
}

} // namespace

QString TempDirectory::Home()
{
    // An empty HOME counts as unset: never the root directory.
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    return PasswordHome();
}

QString TempDirectory::PasswordHome()
{
    if (PasswordHomeLookup())
        return PasswordHomeLookup()();
    const struct passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir && *entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

std::function<QString()> TempDirectory::SetPasswordHome(std::function<QString()> lookup)
{
    std::swap(lookup, PasswordHomeLookup());
    return lookup;
}

QString TempDirectory::FromSetting(const QString& setting, const QString& home)
{
    if (setting.isEmpty())
        return home + "/.tessel";
    // Read from the settings file in the home directory, and meant from
    // there: not from wherever the program happened to be started.
    if (QDir::isRelativePath(setting))
        return QDir::cleanPath(home + "/" + setting);
    return setting;
}

QString TempDirectory::OtherUsersHome(const QString& home)
{
    if (geteuid() != 0 || home.isEmpty())
        return QString();
    // Root's own home is the one of its entry, however HOME spells it; a
    // shared folder root owns is still the user's home (sudo -E, su -m).
    const QString own = PasswordHome();
    struct stat st, entry;
    const bool seen = stat(QFile::encodeName(home).constData(), &st) == 0;
    bool ownHome;
    if (seen && st.st_uid != geteuid())
        ownHome = false;
    else if (seen && !own.isEmpty() && stat(QFile::encodeName(own).constData(), &entry) == 0)
        ownHome = FileIdentity::Same(st, entry);
    else
        // Not to be looked at: root's only as its entry spells it.
        ownHome = !own.isEmpty() && QDir::cleanPath(home) == QDir::cleanPath(own);
    return ownHome ? QString() : Tr("Tessel runs as root with the home directory %1 of another user").arg(home);
}

TempDirectory::Choice TempDirectory::Choose(const QString& setting, const QString& home)
{
    Choice choice;
    choice.named = FromSetting(setting, home);
    const QString usual = home + "/.tessel";
    choice.usual = Usable(usual);
    if (choice.usual.isEmpty())
        choice.usual = usual;
    if (home.isEmpty()) {
        choice.why = Tr("there is no home directory (HOME is not set, and the user has no entry in the password file)");
        return choice;
    }
    // Root with a user's home: what it made there would be lost to the user.
    choice.why = OtherUsersHome(home);
    if (!choice.why.isEmpty())
        return choice;
    const QByteArray name = QFile::encodeName(choice.named);
    struct stat st;
    const bool missing = stat(name.constData(), &st) != 0 && errno == ENOENT;
    if (missing && (QDir::cleanPath(choice.named) == QDir::cleanPath(usual) || InEmptiedPlace(choice.named))) {
        if (!MakeFolder(choice.named, choice.why))
            return choice;
    } else if (missing) {
        choice.why = Tr("the folder is missing, and Tessel does not make it: it may be on a disk or share that is "
                        "not connected now. To get back the work kept there, plug the stick in or mount the share, "
                        "or make the folder, and start Tessel again");
        return choice;
    }
    choice.directory = Usable(choice.named, &choice.why);
    return choice;
}

bool TempDirectory::IsSafe(const QString& path)
{
    // A trailing "/" would make lstat follow a link.
    struct stat st;
    const QByteArray name = QFile::encodeName(KernelPath::WithoutTrailingSlash(path));
    if (lstat(name.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

QString TempDirectory::Usable(const QString& path, QString* why)
{
    const QString plain = KernelPath::WithoutTrailingSlash(path);
    // Empty, with the reason, where a link along it is not followed.
    QString reason, refused;
    int error = 0;
    const QString target = KernelPath::Resolved(plain, &error, &refused);
    if (target.isEmpty()) {
        reason = refused.isEmpty() ? SystemError(error)
                                   : Tr("%1 is a link of another user in a folder that everyone can write to, which "
                                        "is not followed")
                                         .arg(refused);
    } else {
        struct stat st;
        if (lstat(QFile::encodeName(target).constData(), &st) != 0)
            reason = SystemError(errno);
        else if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            reason = Tr("it is not a directory of this user");
        else if (target != plain && (st.st_mode & (S_IWGRP | S_IWOTH)))
            // Through a link, only to a directory nobody else may change.
            reason = Tr("it leads to %1, which others can write to").arg(target);
        else if (faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) != 0)
            reason = Tr("it cannot be written (%1)").arg(SystemError(errno));
        else
            return target;
    }
    if (why)
        *why = reason;
    return QString();
}

bool TempDirectory::MayMake(const QString& path, QString& why)
{
    // Only the last folder: a missing one above it may be a stick or a
    // share that is away, whose place must stay empty.
    const QString parent = Parent(path);
    struct stat st;
    if (stat(QFile::encodeName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = Tr("neither it nor the folder %1 that would hold it exists").arg(parent);
        return false;
    }
    if (geteuid() == 0 && st.st_uid != 0) {
        why = Tr("Tessel runs as root and makes nothing in %1, a folder of another user").arg(parent);
        return false;
    }
    const QString other = OtherUsersHome(Home());
    if (!other.isEmpty()) {
        why = Tr("%1, and makes no folder in this run").arg(other);
        return false;
    }
    return true;
}

bool TempDirectory::WouldBeUsable(const QString& path, QString& why)
{
    if (!MayMake(path, why))
        return false;
    // A fresh name nobody else uses, made only here and removed at once.
    QByteArray probe = QFile::encodeName(Parent(path)) + "/.tessel-probe-XXXXXX";
    if (!mkdtemp(probe.data())) {
        why = Tr("it cannot be made (%1)").arg(SystemError(errno));
        return false;
    }
    QString reason;
    const bool usable = !Usable(QFile::decodeName(probe), &reason).isEmpty();
    // A place where what is made cannot be removed again (an append-only
    // folder, a stick that turned read-only) would keep every file of every
    // run: the probe says so too, and stays, named for the user.
    if (rmdir(probe.constData()) != 0) {
        why = Tr("a folder made there cannot be removed (%1), so Tessel could not clear its temporary files there; "
                 "the folder %2 it made to find that out stays")
                  .arg(SystemError(errno), QFile::decodeName(probe));
        return false;
    }
    if (!usable)
        why = Tr("a folder made there cannot be used: %1").arg(reason);
    return usable;
}

bool TempDirectory::MakeFolder(const QString& path, QString& why)
{
    const QByteArray name = QFile::encodeName(KernelPath::WithoutTrailingSlash(path));
    if (!MayMake(path, why))
        return false;
    if (mkdir(name.constData(), 0700) != 0) {
        if (errno == EEXIST)
            return true;
        why = Tr("it cannot be made (%1)").arg(SystemError(errno));
        return false;
    }
    // Exactly 0700, whatever the umask took away.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        fchmod(fd, 0700);
        ::close(fd);
    }
    return true;
}

bool TempDirectory::InEmptiedPlace(const QString& path)
{
    struct stat st;
    return stat(QFile::encodeName(Parent(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}

QString TempDirectory::MakeSystemRunDirectory(RunLock* holder)
{
    // Cleared at its end, or by a start after it was killed (its work
    // taken over by the next start).
    const QString system = QDir::tempPath();
    // Qt names no folder where TMPDIR names a missing one: nothing is made
    // then, least of all in the root directory.
    if (system.isEmpty()) {
        errno = ENOENT;
        return QString();
    }
    return StagingDirectory::MakeRunDirectory(system, holder);
}

QString TempDirectory::SystemTemporaryName()
{
    const QString system = QDir::tempPath();
    return system.isEmpty() ? qEnvironmentVariable("TMPDIR") : system;
}

bool TempDirectory::IsSystemRunDirectory(const QString& path)
{
    const QFileInfo info(KernelPath::WithoutTrailingSlash(path));
    const QRegularExpressionMatch name = StagingName::PlaceName().match(info.fileName());
    if (!name.hasMatch() || StagingName::PlaceOf(name.captured(1)) != StagingName::RunDirectory)
        return false;
    // The folder it lies in, however it is spelled.
    struct stat in, system;
    return stat(QFile::encodeName(info.path()).constData(), &in) == 0
           && stat(QFile::encodeName(QDir::tempPath()).constData(), &system) == 0 && in.st_dev == system.st_dev
           && in.st_ino == system.st_ino;
}
