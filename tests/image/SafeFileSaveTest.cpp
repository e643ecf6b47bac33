// Saving through a file that takes the target's place only when committed:
// until then the directory shows nothing new where the system allows a file
// without a name, and a save given up leaves the old file as it was.
#include <gtest/gtest.h>

#include "FileLoader.h"
#include "PixelBuffer.h"
#include "SafeFileSave.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
        EXPECT_EQ(SafeFileSave::ReplacedFile(shared + "/pic.png"), QFileInfo(notes).canonicalFilePath());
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
        QString reason;
        const QString replaced = SafeFileSave::ReplacedFile(name, &reason);
        if (c.followed) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(ReadAll(file), "new");
            EXPECT_EQ(replaced, QFileInfo(file).canonicalFilePath());
        } else {
            EXPECT_EQ(said, link + " is a link of another user in a folder that everyone can write to; "
                                   "Tessel does not write through it");
            EXPECT_EQ(reason, said);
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
