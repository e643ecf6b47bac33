// "Exit All" in an X server over three changed windows of different origins:
// one from a file, one from the snapshot browser and one from the autosave
// browser, each opened and changed with the real pointer and keys. Every
// question is answered with a click on its button (a save dialog with typed
// keys): per exit, each changed window is asked exactly once, and no window
// goes that was not asked or kept its answer.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "ApplicationFrame.h"
#include "AutosaveBox.h"
#include "AutosaveInfoDialog.h"
#include "FileDialog.h"
#include "FileLoader.h"
#include "IconBox.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUFileIconWidget.h"
#include "QUToolButton.h"
#include "ScrollIconBox.h"
#include "SnapshotBox.h"
#include "ToolPanelFactory.h"
#include "XDriver.h"
#include "ScopedSetting.h"

namespace {

PixelBuffer* Picture(int width, int height, Pixel colour)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, true);
    image->Clean(colour);
    return image;
}

// Answers the questions of an exit as they come up, with real clicks on
// their buttons, and types the name into a save dialog.
class Answers
{
public:
    Answers(QStringList answers, QString saveAs)
        : m_qsl_Answers(std::move(answers)),
          m_qs_SaveAs(std::move(saveAs))
    {
        QObject::connect(&m_Poll, &QTimer::timeout, [this]() { Poll(); });
        m_Poll.start(10);
    }
    QList<QWidget*> m_l_Asked;
    int m_i_SaveDialogs = 0;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == m_p_Handled && modal->isVisible() && m_Since.elapsed() > 20000) {
            // An answer that never arrived: the window is closed, so that
            // nothing waits for ever, and the screen kept.
            Fail(modal->windowTitle() + " was still open 20 s after its answer");
            if (!g_qs_ShotDir.isEmpty())
                Screen().save(g_qs_ShotDir + "/unanswered.png");
            if (QDialog* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        if (!modal || modal == m_p_Handled || !modal->isVisible())
            return;
        m_p_Handled = modal;
        m_Since.restart();
        if (!QTest::qWaitForWindowExposed(modal, 20000)) {
            Fail(modal->windowTitle() + " never showed");
            return;
        }
        if (QMessageBox* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->windowTitle() != "Tessel: Close Image") {
                Fail("unexpected message: " + box->windowTitle() + ": " + box->text());
                return;
            }
            m_l_Asked << box->parentWidget();
            const QString answer = m_qsl_Answers.value(m_l_Asked.size() - 1);
            if (answer.isEmpty()) {
                Fail("a question more than expected came from " + box->parentWidget()->windowTitle());
                ClickButton(ButtonOf(box, "Cancel"));
                return;
            }
            ClickButton(ButtonOf(box, answer));
        } else if (qobject_cast<QFileDialog*>(modal)) {
            ++m_i_SaveDialogs;
            modal->activateWindow();
            if (!QTest::qWaitForWindowActive(modal, 20000))
                Fail("the save dialog never took the keyboard");
            // In this order: the X server keeps the keys until the dialog
            // reads them.
            XdotoolNow({"key", "--clearmodifiers", "ctrl+a"});
            XdotoolNow({"type", "--delay", "20", m_qs_SaveAs});
            XdotoolNow({"key", "Return"});
        } else {
            Fail("unexpected window: " + modal->windowTitle());
        }
    }

    QStringList m_qsl_Answers;
    QString m_qs_SaveAs;
    QTimer m_Poll;
    QPointer<QWidget> m_p_Handled;
    QElapsedTimer m_Since;
};

// Double-clicks the first thumbnail of a browser and waits for its window.
MainFrame* OpenFirstIcon(ApplicationFrame& frame, QUFileIconWidget* browser, const QString& what)
{
    const int before = frame.GetNumberOfMainFrames();
    if (!WaitFor([browser] { return browser->GetNumberOfFiles() >= 1 && browser->GetNumberOfPendingIcons() == 0; },
                 "the thumbnails of the " + what))
        return nullptr;
    IconBox* grid = browser->GetIconBox()->GetIconBox();
    if (!ClickUntil(grid, QPoint(50, 40), [&] { return frame.GetNumberOfMainFrames() == before + 1; },
                    "the window from the " + what, 1, 2))
        return nullptr;
    return frame.GetMainFrame(before);
}

// Moves a window and waits until the X server has it there.
void Place(QWidget* window, QPoint at)
{
    window->move(at);
    WaitFor([window, at] { return window->geometry().topLeft() == at && window->isVisible(); },
            window->windowTitle() + " to move");
}

// A real key press that turns the image, which marks the window changed.
bool ChangeWithKey(MainFrame* window)
{
    window->raise();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 20000)) {
        Fail(window->windowTitle() + " never took the keyboard");
        return false;
    }
    Xdotool({"key", "--clearmodifiers", "9"});
    return WaitFor([window] { return window->IsModified(); }, window->windowTitle() + " to change");
}

QString Titles(const QList<QWidget*>& windows)
{
    QStringList titles;
    for (QWidget* window : windows)
        titles << (window ? window->windowTitle() : QString("<gone>"));
    return "[" + titles.join(", ") + "]";
}

} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    // What an earlier run left in the autosave folder, and a picture file.
    const QString home = QDir::homePath();
    QDir().mkpath(home + "/.tessel/Autosave");
    const QString photo = home + "/shore.png";
    {
        FileLoader loader(nullptr);
        PixelBuffer* left = Picture(60, 40, 0x2060C0);
        PixelBuffer* shore = Picture(80, 50, 0xC0A040);
        if (loader.SaveFile(home + "/.tessel/Autosave/0000000100000002-20260101_120000.tessel", left) != 0
            || loader.SaveFile(photo, shore) != 0) {
            std::fprintf(stderr, "cannot write the files the windows open\n");
            return 1;
        }
        delete left;
        delete shore;
    }
    {
        ApplicationFrame frame(&application);
        int ended = 0;
        frame.SetTerminateHandler([&ended] { ++ended; });
        FileDialog::Install();
        ToolPanelFactory panels;
        ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &panels);
        if (frame.GetAutosaveInfoDialog())
            frame.GetAutosaveInfoDialog()->hide();

        MainFrame* file = new MainFrame(nullptr, &application, &frame);
        frame.AddMainFrame(file);
        file->LoadImage(photo);
        file->move(0, 0);
        file->show();
        if (!QTest::qWaitForWindowExposed(file, 30000)) {
            std::fprintf(stderr, "the window was never shown\n");
            return 1;
        }

        // A snapshot from the toolbar, opened again from the snapshot browser.
        ClickButton(file->GetToolButton(5));
        WaitFor([] { return !QDir(SnapshotBox::SnapshotDirectory()).entryList({"shore-*.tessel"}).isEmpty(); },
                "the snapshot");
        file->GetSnapshotBox()->Update();
        ChooseMenuEntry(file->menuBar(), "File", "Snapshots");
        MainFrame* snapshot = OpenFirstIcon(frame, file->GetSnapshotBox()->GetBrowser(), "snapshot browser");
        file->GetSnapshotBox()->hide();
        // The windows side by side, none over another's menu bar.
        if (snapshot)
            Place(snapshot, QPoint(300, 0));
        file->raise();
        // The autosaved document, opened from its browser.
        ChooseMenuEntry(file->menuBar(), "File", "Automatic saved Images");
        MainFrame* recovered = OpenFirstIcon(frame, frame.GetAutosaveBox()->GetFileIconWidget(), "autosave browser");
        frame.GetAutosaveBox()->hide();
        if (recovered)
            Place(recovered, QPoint(600, 0));
        if (!snapshot || !recovered) {
            for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
                delete frame.GetMainFrame(i);
            return FinishUnderX("");
        }

        QList<MainFrame*> windows = {file, snapshot, recovered};
        for (MainFrame* window : windows)
            ChangeWithKey(window);
        QList<QPointer<MainFrame>> alive(windows.begin(), windows.end());
        auto allAlive = [&] {
            for (const QPointer<MainFrame>& window : alive)
                if (!window || !window->isVisible())
                    return false;
            return true;
        };

        // Each exit: the answers in turn, the windows that must be asked
        // (newest first), and whether the program ends.
        const QString saved = home + "/saved";
        const struct {
            const char* name;
            QStringList answers;
            QList<QWidget*> asked;
            bool ends;
        } exits[] = {
            {"cancel at once", {"Cancel"}, {recovered}, false},
            {"save, discard, then cancel", {"Save", "Discard", "Cancel"}, {recovered, snapshot, file}, false},
            {"discard the two still changed", {"Discard", "Discard"}, {snapshot, file}, true},
        };
        for (const auto& exit : exits) {
            Answers answers(exit.answers, saved);
            ChooseMenuEntry(file->menuBar(), "File", "Exit All");
            WaitFor([&] { return answers.m_l_Asked.size() >= exit.asked.size(); }, QString(exit.name) + ": the questions");
            QApplication::processEvents();
            if (answers.m_l_Asked != exit.asked)
                Fail(QString(exit.name) + ": asked " + Titles(answers.m_l_Asked) + ", expected " + Titles(exit.asked));
            if (answers.m_i_SaveDialogs != exit.answers.count("Save"))
                Fail(QString(exit.name) + ": " + QString::number(answers.m_i_SaveDialogs) + " save dialogs");
            if (exit.ends) {
                if (!WaitFor([&] { return ended == 1; }, QString(exit.name) + ": the end of the program"))
                    continue;
                for (int i = 0; i < alive.size(); ++i)
                    if (alive[i])
                        Fail(QString(exit.name) + ": window " + QString::number(i) + " was left");
            } else {
                if (ended != 0 || !allAlive())
                    Fail(QString(exit.name) + ": a window went although the exit was cancelled");
            }
            if (exit.answers.contains("Save")
                && (!QFile::exists(saved + ".tessel") || (alive[2] && alive[2]->IsModified())))
                Fail(QString(exit.name) + ": the window answered with Save was not saved; the home folder holds "
                     + QDir(home).entryList(QDir::Files).join(", ") + (alive[2] && alive[2]->IsModified() ? "; still changed" : ""));
        }
        // Windows a failed exit left go before the application object.
        for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete frame.GetMainFrame(i);
    }
    return FinishUnderX("Exit All over windows of every origin under X");
}
