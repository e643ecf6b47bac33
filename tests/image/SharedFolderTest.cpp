#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "SharedFolder.h"

namespace {

// Lines as the kernel writes them: with and without optional fields, a
// mount point with a blank in it (escaped), FUSE over a block device (an
// NTFS or exFAT stick) and over the network (sshfs).
const QByteArray k_Table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                           "40 22 0:44 / /media/my\\040stick rw,nosuid shared:20 master:3 - fuseblk /dev/sdb1 rw\n"
                           "41 22 0:45 / /home/user/remote rw,nosuid - fuse.sshfs user@host:/home rw\n"
                           "42 22 0:46 / /mnt/dash - rw - tmpfs tmpfs rw\n";

} // namespace

TEST(SharedFolderTest, TheMountTableNamesTheTypeOfTheFoldersDevice)
{
    const struct
    {
        unsigned major, minor;
        const char* type;
    } cases[] = {
        {8, 1, "ext4"}, {0, 44, "fuseblk"}, {0, 45, "fuse.sshfs"},
        {0, 46, "tmpfs"}, // a "-" among the options is no separator
        {0, 47, ""},      {1, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << ":" << c.minor);
        EXPECT_EQ(SharedFolder::MountType(k_Table, makedev(c.major, c.minor)), QByteArray(c.type));
    }
    EXPECT_EQ(SharedFolder::MountType(QByteArray(), makedev(8, 1)), QByteArray());
}

// The tests' own temporary folder is on a disk of this machine.
TEST(SharedFolderTest, ALocalFolderIsNotShared)
{
    QTemporaryDir dir;
    const int fd = open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(SharedFolder::IsShared(fd));
    close(fd);
    EXPECT_TRUE(SharedFolder::IsShared(-1)) << "a folder that cannot be told counts as shared";
}
