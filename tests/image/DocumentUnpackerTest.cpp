// Reading a document in one pass: what is written (only what the control
// file names), where reading stops, and documents the system tar packed in
// any order and format opening the same.
#include "DocumentUnpacker.h"
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ServicesTestSupport.h"
#include "TesselFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QByteArray Control = "MainImage=PixelBuffer{\n Filename=FILE00000001\n }\nInfo=ImageInfo{\n ExifInfo=FILE00000003\n }\n";

class DocumentUnpackerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        ASSERT_TRUE(QDir().mkdir(Unpacked()));
    }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    QString Unpacked() const { return Path("unpacked"); }
    QStringList UnpackedFiles() const
    {
        return QDir(Unpacked()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
    QTemporaryDir m_Dir;
};

} // namespace

// Only the entries the control file names are written, and reading stops
// once they are out; what is passed over is capped, a cap passed refuses
// the document whole, damage keeps the entries that came whole.
TEST_F(DocumentUnpackerTest, WritesOnlyNamedEntriesAndStopsEarly)
{
    const QByteArray junk(8 << 20, '\0');
    const QByteArray tooMuch(DocumentUnpacker::MaxUnnamedBytes + 1, '\0');
    struct Case
    {
        const char* what;
        std::function<void(TarBuilder&)> build;
        DocumentUnpacker::Goal goal;
        DocumentUnpacker::Result result;
        QStringList written;
        bool control;
        qint64 maxRead; // decompressed bytes at most
    };
    const Case cases[] = {
        {"named entries, then what nothing names",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000000", "unnamed");
             t.AddFile("FILE00000001", "image");
             t.AddFile("FILE00000003", "exif");
             t.AddFile("FILE00000004", junk);
             t.AddFile("Icon.tif", "icon");
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Unpacked, {"FILE00000001", "FILE00000003"}, true, 1 << 20},
        {"the thumbnail alone, before the junk",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000001", "image");
             t.AddFile("Icon.tif", "icon");
             t.AddFile("junk", junk);
         },
         DocumentUnpacker::Thumbnail, DocumentUnpacker::Unpacked, {"Icon.tif"}, true, 1 << 20},
        {"too much that nothing names before a named entry",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000001", "image");
             t.AddFile("FILE00000002", tooMuch);
             t.AddFile("FILE00000003", "exif");
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Refused, {}, false, DocumentUnpacker::MaxUnnamedBytes + (1 << 20)},
        {"too much under another name before the thumbnail",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("other", tooMuch);
             t.AddFile("Icon.tif", "icon");
         },
         DocumentUnpacker::Thumbnail, DocumentUnpacker::Refused, {}, false,
         DocumentUnpacker::MaxUnnamedBytes + (1 << 20)},
        {"an entry claiming more than any image",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000001", "image");
             t.AddFile("FILE00000003", "exif", TesselFileWriter::MaxEntryBytes + 1);
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Refused, {}, false, 1 << 20},
        {"a thumbnail claiming too much",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("Icon.tif", "icon", TesselFileWriter::MaxIconBytes + 1);
         },
         DocumentUnpacker::Thumbnail, DocumentUnpacker::Refused, {}, false, 1 << 20},
        {"a second copy of an entry",
         [&](TarBuilder& t) {
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000001", "first");
             t.AddFile("FILE00000001", "second");
             t.AddFile("ControlFile", "Other=1\n");
             t.AddFile("FILE00000003", "exif");
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Unpacked, {"FILE00000001", "FILE00000003"}, true, 1 << 20},
        {"named entries before the control file: a second pass",
         [&](TarBuilder& t) {
             t.AddFile("FILE00000003", "exif");
             t.AddFile("FILE00000000", "unnamed");
             t.AddFile("ControlFile", Control);
             t.AddFile("FILE00000001", "image");
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Unpacked, {"FILE00000001", "FILE00000003"}, true, 1 << 20},
        {"no control file",
         [&](TarBuilder& t) {
             t.AddFile("FILE00000001", "image");
             t.AddFile("Icon.tif", "icon");
         },
         DocumentUnpacker::Entries, DocumentUnpacker::Unpacked, {}, false, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarBuilder builder;
        c.build(builder);
        ASSERT_TRUE(builder.WriteGzip(Path("doc.tessel")));
        for (const QString& name : UnpackedFiles())
            QFile::remove(Unpacked() + "/" + name);

        DocumentUnpacker unpacker(Unpacked());
        testing::internal::CaptureStderr();
        EXPECT_EQ(unpacker.Unpack(Path("doc.tessel"), c.goal), c.result);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(UnpackedFiles(), c.written);
        EXPECT_EQ(unpacker.GetControlData(), c.control ? Control : QByteArray());
        EXPECT_LE(unpacker.GetBytesRead(), c.maxRead);
        if (c.written.contains("FILE00000001")) {
            EXPECT_EQ(ReadAll(Unpacked() + "/FILE00000001"), c.what == std::string("a second copy of an entry")
                                                                 ? QByteArray("first")
                                                                 : QByteArray("image"));
        }
    }

    // Damage after the first named entry keeps that entry whole and leaves
    // nothing of the one it cut.
    TarBuilder builder;
    builder.AddFile("ControlFile", Control);
    builder.AddFile("FILE00000001", "image");
    builder.AddFile("FILE00000003", QByteArray(100000, 'e'));
    const QByteArray tar = builder.Bytes();
    ASSERT_TRUE(WriteAll(Path("cut.tessel"), Gzip(tar.left(tar.size() - 50000))));
    for (const QString& name : UnpackedFiles())
        QFile::remove(Unpacked() + "/" + name);
    DocumentUnpacker unpacker(Unpacked());
    testing::internal::CaptureStderr();
    EXPECT_EQ(unpacker.Unpack(Path("cut.tessel"), DocumentUnpacker::Entries), DocumentUnpacker::Damaged);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ends within a member"), std::string::npos);
    EXPECT_EQ(UnpackedFiles(), QStringList{"FILE00000001"});
}

// Documents packed by the system tar, as every document was before, in any
// member order and in each format it writes, open with the same image,
// masks and thumbnail.
TEST_F(DocumentUnpackerTest, DocumentsPackedByTheSystemTarOpenTheSame)
{
    std::unique_ptr<PixelBuffer> image(Fixture::PhotoImage(7, 5));
    image->GetSelectionMask()->Set(2, 3, 1);
    image->GetSafetyMask()->Set(4, 1, 1);
    FileLoader loader(nullptr);
    ASSERT_EQ(loader.SaveFile(Path("original.tessel"), image.get()), 0);
    ASSERT_TRUE(QDir().mkdir(Path("members")));
    ASSERT_FALSE(RunProgram("tar", {"--extract", "--gzip", "--file", Path("original.tessel"), "--directory",
                                    Path("members")})
                     .isNull());
    QStringList members = QDir(Path("members")).entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(members.contains("ControlFile") && members.contains("Icon.tif") && members.size() >= 5)
        << members.join(" ").toStdString();
    std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(Path("original.tessel")));
    ASSERT_NE(icon, nullptr);

    QStringList reversed(members.rbegin(), members.rend());
    QStringList controlInTheMiddle = members;
    controlInTheMiddle.move(0, members.size() / 2);
    const struct
    {
        const char* what;
        QStringList order;
        const char* format;
    } cases[] = {
        {"as written", members, "gnu"},     {"as written, pax", members, "posix"},
        {"as written, ustar", members, "ustar"}, {"reversed", reversed, "gnu"},
        {"control file in the middle", controlInTheMiddle, "posix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString doc = Path("packed.tessel");
        QFile::remove(doc);
        ASSERT_FALSE(RunProgram("tar", QStringList{"--create", "--gzip", "--format", c.format, "--file", doc,
                                                   "--directory", Path("members"), "--"}
                                           + c.order)
                         .isNull());
        std::unique_ptr<PixelBuffer> back(loader.LoadFile(doc));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->CompareBuffer(image.get(), true));
        std::unique_ptr<PixelBuffer> thumbnail(loader.GetIconforFile(doc));
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_TRUE(thumbnail->CompareBuffer(icon.get(), false));
    }
}
