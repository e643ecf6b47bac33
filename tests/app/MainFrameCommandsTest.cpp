/*
 * Drives main-window commands through a scripted file dialog, which the fixture installs with
 * ScopedSetting for each test. It covers loading, saves that fail and their messages, opening a
 * new window from a file, a drop of an image dragged within this process, and creating empty
 * pictures. Windows are added to the shell fixture's application frame, so GetNumberOfMainFrames
 * tells whether a command opened one. Other dialogs are answered by AnswerNextDialog or
 * AnswerNextModal, and messages a window showed are read back with TakeMessages.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WindowAnswer.h"
#include "../image/support/FileSizeLimit.h"
#include "ApplicationFrame.h"
#include "DragAndDrop.h"
#include "DrawingArea.h"
#include "FileDialogService.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "ImageDropTarget.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "ImageInfo.h"
#include "MessageServer.h"
#include "NewImageBox.h"
#include "PixelBuffer.h"
#include "Undo.h"
#include "ScopedSetting.h"

namespace {
// Answers every file dialog with the next prepared path, as a user would.
class ScriptedDialog : public FileDialogService
{
public:
    // Counts each request and notes whether it was a load. An empty m_qs_Next gives an unaccepted
    // answer, as a dismissed dialog would. Otherwise the path is accepted once and then cleared,
    // so any further dialog in the same command is dismissed. The filter is derived from the
    // path's extension, so "x.png" comes back with the filter FilterForExtension gives for its
    // extension.
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest& request) override
    {
        FileDialogAnswer answer;
        m_i_Asked++;
        m_b_LastWasLoad = request.m_b_Load;
        if (m_qs_Next.isEmpty())
            return answer;
        answer.m_b_Accepted = true;
        answer.m_qs_File = m_qs_Next;
        answer.m_qs_Filter = FileLoader::FilterForExtension(FileLoader::GetExtension(m_qs_Next));
        m_qs_Next.clear();
        return answer;
    }
    // One-shot answer: set before a command, consumed by the first dialog; empty means dismissed.
    QString m_qs_Next;
    int m_i_Asked = 0;
    bool m_b_LastWasLoad = false;
};

// Builds only a stand-in for the motive panel and records what it is handed.
class MotiveRecorder : public PanelFactory
{
public:
    // The widget the recorder builds for the motive panel. AddImageToWorkArea notes whether it was
    // visible, the image's width and the drop position, then deletes the image it was handed.
    class Panel : public QWidget, public ImageDropTarget
    {
    public:
        explicit Panel(MotiveRecorder* owner) : m_p_Owner(owner) {}
        void AddImageToWorkArea(PixelBuffer* image, int x, int y) override
        {
            m_p_Owner->m_b_Shown = isVisible();
            m_p_Owner->m_i_Width = image->GetWidth();
            m_p_Owner->m_i_X = x;
            m_p_Owner->m_i_Y = y;
            delete image;
        }

    private:
        MotiveRecorder* m_p_Owner;
    };

    // Every kind other than MotivePanel gets nullptr.
    QWidget* CreatePanel(PanelKind kind, MainFrame*, GlobalStorage*) override
    {
        return kind == MotivePanel ? new Panel(this) : nullptr;
    }
    // Remain false and -1 until an image reaches the panel, so a drop that never arrives fails the
    // checks on them.
    bool m_b_Shown = false;
    int m_i_Width = -1;
    int m_i_X = -1;
    int m_i_Y = -1;
};

class MainFrameCommandsTest : public ::testing::Test
{
protected:
    // Registering the window with the frame makes it count in GetNumberOfMainFrames; it is not
    // shown.
    MainFrame* NewWindow()
    {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(window);
        return window;
    }
    static PixelBuffer* Image(MainFrame* window) { return window->GetImageFrame()->GetActualPixelBuffer(); }

    ShellFixture m_Shell;
    ScriptedDialog m_Dialog;
    // Declared after m_Dialog, so the dialog is built before it is installed and outlives this
    // member when the fixture is destroyed in reverse order.
    ScopedSetting<FileDialogService*> m_DialogInstalled{FileLoader::SetFileDialogService, &m_Dialog};
};
} // namespace

TEST_F(MainFrameCommandsTest, LoadImageReplacesOnlyOnSuccess)
{
    MainFrame* window = NewWindow();
    // Copy of the starting picture, compared after each failed load.
    PixelBuffer before(Image(window));

    m_Dialog.m_qs_Next.clear(); // dismissed
    window->LoadFile();
    EXPECT_TRUE(m_Dialog.m_b_LastWasLoad);
    // A load that fails keeps picture and information, and says why.
    ImageInfo* info = window->GetImageInfo();
    info->m_qs_Author = "me";
    info->m_qs_Comment = "low tide";
    QStringList exif = {"Make = somebody"};
    info->SetExifInfo(&exif);
    const QString damaged = m_Shell.File("damaged.png");
    QFile text(damaged);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // One path that does not exist and one that holds text under a picture's name, each with the
    // reason its message must give.
    const struct { QString name; const char* reason; } failing[] = {
        {m_Shell.File("missing.png"), "the file does not exist"},
        {damaged, "the file is damaged"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name.toStdString());
        m_Dialog.m_qs_Next = c.name;
        window->LoadFile();
        // A failed load leaves picture, undo list, title and every information field as they were.
        EXPECT_TRUE(Image(window)->CompareBuffer(&before, true));
        EXPECT_EQ(window->GetUndo()->GetImagesFilled(), 0);
        EXPECT_EQ(window->windowTitle(), "Tessel");
        EXPECT_EQ(info->m_qs_ImageName, "default");
        EXPECT_EQ(info->m_qs_Author, "me");
        EXPECT_EQ(info->m_qs_Comment, "low tide");
        EXPECT_EQ(info->m_qsl_ExifInfo, exif);
        const QStringList messages = TakeMessages(window);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Tessel: Load Image: " + c.name + " could not be loaded: " + c.reason))
            << messages[0].toStdString();
    }

    // A document saved by another window brings its information along.
    const QString photo = m_Shell.File("shore.png");
    ASSERT_TRUE(WritePatternPng(photo, 12, 7));
    // A second window writes a document with a comment, so loading it into the first window shows
    // the information travels with it.
    MainFrame* other = NewWindow();
    other->LoadImage(photo);
    other->GetImageInfo()->m_qs_Comment = "low tide";
    const QString document = m_Shell.File("shore.tessel");
    ASSERT_EQ(other->SaveFile(document), 0);

    m_Dialog.m_qs_Next = document;
    window->LoadFile();
    EXPECT_TRUE(Image(window)->CompareBuffer(Image(other), true));
    EXPECT_EQ(window->windowTitle(), document);
    EXPECT_EQ(window->GetFilename(), document);
    EXPECT_EQ(window->GetImageInfo()->m_qs_Comment, "low tide");
    // The name comes from the document here, while a picture loaded by NewFileLoad below keeps
    // "default".
    EXPECT_EQ(window->GetImageInfo()->m_qs_ImageName, "shore");
    // The load can be undone, yet the window does not count as modified.
    EXPECT_TRUE(window->GetUndo()->IsUndoPossible());
    EXPECT_FALSE(window->IsModified());
}

TEST_F(MainFrameCommandsTest, FailedSaveIsReportedAndTheImageStaysChanged)
{
    MainFrame* window = NewWindow();
    // Changing a pixel and sending ImageChanged is what marks the window modified.
    Image(window)->Set(2, 2, 0x00FF00);
    window->GetImageFrame()->GetGlobalStorage()->m_p_MessageServer->SendMessage(0, nullptr, "ImageChanged", nullptr);
    ASSERT_TRUE(window->IsModified());

    // The message gives the system's reason, and speaks of an old file
    // only where there was one.
    QString shown;
    // The directory does not exist, so there is no old file and the message ends with "No file was
    // written".
    m_Dialog.m_qs_Next = m_Shell.File("no/such/dir/x.png");
    {
        auto ok = AnswerNextDialog("OK", &shown);
        EXPECT_EQ(window->AskAndSave(), -1);
    }
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(shown.toStdString(), ("Tessel: Save Image: The image could not be saved as " + m_Shell.File("no/such/dir/x.png")
                                    + ": No such file or directory.\nNo file was written.")
                                       .toStdString());

    // Each name already holds "old"; while full is in scope the save is expected to fail with
    // "File too large", and the old contents must survive in both formats.
    for (const char* name : {"full.png", "full.tessel"}) {
        const QString target = m_Shell.File(name);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        m_Dialog.m_qs_Next = target;
        auto ok = AnswerNextDialog("OK", &shown);
        {
            FileSizeLimit full(16);
            EXPECT_EQ(window->AskAndSave(), -1);
        }
        EXPECT_EQ(shown.toStdString(), ("Tessel: Save Image: The image could not be saved as " + target
                                        + ": File too large.\nThe file that was there is left as it was.")
                                           .toStdString());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
        old.close();
    }

    // A picture its owner made write-protected is not replaced; the message
    // names the file and says why.
    const QString protectedFile = m_Shell.File("protected.png");
    {
        QFile old(protectedFile);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Read-only for everyone, so the save must fail and name the file as write-protected.
        ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        m_Dialog.m_qs_Next = protectedFile;
        auto ok = AnswerNextDialog("OK", &shown);
        EXPECT_EQ(window->AskAndSave(), -1);
        EXPECT_EQ(shown.toStdString(), ("Tessel: Save Image: The image could not be saved as " + protectedFile + ": "
                                        + protectedFile + " is write-protected.\nThe file that was there is left as it was.")
                                           .toStdString());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
    }

    // A save that succeeds returns 0, clears the modified state and came from a save dialog, not a
    // load.
    m_Dialog.m_qs_Next = m_Shell.File("kept.png");
    EXPECT_EQ(window->AskAndSave(), 0);
    EXPECT_FALSE(window->IsModified());
    EXPECT_TRUE(QFile::exists(m_Shell.File("kept.png")));
    EXPECT_FALSE(m_Dialog.m_b_LastWasLoad);
}

TEST_F(MainFrameCommandsTest, NewWindowFromFileOpensOnlyForAFileThatLoads)
{
    MainFrame* window = NewWindow();
    const QString photo = m_Shell.File("shore.png");
    ASSERT_TRUE(WritePatternPng(photo, 12, 7));
    // Picture data under a gif name, which the load below is expected to reject.
    QFile::copy(photo, m_Shell.File("shore.gif"));
    for (const char* name : {"missing.png", "shore.gif"}) {
        SCOPED_TRACE(name);
        m_Dialog.m_qs_Next = m_Shell.File(name);
        window->NewFileLoad();
        // A failed load opens no window and leaves exactly one message on the window that asked.
        EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 1);
        const QStringList messages = TakeMessages(window);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Tessel: Load Image: " + m_Shell.File(name) + " could not be loaded: "));
    }

    m_Dialog.m_qs_Next = photo;
    window->NewFileLoad();
    ASSERT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 2);
    MainFrame* opened = m_Shell.Frame()->GetMainFrame(1);
    EXPECT_EQ(Image(opened)->GetWidth(), 12);
    EXPECT_EQ(opened->windowTitle(), photo);
    // Loaded from a picture rather than a document, it keeps the default name.
    EXPECT_EQ(opened->GetImageInfo()->m_qs_ImageName, "default");
    EXPECT_TRUE(TakeMessages(window).isEmpty());
}

TEST_F(MainFrameCommandsTest, DroppedImageOfThisProcessBecomesAMotiveAtTheDropPoint)
{
    MotiveRecorder recorder;
    MainFrame* window = nullptr;
    {
        // Installed only while NewWindow runs, so this window's motive panel is a recorder Panel;
        // the old factory is back once the block ends.
        ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &recorder);
        window = NewWindow();
    }
    window->show();
    QApplication::processEvents();

    PixelBuffer dragged(5, 3, 32, true, true, true);
    // The id registered here is what the payload carries; the drop below is expected to reach the
    // motive panel.
    const unsigned long id = DragAndDrop::RegisterDragImage(&dragged);
    auto* data = new QMimeData();
    data->setData(DragAndDrop::MimeType, DragAndDrop::MakeImagePayload(id));
    DrawingArea* area = window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea;
    // Drawing-area point (30, 40) in window coordinates; the recorder must get 30 and 40 back, so
    // the drop is mapped to the drawing area again.
    const QPoint at = window->mapFromGlobal(area->mapToGlobal(QPoint(30, 40)));
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Withdrawn and deleted only after both events were sent, since the events refer to data.
    DragAndDrop::WithdrawDragImage();
    delete data;

    // The panel was already visible when the image arrived.
    EXPECT_TRUE(recorder.m_b_Shown);
    EXPECT_EQ(recorder.m_i_Width, 5);
    EXPECT_EQ(recorder.m_i_X, 30);
    EXPECT_EQ(recorder.m_i_Y, 40);
}

TEST_F(MainFrameCommandsTest, CreateEmptyOpensAWhiteImageAboveABlackOne)
{
    MainFrame* window = NewWindow();
    window->GetImageInfo()->SetImageName("mine");
    {
        // OK accepts the new-image dialog as it opens, giving a 100-pixel-wide white picture.
        auto ok = AnswerNextDialog("OK");
        window->NewFileBlank();
    }
    ASSERT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 2);
    MainFrame* blank = m_Shell.Frame()->GetMainFrame(1);
    EXPECT_EQ(blank->windowTitle(), "Tessel");
    EXPECT_EQ(Image(blank)->GetWidth(), 100);
    EXPECT_EQ(Image(blank)->Get(99, 99), 0xFFFFFFu);
    // A fresh empty picture loses nothing: it closes unasked.
    EXPECT_FALSE(blank->IsModified());
    // Undo shows the black image under the white one.
    blank->UndoButtonPressed();
    EXPECT_EQ(Image(blank)->Get(99, 99), 0u);
    // The new picture's information is its own; the first window keeps "mine".
    EXPECT_EQ(window->GetImageInfo()->m_qs_ImageName, "mine");

    // Abort leaves the dialog without making a picture, so the count stays at two.
    auto abort = AnswerNextDialog("Abort");
    window->NewFileBlank();
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 2);
}

TEST_F(MainFrameCommandsTest, CreateEmptyBeyondThePixelLimitSaysTheLimit)
{
    MainFrame* window = NewWindow();
    QString shown;
    // Two answers queued in order: the first asks for 30000 x 20000 and presses OK, the second
    // takes the message that follows.
    auto size = AnswerNextModal("new-image dialog", [](QWidget* dialog) {
        NewImageBox* box = qobject_cast<NewImageBox*>(dialog);
        if (!box)
            return false;
        box->GetWidthField()->setText("30000");
        box->GetHeightField()->setText("20000");
        box->GetOkButton()->click();
        return true;
    });
    auto message = AnswerNextModal("message about the size", [&shown](QWidget* dialog) {
        QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return false;
        shown = box->windowTitle() + ": " + box->text();
        box->accept();
        return true;
    });
    window->NewFileBlank();
    // A size over the limit opens no window.
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 1);
    EXPECT_EQ(shown.toStdString(), "Tessel: Create Empty: An image of 30000 x 20000 pixels is too large. Tessel takes "
                                   "images of at most 65535 pixels a side and 268435456 pixels in all (for example "
                                   "16384 x 16384).");
}
