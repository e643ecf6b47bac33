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
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// A picture and the image information, each declaring its entry the way its
// reader loads it.
const QByteArray Control = "MainImage=PixelBuffer{\n Width=4\n Height=3\n Depth=32\n Filename=FILE00000001\n }\n"
                           "MainFrame=MainFrame{\n ImageInfo=ImageInfo{\n  ExifInfo=FILE00000003\n  }\n }\n";

// A pixel buffer's structure as the program writes it, with its masks'
// structures inside.
QByteArray DeclaredPicture(const char* key, qint64 width, qint64 height, qint64 depth, const char* entry,
                           const QByteArray& inner = QByteArray())
{
    return QByteArray(key) + "=PixelBuffer{\n Width=" + QByteArray::number(width) + "\n Height="
           + QByteArray::number(height) + "\n Depth=" + QByteArray::number(depth) + "\n Filename=" + entry + "\n"
           + inner + " }\n";
}

// The window's section around the given structures, as the program writes it
// after the image.
QByteArray InWindow(const QByteArray& structures)
{
    return "MainFrame=MainFrame{\n" + structures + "}\n";
}

// Writes data leaving each 4 KiB block of zeros unwritten, a hole in the
// file where the file system keeps one; false when it cannot be written.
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
    return file.error() == QFileDevice::NoError;
}

// Whether the file takes less room than its size: its holes were kept.
bool HasHoles(const QString& path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 && qint64(st.st_blocks) * 512 < qint64(st.st_size);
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
    // Packs the document that build makes and unpacks it into an emptied
    // Unpacked(); what the reader told the standard error stream goes to
    // message.
    DocumentUnpacker::Result UnpackBuilt(const std::function<void(TarBuilder&)>& build, DocumentUnpacker::Goal goal,
                                         DocumentUnpacker& unpacker, std::string& message)
    {
        TarBuilder builder;
        build(builder);
        EXPECT_TRUE(builder.WriteGzip(Path("doc.tessel")));
        for (const QString& name : UnpackedFiles())
            QFile::remove(Unpacked() + "/" + name);
        testing::internal::CaptureStderr();
        const DocumentUnpacker::Result result = unpacker.Unpack(Path("doc.tessel"), goal);
        message = testing::internal::GetCapturedStderr();
        return result;
    }
    QTemporaryDir m_Dir;
};

} // namespace

// Only the entries the document's readers load are written, and reading
// stops once they are out; what is passed over is capped, a cap passed
// refuses the document whole, damage keeps the entries that came whole.
TEST_F(DocumentUnpackerTest, WritesOnlyLoadedEntriesAndStopsEarly)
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
        DocumentUnpacker unpacker(Unpacked());
        std::string message;
        EXPECT_EQ(UnpackBuilt(c.build, c.goal, unpacker, message), c.result);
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

namespace {

std::map<std::string, qint64> Loaded(const QByteArray& control)
{
    std::map<std::string, qint64> loaded;
    const QHash<QString, qint64> bounds = DocumentUnpacker::LoadedEntries(control);
    for (auto it = bounds.cbegin(); it != bounds.cend(); ++it)
        loaded[it.key().toStdString()] = it.value();
    return loaded;
}

// An object of the given type holding a picture in its image attribute.
QByteArray ObjectWithImage(const char* type, const char* entry)
{
    return QByteArray("Object0=") + type + "{\nAttribute0=GraphicObjectAttribute{\n"
           + DeclaredPicture("Image", 64, 48, 32, entry) + "}\n}\n";
}

QByteArray Layer(const QByteArray& objects)
{
    return "ObjectLayer=GraphicObjectLayer{\n" + objects + "}\n";
}

} // namespace

// The entries a document's readers load and the bound of each: only a
// structure a reader takes counts, read as that reader reads it, from the
// document's top level through the window's section down to a picture or
// the image information. Every other place a name can stand is read by
// nothing.
TEST(DocumentUnpackerEntries, OnlyWhatAReaderLoadsIsBound)
{
    const qint64 picture = DocumentUnpacker::PictureEntryBound(64, 48, 32);
    const qint64 mask = DocumentUnpacker::PictureEntryBound(64, 48, 1);
    const qint64 text = TesselFileWriter::MaxStringListBytes;
    const QByteArray masks = DeclaredPicture(
        "MainImage", 64, 48, 32, "FILE00000000",
        DeclaredPicture("SelectionMask", 64, 48, 1, "FILE00000001",
                        DeclaredPicture("SafetyMask", 64, 48, 1, "FILE00000002",
                                        DeclaredPicture("UsedPixelMask", 64, 48, 1, "FILE00000003"))));
    const QByteArray panels = InWindow(
        "MotiveBox=MotiveBox{\n" + Layer(ObjectWithImage("GraphicObjectImage", "FILE00000000")) + "}\n"
        + "GraphikBox=GraphikBox{\nLineColorWidget=QUColorOrPattern{\n"
        + DeclaredPicture("CurrentPattern", 64, 48, 32, "FILE00000001") + "}\nInnerColorWidget=QUColorOrPattern{\n"
        + DeclaredPicture("CurrentPattern", 64, 48, 32, "FILE00000002") + "}\nPolygonList=PolygonList{\n"
        + ObjectWithImage("GraphicObjectPolygon", "FILE00000003").replace("Object0=", "Polygon=")
        + ObjectWithImage("GraphicObjectSpline", "FILE00000004").replace("Object0=", "Spline=") + "}\n}\n"
        + "PaintBox=PaintBox{\nBrushColorWidget=QUColorOrPattern{\n"
        + DeclaredPicture("CurrentPattern", 64, 48, 32, "FILE00000005") + "}\n"
        + DeclaredPicture("BrushShapeFreeBuffer", 64, 48, 32, "FILE00000006") + "}\n"
        + "RotationBox=RotationBox{\n" + Layer(ObjectWithImage("GraphicObjectLine", "FILE00000007")) + "}\n"
        + "RedEyeBox=RedEyeBox{\n" + Layer(ObjectWithImage("GraphicObjectEllipse", "FILE00000008")) + "}\n"
        + "BlendBox=BlendBox{\n" + Layer(ObjectWithImage("GraphicObjectPoint", "FILE00000009")) + "}\n"
        + "CorrectionBox=CorrectionBox{\nRedCorrection=QUCorrectionCurve{\n"
        + Layer(ObjectWithImage("GraphicObjectRectangle", "FILE00000010")) + "}\n}\n");
    std::map<std::string, qint64> everyPanel;
    for (int i = 0; i <= 10; i++)
        everyPanel[QString::asprintf("FILE%08d", i).toStdString()] = picture;
    const QByteArray elsewhere =
        DeclaredPicture("Picture", 64, 48, 32, "FILE00000000")
        + "MainImage=Picture{\n Width=64\n Height=48\n Depth=32\n Filename=FILE00000001\n }\n"
        + DeclaredPicture("MainImage", 64, 48, 32, "FILE00000002", DeclaredPicture("Mask", 64, 48, 1, "FILE00000003"))
        + InWindow(DeclaredPicture("Unread", 64, 48, 32, "FILE00000004") + "GraphikBox=GraphikBox{\n"
                   + "LineColorWidget=QUColorOrPattern{\n" + DeclaredPicture("Pattern", 64, 48, 32, "FILE00000005")
                   + "}\n}\nMotiveBox=MotiveBox{\n" + Layer(ObjectWithImage("GraphicObjectUnknown", "FILE00000006"))
                   + "}\nGridBox=PaintBox{\n" + DeclaredPicture("BrushShapeFreeBuffer", 64, 48, 32, "FILE00000007")
                   + "}\n")
        + "Window=MainFrame{\nPaintBox=PaintBox{\n"
        + DeclaredPicture("BrushShapeFreeBuffer", 64, 48, 32, "FILE00000008") + "}\n}\n";
    const QByteArray exif =
        "Info=ImageInfo{\n ExifInfo=FILE00000000\n }\nImageInfo=ImageInfo{\n ExifInfo=FILE00000001\n }\n"
        "MainImage=PixelBuffer{\n ExifInfo=FILE00000002\n }\n"
        + InWindow("Notes=ImageInfo{\n ExifInfo=FILE00000003\n }\nGridBox=GridBox{\n ExifInfo=FILE00000004\n }\n"
                   "ImageInfo=ImageInfo{\n ExifInfo=FILE00000005\n Comment=ends in {\n ExifInfo=FILE00000006\n"
                   " Sub=ImageInfo{\n ExifInfo=FILE00000007\n }\n ExifInfo=/etc/passwd\n ExifInfo=Icon\n }\n");
    const struct
    {
        const char* what;
        QByteArray control;
        std::map<std::string, qint64> loaded;
    } cases[] = {
        {"the main picture and its masks, three pictures deep", masks,
         {{"FILE00000000", picture}, {"FILE00000001", mask}, {"FILE00000002", mask}}},
        {"a picture in every panel that keeps one", panels, everyPanel},
        {"pictures under keys or types no reader takes", elsewhere, {{"FILE00000002", picture}}},
        {"a picture's last entry name and last sizes",
         "MainImage=PixelBuffer{\n Width=1\n Filename=FILE00000000\n Filename=FILE00000001\n Filename=../FILE00000002\n"
         " Width=64\n Height=48\n Depth=32\n }\nMainImage=PixelBuffer{\n Filename=FILE00000003\n Filename=Icon.tif\n"
         " Width=64\n Height=48\n Depth=32\n }\n",
         {{"FILE00000001", picture}}},
        {"sizes and depths no reader reads",
         DeclaredPicture("MainImage", 64, 48, 7, "FILE00000000")
             + DeclaredPicture("MainImage", 64, 48, 0, "FILE00000001")
             + DeclaredPicture("MainImage", -64, 48, 32, "FILE00000002")
             + DeclaredPicture("MainImage", 65536, 1, 1, "FILE00000003")
             + DeclaredPicture("MainImage", 20000, 20000, 1, "FILE00000004")
             + "MainImage=PixelBuffer{\n Width=64\n Depth=32\n Filename=FILE00000005\n }\n",
         {}},
        {"the image information's last EXIF entry, and no other", exif, {{"FILE00000006", text}}},
        {"a name two readers load holds the larger",
         DeclaredPicture("MainImage", 1, 1, 32, "FILE00000000",
                         DeclaredPicture("SafetyMask", 64, 48, 1, "FILE00000000")),
         {{"FILE00000000", mask}}},
        {"a line no reader can read ends its structure alone",
         "MainImage=PixelBuffer{\n Width=64\n Height=48\n Depth=32\n Filename=FILE00000000\n no separator\n"
         " Filename=FILE00000001\n }\n"
             + DeclaredPicture("MainImage", 64, 48, 32, "FILE00000002"),
         {{"FILE00000000", picture}}},
        {"an empty line ends the control file",
         DeclaredPicture("MainImage", 64, 48, 32, "FILE00000000") + "\n"
             + DeclaredPicture("MainImage", 64, 48, 32, "FILE00000001"),
         {{"FILE00000000", picture}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loaded(c.control), c.loaded) << c.what;
}

// Each entry a reader loads holds no more than the declaration it is loaded
// with: a picture what a TIFF of its declared size and depth takes, a text
// entry what the program writes for one. The first entry past its bound
// refuses the document from its header, before a byte of it is written or
// passed over: with the control file last, before a second pass. A name no
// reader loads (a picture of no size it reads, a key no reader takes, a
// file name the picture's last one overrides, a second copy) is never
// written, and passes only within what is allowed for members nothing
// names, checked from its header too.
TEST_F(DocumentUnpackerTest, LoadedEntriesHoldNoMoreThanTheirDeclarations)
{
    const qint64 picture = DocumentUnpacker::PictureEntryBound(64, 48, 32);
    const qint64 mask = DocumentUnpacker::PictureEntryBound(64, 48, 1);
    const qint64 text = TesselFileWriter::MaxStringListBytes;
    const QByteArray declared = DeclaredPicture("MainImage", 64, 48, 32, "FILE00000001",
                                                DeclaredPicture("SelectionMask", 64, 48, 1, "FILE00000002"))
                                + InWindow("ImageInfo=ImageInfo{\n ExifInfo=FILE00000003\n }\n");
    QByteArray motives;
    for (int i = 1; i <= 32; i++)
        motives += "Object" + QByteArray::number(i) + "=GraphicObjectImage{\nAttribute0=GraphicObjectAttribute{\n"
                   + DeclaredPicture("Image", 64, 48, 1, QString::asprintf("FILE%08d", i).toLatin1().constData())
                   + "}\n}\n";
    const QByteArray manyMotives =
        DeclaredPicture("MainImage", 64, 48, 32, "FILE00000000")
        + InWindow("MotiveBox=MotiveBox{\nObjectLayer=GraphicObjectLayer{\n" + motives + "}\n}\n");
    const QByteArray unloaded = "MainImage=PixelBuffer{\n Filename=FILE00000001\n }\nOther=FILE00000002\n"
                                + DeclaredPicture("MainImage", INT_MAX, INT_MAX, 32, "FILE00000003")
                                + DeclaredPicture("MainImage", -64, 48, 32, "FILE00000004")
                                + DeclaredPicture("MainImage", 64, 48, 7, "FILE00000005")
                                + DeclaredPicture("Picture", 64, 48, 32, "FILE00000006")
                                + "MainImage=PixelBuffer{\n Filename=FILE00000007\n Filename=FILE00000008\n Width=1\n"
                                  " Height=1\n Depth=32\n }\n";
    const QByteArray big(2 << 20, '\0');
    // Members this large are all holes, stored as sparse files: passed over,
    // they cost a header.
    const qint64 tooMuch = DocumentUnpacker::MaxUnnamedBytes + 1;
    const qint64 half = DocumentUnpacker::MaxUnnamedBytes / 2 + 1;
    struct Member
    {
        std::string name;
        QByteArray data;
        qint64 holes = 0;
    };
    using Members = std::vector<Member>;
    const Members atBounds{{"FILE00000001", QByteArray(picture, 'p')},
                           {"FILE00000002", QByteArray(mask, 'm')},
                           {"FILE00000003", QByteArray(text, 't')}};
    Members masks{{"FILE00000000", "image"}};
    for (int i = 1; i <= 32; i++)
        masks.push_back({QString::asprintf("FILE%08d", i).toStdString(), QByteArray(400 << 10, '\0')});
    Members unloadedMembers;
    for (int i = 1; i <= 7; i++)
        unloadedMembers.push_back({QString::asprintf("FILE%08d", i).toStdString(), big});
    const QByteArray twice = DeclaredPicture("MainImage", 1, 1, 32, "FILE00000001",
                                             DeclaredPicture("SelectionMask", 640, 480, 32, "FILE00000001"));
    const QStringList all{"FILE00000001", "FILE00000002", "FILE00000003"};
    const QStringList icon{"Icon.tif"};
    const auto entries = DocumentUnpacker::Entries;
    const auto thumbnail = DocumentUnpacker::Thumbnail;
    const auto refused = DocumentUnpacker::Refused;
    const auto unpacked = DocumentUnpacker::Unpacked;
    const char* const unnamedCap = "bytes its control file does not name";
    struct Case
    {
        const char* what;
        QByteArray control;
        bool controlLast;
        Members members; // the thumbnail follows them when it is the goal
        DocumentUnpacker::Goal goal;
        DocumentUnpacker::Result result;
        QStringList written;
        qint64 maxRead;
        std::string refusal; // what the refusal says
    };
    const Case cases[] = {
        {"a 64 x 48 picture of 2 MiB, control file first", declared, false,
         {{"FILE00000001", big}, {"FILE00000002", "mask"}}, entries, refused, {}, 1 << 20,
         "the document entry FILE00000001 is too large"},
        {"the same with the control file last: no second pass", declared, true,
         {{"FILE00000002", "mask"}, {"FILE00000001", big}}, entries, refused, {}, big.size() + (1 << 20),
         "the document entry FILE00000001 is too large"},
        {"many 64 x 48 motives of 400 KiB each", manyMotives, false, masks, entries, refused, {}, 1 << 20,
         "the document entry FILE00000001 is too large"},
        {"a text entry larger than the program writes", declared, false,
         {{"FILE00000001", "image"}, {"FILE00000003", QByteArray(text + 1, '\0')}}, entries, refused, {}, 1 << 20,
         "the document entry FILE00000003 is too large"},
        {"the thumbnail behind a picture past its bound", declared, false, {{"FILE00000001", big}}, thumbnail,
         refused, {}, 1 << 20, "the document entry FILE00000001 is too large"},
        {"every entry at its bound, control file first", declared, false, atBounds, entries, unpacked, all,
         picture + mask + text + (1 << 20), ""},
        {"every entry at its bound, control file last", declared, true, atBounds, entries, unpacked, all,
         2 * (picture + mask + text) + (1 << 20), ""},
        {"the thumbnail behind entries at their bounds", declared, false, atBounds, thumbnail, unpacked, icon,
         picture + mask + text + (1 << 20), ""},
        {"a name two readers load holds the larger", twice, false,
         {{"FILE00000001", QByteArray(DocumentUnpacker::PictureEntryBound(640, 480, 32), '\0')}}, entries, unpacked,
         {"FILE00000001"}, 2 << 20, ""},
        {"names no reader loads are passed over, not written", unloaded, false, unloadedMembers, entries, unpacked,
         {}, 7 * big.size() + (1 << 20), ""},
        {"a name no reader loads passes only within what nothing names", unloaded, false,
         {{"FILE00000002", {}, tooMuch}}, entries, refused, {}, 1 << 20, unnamedCap},
        {"a second copy passes only within what nothing names", declared, true,
         {{"FILE00000001", "image"}, {"FILE00000001", {}, tooMuch}}, entries, refused, {}, 1 << 20, unnamedCap},
        {"names no reader loads before the control file count once it is read", declared, true,
         {{"FILE00000009", {}, half}, {"FILE00000010", {}, half}}, entries, refused, {}, 1 << 20, unnamedCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto build = [&c](TarBuilder& t) {
            if (!c.controlLast)
                t.AddFile("ControlFile", c.control);
            for (const Member& m : c.members) {
                if (m.holes > 0)
                    t.AddGnuSparse(m.name, m.holes, {}, QByteArray());
                else
                    t.AddFile(m.name, m.data);
            }
            if (c.controlLast)
                t.AddFile("ControlFile", c.control);
            if (c.goal == DocumentUnpacker::Thumbnail)
                t.AddFile("Icon.tif", "icon");
        };
        DocumentUnpacker unpacker(Unpacked());
        std::string message;
        EXPECT_EQ(UnpackBuilt(build, c.goal, unpacker, message), c.result);
        EXPECT_EQ(UnpackedFiles(), c.written);
        EXPECT_LE(unpacker.GetBytesRead(), c.maxRead);
        // Nothing is written but the entries kept, and before a refusal the
        // few bytes of one that came first: every cap is passed by a header.
        qint64 kept = 0;
        for (const QString& name : c.written)
            kept += QFileInfo(Unpacked() + "/" + name).size();
        EXPECT_GE(unpacker.GetBytesWritten(), kept);
        EXPECT_LE(unpacker.GetBytesWritten(), kept + 16);
        if (!c.refusal.empty()) {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        } else {
            EXPECT_EQ(unpacker.GetControlData(), c.control);
        }
    }
}

// Pictures as the program writes them and the uncompressed entries of
// earlier versions (one row a strip) open at every depth, at the sizes
// where tables and framing weigh most against the pixels, filled with
// noise that no compression makes smaller. The largest images leave room
// for such an entry too.
TEST_F(DocumentUnpackerTest, PicturesOfEverySizeAndDepthFitTheirBounds)
{
    const QSize sizes[] = {{1, 1}, {1, 7}, {7, 1}, {9, 13}, {33, 2}, {1, 3000}, {65535, 2}};
    std::mt19937 noiseSource(7);
    FileLoader loader(nullptr);
    for (const QSize& size : sizes) {
        for (int depth : {1, 8, 32}) {
            PixelBuffer noise(size.width(), size.height(), depth, false, false, false);
            for (int y = 0; y < size.height(); y++)
                for (int x = 0; x < size.width(); x++)
                    noise.SetRaw(x, y, noiseSource() & (depth == 32 ? 0xFFFFFFu : (1u << depth) - 1));
            for (bool compressed : {true, false}) {
                SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << " x " << depth
                                                << (compressed ? ", compressed" : ", uncompressed"));
                QByteArray entry;
                if (compressed) {
                    ASSERT_EQ(loader.EncodeTiff(&noise, entry), 0);
                } else {
                    ASSERT_EQ(loader.SaveFileTiff(Path("entry.tif"), &noise), 0);
                    entry = ReadAll(Path("entry.tif"));
                }
                TarBuilder builder;
                builder.AddFile("ControlFile",
                                DeclaredPicture("MainImage", size.width(), size.height(), depth, "FILE00000000"));
                builder.AddFile("FILE00000000", entry);
                ASSERT_TRUE(builder.WriteGzip(Path("honest.tessel")));
                TesselFileWriter reader;
                ASSERT_EQ(reader.OpenForRead(Path("honest.tessel")), 0);
                std::unique_ptr<PixelBuffer> back;
                reader.ReadStructure(nullptr, [&](const QString&, const QString&) {
                    back = std::make_unique<PixelBuffer>(&reader);
                    return true;
                });
                reader.Close();
                ASSERT_NE(back, nullptr);
                EXPECT_TRUE(back->IsValid());
                EXPECT_TRUE(back->CompareBuffer(&noise, false));
            }
        }
    }
    // Uncompressed, one row a strip: the header, the rows, two 4-byte tables
    // of a row each, and a directory of 16 tags with the three sample sizes.
    for (const QSize& size : {QSize(65535, 4096), QSize(4096, 65535)}) {
        const qint64 rows = size.height();
        const qint64 tiff = 8 + 3 * qint64(size.width()) * rows + 8 * rows + 2 + 16 * 12 + 4 + 6;
        EXPECT_GE(DocumentUnpacker::PictureEntryBound(size.width(), size.height(), 32), tiff);
        EXPECT_LE(DocumentUnpacker::PictureEntryBound(size.width(), size.height(), 32),
                  TesselFileWriter::MaxEntryBytes);
    }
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
    // follows its end (passed by the reader, within what its declared size
    // allows) are holes in the file.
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
    ASSERT_TRUE(WriteWithHoles(holey, ReadAll(holey) + QByteArray(16 << 10, '\0')));
    // Where the file system keeps no holes, tar stores no sparse member.
    const bool holes = HasHoles(holey);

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
    // The cases with holes come last.
    for (const auto& c : cases) {
        if (c.holes && !holes)
            GTEST_SKIP() << "the file system keeps no holes: sparse members were not checked";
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
