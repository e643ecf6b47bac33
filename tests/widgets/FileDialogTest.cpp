// The Qt file dialog behind FileLoader::AskForFilename, answered from the
// event loop as a user would, and its preview pane.
#include "FileDialog.h"
#include "FileLoader.h"
#include "FilePreview.h"
#include "ApplicationStorage.h"
#include "PixelBuffer.h"
#include "ScopedSetting.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WindowAnswer.h"
#include "WidgetTestApp.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TemporaryHome
{
    QTemporaryDir dir;
    TemporaryHome() { qputenv("HOME", QFile::encodeName(dir.path())); }
} s_Home;

class FileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlainTestApp();
        FileDialog::Install();
    }
    void TearDown() override { FileLoader::SetFileDialogService(nullptr); }
    // Runs the next dialog with what the user does in it.
    QString Ask(bool load, const QString& suggested, const std::function<void(QFileDialog*)>& user)
    {
        auto answer = AnswerNextModal("file dialog", [user](QWidget* window) {
            QFileDialog* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog)
                return false;
            user(dialog);
            return true;
        });
        FileLoader loader(nullptr);
        return loader.AskForFilename(load, suggested);
    }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    void MakeImage(const QString& name, int width, int height)
    {
        std::unique_ptr<PixelBuffer> image(new PixelBuffer(width, height, 32, false, false, false));
        image->Clean(0x336699);
        FileLoader loader(nullptr);
        ASSERT_EQ(loader.SaveFile(Path(name), image.get()), 0);
    }

    // Saves under a link in a sticky folder everyone can write to, the link
    // of the given owner, answering Yes to a question about replacing.
    void ExpectLinkQuestion(const char* what, uid_t owner, bool pointeeExists, bool asked)
    {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString base = QDir(dir.path()).canonicalPath(); // as the question names it
        const QString shared = base + "/shared";
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString notes = base + "/notes.png";
        if (pointeeExists) {
            QFile old(notes);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QString link = shared + "/pic.png";
        ASSERT_TRUE(QFile::link(notes, link));
        ASSERT_EQ(lchown(QFile::encodeName(link).constData(), owner, gid_t(-1)), 0);
        QString question;
        const QString chosen = Ask(false, "", [&](QFileDialog* dialog) {
            dialog->selectNameFilter("Png (*.png )");
            dialog->selectFile(link);
            auto reply = AnswerNextDialog("Yes", &question, asked ? WindowAnswer::Required : WindowAnswer::Optional);
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(chosen, link);
        EXPECT_EQ(question.toStdString(),
                  asked ? ("Tessel: Replace File: " + link + " is a link to " + notes + ", which already exists.\n"
                           "Do you want to replace " + notes + "?").toStdString()
                        : std::string());
    }

    ApplicationStorage m_Storage;
    ScopedSetting<ApplicationStorage*> m_Installed{g_Application, &m_Storage};
    QTemporaryDir m_Dir;
};

TEST_F(FileDialogTest, OpenDialogShowsFiltersPreviewAndRemembersItsDirectory)
{
    MakeImage("photo.png", 40, 30);
    m_Storage.m_qs_LastImageDirectory = m_Dir.path();
    QString shownText;
    bool hadPixmap = false;
    QString chosen = Ask(true, "", [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString("Tessel: Load a File"));
        EXPECT_EQ(dialog->nameFilters().size(), 6);
        EXPECT_EQ(dialog->selectedNameFilter(), QString("Images (*.jpg *.gif *.tif *.png *.bmp *.tessel)"));
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(m_Dir.path()).absolutePath());
        FilePreview* preview = dialog->findChild<FilePreview*>();
        ASSERT_NE(preview, nullptr);
        emit dialog->currentChanged(Path("photo.png"));
        hadPixmap = !preview->pixmap().isNull();
        emit dialog->currentChanged(Path("missing.txt"));
        shownText = preview->text();
        dialog->selectFile(Path("photo.png"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(chosen, Path("photo.png"));
    EXPECT_TRUE(hadPixmap);
    EXPECT_EQ(shownText, QString("No Preview available"));
    EXPECT_EQ(m_Storage.m_qs_LastImageDirectory, QDir(m_Dir.path()).absolutePath());

    EXPECT_EQ(Ask(true, "", [](QFileDialog* dialog) { dialog->reject(); }), QString());
}

// A file that does not open shows no preview: not the rows of a JPEG before
// its scan was cut, black below them.
TEST_F(FileDialogTest, ThePreviewShowsOnlyFilesThatOpen)
{
    MakeImage("photo.jpg", 40, 30);
    // A 64 x 64 picture whose scan an end-of-image marker cuts, and the same
    // without that marker: its file ends in the scan.
    QFile marker(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                 + "/fuzz/regressions/JpegFuzz/jpeg-scan-cut-by-marker.jpg");
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QByteArray bytes = marker.readAll();
    ASSERT_TRUE(bytes.endsWith("\xff\xd9"));
    const std::pair<const char*, qsizetype> files[] = {{"marker.jpg", bytes.size()}, {"cut.jpg", bytes.size() - 2}};
    for (const auto& [name, length] : files) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes.left(length)), length);
    }
    const struct { const char* name; bool shown; } cases[] = {
        {"photo.jpg", true}, {"cut.jpg", false}, {"marker.jpg", false}, {"photo.jpg", true}};
    std::vector<bool> shown;
    Ask(true, "", [&](QFileDialog* dialog) {
        FilePreview* preview = dialog->findChild<FilePreview*>();
        ASSERT_NE(preview, nullptr);
        for (const auto& c : cases) {
            emit dialog->currentChanged(Path(c.name));
            shown.push_back(!preview->pixmap().isNull() && preview->text().isEmpty());
        }
        dialog->reject();
    });
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); i++)
        EXPECT_EQ(shown[i], cases[i].shown) << cases[i].name;
}

TEST_F(FileDialogTest, SaveDialogPreselectsAndAppendsTheExtension)
{
    QString suggested = Path("holiday.tif");
    QString chosen = Ask(false, suggested, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString("Tessel: Save a File"));
        EXPECT_EQ(dialog->nameFilters().size(), 4);
        EXPECT_EQ(dialog->selectedNameFilter(), QString("Tiff (*.tif )"));
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(m_Dir.path()).absolutePath());
        EXPECT_EQ(dialog->findChild<FilePreview*>(), nullptr);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(chosen, Path("holiday.tif"));

    chosen = Ask(false, Path("scan.gif"), [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedNameFilter(), QString("Tessel (*.tessel )"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(chosen, Path("scan.tessel"));
    EXPECT_EQ(m_Storage.m_qs_LastImageDirectory, QString());
}

// The question about replacing a file is asked about the name the image
// will really be written to: the one the chosen filter's extension completes.
TEST_F(FileDialogTest, SaveAsksBeforeReplacingTheCompletedName)
{
    const struct {
        const char* typed;
        const char* filter;
        const char* existing; // a file there before the dialog opens, or null
        bool asked;
        const char* result;
    } cases[] = {
        {"beach", "Png (*.png )", "beach.png", true, "beach.png"},
        {"beach.png", "Png (*.png )", "beach.png", true, "beach.png"},
        {"v1.2", "Tiff (*.tif )", "v1.2.tif", true, "v1.2.tif"},
        {"notes", "Jpeg (*.jpg )", "notes", false, "notes.jpg"},
        {"fresh", "Tessel (*.tessel )", nullptr, false, "fresh.tessel"},
        // A typed extension Tessel writes is the name written, whatever the filter.
        {"work1.png", "Tessel (*.tessel )", "work1.png", true, "work1.png"},
        {"big.tessel", "Tiff (*.tif )", "big.tessel", true, "big.tessel"},
        {"big.tessel", "Tiff (*.tif )", "big.tessel.tif", false, "big.tessel"},
    };
    for (const auto& c : cases) {
        for (const char* answer : {"No", "Yes"}) {
            SCOPED_TRACE(std::string(c.typed) + " / " + answer);
            QTemporaryDir dir;
            m_Storage.m_qs_LastImageDirectory = dir.path();
            if (c.existing) {
                QFile old(dir.path() + "/" + c.existing);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
            QString question;
            bool stillOpen = false;
            QString chosen = Ask(false, "", [&](QFileDialog* dialog) {
                dialog->selectNameFilter(c.filter);
                dialog->selectFile(dir.path() + "/" + c.typed);
                auto reply = AnswerNextDialog(answer, &question, c.asked ? WindowAnswer::Required : WindowAnswer::Optional);
                static_cast<QDialog*>(dialog)->accept();
                // Refused, the dialog stays open for another name.
                stillOpen = dialog->isVisible();
                if (stillOpen)
                    dialog->reject();
            });
            const QString target = dir.path() + "/" + c.result;
            if (c.asked) {
                EXPECT_EQ(question.toStdString(),
                          ("Tessel: Replace File: " + target + " already exists.\nDo you want to replace it?").toStdString());
            } else {
                EXPECT_EQ(question.toStdString(), "");
            }
            const bool refused = c.asked && QString(answer) == "No";
            EXPECT_EQ(stillOpen, refused);
            EXPECT_EQ(chosen.toStdString(), refused ? "" : target.toStdString());
        }
    }
}

// A file the save will not replace (one nobody may write, a pipe) is not
// asked about: the dialog takes the name, and the save then says why it
// refused it.
TEST_F(FileDialogTest, NoReplaceQuestionForAFileTheSaveRefuses)
{
    const struct
    {
        const char* what;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"a write-protected picture",
         [](const QByteArray& name) {
             QFile old(QFile::decodeName(name));
             return old.open(QIODevice::WriteOnly) && old.write("old") == 3 && chmod(name.constData(), 0444) == 0;
         }},
        {"a pipe", [](const QByteArray& name) { return mkfifo(name.constData(), 0644) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.path() + "/kept.png";
        ASSERT_TRUE(c.make(QFile::encodeName(target)));
        QString question;
        const QString chosen = Ask(false, "", [&](QFileDialog* dialog) {
            dialog->selectNameFilter("Png (*.png )");
            dialog->selectFile(target);
            auto reply = AnswerNextDialog("Yes", &question, WindowAnswer::Optional);
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(question.toStdString(), "");
        EXPECT_EQ(chosen, target);
    }
}

// A name that is a link: the question names the file the save would
// replace, the one the link leads to, and is not asked where nothing would
// be replaced (a link to nothing yet, another user's link the save does not
// follow).
TEST_F(FileDialogTest, TheReplaceQuestionNamesTheFileALinkLeadsTo)
{
    ExpectLinkQuestion("the user's link to a file", geteuid(), true, true);
    ExpectLinkQuestion("the user's link to nothing yet", geteuid(), false, false);
}

TEST_F(FileDialogTest, NoReplaceQuestionForALinkTheSaveDoesNotFollow)
{
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    {
        QTemporaryDir probe;
        if (lchown(QFile::encodeName(probe.path()).constData(), other, gid_t(-1)) != 0)
            GTEST_SKIP() << "a link cannot be given to another user here (" << std::strerror(errno) << "): root only";
    }
    ExpectLinkQuestion("another user's link in a sticky folder everyone can write to", other, true, false);
}

TEST_F(FileDialogTest, PreviewFitsTheThumbnailToThePane)
{
    MakeImage("wide.png", 256, 192);
    FileLoader loader(nullptr);
    FilePreview preview(nullptr, &loader);
    preview.resize(256, 256);
    preview.ShowPreview(Path("wide.png"));
    ASSERT_FALSE(preview.pixmap().isNull());
    EXPECT_EQ(preview.pixmap().width(), 256);
    EXPECT_EQ(preview.pixmap().height(), 192);
    EXPECT_EQ(preview.pixmap().toImage().pixel(10, 10) & 0xFFFFFF, 0x336699u);
    preview.previewUrl(QUrl::fromLocalFile(Path("nothing.png")));
    EXPECT_TRUE(preview.pixmap().isNull());
    EXPECT_EQ(preview.text(), QString("No Preview available"));
    // A JPEG whose scans pass the budget for its frame says why.
    testing::internal::CaptureStderr();
    preview.ShowPreview(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                        + "/fuzz/regressions/JpegFuzz/jpeg-arithmetic-499-scans-flat-16384.jpg");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(preview.pixmap().isNull());
    EXPECT_EQ(preview.text(), QString("No Preview: more JPEG scans than Tessel decodes for a picture of this size"));
    // The reason is shown whole in a pane of the dialog's smallest size:
    // it wraps rather than asking for a width the pane has not.
    preview.resize(160, 160);
    EXPECT_LE(preview.minimumSizeHint().width(), 160);
    EXPECT_GT(preview.heightForWidth(160), preview.fontMetrics().height());
    EXPECT_LE(preview.heightForWidth(160), 160);
}

} // namespace
