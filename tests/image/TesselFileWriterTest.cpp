/*
 * Tests TesselFileWriter, which packs a document as a gzip-compressed tar archive holding a
 * ControlFile, numbered FILE entries and an Icon.tif thumbnail, and unpacks such archives for
 * reading. OpenForWrite and OpenForRead each create a private staging directory. Entries are
 * written there through GetNextFilename or GetPathFilename, or handed over with PutEntry. Pairs go
 * through AddValue and StartStructure/FinishStructure, and Close packs the document, moves it into
 * place and removes the directory. Reading uses GetValue or ReadStructure callbacks. The tests
 * also cover thumbnail extraction, string-list files, file modes, failed saves, names that tar
 * could misread and archives whose members reach outside their directory.
 */
#include <gtest/gtest.h>

#include "ApplicationStorage.h"
#include "FileSizeLimit.h"
#include "SafeFileSave.h"
#include "ServicesTestSupport.h"
#include "StagingDirectory.h"
#include "StagingName.h"
#include "TesselFileWriter.h"
#include "ScopedSetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Like a GetValue result but without the status code, since ReadAllPairs keeps only successful
// reads.
struct KeyValue
{
    std::string key, value;
    bool isStart, isEnd;
    bool operator==(const KeyValue&) const = default;
};

std::ostream& operator<<(std::ostream& os, const KeyValue& p)
{
    return os << "[" << p.key << "]=[" << p.value << "] start " << p.isStart << " end " << p.isEnd;
}

// Collects pairs until the first non-zero result, so a malformed line ends the list just as the
// end of the lines does.
std::vector<KeyValue> ReadAllPairs(TesselFileWriter& w)
{
    std::vector<KeyValue> pairs;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (w.GetValue(key, value, isStart, isEnd) == 0)
        pairs.push_back({key.toStdString(), value.toStdString(), isStart, isEnd});
    return pairs;
}

// The writer's temporary directory, seen through the one path it hands out.
QString TempDirOf(const TesselFileWriter& w)
{
    // A writer with no open directory hands out an empty path, and then this helper returns an
    // empty string as well.
    QString control = w.GetPathFilename("ControlFile");
    return control.isEmpty() ? QString() : QFileInfo(control).path();
}

// Each byte value 0 to 255 once, followed by newline, carriage return, NUL and "tail". The
// explicit length 7 keeps the NUL and what follows it, for 263 bytes in all.
QByteArray AllBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; i++)
        bytes.append(char(i));
    return bytes + QByteArray("\n\r\0tail", 7);
}

class FileWriterTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }

    // A small document with a control file, one entry and a thumbnail. The
    // entry is declared as a picture, the way a reader loads it.
    int WriteSmallDocument(const QString& path, const QByteArray& icon, const QString& marker = "1")
    {
        // -2 tells a failed open apart from Close's -1 in the callers' expectations.
        TesselFileWriter w;
        if (w.OpenForWrite(path) != 0)
            return -2;
        w.StartStructure("MainImage", "PixelBuffer");
        QString entry;
        // In a fresh writer this entry is FILE00000000.
        WriteAll(w.GetNextFilename(entry), "entry " + marker.toUtf8());
        w.AddValue("Filename", entry);
        w.AddValue("Marker", marker);
        w.AddValue("Width", 1);
        w.AddValue("Height", 1);
        w.AddValue("Depth", 32);
        w.FinishStructure();
        WriteAll(w.GetPathFilename("Icon.tif"), icon);
        return w.Close();
    }

    // Hidden and system entries are listed too, so leftover staging directories or temporary files
    // beside the documents would show up.
    QStringList FilesInDir() const
    {
        return QDir(m_Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_Dir;
};

} // namespace

TEST_F(FileWriterTest, DocumentRoundTripsByteForByte)
{
    // A decimal-comma locale is active while writing, yet 2.5 is expected as "2.500000" further
    // down, so the writer's number text does not follow the locale.
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no locale with a decimal comma could be made";

    // The icon holds a NUL, so its length is given explicitly as 8.
    QByteArray raster = AllBytes(), icon("II*\0icon", 8);
    // The list holds an empty line, an '=' inside a line, a 3000-character line and UTF-8 text.
    // WriteStringList and ReadStringList must return it unchanged.
    QStringList exif = {"Make = Maker", "", "Model = x=y", QString(3000, 'L'), QString::fromUtf8("Artist = Zo\xc3\xab")};
    QString doc = Path("picture.tessel");

    TesselFileWriter w;
    ASSERT_EQ(w.OpenForWrite(doc), 0);
    QString dir = TempDirOf(w);
    // Named after the process, for the next start to find should it be killed.
    EXPECT_TRUE(dir.startsWith(QDir::tempPath() + "/.staging-" + StagingName::Owner()))
        << dir.toStdString();
    struct stat st;
    // lstat does not follow links, so the staging path itself must be a directory with mode
    // exactly 0700.
    ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(w.StartStructure("MainImage", "PixelBuffer"), 0);
    EXPECT_EQ(w.AddValue("Width", 640), 0);
    EXPECT_EQ(w.AddValue("Height", 480), 0);
    EXPECT_EQ(w.AddValue("Depth", 32), 0);
    EXPECT_EQ(w.AddValue("Offset", -3), 0);
    EXPECT_EQ(w.AddValue("Scale", 2.5), 0);
    EXPECT_EQ(w.AddValue("Active", true), 0);
    EXPECT_EQ(w.AddValue("Hidden", false), 0);
    // The unsigned value is written in decimal: 0xFFEEDD is 16772829.
    EXPECT_EQ(w.AddValue("Colour", 0xFFEEDDu), 0);
    EXPECT_EQ(w.AddValue("Name", "Zo\xc3\xab a=b"), 0);
    QString raw;
    QString rawPath = w.GetNextFilename(raw);
    // Entry names are FILE followed by eight digits, counting from zero.
    EXPECT_EQ(raw, "FILE00000000");
    EXPECT_EQ(rawPath, dir + "/FILE00000000");
    ASSERT_TRUE(WriteAll(rawPath, raster));
    w.AddValue("Filename", raw);
    w.StartStructure("SelectionMask", "PixelBuffer");
    w.AddValue("Depth", 1);
    w.FinishStructure();
    // The inner FinishStructure closed SelectionMask; this one closes MainImage.
    EXPECT_EQ(w.FinishStructure(), 0);
    w.StartStructure("MainFrame", "MainFrame");
    w.StartStructure("ImageInfo", "ImageInfo");
    QString text;
    ASSERT_EQ(TesselFileWriter::WriteStringList(w.GetNextFilename(text), exif), 0);
    w.AddValue("ExifInfo", text);
    w.FinishStructure();
    w.FinishStructure();
    ASSERT_TRUE(WriteAll(w.GetPathFilename("Icon.tif"), icon));
    ASSERT_EQ(w.Close(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir));

    // One blank per level. End lines stand at their contents' indentation, and booleans appear as
    // 1 and 0.
    QByteArray control = "MainImage=PixelBuffer{\n"
                         " Width=640\n Height=480\n Depth=32\n Offset=-3\n Scale=2.500000\n Active=1\n Hidden=0\n"
                         " Colour=16772829\n Name=Zo\xc3\xab a=b\n Filename=FILE00000000\n"
                         " SelectionMask=PixelBuffer{\n  Depth=1\n  }\n"
                         " }\n"
                         "MainFrame=MainFrame{\n ImageInfo=ImageInfo{\n  ExifInfo=FILE00000001\n  }\n }\n";
    // The listing shows ControlFile first, then the entries in name order.
    EXPECT_EQ(RunProgram("tar", {"-tzf", doc}), "ControlFile\nFILE00000000\nFILE00000001\nIcon.tif\n");
    EXPECT_EQ(RunProgram("tar", {"-xOzf", doc, "ControlFile"}), control);

    TesselFileWriter r;
    ASSERT_EQ(r.OpenForRead(doc), 0);
    dir = TempDirOf(r);
    std::vector<KeyValue> expected = {
        {"MainImage", "PixelBuffer", true, false}, {"Width", "640", false, false},
        {"Height", "480", false, false}, {"Depth", "32", false, false},
        {"Offset", "-3", false, false}, {"Scale", "2.500000", false, false},
        {"Active", "1", false, false}, {"Hidden", "0", false, false},
        {"Colour", "16772829", false, false}, {"Name", "Zo\xc3\xab a=b", false, false},
        {"Filename", "FILE00000000", false, false}, {"SelectionMask", "PixelBuffer", true, false},
        {"Depth", "1", false, false}, {"", "", false, true}, {"", "", false, true},
        {"MainFrame", "MainFrame", true, false}, {"ImageInfo", "ImageInfo", true, false},
        {"ExifInfo", "FILE00000001", false, false}, {"", "", false, true}, {"", "", false, true},
    };
    EXPECT_EQ(ReadAllPairs(r), expected);
    EXPECT_EQ(ReadAll(r.GetPathFilename("FILE00000000")), raster);
    // Reading takes only what the document's readers load; the thumbnail has
    // a reader of its own.
    EXPECT_FALSE(QFileInfo::exists(r.GetPathFilename("Icon.tif")));
    // The pre-filled "stale" shows that ReadStringList replaces the list instead of appending to
    // it.
    QStringList back = {"stale"};
    EXPECT_EQ(TesselFileWriter::ReadStringList(r.GetPathFilename("FILE00000001"), &back), 0);
    EXPECT_EQ(back, exif);
    EXPECT_EQ(r.Close(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir));
    // A writer that was never opened can still pull the thumbnail out of a document.
    TesselFileWriter t;
    EXPECT_EQ(ReadAll(t.GetIconFileForFile(doc)), icon);
}

TEST_F(FileWriterTest, EntryNamesAndPaths)
{
    // Before any open, every call fails with -1 or an empty path and leaves the name alone;
    // SkipStructure just returns.
    TesselFileWriter w;
    QString name = "unchanged";
    EXPECT_EQ(w.GetNextFilename(name), "");
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(w.GetPathFilename("Icon.tif"), "");
    EXPECT_EQ(w.AddValue("a", 1), -1);
    EXPECT_EQ(w.StartStructure("a", "b"), -1);
    EXPECT_EQ(w.FinishStructure(), -1);
    QString key, value;
    bool isStart, isEnd;
    EXPECT_EQ(w.GetValue(key, value, isStart, isEnd), -1);
    w.SkipStructure();

    // A missing document still opens for reading, as an empty one.
    ASSERT_EQ(w.OpenForRead(Path("missing.tessel")), 0);
    QString dir = TempDirOf(w);
    // A reading writer hands out no new entry names.
    EXPECT_EQ(w.GetNextFilename(name), "");
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(w.GetValue(key, value, isStart, isEnd), -1);
    // Only "ControlFile", "Icon.tif" and FILE with exactly eight digits are accepted. Any slash,
    // change of case, trailing newline or other digit count gives an empty path.
    struct { const char* name; bool ok; } names[] = {
        {"ControlFile", true}, {"Icon.tif", true}, {"FILE00000000", true}, {"FILE12345678", true},
        {"FILE0000000", false}, {"FILE000000000", false}, {"FILE0000000a", false}, {"../FILE00000000", false},
        {"x/FILE00000000", false}, {"", false}, {".", false}, {"..", false}, {"/etc/passwd", false},
        {"controlfile", false}, {"FILE00000000\n", false}, {"Icon.tif/", false},
    };
    for (auto& c : names)
        EXPECT_EQ(w.GetPathFilename(c.name), c.ok ? dir + "/" + c.name : QString()) << c.name;
    EXPECT_EQ(w.Close(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir));

    // Numbering was not advanced by the calls above.
    ASSERT_EQ(w.OpenForWrite(Path("numbers.tessel")), 0);
    // Numbering counts by one from FILE00000000 in a newly opened write.
    for (const char* expected : {"FILE00000000", "FILE00000001", "FILE00000002"}) {
        w.GetNextFilename(name);
        EXPECT_EQ(name, expected);
    }
    EXPECT_EQ(w.Close(), 0);
}

TEST_F(FileWriterTest, UnreadableDocumentsReadAsEmptyAndLeaveNothingBehind)
{
    // Plain text, a four-byte start of a compressed stream, a FIFO and a directory all open
    // successfully, read as empty and leave no staging directory after Close.
    ASSERT_TRUE(WriteAll(Path("text.tessel"), "this is no archive\n"));
    ASSERT_TRUE(WriteAll(Path("truncated.tessel"), QByteArray("\x1f\x8b\x08\x00", 4)));
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo.tessel")).constData(), 0600), 0);
    QDir().mkdir(Path("folder.tessel"));
    for (const char* doc : {"missing.tessel", "text.tessel", "truncated.tessel", "fifo.tessel", "folder.tessel"}) {
        TesselFileWriter r;
        ASSERT_EQ(r.OpenForRead(Path(doc)), 0) << doc;
        QString dir = TempDirOf(r);
        EXPECT_TRUE(QFileInfo(dir).isDir()) << doc;
        EXPECT_TRUE(ReadAllPairs(r).empty()) << doc;
        EXPECT_EQ(r.Close(), 0);
        EXPECT_FALSE(QFileInfo::exists(dir)) << doc;

        // Even when no thumbnail is found, a staging directory is made, and DeleteTempIconFile
        // removes it.
        EXPECT_EQ(r.GetIconFileForFile(Path(doc)), "") << doc;
        dir = TempDirOf(r);
        EXPECT_TRUE(QFileInfo(dir).isDir()) << doc;
        r.DeleteTempIconFile();
        EXPECT_FALSE(QFileInfo::exists(dir)) << doc;
    }
}

TEST_F(FileWriterTest, TemporaryDirectoryGoesWithTheWriter)
{
    QString writing, reading, icon;
    ASSERT_EQ(WriteSmallDocument(Path("a.tessel"), "icon"), 0);
    {
        // All three writers go out of scope without Close; their destructors remove the
        // directories, and the document being written is never created.
        TesselFileWriter w, r, t;
        ASSERT_EQ(w.OpenForWrite(Path("never.tessel")), 0);
        WriteAll(w.GetPathFilename("Icon.tif"), "x");
        ASSERT_EQ(r.OpenForRead(Path("a.tessel")), 0);
        ASSERT_NE(t.GetIconFileForFile(Path("a.tessel")), "");
        writing = TempDirOf(w);
        reading = TempDirOf(r);
        icon = TempDirOf(t);
        for (const QString& dir : {writing, reading, icon})
            EXPECT_TRUE(QFileInfo(dir).isDir());
    }
    for (const QString& dir : {writing, reading, icon})
        EXPECT_FALSE(QFileInfo::exists(dir)) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("never.tessel")));
}

TEST_F(FileWriterTest, NewFilesFollowTheModeMaskWithoutChangingIt)
{
    // The old mask is kept so it can be restored after the cases change it.
    const mode_t old = umask(022);
    // mode mask, mode of a new document
    const struct
    {
        mode_t mask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        umask(c.mask);
        const QString path = Path(QString::asprintf("mask%03o.tessel", unsigned(c.mask)));
        ASSERT_EQ(WriteSmallDocument(path, "icon"), 0);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << c.mask;
        // umask returns the previous mask, so setting c.mask again and getting c.mask back shows
        // the packing left the mask as it was.
        EXPECT_EQ(umask(c.mask), c.mask) << "the mask was changed while packing";

        // The plain files saved through a temporary file alike.
        const QString plain = Path(QString::asprintf("mask%03o.txt", unsigned(c.mask)));
        // SafeFileSave hands its descriptor to the caller, which closes it, and Commit then puts
        // the file in place under the same mode rule.
        SafeFileSave save(plain);
        ASSERT_TRUE(save.Open());
        close(save.TakeDescriptor());
        ASSERT_EQ(save.Commit(), 0);
        ASSERT_EQ(stat(QFile::encodeName(plain).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << c.mask;
        EXPECT_EQ(umask(c.mask), c.mask) << "the mask was changed while saving";
    }
    umask(old);
}

TEST_F(FileWriterTest, EntriesGatherWhereTheOwnerChoseAndGoAfterPacking)
{
    TesselFileWriter w;
    // The staging directory is made inside the given parent, with the given name prefix.
    w.SetStagingDirectory(m_Dir.path(), ".stage-");
    ASSERT_EQ(w.OpenForWrite(Path("a.tessel")), 0);
    const QString staging = TempDirOf(w);
    EXPECT_EQ(QFileInfo(staging).path(), m_Dir.path());
    EXPECT_TRUE(QFileInfo(staging).fileName().startsWith(".stage-")) << staging.toStdString();
    WriteAll(w.GetPathFilename("Icon.tif"), "icon");
    ASSERT_EQ(w.Close(), 0);
    // After Close only the document is left in the parent.
    EXPECT_EQ(FilesInDir(), QStringList{"a.tessel"});

    // A chosen place that cannot be used is not swapped for another one,
    // where its owner would never look for leftovers.
    TesselFileWriter missing;
    missing.SetStagingDirectory(Path("missing"), ".stage-");
    // Opening fails instead of falling back to another place.
    EXPECT_NE(missing.OpenForWrite(Path("b.tessel")), 0);
}

TEST_F(FileWriterTest, ThumbnailExtraction)
{
    ASSERT_EQ(WriteSmallDocument(Path("with icon.tessel"), QByteArray("II*\0thumb", 9)), 0);
    TesselFileWriter t;
    QString icon = t.GetIconFileForFile(Path("with icon.tessel"));
    ASSERT_NE(icon, "");
    EXPECT_EQ(ReadAll(icon), QByteArray("II*\0thumb", 9));
    // Only the thumbnail is unpacked.
    EXPECT_EQ(QDir(QFileInfo(icon).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Icon.tif"});
    t.DeleteTempIconFile();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(icon).path()));

    TesselFileWriter w;
    ASSERT_EQ(w.OpenForWrite(Path("no icon.tessel")), 0);
    w.AddValue("a", 1);
    ASSERT_EQ(w.Close(), 0);
    // A document without a thumbnail gives an empty path but still leaves a staging directory to
    // delete.
    EXPECT_EQ(t.GetIconFileForFile(Path("no icon.tessel")), "");
    QString dir = TempDirOf(t);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    t.DeleteTempIconFile();
    EXPECT_FALSE(QFileInfo::exists(dir));
}

// Paths reach tar as single arguments: nothing in them is a shell word or an
// option, and a relative path is taken from the working directory.
TEST_F(FileWriterTest, AwkwardFileNames)
{
    QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_Dir.path()));
    // The names hold shell quoting and substitution, option-like leading dashes, a colon, a glob
    // star, a backslash and UTF-8.
    const char* names[] = {"with blank.tessel", "quote'and\"double.tessel", "semi;colon.tessel", "$(touch pwned).tessel",
                           "`touch pwned`.tessel", "host:name.tessel", "-dash.tessel", "--help.tessel",
                           "-C.tessel", "star*.tessel", "back\\slash.tessel", "Zo\xc3\xab.tessel"};
    for (const char* name : names) {
        QString relative = QString::fromUtf8(name);
        QByteArray icon = "icon of " + QByteArray(name);
        // The marker is the name itself, so reading back shows that each document is its own.
        ASSERT_EQ(WriteSmallDocument(relative, icon, relative), 0) << name;
        EXPECT_TRUE(QFileInfo(Path(relative)).isFile()) << name;

        // Each document is read through both its relative and its absolute path.
        for (const QString& path : {relative, Path(relative)}) {
            TesselFileWriter r;
            ASSERT_EQ(r.OpenForRead(path), 0);
            std::vector<KeyValue> pairs = ReadAllPairs(r);
            // Seven pairs: the start, Filename, Marker, Width, Height, Depth and the end.
            ASSERT_EQ(pairs.size(), 7u) << name;
            EXPECT_EQ(pairs[2], (KeyValue{"Marker", name, false, false}));
            EXPECT_EQ(ReadAll(r.GetPathFilename("FILE00000000")), "entry " + QByteArray(name));
            r.Close();

            TesselFileWriter t;
            EXPECT_EQ(ReadAll(t.GetIconFileForFile(path)), icon) << name;
            t.DeleteTempIconFile();
        }
    }
    // The longest name a folder takes still leaves room for the temporary file.
    QString longest = QString(248, 'n') + ".tessel";
    // 248 + 7 makes a name of 255 characters.
    EXPECT_EQ(WriteSmallDocument(longest, "long"), 0);
    TesselFileWriter t;
    EXPECT_EQ(ReadAll(t.GetIconFileForFile(longest)), "long");
    t.DeleteTempIconFile();

    // Only the documents may remain: no file created by a substitution in a name, and no temporary
    // files.
    QStringList expected = {longest};
    for (const char* name : names)
        expected << QString::fromUtf8(name);
    expected.sort();
    QStringList present = FilesInDir();
    present.sort();
    EXPECT_EQ(present, expected);
    QDir::setCurrent(oldCurrent);
}

TEST_F(FileWriterTest, FailedSavesReportAndKeepTheOldDocument)
{
    QString doc = Path("keep.tessel");
    ASSERT_EQ(WriteSmallDocument(doc, "old icon", "old"), 0);
    QByteArray old = ReadAll(doc);
    ASSERT_FALSE(old.isEmpty());

    // A folder that cannot exist, not even for root.
    ASSERT_TRUE(WriteAll(Path("plain"), "x"));
    // "plain" is a file, so no folder can be created below it, and the save returns -1.
    EXPECT_EQ(WriteSmallDocument(Path("plain/sub/doc.tessel"), "icon"), -1);

    // Writing needs no tar: the program packs the document itself.
    QDir().mkdir(Path("empty-bin"));
    {
        // PATH points at an empty folder, so no tar program can be found while saving.
        ScopedEnvironment path("PATH", QFile::encodeName(Path("empty-bin")).constData());
        EXPECT_EQ(WriteSmallDocument(Path("without tar.tessel"), "icon"), 0);
    }
    EXPECT_EQ(RunProgram("tar", {"-tzf", Path("without tar.tessel")}), "ControlFile\nFILE00000000\nIcon.tif\n");

    // A disk that fills up while packing.
    {
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForWrite(doc), 0);
        // Incompressible bytes, so the archive outgrows the limit.
        QByteArray noise;
        // A shift-xor sequence gives bytes that do not compress, so 300000 of them cannot fit
        // under the 64 KiB limit.
        unsigned int x = 2463534242u;
        for (int i = 0; i < 300000; i++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            noise.append(char(x));
        }
        QString entry;
        ASSERT_TRUE(WriteAll(w.GetNextFilename(entry), noise));
        w.AddValue("Filename", entry);
        // The size limit is set only after the entries are written, so it is the packing in Close
        // that hits it.
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(w.Close(), -1);
        // The system's reason.
        EXPECT_EQ(w.GetFailure().toStdString(), "File too large");
    }
    // The failed save left the earlier document byte for byte.
    EXPECT_EQ(ReadAll(doc), old);

    // The target is a folder: the rename fails.
    QDir().mkdir(Path("folder.tessel"));
    // The save fails with -1 and the folder is still there afterwards.
    EXPECT_EQ(WriteSmallDocument(Path("folder.tessel"), "icon"), -1);
    EXPECT_TRUE(QFileInfo(Path("folder.tessel")).isDir());

    // No half-written temporary files are left beside the documents.
    QStringList present = FilesInDir();
    present.sort();
    EXPECT_EQ(present, (QStringList{"empty-bin", "folder.tessel", "keep.tessel", "plain", "without tar.tessel"}));

    // The mode of an existing document is kept.
    ASSERT_EQ(chmod(QFile::encodeName(doc).constData(), 0640), 0);
    EXPECT_EQ(WriteSmallDocument(doc, "new icon", "new"), 0);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(doc).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(ReadAll(doc), old);
}

// Documents come from anyone: members outside the flat directory, links and
// FIFOs must neither be written anywhere nor be read.
TEST_F(FileWriterTest, HostileArchives)
{
    QString outside = Path("outside");
    QDir().mkdir(outside);
    ASSERT_TRUE(WriteAll(outside + "/secret", "Secret=1\n"));
    // The process id makes the name unique to this run, so an earlier leftover cannot pass or fail
    // the checks.
    std::string evil = "tessel-evil-" + std::to_string(getpid());
    std::string absolute = (outside + "/absolute").toStdString();
    QByteArray control = "MainImage=PixelBuffer{\n Width=1\n Height=1\n Depth=32\n Filename=FILE00000000\n }\n";

    // Each case holds a label, a function that lays out the archive's members, the pairs the
    // control file must yield, and the entries that may come out as regular files.
    struct Case
    {
        const char* what;
        std::function<void(TarBuilder&)> build;
        std::vector<KeyValue> pairs; // what the control file gives
        std::vector<const char*> entries; // entries that may be read
    };
    std::vector<KeyValue> good = {{"MainImage", "PixelBuffer", true, false}, {"Width", "1", false, false},
                                  {"Height", "1", false, false},           {"Depth", "32", false, false},
                                  {"Filename", "FILE00000000", false, false}, {"", "", false, true}};
    std::vector<Case> cases = {
        {"parent", [&](TarBuilder& t) {
             t.AddFile("ControlFile", control);
             t.AddFile("../" + evil, "evil");
             t.AddFile("FILE00000000/../../" + evil, "evil");
             t.AddFile("././../" + evil, "evil");
             t.AddFile(".//" + evil, "evil");
             t.AddFile("FILE00000000", "data");
         }, good, {"FILE00000000"}},
        {"absolute", [&](TarBuilder& t) {
             // A member with an absolute path is not written anywhere. FILE00000000 is named by
             // the control file but never supplied.
             t.AddFile(absolute, "abs");
             t.AddFile("ControlFile", control);
         }, good, {}},
        {"symlinked control file", [&](TarBuilder& t) {
             // A control file that is only a link yields no pairs at all.
             t.AddSymlink("ControlFile", (outside + "/secret").toStdString());
             t.AddFile("FILE00000000", "data");
         }, {}, {}},
        {"write through a link", [&](TarBuilder& t) {
             t.AddFile("ControlFile", control);
             // Neither the link nor a file written through it may appear, and the thumbnail link
             // must not be read.
             t.AddSymlink("FILE00000000", outside.toStdString());
             t.AddFile("FILE00000000/planted", "planted");
             t.AddSymlink("Icon.tif", (outside + "/secret").toStdString());
         }, good, {}},
        // The first plain copy counts; a link is never made or followed.
        {"regular then link", [&](TarBuilder& t) {
             t.AddFile("ControlFile", control);
             t.AddSymlink("ControlFile", (outside + "/secret").toStdString());
         }, good, {}},
        {"fifo", [&](TarBuilder& t) {
             t.AddFile("ControlFile", control);
             // FIFOs are not created, so neither entry exists.
             t.AddFifo("Icon.tif");
             t.AddFifo("FILE00000000");
         }, good, {}},
        {"hard links", [&](TarBuilder& t) {
             t.AddFile("ControlFile", control);
             // Hard links are not made, whether they point outside or at another member.
             t.AddHardlink("FILE00000000", (outside + "/secret").toStdString());
             t.AddHardlink("Icon.tif", "ControlFile");
         }, good, {}},
        // "./FILE00000000" is what the system tar extracts as the entry itself.
        {"directory", [&](TarBuilder& t) {
             // A directory named like the thumbnail does not count as one.
             t.AddDirectory("Icon.tif");
             t.AddFile("ControlFile", control);
             t.AddFile("./FILE00000000", "dot");
         }, good, {"FILE00000000"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarBuilder builder;
        c.build(builder);
        QString doc = Path("hostile.tessel");
        ASSERT_TRUE(builder.WriteGzip(doc));

        TesselFileWriter r;
        ASSERT_EQ(r.OpenForRead(doc), 0);
        QString dir = TempDirOf(r);
        EXPECT_EQ(ReadAllPairs(r), c.pairs);
        QStringList present = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Whatever the unpacking left must be regular files, never links.
        for (const QString& name : present) {
            QFileInfo info(dir + "/" + name);
            EXPECT_TRUE(info.isFile() && !info.isSymLink()) << name.toStdString();
        }
        for (const char* entry : {"FILE00000000", "Icon.tif"}) {
            // An entry is present only when the case lists it.
            bool allowed = std::find(c.entries.begin(), c.entries.end(), std::string(entry)) != c.entries.end();
            EXPECT_EQ(QFileInfo(r.GetPathFilename(entry)).isFile(), allowed) << entry;
        }
        r.Close();
        EXPECT_FALSE(QFileInfo::exists(dir));

        TesselFileWriter t;
        // None of these archives supplies a usable thumbnail.
        EXPECT_EQ(t.GetIconFileForFile(doc), "");
        dir = TempDirOf(t);
        t.DeleteTempIconFile();
        EXPECT_FALSE(QFileInfo::exists(dir));

        // Nothing may appear in /tmp, at the absolute path or in the working directory, and the
        // outside folder keeps only its unchanged secret.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString("/tmp/" + evil)));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(absolute)));
        EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/" + QString::fromStdString(evil)));
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret"});
        EXPECT_EQ(ReadAll(outside + "/secret"), "Secret=1\n");
    }
}

TEST_F(FileWriterTest, SavesThroughASymbolicLink)
{
    QDir().mkdir(Path("real"));
    ASSERT_EQ(WriteSmallDocument(Path("real/doc.tessel"), "old"), 0);
    // link.tessel is a symbolic link to the real document.
    ASSERT_TRUE(QFile::link(Path("real/doc.tessel"), Path("link.tessel")));
    ASSERT_EQ(WriteSmallDocument(Path("link.tessel"), "new"), 0);
    // Saving replaces the file the link points at and keeps the link itself.
    EXPECT_TRUE(QFileInfo(Path("link.tessel")).isSymLink());
    TesselFileWriter t;
    EXPECT_EQ(ReadAll(t.GetIconFileForFile(Path("real/doc.tessel"))), "new");
    t.DeleteTempIconFile();
    // No temporary file is left next to the real document.
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.tessel"});
}

TEST_F(FileWriterTest, StringListsAndBooleans)
{
    // Long lines, an empty line and a tab are included. The tab comes back as a blank, as the
    // expected bytes and list[5] show.
    QStringList list = {"first", "", "third", QString(2500, 'x'), QString(998, 'y'), "tab\there", "last"};
    QString file = Path("list");
    ASSERT_EQ(TesselFileWriter::WriteStringList(file, list), 0);
    QByteArray expected;
    for (const QString& line : list)
        expected += QString(line).replace('\t', ' ').toUtf8() + "\n";
    EXPECT_EQ(ReadAll(file), expected);
    QStringList back;
    ASSERT_EQ(TesselFileWriter::ReadStringList(file, &back), 0);
    list[5] = "tab here";
    EXPECT_EQ(back, list);

    // A failed read empties the list rather than leaving "stale" in it.
    back = {"stale"};
    EXPECT_EQ(TesselFileWriter::ReadStringList(Path("missing"), &back), -1);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(TesselFileWriter::WriteStringList(Path("missing/list"), list), -1);

    // The cases fit this rule: false when the text begins with the digit 0, true otherwise, the
    // empty text included.
    struct { const char* text; bool value; } cases[] = {
        {"0", false}, {"00", false}, {"0x", false}, {"0.5", false},
        {"1", true}, {"", true}, {"no", true}, {"true", true}, {" 0", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(TesselFileWriter::atob(c.text), c.value) << c.text;
}

TEST_F(FileWriterTest, TracesTemporaryDirectories)
{
    TesselFileWriter w;
    int module = TraceModuleIndex("TesselFileWriter");
    ASSERT_GE(module, 0);
    // Once the module is active, the writer prints its trace to stderr.
    Tracer::SetActive(module, true);
    testing::internal::CaptureStderr();
    w.OpenForWrite(Path("traced.tessel"));
    QString dir = TempDirOf(w);
    w.Close();
    std::string text = testing::internal::GetCapturedStderr();
    Tracer::SetActive(module, false);
    // rfind with position 0 checks that the capture begins with the mkdtemp line.
    EXPECT_EQ(text.rfind("mkdtemp = " + dir.toStdString() + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("qs_Command ="), std::string::npos) << text;
}

// Documents are unpacked below the program's private temporary directory;
// the system's one (TMPDIR) serves only without the application or when the
// private one is gone.
TEST_F(FileWriterTest, WorksBelowTheProgramsTemporaryDirectory)
{
    ASSERT_EQ(WriteSmallDocument(Path("a.tessel"), "icon"), 0);
    QDir().mkdir(Path("private"));
    QDir().mkdir(Path("system"));
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(Path("system")).constData());
    ApplicationStorage storage;
    struct Case { const char* what; ApplicationStorage* application; QString temp; QString expectedParent; };
    const Case cases[] = {
        {"application", &storage, Path("private/"), Path("private")},
        {"no application", nullptr, QString(), Path("system")},
        {"private directory gone", &storage, Path("gone"), Path("system")},
    };
    for (const Case& c : cases) {
        // The three cases: with the application its private directory is used; with no
        // application, or when the private directory does not exist, TMPDIR is used.
        storage.m_qs_TempDirectory = c.temp;
        // The global application is put back after each case.
        ScopedSetting<ApplicationStorage*> installed(g_Application, c.application);
        TesselFileWriter w, r, t;
        ASSERT_EQ(w.OpenForWrite(Path("b.tessel")), 0) << c.what;
        ASSERT_EQ(r.OpenForRead(Path("a.tessel")), 0) << c.what;
        ASSERT_NE(t.GetIconFileForFile(Path("a.tessel")), "") << c.what;
        for (TesselFileWriter* writer : {&w, &r, &t})
            EXPECT_EQ(QFileInfo(TempDirOf(*writer)).path(), c.expectedParent) << c.what;
    }
}

namespace {

// Walks a structure, noting what it is handed: plain entries as "key=value",
// nested structures of type "Take" as "key{ ... }" read in turn ("!}" when
// that walk failed), every other nested structure left to be skipped.
int ReadNoting(TesselFileWriter& w, std::string& log, int& deepestLevel)
{
    // A structure reader that returns false leaves that structure for ReadStructure to skip whole.
    return w.ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "Level")
                deepestLevel = std::max(deepestLevel, value.toInt());
            else
                log += key.toStdString() + "=" + value.toStdString() + " ";
        },
        [&](const QString& key, const QString& type) {
            if (type != "Take")
                return false;
            log += key.toStdString() + "{ ";
            // The nested walk runs on the same writer and consumes its structure's end line before
            // this walk goes on.
            log += ReadNoting(w, log, deepestLevel) == 0 ? "} " : "!} ";
            return true;
        });
}

// The key of the line after a walk, or "(none)" when it cannot be read.
std::string NextKey(TesselFileWriter& w)
{
    QString key, value;
    bool isStart = false, isEnd = false;
    return w.GetValue(key, value, isStart, isEnd) == 0 ? key.toStdString() : "(none)";
}

} // namespace

TEST(FileWriterReadStructure, HandsEntriesSkipsUnknownStructuresAndConsumesTheEnd)
{
    // Each case gives the text, the expected log, the walk's result and the key read right after
    // the walk.
    struct Case { const char* text; std::string log; int result; std::string next; };
    const Case cases[] = {
        {"a=1\nb=2\n}\nafter=x\n", "a=1 b=2 ", 0, "after"},
        {"}\nafter=x\n", "", 0, "after"},
        // Nested structures nobody takes go whole, whatever they hold.
        {"a=1\nX=Unknown{\nhidden=1\nY=Take{\nhidden=2\n}\n}\nb=2\n}\nafter=x\n", "a=1 b=2 ", 0, "after"},
        {"T=Take{\nin=1\nU=Unknown{\nhidden=1\n}\n}\nb=2\n}\nafter=x\n", "T{ in=1 } b=2 ", 0, "after"},
        // A line that cannot be read ends the walk right after it.
        {"a=1\nbroken\nb=2\n}\nafter=x\n", "a=1 ", -1, "b"},
        {"a=1\n=2\nb=2\n}\n", "a=1 ", -1, "b"},
        {"a=1\nT=Take{\nin=1\n", "a=1 T{ in=1 !} ", -1, "(none)"},
        {"", "", -1, "(none)"},
    };
    for (const Case& c : cases) {
        TesselFileWriter w;
        // The text is read as though a structure had just been entered, so a bare "}" ends the
        // walk and is consumed.
        ASSERT_EQ(w.OpenForReadControlData(c.text), 0) << c.text;
        std::string log;
        int deepest = 0;
        EXPECT_EQ(ReadNoting(w, log, deepest), c.result) << c.text;
        EXPECT_EQ(log, c.log) << c.text;
        EXPECT_EQ(NextKey(w), c.next) << c.text;
    }

    // Without readers every entry is passed over and the end still consumed.
    TesselFileWriter w;
    ASSERT_EQ(w.OpenForReadControlData("a=1\nT=Take{\nin=1\n}\n}\nafter=x\n"), 0);
    // nullptr means there are no readers at all.
    EXPECT_EQ(w.ReadStructure(nullptr), 0);
    EXPECT_EQ(NextKey(w), "after");
}

// However deep a document nests, at most MaxReadNesting walks are open at
// once: the structure that would need one more is skipped whole and the
// walks around it go on.
TEST(FileWriterReadStructure, NestingIsCapped)
{
    // Depths just below, at and far above the cap.
    const int cap = TesselFileWriter::MaxReadNesting;
    for (int depth : {cap - 2, cap - 1, cap, 3000}) {
        QByteArray text;
        // Each level is a Take structure recording its depth.
        for (int i = 1; i <= depth; i++)
            text += "S=Take{\nLevel=" + QByteArray::number(i) + "\n";
        // depth + 1 end lines: one per structure, and one closing the walk at the top level.
        for (int i = 0; i <= depth; i++)
            text += "}\n";
        text += "after=x\n";
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForReadControlData(text), 0);
        std::string log;
        int deepest = 0;
        // The top level takes one walk of its own.
        EXPECT_EQ(ReadNoting(w, log, deepest), 0) << depth;
        // For example, at depth equal to the cap, the top walk and cap - 1 nested walks reach
        // Level cap - 1. The structure after that is skipped, its walk is refused and noted as
        // "!}", and yet "after" is still the next key.
        EXPECT_EQ(deepest, std::min(depth, cap - 1)) << depth;
        EXPECT_EQ(log.find("!}") == std::string::npos, depth < cap) << depth;
        EXPECT_EQ(NextKey(w), "after") << depth;
    }
}

// Entries handed over in memory never touch the disk before the document
// does, and pack with those written as files, in the order of their names.
TEST_F(FileWriterTest, EntriesInMemoryJoinThoseWrittenAsFiles)
{
    TesselFileWriter idle;
    // A writer that is not open gives no name and takes no entry.
    EXPECT_EQ(idle.GetNextEntryName(), "");
    EXPECT_EQ(idle.PutEntry("Icon.tif", "icon"), -1);

    const QString doc = Path("mixed.tessel");
    TesselFileWriter w;
    ASSERT_EQ(w.OpenForWrite(doc), 0);
    // The name is reserved from the same count as GetNextFilename, so the next file entry is
    // FILE00000001.
    const QString first = w.GetNextEntryName();
    EXPECT_EQ(first, "FILE00000000");
    EXPECT_EQ(w.PutEntry(first, "in memory"), 0);
    QString second;
    ASSERT_TRUE(WriteAll(w.GetNextFilename(second), "as a file"));
    EXPECT_EQ(second, "FILE00000001");
    EXPECT_EQ(w.PutEntry("Icon.tif", AllBytes(), true), 0);
    // The control file is the writer's own; other names are no entries.
    for (const char* name : {"ControlFile", "../FILE00000002", "FILE2", ""})
        EXPECT_EQ(w.PutEntry(name, "x"), -1) << name;
    w.AddValue("Filename", first);
    // Before Close only the entry written as a file is on disk; the in-memory entries are not.
    EXPECT_EQ(QDir(TempDirOf(w)).entryList(QDir::Files | QDir::Hidden), QStringList{"FILE00000001"});
    ASSERT_EQ(w.Close(), 0);

    // Memory and file entries pack together in name order, each with its own contents.
    EXPECT_EQ(RunProgram("tar", {"-tzf", doc}), "ControlFile\nFILE00000000\nFILE00000001\nIcon.tif\n");
    EXPECT_EQ(RunProgram("tar", {"-xOzf", doc, "FILE00000000"}), "in memory");
    EXPECT_EQ(RunProgram("tar", {"-xOzf", doc, "FILE00000001"}), "as a file");
    EXPECT_EQ(RunProgram("tar", {"-xOzf", doc, "Icon.tif"}), AllBytes());
    EXPECT_EQ(RunProgram("tar", {"-xOzf", doc, "ControlFile"}), "Filename=FILE00000000\n");
    // After packing only the document remains in the folder.
    EXPECT_EQ(FilesInDir(), QStringList{"mixed.tessel"});
}
