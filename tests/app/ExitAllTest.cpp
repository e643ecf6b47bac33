// "Exit All" over changed windows of every origin: each changed window is
// asked once, and no window goes that was not asked or had no change.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "AutosaveBox.h"
#include "FileDialogService.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "SnapshotBox.h"
#include "ScopedSetting.h"

namespace {

// Answers every save dialog with the next name in the home directory.
class SavingDialog : public FileDialogService
{
public:
    explicit SavingDialog(QString directory)
        : m_qs_Directory(std::move(directory))
    {
    }
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest& request) override
    {
        FileDialogAnswer answer;
        m_l_Requests << request;
        if (request.m_b_Load || m_b_Dismiss)
            return answer;
        answer.m_b_Accepted = true;
        answer.m_qs_File = m_qs_Directory + QString("/saved-%1.png").arg(++m_i_Saved);
        answer.m_qs_Filter = request.m_qs_SelectedFilter;
        m_qsl_Written << answer.m_qs_File;
        return answer;
    }
    QString m_qs_Directory;
    int m_i_Saved = 0;
    bool m_b_Dismiss = false;
    QStringList m_qsl_Written;
    QList<FileDialogRequest> m_l_Requests;
};

// Answers each "Close Image" question as it comes up with the next answer
// of the list, and notes the window that asked.
class Questions
{
public:
    // whileFirst runs while the first question is up, before its answer.
    explicit Questions(QStringList answers, std::function<void()> whileFirst = nullptr)
        : m_qsl_Answers(std::move(answers)),
          m_WhileFirst(std::move(whileFirst))
    {
        QObject::connect(&m_Poll, &QTimer::timeout, [this]() { Poll(); });
        m_Poll.start(5);
    }
    QList<QWidget*> m_l_Asked;

private:
    void Poll()
    {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowTitle() != "Tessel: Close Image")
            return;
        m_l_Asked << box->parentWidget();
        if (m_l_Asked.size() == 1 && m_WhileFirst)
            m_WhileFirst();
        const QString answer = m_qsl_Answers.value(m_l_Asked.size() - 1, "Cancel");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) {
                button->click();
                return;
            }
        ADD_FAILURE() << "the question offers no " << answer.toStdString();
        box->reject();
    }
    QStringList m_qsl_Answers;
    std::function<void()> m_WhileFirst;
    QTimer m_Poll;
};

class ExitAllTest : public ::testing::Test
{
protected:

    static void Change(MainFrame* window)
    {
        window->GetImageFrame()->GetActualPixelBuffer()->Set(0, 0, 0x123456);
        window->GetImageFrame()->GetGlobalStorage()->m_p_MessageServer->SendMessage(0, nullptr, "ImageChanged",
                                                                                      nullptr);
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Three changed windows: one from a file, one from the autosave browser,
    // one from the snapshot browser (in this order on the list), and an
    // unchanged one between them.
    QList<MainFrame*> Open()
    {
        QDir(SnapshotBox::SnapshotDirectory()).removeRecursively();
        const QString photo = m_Shell.File("shore.png");
        EXPECT_TRUE(WritePatternPng(photo, 24, 16));
        MainFrame* file = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(file);
        EXPECT_EQ(file->LoadImage(photo), 0);
        file->show();
        file->SnapshotPressed();
        const QStringList snapshots = QDir(SnapshotBox::SnapshotDirectory()).entryList({"shore-*.tessel"});
        EXPECT_EQ(snapshots.size(), 1);
        const QString autosaved = g_Application->GetTempDir() + "/Autosave/shore-recovered.tessel";
        EXPECT_EQ(file->SaveFile(autosaved), 0);

        m_Shell.Frame()->GetAutosaveBox()->IconSelected(autosaved);
        MainFrame* unchanged = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(unchanged);
        unchanged->show();
        file->GetSnapshotBox()->IconSelected(SnapshotBox::SnapshotDirectory() + "/" + snapshots.value(0));
        EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 4);
        QList<MainFrame*> windows;
        for (int i = 0; i < m_Shell.Frame()->GetNumberOfMainFrames(); ++i)
            windows << m_Shell.Frame()->GetMainFrame(i);
        for (MainFrame* window : windows)
            if (window != unchanged)
                Change(window);
        return windows;
    }

    ShellFixture m_Shell;
    SavingDialog m_Dialog{m_Shell.Home()};
    ScopedSetting<FileDialogService*> m_DialogInstalled{FileLoader::SetFileDialogService, &m_Dialog};
};

} // namespace

TEST_F(ExitAllTest, EveryChangedWindowIsAskedOnceAndNothingClosesUnasked)
{
    // The answers to the questions in the order they come (newest window
    // first), what is asked, and whether the program ends.
    const struct {
        const char* name;
        QStringList answers;
        int asked;
        bool ends;
    } cases[] = {
        {"discard all", {"Discard", "Discard", "Discard"}, 3, true},
        {"save all", {"Save", "Save", "Save"}, 3, true},
        {"cancel at once", {"Cancel"}, 1, false},
        {"discard, then cancel", {"Discard", "Cancel"}, 2, false},
        {"save, discard, then cancel", {"Save", "Discard", "Cancel"}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<MainFrame*> windows = Open();
        ASSERT_EQ(windows.size(), 4);
        QList<QPointer<MainFrame>> alive;
        for (MainFrame* window : windows)
            alive << window;
        const int ended = m_Shell.Terminations();
        m_Dialog.m_qsl_Written.clear();
        QList<QWidget*> asked;
        {
            Questions questions(c.answers);
            windows[1]->ExitFile();
            Settle();
            asked = questions.m_l_Asked;
        }
        // The changed windows, newest first; the unchanged one is never asked.
        const QList<QWidget*> changed = {windows[3], windows[1], windows[0]};
        EXPECT_EQ(asked, changed.mid(0, c.asked));
        EXPECT_EQ(m_Dialog.m_qsl_Written.size(), c.answers.count("Save"));
        for (const QString& file : m_Dialog.m_qsl_Written)
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(m_Shell.Terminations(), ended + (c.ends ? 1 : 0));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(alive[i].isNull(), c.ends) << "window " << i;
            if (!c.ends) {
                EXPECT_TRUE(alive[i]->isVisible()) << "window " << i;
            }
        }
        if (c.ends)
            continue;
        // Kept, the windows still changed (not saved) are asked again, each
        // once, at the next exit.
        QList<QWidget*> stillChanged;
        for (QWidget* window : changed)
            if (static_cast<MainFrame*>(window)->IsModified())
                stillChanged << window;
        EXPECT_EQ(stillChanged.size(), 3 - (int)c.answers.count("Save"));
        Questions again({"Discard", "Discard", "Discard"});
        windows[0]->ExitFile();
        Settle();
        EXPECT_EQ(again.m_l_Asked, stillChanged);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(alive[i].isNull()) << "window " << i;
    }
}

// A dismissed save dialog keeps the window and ends the exit, like Cancel.
TEST_F(ExitAllTest, DismissedSaveDialogKeepsEveryWindow)
{
    QList<MainFrame*> windows = Open();
    QList<QPointer<MainFrame>> alive(windows.begin(), windows.end());
    m_Dialog.m_b_Dismiss = true;
    Questions questions({"Save"});
    windows[0]->ExitFile();
    Settle();
    EXPECT_EQ(questions.m_l_Asked, QList<QWidget*>{windows[3]});
    EXPECT_EQ(m_Shell.Terminations(), 0);
    for (const QPointer<MainFrame>& window : alive)
        EXPECT_FALSE(window.isNull());
}

// A window closed (answered Discard) whose deletion is still to come leaves
// the list while the first question of an exit is up: it is not asked
// again, and no other window is asked twice or skipped.
TEST_F(ExitAllTest, WindowClosedJustBeforeIsNotAskedAgain)
{
    QList<MainFrame*> windows = Open();
    QList<QPointer<MainFrame>> alive(windows.begin(), windows.end());
    {
        Questions discard({"Discard"});
        windows[1]->CloseFile();
        EXPECT_EQ(discard.m_l_Asked, QList<QWidget*>{windows[1]});
    }
    ASSERT_FALSE(alive[1].isNull()); // deleted from the event loop
    Questions questions({"Discard", "Discard", "Discard"});
    windows[0]->ExitFile();
    Settle();
    EXPECT_EQ(questions.m_l_Asked, (QList<QWidget*>{windows[3], windows[0]}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(alive[i].isNull()) << "window " << i;
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 0);
    EXPECT_EQ(m_Shell.Terminations(), 1);
}

// A window that comes while the questions are up was never asked: it stays,
// and so does the program.
TEST_F(ExitAllTest, WindowThatCameDuringTheQuestionsStays)
{
    QList<MainFrame*> windows = Open();
    QList<QPointer<MainFrame>> alive(windows.begin(), windows.end());
    QPointer<MainFrame> late;
    Questions questions({"Discard", "Discard", "Discard"}, [&]() {
        late = MainFrame::NewPicture(windows[0]->GetImageFrame()->GetActualPixelBuffer());
        Change(late);
    });
    windows[0]->ExitFile();
    Settle();
    EXPECT_EQ(questions.m_l_Asked, (QList<QWidget*>{windows[3], windows[1], windows[0]}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(alive[i].isNull()) << "window " << i;
    ASSERT_FALSE(late.isNull());
    EXPECT_TRUE(late->IsModified());
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 1);
    EXPECT_EQ(m_Shell.Terminations(), 0);
}

// A window opened from the autosave or the snapshot browser saves where a
// new picture does, under the picture's name: never into the program's own
// folders, where the autosave rotation and the browsers' Delete remove files.
TEST_F(ExitAllTest, WindowsFromTheBrowsersSuggestThePictureDirectoryAndName)
{
    const QString pictures = m_Shell.File("pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    g_Application->m_qs_LastImageDirectory = pictures;
    const QList<MainFrame*> windows = Open();
    ASSERT_EQ(windows.size(), 4);
    m_Dialog.m_b_Dismiss = true;
    const QString temporary = QFileInfo(g_Application->GetTempDir()).canonicalFilePath();
    // The autosave's window, the snapshot's, and the first one's for
    // comparison (loaded at the start, it has no file name of its own).
    for (MainFrame* window : {windows[1], windows[3], windows[0]}) {
        m_Dialog.m_l_Requests.clear();
        EXPECT_EQ(window->AskAndSave(), -1);
        ASSERT_EQ(m_Dialog.m_l_Requests.size(), 1);
        const FileDialogRequest request = m_Dialog.m_l_Requests[0];
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_EQ(request.m_qs_SelectedName.toStdString(), (pictures + "/shore").toStdString());
        for (const QString& path : {request.m_qs_SelectedName, request.m_qs_Directory})
            EXPECT_FALSE(QFileInfo(path).absoluteFilePath().startsWith(temporary + "/"))
                << path.toStdString() << " lies in the program's folders";
        EXPECT_EQ(request.m_qs_SelectedFilter, FileLoader::FilterForExtension("tessel"));
    }
    g_Application->m_qs_LastImageDirectory.clear();
}
