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
#include <sys/stat.h>
#include <vector>

namespace {

const QByteArray Control = "MainImage=PixelBuffer{\n Filename=FILE00000001\n }\nInfo=ImageInfo{\n ExifInfo=FILE00000003\n }\n";

// Writes data leaving each 4 KiB block of zeros unwritten, a hole in the
// file; false when the file system keeps no hole.
bool WriteWithHoles(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (qsizetype at = 0; at < data.size(); at += 4096) {
        const QByteArray block = data.mid(at, 4096);
        if (block.count('\0') == block.size())
            continue;
        if (!file.seek(at) || file.write(block) != block.size())
            return false;
    }
    if (!file.resize(data.size()))
        return false;
    file.close();
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 && qint64(st.st_blocks) * 512 < data.size();
}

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

// Documents packed by the system tar, as every document was before, open
// with the same control file, image, masks and thumbnail: in any member
// order and in each format it writes, packed as the folder itself ("./"
// before each name), and with entries that have holes stored as sparse
// files in each of GNU's forms.
TEST_F(DocumentUnpackerTest, DocumentsPackedByTheSystemTarOpenTheSame)
{
    // A black band across the picture: blocks of zeros in an uncompressed entry.
    std::unique_ptr<PixelBuffer> image(Fixture::PhotoImage(64, 160));
    for (int y = 32; y < 128; y++)
        for (int x = 0; x < 64; x++)
            image->SetRaw(x, y, 0);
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
    const QByteArray control = ReadAll(Path("members/ControlFile"));
    std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(Path("original.tessel")));
    ASSERT_NE(icon, nullptr);

    // The same members, the image entry uncompressed: its band and what
    // follows its end (passed by the reader) are holes in the file.
    const qsizetype at = control.indexOf("Filename=") + 9;
    const QString imageEntry = QString::fromLatin1(control.mid(at, 12));
    ASSERT_TRUE(TesselFileWriter::IsEntryName(imageEntry) && members.contains(imageEntry));
    ASSERT_TRUE(QDir().mkdir(Path("holes")));
    for (const QString& name : members)
        ASSERT_TRUE(QFile::copy(Path("members/") + name, Path("holes/") + name));
    std::vector<unsigned char> rgb;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            for (int shift : {16, 8, 0})
                rgb.push_back((unsigned char)(image->Get(x, y) >> shift));
    Fixture::TiffLayout uncompressed;
    uncompressed.rowsPerStrip = image->GetHeight();
    const QString holey = Path("holes/") + imageEntry;
    ASSERT_TRUE(QFile::remove(holey));
    ASSERT_TRUE(Fixture::WriteTiff(holey, image->GetWidth(), image->GetHeight(), uncompressed, rgb));
    ASSERT_TRUE(WriteWithHoles(holey, ReadAll(holey) + QByteArray(64 << 10, '\0')))
        << "the file system keeps no holes";

    QStringList reversed(members.rbegin(), members.rend());
    QStringList controlInTheMiddle = members;
    controlInTheMiddle.move(0, members.size() / 2);
    QStringList dotted;
    for (const QString& name : reversed)
        dotted.append("././" + name);
    const QStringList folder{"."};
    const QStringList sparse{"--sparse"};
    const struct
    {
        const char* what;
        QStringList options;
        QStringList names;
        bool holes;
    } cases[] = {
        {"default format", {}, members, false},
        {"pax", {"--format=posix"}, members, false},
        {"gnu", {"--format=gnu"}, members, false},
        {"oldgnu", {"--format=oldgnu"}, members, false},
        {"ustar", {"--format=ustar"}, members, false},
        {"v7", {"--format=v7"}, members, false},
        {"reversed", {"--format=gnu"}, reversed, false},
        {"control file in the middle, pax", {"--format=posix"}, controlInTheMiddle, false},
        {"the folder itself", {}, folder, false},
        {"the folder itself, pax", {"--format=posix"}, folder, false},
        {"the folder itself, v7", {"--format=v7"}, folder, false},
        {"././ names reversed, ustar", {"--format=ustar"}, dotted, false},
        {"holes, default format", sparse, members, true},
        {"holes, gnu", sparse + QStringList{"--format=gnu"}, members, true},
        {"holes, oldgnu", sparse + QStringList{"--format=oldgnu"}, members, true},
        {"holes, pax 0.0", sparse + QStringList{"--format=posix", "--sparse-version=0.0"}, members, true},
        {"holes, pax 0.1", sparse + QStringList{"--format=posix", "--sparse-version=0.1"}, members, true},
        {"holes, pax 1.0", sparse + QStringList{"--format=posix", "--sparse-version=1.0"}, members, true},
        {"holes, the folder itself, gnu", sparse + QStringList{"--format=gnu"}, folder, true},
        {"holes, ././ names reversed, pax 0.1", sparse + QStringList{"--format=posix", "--sparse-version=0.1"},
         dotted, true},
        {"holes, the folder itself, pax 1.0", sparse + QStringList{"--format=posix", "--sparse-version=1.0"}, folder,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = Path(c.holes ? "holes" : "members");
        const QString doc = Path("packed.tessel");
        QFile::remove(doc);
        ASSERT_FALSE(RunProgram("tar", QStringList{"--create", "--gzip", "--file", doc, "--directory", source}
                                           + c.options + QStringList{"--"} + c.names)
                         .isNull());
        // The holes went in as a sparse member, in GNU's header or in pax records.
        const QByteArray tar = RunProgram("gzip", {"-dc", doc});
        bool sparseHeader = tar.contains("GNU.sparse.");
        for (qsizetype block = 0; block + 512 <= tar.size(); block += 512)
            sparseHeader = sparseHeader
                           || (tar[block + 156] == 'S' && tar.mid(block + 257, 8) == QByteArray("ustar  \0", 8));
        EXPECT_EQ(sparseHeader, c.holes);

        for (const QString& name : UnpackedFiles())
            QFile::remove(Unpacked() + "/" + name);
        DocumentUnpacker unpacker(Unpacked());
        EXPECT_EQ(unpacker.Unpack(doc, DocumentUnpacker::Entries), DocumentUnpacker::Unpacked);
        EXPECT_EQ(unpacker.GetControlData(), control);
        EXPECT_TRUE(UnpackedFiles().contains(imageEntry)) << UnpackedFiles().join(" ").toStdString();
        for (const QString& name : UnpackedFiles())
            EXPECT_EQ(ReadAll(Unpacked() + "/" + name), ReadAll(source + "/" + name)) << name.toStdString();

        std::unique_ptr<PixelBuffer> back(loader.LoadFile(doc));
        EXPECT_TRUE(back && back->CompareBuffer(image.get(), true));
        std::unique_ptr<PixelBuffer> thumbnail(loader.GetIconforFile(doc));
        EXPECT_TRUE(thumbnail && thumbnail->CompareBuffer(icon.get(), false));
    }
}
