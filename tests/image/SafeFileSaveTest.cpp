// Saving through a file that takes the target's place only when committed:
// until then the directory shows nothing new where the system allows a file
// without a name, and a save given up leaves the old file as it was.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FailingCallsChild.h"
#include "FileLoader.h"
#include "KernelPath.h"
#include "PixelBuffer.h"
#include "SafeFileSave.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <cstring>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

QStringList Listing(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteThrough(SafeFileSave& save, const QByteArray& data)
{
    int fd = save.TakeDescriptor();
    bool ok = write(fd, data.constData(), data.size()) == data.size();
    return close(fd) == 0 && ok;
}

struct Unnamed
{
    explicit Unnamed(bool allowed) { SafeFileSave::SetUnnamedFiles(allowed); }
    ~Unnamed() { SafeFileSave::SetUnnamedFiles(true); }
};

} // namespace

TEST(SafeFileSaveTest, TheTargetChangesOnlyAtCommit)
{
    enum Target { Missing, OldFile, Reserved, Link };
    for (bool unnamed : {true, false}) {
        Unnamed mode(unnamed);
        for (Target target : {Missing, OldFile, Reserved, Link}) {
            for (bool commit : {true, false}) {
                SCOPED_TRACE(testing::Message() << "unnamed " << unnamed << " target " << target << " commit " << commit);
                QTemporaryDir dir;
                const QString path = dir.filePath("doc.tessel");
                QString file = path;
                if (target == OldFile) {
                    ASSERT_TRUE(WriteAll(path, "old"));
                }
                // A name reserved by creating it empty, as snapshots do.
                if (target == Reserved) {
                    ASSERT_TRUE(WriteAll(path, ""));
                }
                if (target == Link) {
                    file = dir.filePath("real.tessel");
                    ASSERT_TRUE(WriteAll(file, "old"));
                    ASSERT_TRUE(QFile::link("real.tessel", path));
                }
                const QByteArray old = target == Missing ? QByteArray() : ReadAll(file);
                const QStringList before = Listing(dir.path());
                {
                    SafeFileSave save(path, true);
                    ASSERT_TRUE(save.Open());
                    EXPECT_EQ(save.IsUnnamed(), unnamed);
                    ASSERT_TRUE(WriteThrough(save, "new"));
                    // Written whole but not committed: beside the target at
                    // most the one hidden file of the fallback.
                    EXPECT_EQ(Listing(dir.path()).size(), before.size() + (unnamed ? 0 : 1));
                    if (unnamed) {
                        EXPECT_EQ(Listing(dir.path()), before);
                    }
                    if (commit) {
                        ASSERT_EQ(save.Commit(), 0);
                    }
                }
                if (commit) {
                    EXPECT_EQ(ReadAll(path), "new");
                    EXPECT_EQ(Listing(dir.path()), target == Missing ? QStringList{"doc.tessel"} : before);
                    EXPECT_EQ(QFileInfo(path).isSymLink(), target == Link);
                } else {
                    EXPECT_EQ(Listing(dir.path()), before);
                    if (target != Missing) {
                        EXPECT_EQ(ReadAll(file), old);
                    }
                }
            }
        }
    }
}

// Over an existing file the new one needs a name of its own for a moment:
// in the owner's directory, when it is on the same file system, where the
// owner finds it should the program be killed right then.
TEST(SafeFileSaveTest, ThePassingNameIsInTheOwnersDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("docs"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".staging"));
    const QString docs = dir.filePath("docs");
    const QString staging = dir.filePath(".staging");
    const QString path = docs + "/doc.tessel";
    ASSERT_TRUE(WriteAll(path, "old"));
    QStringList besideTarget, inStaging;
    {
        ScopedSetting<SaveProgress::Observer> observer(SaveProgress::SetObserver, [&](const char* step) {
            if (QByteArray(step) == "passing") {
                besideTarget = Listing(docs);
                inStaging = Listing(staging);
            }
        });
        SafeFileSave save(path, true);
        save.SetPassingDirectory(staging);
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(WriteThrough(save, "new"));
        EXPECT_EQ(save.Commit(), 0);
    }
    EXPECT_EQ(besideTarget, QStringList{"doc.tessel"});
    ASSERT_EQ(inStaging.size(), 1);
    EXPECT_TRUE(inStaging[0].startsWith(".doc.tessel.")) << inStaging[0].toStdString();
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Listing(staging), QStringList());
    EXPECT_EQ(Listing(docs), QStringList{"doc.tessel"});
}

namespace {

// A folder of the case's own, with its mode and owner set as given.
bool MakeFolder(const QString& path, mode_t mode, uid_t owner)
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkdir(path) && lchown(name.constData(), owner, gid_t(-1)) == 0 && chmod(name.constData(), mode) == 0;
}

bool MakeLink(const QString& to, const QString& link, uid_t owner)
{
    return QFile::link(to, link) && lchown(QFile::encodeName(link).constData(), owner, gid_t(-1)) == 0;
}

uid_t AnotherUser()
{
    return geteuid() == 65534 ? 65533 : 65534;
}

// Saves "new" through name; the error text when it is refused, else empty.
QString SaveThrough(const QString& name)
{
    SafeFileSave save(name);
    if (!save.Open())
        return save.GetErrorText();
    EXPECT_TRUE(WriteThrough(save, "new"));
    EXPECT_EQ(save.Commit(), 0) << std::strerror(save.GetError());
    return QString();
}

} // namespace

// A save through the user's own links, in a folder everyone can write to as
// in a private one, a chain of them too, updates the file they lead to and
// keeps the links.
TEST(SafeFileSaveTest, TheUsersOwnLinksAreFollowed)
{
    const uid_t self = geteuid();
    for (const mode_t mode : {mode_t(01777), mode_t(0755)}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        QTemporaryDir dir;
        const QString shared = dir.filePath("shared");
        ASSERT_TRUE(MakeFolder(shared, mode, self));
        const QString notes = dir.filePath("notes.txt");
        ASSERT_TRUE(WriteAll(notes, "old"));
        ASSERT_TRUE(MakeLink("../notes.txt", shared + "/step.png", self));
        ASSERT_TRUE(MakeLink("step.png", shared + "/pic.png", self));
        EXPECT_EQ(KernelPath::Resolved(shared + "/pic.png"), QFileInfo(notes).canonicalFilePath());
        EXPECT_EQ(SaveThrough(shared + "/pic.png"), QString());
        EXPECT_EQ(ReadAll(notes), "new");
        EXPECT_TRUE(QFileInfo(shared + "/pic.png").isSymLink());
        EXPECT_TRUE(QFileInfo(shared + "/step.png").isSymLink());
        EXPECT_EQ(Listing(shared), (QStringList{"pic.png", "step.png"}));
        // A chain without end is not followed for ever, nor replaced.
        ASSERT_TRUE(MakeLink("loop-b.png", shared + "/loop-a.png", self));
        ASSERT_TRUE(MakeLink("loop-a.png", shared + "/loop-b.png", self));
        EXPECT_EQ(SaveThrough(shared + "/loop-a.png"), QString::fromLocal8Bit(std::strerror(ELOOP)));
        EXPECT_EQ(QFileInfo(shared + "/loop-a.png").symLinkTarget(), shared + "/loop-b.png");
    }
}

namespace {

// Whether the kernel's rule for links in shared sticky folders is on: 1 on,
// 0 off, -1 when it cannot be read.
int KernelLinkRule()
{
    QFile rule("/proc/sys/fs/protected_symlinks");
    if (!rule.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = rule.readAll().trimmed().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

// Another user's link in a sticky folder everyone can write to is followed
// where the kernel would follow it: along the way, not as the last part of
// the name. Where it is not, the save writes nothing, says why, and leaves
// the file the link leads to and the link as they were. Where the kernel's
// rule is on, the kernel is asked the same through an open of the name.
TEST(SafeFileSaveTest, AnotherUsersLinkIsFollowedOnlyWhereTheKernelWould)
{
    const uid_t self = geteuid(), other = AnotherUser();
    {
        QTemporaryDir probe;
        if (lchown(QFile::encodeName(probe.path()).constData(), other, gid_t(-1)) != 0)
            GTEST_SKIP() << "a link cannot be given to another user here (" << std::strerror(errno) << "): root only";
    }
    const bool askKernel = KernelLinkRule() == 1;
    enum Place { AtTheEnd, AlongTheWay, FolderAtTheEnd, BehindOwnLink };
    const struct
    {
        const char* what;
        mode_t mode;
        uid_t folderOwner;
        Place place;
        bool followed;
    } cases[] = {
        {"in a sticky folder everyone can write to", 01777, self, AtTheEnd, false},
        {"to a folder there, along the way", 01777, self, AlongTheWay, true},
        {"to a folder there, at the end", 01777, self, FolderAtTheEnd, false},
        {"at the end of the user's own link at the end", 01777, self, BehindOwnLink, false},
        {"in a folder everyone can write to, not sticky", 0777, self, AtTheEnd, true},
        {"in a sticky folder only its owner can write to", 01755, self, AtTheEnd, true},
        {"of the sticky folder's own owner", 01777, other, AtTheEnd, true},
    };
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(4, 3, 32, false, false, false));
    image->Clean(0x336699);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString shared = dir.filePath("shared");
        ASSERT_TRUE(MakeFolder(shared, c.mode, c.folderOwner));
        const QString home = dir.filePath("home");
        ASSERT_TRUE(QDir().mkdir(home));
        // The file the link leads to, and the name saved to.
        QString file = dir.filePath("notes.txt"), link = shared + "/pic.png", name = link;
        if (c.place == AtTheEnd || c.place == BehindOwnLink) {
            ASSERT_TRUE(MakeLink(file, link, other));
            if (c.place == BehindOwnLink) {
                name = dir.filePath("mine.png");
                ASSERT_TRUE(MakeLink(link, name, self));
            }
        } else {
            file = home + "/pic.png";
            link = shared + "/folder";
            ASSERT_TRUE(MakeLink(home, link, other));
            name = c.place == AlongTheWay ? link + "/pic.png" : link;
        }
        ASSERT_TRUE(WriteAll(file, "old"));
        const QStringList before = Listing(shared);
        const QString said = SaveThrough(name);
        QString refused;
        const QString replaced = KernelPath::Resolved(name, nullptr, &refused);
        if (c.followed) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(ReadAll(file), "new");
            EXPECT_EQ(replaced, QFileInfo(file).canonicalFilePath());
        } else {
            EXPECT_EQ(said, link + " is a link of another user in a folder that everyone can write to; "
                                   "Tessel does not write through it");
            EXPECT_EQ(refused, link);
            EXPECT_EQ(SafeFileSave::WhyNotReplaced(name), said);
            EXPECT_EQ(replaced, QString());
            EXPECT_EQ(ReadAll(file), "old");
            // The same through the image save, which tells the window why.
            FileLoader loader(nullptr);
            EXPECT_EQ(loader.SaveFile(name, image.get()), -1);
            EXPECT_EQ(loader.GetSaveFailureText(), said);
            EXPECT_EQ(ReadAll(file), "old");
        }
        if (askKernel) {
            // Opened, not truncated: nothing changes either way.
            const int fd = open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool kernelFollows = fd >= 0 || errno != EACCES;
            if (fd >= 0)
                close(fd);
            EXPECT_EQ(kernelFollows, c.followed) << "the kernel follows it: " << kernelFollows;
        }
        EXPECT_EQ(Listing(shared), before);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // Nothing half-written beside the file either.
        for (const QString& folder : {dir.path(), home, shared})
            EXPECT_EQ(Listing(folder).filter(QRegularExpression("^\\.")), QStringList()) << folder.toStdString();
    }
}

// A save over a file of another user (by root, who may give a file away)
// leaves it with its owner, group and mode, an image as a document: its
// owner can still read it.
TEST(SafeFileSaveTest, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root only: a file is given to another user";
    const struct
    {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {4321, 4321, 0640}, {4321, 0, 0600}, {0, 4321, 0664}, {4321, 5555, 02750}, {4321, 4321, 04755},
    };
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(4, 3, 32, false, false, false));
    image->Clean(0x336699);
    QTemporaryDir dir;
    for (const auto& c : cases) {
        for (const char* extension : {"png", "tessel"}) {
            SCOPED_TRACE(testing::Message() << extension << " owner " << c.owner << " group " << c.group << " mode "
                                            << std::oct << c.mode);
            const QString path = dir.filePath(QString::asprintf("pic-%u-%u-%o.", c.owner, c.group, c.mode) + extension);
            const QByteArray name = QFile::encodeName(path);
            ASSERT_TRUE(WriteAll(path, "old"));
            ASSERT_EQ(chown(name.constData(), c.owner, c.group), 0) << std::strerror(errno);
            ASSERT_EQ(chmod(name.constData(), c.mode), 0);
            FileLoader loader(nullptr);
            ASSERT_EQ(loader.SaveFile(path, image.get()), 0) << loader.GetSaveFailureText().toStdString();
            EXPECT_NE(ReadAll(path), "old");
            struct stat st;
            ASSERT_EQ(stat(name.constData(), &st), 0);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.group);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
    }
}

namespace {

// What a save of "new" over name said: "saved" (and nothing else asked),
// "refused" when it was refused before anything was made, or "failed", each
// with the reason given.
// The judgement asked before the save (WhyNotReplaced) must be the save's.
QByteArray SaveNew(const QString& name)
{
    const QString judged = SafeFileSave::WhyNotReplaced(name);
    SafeFileSave save(name);
    if (!save.Open())
        return (judged == save.GetErrorText() ? "refused " : "judged otherwise, refused ")
               + save.GetErrorText().toUtf8();
    if (!judged.isEmpty())
        return "opened, though judged: " + judged.toUtf8();
    if (!WriteThrough(save, "new"))
        return "failed to write";
    if (save.Commit() != 0)
        return "failed " + save.GetErrorText().toUtf8();
    return save.GetErrorText().isEmpty() ? "saved" : "saved, but said " + save.GetErrorText().toUtf8();
}

QByteArray AsUser(uid_t uid, const std::vector<gid_t>& groups, const QString& folder,
                  const std::function<QByteArray()>& what);

// SaveNew of file in folder, by a process of the user uid with the groups
// given (its own first), as that user's run of the program would save it.
// It starts in the folder: the test's own temporary places above it are
// not for other users.
QByteArray SaveNewAs(uid_t uid, const std::vector<gid_t>& groups, const QString& folder, const QString& file)
{
    return AsUser(uid, groups, folder, [&] { return SaveNew(file); });
}

// What what() says in a process of the user uid with the groups given
// (its own first), started in folder.
QByteArray AsUser(uid_t uid, const std::vector<gid_t>& groups, const QString& folder,
                  const std::function<QByteArray()>& what)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    ChildProcess::Child child = ChildProcess::Started([&] {
        close(out[0]);
        // Dumpable again, as any process of a user's: its own entries in
        // /proc are then its own.
        const bool user = chdir(QFile::encodeName(folder).constData()) == 0
                          && setgroups(groups.size(), groups.data()) == 0
                          && setresgid(groups[0], groups[0], groups[0]) == 0 && setresuid(uid, uid, uid) == 0
                          && prctl(PR_SET_DUMPABLE, 1) == 0;
        const QByteArray said = user ? what() : QByteArray("not that user");
        const bool written = write(out[1], said.constData(), size_t(said.size())) == said.size();
        return written ? 0 : 1;
    });
    close(out[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            said.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    child.Wait();
    return said;
}

} // namespace

// The other side of the tests below that need a file system of another
// kind: saves "new" in a child that the failing calls are preloaded into,
// and writes down what the save said.
TEST(SafeFileSaveChild, DISABLED_SavesNew)
{
    const QString name = qEnvironmentVariable("TESSEL_TEST_SAVE");
    if (name.isEmpty())
        GTEST_SKIP() << "started by the tests of saves on other file systems";
    EXPECT_TRUE(WriteAll(qEnvironmentVariable("TESSEL_TEST_SAVE_REPORT"), SaveNew(name)));
}

// A save replaces only a file the user may write, and the file that takes
// its place gives nobody a right the old one did not: a set-id bit stays
// only where its owner (set-uid) or group (set-gid) stays, and a group that
// changed gets no more than others have. A refused file is left exactly as
// it was, and the refusal names it and says why. Root, whom the system
// lets write any file, still leaves alone one that nobody may write.
TEST(SafeFileSaveTest, ASaveReplacesOnlyWhatTheUserMayWriteAndHandsNoRights)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root only: files of other users are made, and saves run as them";
    enum Saver { Root, RootWithoutChown, User };
    const uid_t other = 4321, user = 4322;
    const gid_t otherGroup = 4321, userGroup = 4322, shared = 5555;
    const char* const saved = "saved";
    const struct
    {
        const char* what;
        Saver saver;
        uid_t uid;
        gid_t gid;
        mode_t mode; // 0: a pipe
        const char* said; // %1 the file
        uid_t newUid;
        gid_t newGid;
        mode_t newMode;
    } cases[] = {
        {"root over another user's set-uid file", Root, other, otherGroup, 06755, saved, other, otherGroup, 06755},
        {"root over a set-id file whose owner cannot be given back", RootWithoutChown, other, otherGroup, 06775,
         saved, 0, shared, 0755},
        {"the same whose group the folder gives it", RootWithoutChown, other, shared, 06775, saved, 0, shared, 02775},
        {"root over a file of root's that nobody may write", Root, 0, 0, 0444, "refused %1 is write-protected", 0, 0, 0},
        {"root over another user's set-uid file that nobody may write", Root, other, otherGroup, 04555,
         "refused %1 is write-protected", 0, 0, 0},
        {"root over a pipe", Root, other, otherGroup, 0, "refused %1 is not a file; a save replaces only files", 0, 0, 0},
        {"a user over another's set-id file that their group may write", User, other, shared, 06775, saved, user,
         shared, 02775},
        {"a user over another's set-id file that everyone may write", User, other, otherGroup, 06776, saved, user,
         shared, 0766},
        {"a user over another's file that they may only read", User, other, shared, 0664 & ~0020,
         "refused %1 is write-protected against this user (Permission denied)", 0, 0, 0},
        {"a user over another's file that their group may not write", User, other, shared, 0604,
         "refused %1 is write-protected against this user (Permission denied)", 0, 0, 0},
        {"a user over their own file that nobody may write", User, user, shared, 0444, "refused %1 is write-protected", 0, 0, 0},
        {"a user over their own private file", User, user, userGroup, 0600, saved, user, userGroup, 0600},
    };
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of another user that the shared group may write, whose
        // new files get its group.
        const QString folder = dir.filePath(QString("case-%1").arg(++number));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QByteArray folderName = QFile::encodeName(folder);
        ASSERT_EQ(chown(folderName.constData(), other, shared), 0);
        ASSERT_EQ(chmod(folderName.constData(), 02775), 0);
        const QString path = folder + "/pic.png";
        const QByteArray name = QFile::encodeName(path);
        if (c.mode == 0) {
            ASSERT_EQ(mkfifo(name.constData(), 0644), 0);
        } else {
            ASSERT_TRUE(WriteAll(path, "old"));
        }
        ASSERT_EQ(chown(name.constData(), c.uid, c.gid), 0);
        if (c.mode != 0) {
            ASSERT_EQ(chmod(name.constData(), c.mode), 0);
        }
        struct stat before;
        ASSERT_EQ(lstat(name.constData(), &before), 0);

        QByteArray said;
        if (c.saver == Root) {
            said = SaveNew(path);
        } else if (c.saver == User) {
            said = SaveNewAs(user, {userGroup, shared}, folder, "pic.png");
        } else {
            if (!FailingCallsChild::Available()) {
                std::cout << "[  SKIPPED ] " << c.what << ": the library of failing calls is named by CTest\n";
                continue;
            }
            QProcessEnvironment save;
            save.insert("TESSEL_TEST_SAVE", path);
            save.insert("TESSEL_TEST_SAVE_REPORT", dir.filePath("said"));
            EXPECT_EQ(FailingCallsChild::Run("SafeFileSaveChild.*", folder, "nochown", save), 0);
            said = ReadAll(dir.filePath("said"));
        }
        const QString expected = QString(c.said).replace("%1", c.saver == User ? "pic.png" : path);
        EXPECT_EQ(said.toStdString(), expected.toStdString());
        struct stat after;
        ASSERT_EQ(lstat(name.constData(), &after), 0);
        if (c.said == saved) {
            EXPECT_EQ(ReadAll(path), "new");
            EXPECT_EQ(after.st_uid, c.newUid);
            EXPECT_EQ(after.st_gid, c.newGid);
            EXPECT_EQ(after.st_mode & 07777, c.newMode) << std::oct << (after.st_mode & 07777);
        } else {
            // Exactly as it was: the same file, content, owner and mode.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            if (c.mode != 0) {
                EXPECT_EQ(ReadAll(path), "old");
            }
        }
        EXPECT_EQ(Listing(folder), QStringList{"pic.png"});
    }
}

// Where files cannot be made without a name (NFS, many user-space file
// systems), another start may take the save's hidden file for a leftover
// and remove it just after it was made, before its lock is held: the save
// takes another name and succeeds, and leaves nothing beside the picture.
TEST(SafeFileSaveTest, AHiddenFileRemovedBeforeItsLockIsMadeAgain)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over a picture" : "a new picture");
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).canonicalPath() + "/pictures";
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/pic.png";
        if (existing) {
            ASSERT_TRUE(WriteAll(path, "old"));
        }
        QProcessEnvironment save;
        save.insert("TESSEL_TEST_SAVE", path);
        save.insert("TESSEL_TEST_SAVE_REPORT", dir.filePath("said"));
        EXPECT_EQ(FailingCallsChild::Run("SafeFileSaveChild.*", folder, "nfs,removed-once", save), 0);
        EXPECT_EQ(ReadAll(dir.filePath("said")).toStdString(), "saved");
        EXPECT_EQ(ReadAll(path), "new");
        EXPECT_EQ(Listing(folder), QStringList{"pic.png"});
    }
}

// A picture the user may write, in a folder that does not let this user
// replace it (a sticky folder, a folder of root's), is refused before
// anything is made, and the refusal names the folder as the cause; so is a
// new picture in a folder the user may not make files in.
TEST(SafeFileSaveTest, AFolderThatDoesNotLetAFileBeReplacedIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root only: files of other users are made, and saves run as them";
    const uid_t other = 4321, user = 4322;
    const struct
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t fileOwner; // 0: no file there
        const char* said; // %1 the folder
    } cases[] = {
        {"another's picture everyone may write, in a sticky folder", 01777, 0, other,
         "refused pic.png cannot be replaced: its folder %1 is shared (sticky), and only the file's owner or the "
         "folder's may replace it there"},
        {"the user's own picture there", 01777, 0, user, "saved"},
        {"another's picture there, in the user's own sticky folder", 01777, user, other, "saved"},
        {"the user's own picture in a folder of root's", 0755, 0, user,
         "refused pic.png cannot be replaced: this user may not make files in its folder %1 (Permission denied)"},
        {"a new picture in a folder of root's", 0755, 0, 0,
         "refused this user may not make files in the folder %1 (Permission denied)"},
    };
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString("case-%1").arg(++number));
        ASSERT_TRUE(MakeFolder(folder, c.folderMode, c.folderOwner));
        const QString path = folder + "/pic.png";
        const QByteArray name = QFile::encodeName(path);
        if (c.fileOwner != 0) {
            ASSERT_TRUE(WriteAll(path, "old"));
            ASSERT_EQ(chown(name.constData(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ(chmod(name.constData(), 0666), 0);
        }
        const QByteArray said = SaveNewAs(user, {user}, folder, "pic.png");
        const QString expected = QString(c.said).contains("%1") ? QString(c.said).arg(folder) : QString(c.said);
        EXPECT_EQ(said.toStdString(), expected.toStdString());
        if (said == "saved") {
            EXPECT_EQ(ReadAll(path), "new");
        } else if (c.fileOwner != 0) {
            EXPECT_EQ(ReadAll(path), "old");
        }
        EXPECT_EQ(Listing(folder), c.fileOwner != 0 || said == "saved" ? QStringList{"pic.png"} : QStringList());
    }
}

namespace {

// An access list as the file system keeps it (version 2, then tag, rights
// and id of each entry, little-endian), made here without the acl tools.
enum : quint16 { AclOwner = 0x01, AclUser = 0x02, AclGroup = 0x04, AclNamedGroup = 0x08, AclMask = 0x10,
                 AclOther = 0x20 };

bool SetAccessList(const QString& path, const std::vector<std::array<quint32, 3>>& entries,
                   const char* attribute = "system.posix_acl_access")
{
    QByteArray raw;
    auto put = [&raw](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            raw.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto& [tag, rights, id] : entries) {
        put(tag, 2);
        put(rights, 2);
        put(id, 4);
    }
    return setxattr(QFile::encodeName(path).constData(), attribute, raw.constData(), size_t(raw.size()), 0) == 0;
}

} // namespace

// A save over a picture with an access list gives the new file the list:
// nobody loses or gains a right, as the kernel judges it for each user,
// whoever saves. A user the list lets write another user's picture becomes
// its owner; the previous owner keeps what they had, and so does its group.
// On a file system without access lists the save goes ahead.
TEST(SafeFileSaveTest, AnAccessListGoesWithTheFileAndNobodyGainsOrLoses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root only: files of other users are made, and saves run as them";
    const uid_t owner = 4321, named = 4322;
    const gid_t shared = 5555;
    const quint32 none = 0xffffffffu;
    const struct
    {
        const char* who;
        uid_t uid;
        std::vector<gid_t> groups;
    } users[] = {
        {"the owner", owner, {owner, shared}},
        {"the user the list names", named, {named}},
        {"a member of the file's group", 4323, {4323, shared}},
        {"a member of the named user's group", 4324, {named}},
        {"anyone", 4325, {4325}},
    };
    const struct
    {
        const char* what;
        uid_t saver; // 0: root
        std::vector<gid_t> groups;
        uid_t newOwner;
    } cases[] = {
        {"saved by its owner", owner, {owner, shared}, owner},
        {"saved by the user the list lets write it", named, {named}, named},
        {"saved by root", 0, {0}, owner},
    };
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Asked in the folder: the test's own places above it are not for others.
    auto rightsOf = [](const auto& user, const QString& folder) {
        return AsUser(user.uid, user.groups, folder, [] {
            return QByteArray(access("pic.png", R_OK) == 0 ? "r" : "-") + (access("pic.png", W_OK) == 0 ? "w" : "-");
        });
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString("case-%1").arg(++number));
        ASSERT_TRUE(MakeFolder(folder, 0777, 0));
        const QString path = folder + "/pic.png";
        const QByteArray name = QFile::encodeName(path);
        ASSERT_TRUE(WriteAll(path, "old"));
        ASSERT_EQ(chown(name.constData(), owner, shared), 0);
        // The named user may write; the group, narrowed by the mask, may read.
        if (!SetAccessList(path, {{AclOwner, 6, none}, {AclUser, 6, named}, {AclGroup, 4, none}, {AclMask, 6, none},
                                  {AclOther, 4, none}}))
            GTEST_SKIP() << "no access lists here (" << std::strerror(errno) << ")";
        std::vector<QByteArray> before;
        for (const auto& user : users)
            before.push_back(rightsOf(user, folder));
        ASSERT_EQ(before[1], "rw");
        ASSERT_EQ(before[2], "r-");

        const QByteArray said = c.saver == 0 ? SaveNew(path) : SaveNewAs(c.saver, c.groups, folder, "pic.png");
        EXPECT_EQ(said.toStdString(), "saved");
        EXPECT_EQ(ReadAll(path), "new");
        struct stat st;
        ASSERT_EQ(stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.newOwner);
        for (size_t i = 0; i < std::size(users); ++i)
            EXPECT_EQ(rightsOf(users[i], folder).toStdString(), before[i].toStdString()) << users[i].who;
        EXPECT_EQ(Listing(folder), QStringList{"pic.png"});
    }

    // A file system without access lists: the save does not need them.
    if (!FailingCallsChild::Available()) {
        std::cout << "[  SKIPPED ] without access lists: the library of failing calls is named by CTest\n";
        return;
    }
    const QString folder = QDir(dir.path()).canonicalPath() + "/without";
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(WriteAll(folder + "/pic.png", "old"));
    ASSERT_TRUE(SetAccessList(folder + "/pic.png", {{AclOwner, 6, none}, {AclUser, 6, named}, {AclGroup, 4, none},
                                                    {AclMask, 6, none}, {AclOther, 4, none}}));
    QProcessEnvironment save;
    save.insert("TESSEL_TEST_SAVE", folder + "/pic.png");
    save.insert("TESSEL_TEST_SAVE_REPORT", dir.filePath("said"));
    EXPECT_EQ(FailingCallsChild::Run("SafeFileSaveChild.*", folder, "noacl", save), 0);
    EXPECT_EQ(ReadAll(dir.filePath("said")).toStdString(), "saved");
    EXPECT_EQ(ReadAll(folder + "/pic.png"), "new");
}

// Where the file system refuses changes of access lists (a user-space one
// mounted for all users, EPERM; one that lets nobody change them, EACCES),
// a picture without a list saves as before: there is nothing to carry. One
// that has a list, or whose new file got one from the folder's default list
// that must go, is not replaced, and stays as it was.
TEST(SafeFileSaveTest, AFileWithoutAnAccessListSavesWhereListsCannotBeChanged)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const quint32 none = 0xffffffffu, named = 4322;
    const char* const saved = "saved";
    const struct
    {
        const char* what;
        const char* calls;
        const char* error;
        bool list; // the old picture has one
        bool folderDefault; // the folder gives new files one
        const char* said; // %1 the picture
    } cases[] = {
        {"no list, changes refused (EPERM)", "acl-refused", "EPERM", false, false, saved},
        {"no list, changes refused (EACCES)", "acl-refused", "EACCES", false, false, saved},
        {"no list, on a FAT stick through FUSE for all users", "fat,acl-refused", "EPERM", false, false, saved},
        {"a list, changes refused (EPERM)", "acl-refused", "EPERM", true, false,
         "failed the access list of %1 could not be given to the new file (Operation not permitted)"},
        {"a list, changes refused (EACCES)", "acl-refused", "EACCES", true, false,
         "failed the access list of %1 could not be given to the new file (Permission denied)"},
        {"no list, the folder's default gives one that cannot be taken away", "acl-refused", "EPERM", false, true,
         "failed the access list of %1 could not be given to the new file (Operation not permitted)"},
        {"no list, the folder's default gives one, taken away", "", "", false, true, saved},
    };
    QTemporaryDir dir;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QDir(dir.path()).canonicalPath() + QString("/case-%1").arg(++number);
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/pic.png";
        const QByteArray name = QFile::encodeName(path);
        ASSERT_TRUE(WriteAll(path, "old"));
        if ((c.list && !SetAccessList(path, {{AclOwner, 6, none}, {AclUser, 6, named}, {AclGroup, 4, none},
                                             {AclMask, 6, none}, {AclOther, 4, none}}))
            || (c.folderDefault
                && !SetAccessList(folder, {{AclOwner, 7, none}, {AclUser, 7, named}, {AclGroup, 5, none},
                                           {AclMask, 7, none}, {AclOther, 5, none}},
                                  "system.posix_acl_default"))) {
            std::cout << "[  SKIPPED ] " << c.what << ": no access lists here (" << std::strerror(errno) << ")\n";
            continue;
        }
        struct stat before;
        ASSERT_EQ(stat(name.constData(), &before), 0);
        const QString report = dir.filePath(QString("said-%1").arg(number));
        QProcessEnvironment save;
        save.insert("TESSEL_TEST_SAVE", path);
        save.insert("TESSEL_TEST_SAVE_REPORT", report);
        EXPECT_EQ(FailingCallsChild::Run("SafeFileSaveChild.*", folder, c.calls, save, c.error), 0);
        EXPECT_EQ(ReadAll(report).toStdString(), QString(c.said).replace("%1", path).toStdString());
        if (c.said == saved) {
            EXPECT_EQ(ReadAll(path), "new");
            // As the old one: without a list.
            const ssize_t list = getxattr(name.constData(), "system.posix_acl_access", nullptr, 0);
            const int error = errno;
            EXPECT_EQ(list, -1);
            EXPECT_EQ(error, ENODATA);
        } else {
            struct stat after;
            ASSERT_EQ(stat(name.constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(ReadAll(path), "old");
        }
        EXPECT_EQ(Listing(folder), QStringList{"pic.png"});
    }
}
