// A cut-out into a new window, made with the real pointer in an X server
// (the size panel's "Create New", then "Do Cut"), is in no file: "Exit All"
// and the window's own "Close Image" ask before it goes. Cancel, clicked on
// the question, keeps the window; Discard lets it go. Screenshots of the
// questions go to the directory given as the first argument.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PanelWindowUnderX.h"
#include "PixelBuffer.h"
#include "XDriver.h"

namespace {
// Answers the next "Close Image" question when it comes up, from the event
// loop the question runs: a screenshot of it is kept, then the answer is
// clicked on it. Made before the command that asks.
class Answer
{
public:
    Answer(QString answer, QString shot)
        : m_qs_Answer(std::move(answer)),
          m_qs_Shot(std::move(shot))
    {
        QObject::connect(&m_Poll, &QTimer::timeout, [this]() { Poll(); });
        m_Poll.start(10);
    }
    // The window that asked; false (a failure told) when none did.
    bool AskedBy(QWidget* window, const QString& what)
    {
        if (!WaitFor([this] { return m_b_Answered; }, what))
            return false;
        m_Poll.stop();
        if (m_p_Asker != window) {
            Fail(what + ": asked by " + (m_p_Asker ? m_p_Asker->windowTitle() : QString("no window")));
            return false;
        }
        return true;
    }

private:
    void Poll()
    {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (m_b_Busy || m_b_Answered || !box || !box->isVisible() || box->windowTitle() != "Tessel: Close Image")
            return;
        m_b_Busy = true;
        m_p_Asker = box->parentWidget();
        if (WaitSettled(box, "the question")) {
            if (!g_qs_ShotDir.isEmpty())
                Screen().save(g_qs_ShotDir + "/" + m_qs_Shot + ".png");
            if (QAbstractButton* button = ButtonOf(box, m_qs_Answer))
                ClickButton(button);
        }
        m_b_Answered = true;
        m_b_Busy = false;
    }

    QString m_qs_Answer;
    QString m_qs_Shot;
    QTimer m_Poll;
    QPointer<QWidget> m_p_Asker;
    bool m_b_Busy = false;
    bool m_b_Answered = false;
};
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    {
        auto* image = new PixelBuffer(160, 120, 32, true, true, true);
        image->Clean(0x3080C0);
        PanelWindowUnderX shell(&application, image, "picture.png");
        MainFrame* window = shell.Window();
        ApplicationFrame* frame = g_Application->m_p_ApplicationFrame;
        int ended = 0;
        frame->SetTerminateHandler([&ended] { ++ended; });
        QWidget* panel = window->GetPanel(PanelFactory::ManipulationPanel);
        if (!shell.Shown() || !panel || !shell.OpenPanel(panel, "Work", "Manipulate", QPoint(420, 0)))
            return FinishUnderX("");

        // "Create New", the frame selection enabled, then "Do Cut" on the
        // frame: a window of its own.
        QRadioButton* createNew = panel->findChild<QRadioButton*>("DestinationButton1");
        QCheckBox* frameMode = panel->findChild<QCheckBox*>("FrameModeBox");
        QAbstractButton* doCut = panel->findChild<QAbstractButton*>("DoCutButton");
        if (!createNew || !frameMode || !doCut) {
            Fail("the size panel has no \"Create New\", no frame selection or no \"Do Cut\"");
            return FinishUnderX("");
        }
        ClickUntil(createNew, QPoint(8, createNew->height() / 2), [&] { return createNew->isChecked(); },
                   "a click on \"Create New\"");
        ClickUntil(frameMode, QPoint(8, frameMode->height() / 2), [&] { return doCut->isEnabled(); },
                   "a click on the frame selection's \"Enable\"");
        const int before = frame->GetNumberOfMainFrames();
        ClickButton(doCut);
        if (!WaitFor([&] { return frame->GetNumberOfMainFrames() == before + 1; }, "the window of the cut-out"))
            return FinishUnderX("");
        QPointer<MainFrame> cut = frame->GetMainFrame(before);
        if (cut->windowTitle() != "Cutted Image")
            Fail("the cut-out's window is called " + cut->windowTitle());
        PanelWindowUnderX::ClosePanel(panel);
        cut->move(0, 360);
        if (!WaitSettled(cut, "the cut-out's window"))
            return FinishUnderX("");

        // Exit All: the cut-out's window is asked; Cancel keeps everything.
        {
            Answer cancel("Cancel", "exit-all-question");
            ChooseMenuEntry(window->menuBar(), "File", "Exit All");
            cancel.AskedBy(cut, "the Exit All question");
        }
        WaitFor([] { return !QApplication::activeModalWidget(); }, "the question to go");
        if (ended || !cut || !cut->isVisible())
            Fail("Cancel on the Exit All question did not keep the cut-out's window");

        // Its own Close Image: Cancel keeps it, Discard lets it go.
        for (const char* answer : {"Cancel", "Discard"}) {
            if (!cut)
                break;
            cut->raise();
            {
                Answer given(answer, QString("close-question-") + QString(answer).toLower());
                ChooseMenuEntry(cut->menuBar(), "File", "Close Image");
                given.AskedBy(cut, QString("the question of Close Image, answered ") + answer);
            }
            if (QString(answer) == "Cancel") {
                WaitFor([] { return !QApplication::activeModalWidget(); }, "the question to go");
                if (!cut || !cut->isVisible() || cut->IsClosing())
                    Fail("Cancel did not keep the cut-out's window");
            } else {
                WaitFor([&] { return cut.isNull(); }, "the cut-out's window to go after Discard");
            }
        }
        if (ended)
            Fail("the program ended, although the picture's window stays");
        if (frame->GetNumberOfMainFrames() != before)
            Fail(QString("%1 windows left, expected %2").arg(frame->GetNumberOfMainFrames()).arg(before));
    }
    return FinishUnderX("a cut-out's window asks before it closes under X");
}
