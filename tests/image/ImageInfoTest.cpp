/*
 * Checks that an ImageInfo record (image name, author, comment and EXIF lines) survives being
 * written as a named section of a Tessel document and read back. The fixture writes into a
 * temporary directory and pulls the exact control text out of the archive with the tar program. It
 * then reads the document with a second TesselFileWriter, stepping over the enclosing structure's
 * start line before handing the reader to LoadFile. The tests pin down the defaults, what Clear
 * keeps, how texts are flattened, how EXIF lines travel in a separate archive entry, and what the
 * reader skips.
 */
#include <gtest/gtest.h>

#include "ImageInfo.h"
#include "ServicesTestSupport.h"
#include "TesselFileWriter.h"

#include <QTemporaryDir>

#include <unistd.h>

namespace {

QString LoginName()
{
    // getlogin can return null (for instance without a controlling terminal), and the expected
    // author is then empty.
    const char* login = getlogin();
    return login ? QString::fromLocal8Bit(login) : QString();
}

class ImageInfoTest : public testing::Test
{
protected:
    // Every test writes into m_Dir, so a directory that could not be made stops the test before
    // any writer opens.
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString Doc() const { return m_Dir.path() + "/info.tessel"; }

    // Writes the record as the window's section, then reads it back into
    // a cleared record the way the main window does.
    void RoundTrip(ImageInfo& info, ImageInfo& back, QByteArray* control)
    {
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForWrite(Doc()), 0);
        w.StartStructure("MainFrame", "MainFrame");
        ASSERT_EQ(info.WriteFile(&w, "ImageInfo"), 0);
        w.FinishStructure();
        ASSERT_EQ(w.Close(), 0);
        *control = RunProgram("tar", {"-xOzf", Doc(), "ControlFile"});

        TesselFileWriter r;
        ASSERT_EQ(r.OpenForRead(Doc()), 0);
        QString key, value;
        bool isStart = false, isEnd = false;
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0); // MainFrame
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
        ASSERT_TRUE(isStart);
        // Clearing first means only what LoadFile reads fills back; Clear keeps the author, so an
        // author never written would still equal the login name.
        back.Clear();
        EXPECT_EQ(back.LoadFile(&r), 0);
        // After the record the reader must stand on MainFrame's end line and then reach the end of
        // the file (-1), which shows LoadFile consumed exactly its own lines.
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
        EXPECT_TRUE(isEnd);
        EXPECT_EQ(r.GetValue(key, value, isStart, isEnd), -1);
        r.Close();
    }

    QTemporaryDir m_Dir;
};

} // namespace

TEST_F(ImageInfoTest, NewRecordCarriesOnlyTheLoginName)
{
    ImageInfo info;
    // A fresh record takes its author from the login name and leaves every other field empty.
    EXPECT_EQ(info.m_qs_Author, LoginName());
    EXPECT_TRUE(info.m_qs_ImageName.isEmpty());
    EXPECT_TRUE(info.m_qs_Comment.isEmpty());
    EXPECT_TRUE(info.m_qsl_ExifInfo.isEmpty());

    info.SetImageName("holiday");
    info.m_qs_Comment = "x";
    QStringList lines = {"Make = M"};
    info.SetExifInfo(&lines);
    // Changing the caller's list after SetExifInfo must not reach the record, so the record holds
    // its own copy of the lines.
    lines.append("changed later");
    lines[0] = "Model = N";
    EXPECT_EQ(info.m_qsl_ExifInfo, QStringList{"Make = M"});
    // Clear empties the name, comment and EXIF lines but keeps the author.
    info.Clear();
    EXPECT_TRUE(info.m_qs_ImageName.isEmpty());
    EXPECT_TRUE(info.m_qs_Comment.isEmpty());
    EXPECT_TRUE(info.m_qsl_ExifInfo.isEmpty());
    EXPECT_EQ(info.m_qs_Author, LoginName());
}

TEST_F(ImageInfoTest, WithoutExifLinesNoEntryIsUsed)
{
    ImageInfo info, back;
    info.SetImageName("name");
    info.m_qs_Author = "someone";
    info.m_qs_Comment = "a comment = with\nbreak";
    QByteArray control;
    RoundTrip(info, back, &control);
    // The comment's line break is written as a space and its "=" is kept, and each nesting level
    // adds one space of indent. With no EXIF lines no ExifInfo key appears, and the archive lists
    // only ControlFile.
    EXPECT_EQ(control, "MainFrame=MainFrame{\n ImageInfo=ImageInfo{\n  ImageName=name\n  Author=someone\n"
                       "  Comment=a comment = with break\n  }\n }\n");
    EXPECT_EQ(RunProgram("tar", {"-tzf", Doc()}), "ControlFile\n");
    EXPECT_EQ(back.m_qs_ImageName, "name");
    EXPECT_EQ(back.m_qs_Author, "someone");
    EXPECT_EQ(back.m_qs_Comment, "a comment = with break");
    EXPECT_TRUE(back.m_qsl_ExifInfo.isEmpty());
}

TEST_F(ImageInfoTest, ExifLinesTravelAsATextEntry)
{
    ImageInfo info, back;
    info.SetImageName("exif");
    QStringList lines;
    for (int i = 0; i < 25; i++)
        lines << QString("Tag%1 = value %2").arg(i).arg(i * i);
    // A line with nothing after "= " checks that its trailing space survives the trip through the
    // separate entry.
    lines[3] = "Empty = ";
    info.SetExifInfo(&lines);
    QByteArray control;
    RoundTrip(info, back, &control);
    QByteArray author = info.m_qs_Author.toUtf8();
    // Comment is written even when empty; the 25 lines go into the entry FILE00000000, which the
    // ExifInfo key names and the archive lists after ControlFile.
    EXPECT_EQ(control, "MainFrame=MainFrame{\n ImageInfo=ImageInfo{\n  ImageName=exif\n  Author=" + author
                           + "\n  Comment=\n  ExifInfo=FILE00000000\n  }\n }\n");
    EXPECT_EQ(RunProgram("tar", {"-tzf", Doc()}), "ControlFile\nFILE00000000\n");
    EXPECT_EQ(back.m_qsl_ExifInfo, lines);
    EXPECT_EQ(back.m_qs_ImageName, "exif");
}

TEST_F(ImageInfoTest, ReaderSkipsWhatItDoesNotKnow)
{
    TesselFileWriter w;
    ASSERT_EQ(w.OpenForWrite(Doc()), 0);
    QStringList exif = {"Make = M", "Model = N"};
    QString entry;
    // The EXIF lines are stored first under the writer's next entry name, but no ExifInfo key
    // names that entry as written.
    TesselFileWriter::WriteStringList(w.GetNextFilename(entry), exif);
    w.StartStructure("ImageInfo", "ImageInfo");
    w.AddValue("Rating", 5);
    w.StartStructure("Notes", "Unknown");
    w.AddValue("ImageName", "inner");
    w.StartStructure("Deeper", "Unknown");
    w.FinishStructure();
    w.FinishStructure();
    w.AddValue("ExifInfo", "../FILE00000000");
    w.AddValue("ExifInfo", "/etc/passwd");
    w.AddValue("Comment", "outer");
    w.FinishStructure();
    w.AddValue("After", "x");
    ASSERT_EQ(w.Close(), 0);

    TesselFileWriter r;
    ASSERT_EQ(r.OpenForRead(Doc()), 0);
    QString key, value;
    bool isStart, isEnd;
    // With no MainFrame structure here, the first line read is the ImageInfo start itself.
    ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
    ImageInfo info;
    info.SetImageName("kept");
    QStringList old = {"old line"};
    info.SetExifInfo(&old);
    // Unknown keys and nested unknown structures are skipped whole, so the inner ImageName does
    // not replace "kept". Neither ExifInfo value, one with a leading "../" and one an absolute
    // path, replaces the old lines, and fields that are not read keep their values.
    EXPECT_EQ(info.LoadFile(&r), 0);
    EXPECT_EQ(info.m_qs_ImageName, "kept");
    EXPECT_EQ(info.m_qs_Comment, "outer");
    EXPECT_EQ(info.m_qs_Author, LoginName());
    EXPECT_EQ(info.m_qsl_ExifInfo, old);
    // The record's end line was consumed, and nothing after it.
    ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
    EXPECT_EQ(key, "After");
    r.Close();
}

// Texts come from file names and from the user; one that ends in "{" looks
// like a structure start in the control file and must not swallow the rest
// of the record or the end line of the structure around it.
TEST_F(ImageInfoTest, TextsEndingInABraceKeepTheRecordIntact)
{
    // The brace ends the name, the author, the comment, or all three, so each text field's path
    // through the writer is tried.
    struct { const char* name; const char* author; const char* comment; } cases[] = {
        {"plan{", "someone", "c"},
        {"n", "a{", "c"},
        {"n", "a", "done {"},
        {"{", "{", "{"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + std::string("|") + c.author + "|" + c.comment);
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForWrite(Doc()), 0);
        w.StartStructure("MainFrame", "MainFrame");
        ImageInfo info;
        info.SetImageName(c.name);
        info.m_qs_Author = c.author;
        info.m_qs_Comment = c.comment;
        QStringList exif = {"Make = M"};
        info.SetExifInfo(&exif);
        ASSERT_EQ(info.WriteFile(&w, "ImageInfo"), 0);
        w.FinishStructure();
        w.AddValue("After", "x");
        ASSERT_EQ(w.Close(), 0);

        TesselFileWriter r;
        ASSERT_EQ(r.OpenForRead(Doc()), 0);
        QString key, value;
        bool isStart = false, isEnd = false;
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0); // MainFrame
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0); // ImageInfo
        ASSERT_TRUE(isStart);
        ImageInfo back;
        back.Clear();
        EXPECT_EQ(back.LoadFile(&r), 0);
        EXPECT_EQ(back.m_qs_ImageName.toStdString(), c.name);
        EXPECT_EQ(back.m_qs_Author.toStdString(), c.author);
        EXPECT_EQ(back.m_qs_Comment.toStdString(), c.comment);
        // The EXIF entry still loads, so the ExifInfo key that follows the texts was read as a key
        // and not swallowed.
        EXPECT_EQ(back.m_qsl_ExifInfo.join("|").toStdString(), "Make = M");
        // The enclosing structure's end line is still there for its reader.
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
        EXPECT_TRUE(isEnd);
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
        EXPECT_EQ(key.toStdString(), "After");
        r.Close();
    }
}
