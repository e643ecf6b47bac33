// Inputs that once made the readers misbehave (kept under fuzz/regressions),
// and the caps that keep small hostile files from costing large memory.
#include "BaseData.h"
#include "DocumentSection.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "PixelBuffer.h"
#include "ServicesTestSupport.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString Regression(const char* target, const char* name)
{
    return QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/fuzz/regressions/" + target + "/" + name;
}

QSet<QString> UnpackDirectories()
{
    QStringList names = QDir(QDir::tempPath()).entryList({"tessel*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

long PeakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A window section whose reading runs out of memory, as a hostile document
// can make it; it notes where the document was unpacked.
class StarvedSection : public DocumentSection
{
public:
    int WriteFile(TesselFileWriter* writer, QString name) override
    {
        writer->StartStructure(name, "MainFrame");
        writer->AddValue("Zoom", 2);
        return writer->FinishStructure();
    }
    int LoadFile(TesselFileWriter* writer) override
    {
        m_qs_Unpacked = QFileInfo(writer->GetPathFilename("ControlFile")).path();
        throw std::bad_alloc();
    }
    QString m_qs_Unpacked;
};

} // namespace

// Scans cut short by an end-of-image marker, not by the end of the file: one
// of them claims 65498 x 2553 pixels in 182 bytes.
TEST(HostileInput, JpegScanCutByAMarkerIsAFailedLoad)
{
    for (const char* name : {"jpeg-scan-cut-by-marker.jpg", "jpeg-scan-cut-by-marker-huge.jpg"}) {
        QString path = Regression("JpegFuzz", name);
        ASSERT_TRUE(QFile::exists(path)) << name;
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(path));
        EXPECT_EQ(image, nullptr) << name;
        // The thumbnail keeps the rows decoded before the cut, within the box.
        std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(path));
        if (icon) {
            EXPECT_TRUE(icon->GetWidth() <= 128 && icon->GetHeight() <= 128) << name;
        }
    }
}

// A 132-byte document whose control file is a sparse member of 200 GB: the
// listing refuses it before anything is extracted, so nothing large is
// written, read or left behind.
TEST(HostileInput, DocumentWithAHugeSparseMemberIsAFailedLoad)
{
    QString path = Regression("DocumentFuzz", "document-sparse-control-file.tessel");
    ASSERT_TRUE(QFile::exists(path));
    QSet<QString> before = UnpackDirectories();
    FileLoader loader(nullptr);
    FileLoaderOptions options;
    testing::internal::CaptureStderr();
    std::unique_ptr<PixelBuffer> image(loader.LoadFile(path, &options));
    std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(path));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(icon, nullptr);
    EXPECT_NE(message.find("ControlFile is too large"), std::string::npos) << message;
    // Other programs may unpack at the same time: only a directory holding
    // this document's member would be ours.
    for (const QString& dir : UnpackDirectories() - before) {
        struct stat st;
        bool huge = stat(QFile::encodeName(QDir::tempPath() + "/" + dir + "/ControlFile").constData(), &st) == 0
                    && st.st_size > (1LL << 30);
        EXPECT_FALSE(huge) << dir.toStdString();
    }
}

TEST(HostileInput, SettingsNamingAKeyTwiceTakeANewValue)
{
    QTemporaryDir dir;
    QString file = dir.filePath("settings.rc");
    ASSERT_TRUE(QFile::copy(Regression("SettingsFuzz", "settings-duplicate-key.rc"), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    BaseData store(file);
    store.SetValue(".", QString("new"));
    ASSERT_EQ(store.SaveFile(), 1);
    QString value;
    EXPECT_TRUE(BaseData(file).GetValue(".", value));
    EXPECT_EQ(value, "new");
}

// Text entries and control files beyond what the program writes are refused
// whole, not read into millions of strings.
TEST(HostileInput, DocumentTextIsReadWithACap)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QByteArray data;
        bool list, control;
    } cases[] = {
        {"EXIF lines at the limit", QByteArray("Make = x\n").repeated(TesselFileWriter::MaxStringListLines), true, true},
        {"one EXIF line too many", QByteArray("Make = x\n").repeated(TesselFileWriter::MaxStringListLines + 1), false,
         true},
        {"short lines beyond the byte caps", QByteArray(TesselFileWriter::MaxStringListBytes + 1, 'a'), false, false},
        {"a control file at its limit", QByteArray(TesselControlFile::MaxFileSize - 1, 'a') + "\n", true, true},
    };
    for (const Case& c : cases) {
        QString file = dir.filePath("entry");
        ASSERT_TRUE(WriteAll(file, c.data));
        QStringList lines{"stale"};
        EXPECT_EQ(TesselFileWriter::ReadStringList(file, &lines), c.list ? 0 : -1) << c.what;
        if (!c.list) {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        }
        TesselControlFile control;
        EXPECT_EQ(control.LoadFile(file), c.control ? 0 : -1) << c.what;
    }
    TesselControlFile control;
    ASSERT_TRUE(WriteAll(dir.filePath("big"), QByteArray(TesselControlFile::MaxFileSize + 1, 'a')));
    EXPECT_EQ(control.LoadFile(dir.filePath("big")), -1);
    EXPECT_TRUE(control.GetLines().isEmpty());
}

// A 13-byte GIF claiming a 65535 x 4096 screen: the image is allocated but
// not cleared before its data proves missing, so it costs no gigabyte.
TEST(HostileInput, ImageHeadersAloneCostNoPixelMemory)
{
    QTemporaryDir dir;
    QString file = dir.filePath("huge.gif");
    ASSERT_TRUE(WriteAll(file, QByteArray("GIF89a\xff\xff\x00\x10\x00\x00\x00", 13)));
    long before = PeakKilobytes();
    FileLoader loader(nullptr);
    std::unique_ptr<PixelBuffer> image(loader.LoadFile(file));
    EXPECT_EQ(image, nullptr);
    // The three cleared one-bit masks are 100 MB; the pixels would be 1 GB.
    EXPECT_LT(PeakKilobytes() - before, 400L * 1024);
}

TEST(HostileInput, RunningOutOfMemoryWhileReadingADocumentIsAFailedLoad)
{
    QTemporaryDir dir;
    QString path = dir.filePath("picture.tessel");
    StarvedSection section;
    FileLoaderOptions options;
    options.m_p_MainFrame = &section;
    options.m_i_MainFrameValid = 1;
    PixelBuffer image(5, 4, 32, true, true, true);
    FileLoader loader(nullptr);
    ASSERT_EQ(loader.SaveFile(path, &image, &options), 0);

    testing::internal::CaptureStderr();
    std::unique_ptr<PixelBuffer> loaded(loader.LoadFile(path, &options));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, nullptr);
    EXPECT_NE(message.find("not enough memory"), std::string::npos) << message;
    ASSERT_FALSE(section.m_qs_Unpacked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(section.m_qs_Unpacked));
}
