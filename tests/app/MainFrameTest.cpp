/*
 * Tests a window on its own: its starting state, loading from the command line and from drops, the
 * document round trip, how the window's document section reads panel structures, failed opens and
 * saves, the wait cursor, applying image information, snapshots, closing and Exit All. Each test
 * owns a ShellFixture, whose frame lists the windows; NewWindow builds a window and registers it
 * there, as a real window would be. The helpers read the image the frame shows, send
 * "ImageChanged" the way a panel does, pump events so deferred deletions run, and compare a
 * picture with PatternPixel, the pattern WritePatternPng writes.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QMessageBox>
#include <QAbstractButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include <map>

#include "AppTestSupport.h"
#include "WindowAnswer.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "DocumentSection.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "ImageInfoBox.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "PanelFactory.h"
#include "PixelBuffer.h"
#include "QUToolButton.h"
#include "ResidentMemory.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"
#include "SnapshotBox.h"
#include "TesselFileWriter.h"
#include "Undo.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "QtUtilReadOnlyLineEdit.h"

namespace {
class MainFrameTest : public ::testing::Test
{
protected:
    MainFrame* NewWindow()
    {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(window);
        return window;
    }
    // Reads the buffer the view shows, not the storage field.
    static PixelBuffer* Image(MainFrame* window) { return window->GetImageFrame()->GetActualPixelBuffer(); }
    // Sent with a null sender, as a panel change that belongs to no particular widget.
    static void SendImageChanged(MainFrame* window)
    {
        window->GetImageFrame()->GetGlobalStorage()->m_p_MessageServer->SendMessage(0, nullptr, "ImageChanged",
                                                                                      nullptr);
    }
    // Three rounds of events, so that deferred deletes and the work posted by them run before a
    // test checks the result.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Checks the size first, then every pixel, so a wrong size fails without reading outside the
    // buffer.
    static bool ShowsPattern(MainFrame* window, int w, int h)
    {
        PixelBuffer* image = Image(window);
        if (image->GetWidth() != w || image->GetHeight() != h)
            return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image->Get(x, y) != PatternPixel(x, y))
                    return false;
        return true;
    }

    ShellFixture m_Shell;
};

QStringList ToolTips(MainFrame* window)
{
    QStringList tips;
    for (int i = 0; i < 7; ++i)
        tips << window->GetToolButton(i)->toolTip();
    return tips;
}
} // namespace

TEST_F(MainFrameTest, NewWindowStartsWithThePlaceholderAsItsOnlyState)
{
    MainFrame* window = NewWindow();
    EXPECT_EQ(window->windowTitle(), "Tessel");
    EXPECT_EQ(window->objectName(), "MainFrameFrame");
    // A new window shows the 333 x 432 placeholder named "default", with one state and so no undo.
    EXPECT_EQ(window->size(), QSize(400, 500));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->GetImageInfo()->m_qs_ImageName, "default");
    EXPECT_TRUE(window->GetFilename().isEmpty());
    EXPECT_EQ(Image(window)->GetWidth(), 333);
    EXPECT_EQ(window->GetUndo()->GetActualPicture()->GetWidth(), 333);
    EXPECT_FALSE(window->GetUndo()->IsUndoPossible());
    EXPECT_EQ(window->GetUndoAction()->text(), "----");
    EXPECT_FALSE(window->GetUndoAction()->isEnabled());
    EXPECT_FALSE(window->GetToolButton(0)->isEnabled());
    EXPECT_FALSE(window->GetToolButton(1)->isEnabled());
    EXPECT_EQ(ToolTips(window), (QStringList{"Undo", "Redo", "Color Selection", "Zoom In", "Zoom Out", "Snapshot",
                                             "Grab Image"}));
    EXPECT_EQ(window->GetSystemToolbar()->objectName(), "MainFrameToolbar");
    EXPECT_EQ(window->GetImageInfoBox()->GetSizeField()->text(), "333 x 432");
    EXPECT_EQ(window->GetImageInfoBox()->GetImageNameField()->text(), "default");
    GlobalStorage* storage = window->GetImageFrame()->GetGlobalStorage();
    // The window's history is the same object its storage hands to panels.
    EXPECT_EQ(storage->m_p_Undo, window->GetUndo());
    EXPECT_NE(storage->m_p_StatusBar, nullptr);
    EXPECT_EQ(storage->m_p_Application, TestApplication());
    EXPECT_FALSE(window->IsModified());
}

TEST_F(MainFrameTest, SizedWindowStartsBlackWithClearMasks)
{
    // The sized constructor gives a black 10 x 10 picture whose selection, safety and used-pixel
    // masks all exist.
    MainFrame* window = new MainFrame(nullptr, TestApplication(), m_Shell.Frame(), 10, 10);
    m_Shell.Frame()->AddMainFrame(window);
    PixelBuffer* image = Image(window);
    ASSERT_EQ(image->GetWidth(), 10);
    ASSERT_NE(image->GetSelectionMask(), nullptr);
    ASSERT_NE(image->GetSafetyMask(), nullptr);
    ASSERT_NE(image->GetUsedPixelMask(), nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(image->Get(x, y), 0u);
            EXPECT_EQ(image->GetSelectionMask()->Get(x, y), 0u);
        }
    EXPECT_FALSE(window->GetUndo()->IsUndoPossible());
    // The history's single state is equal to the picture shown.
    EXPECT_TRUE(window->GetUndo()->GetActualPicture()->CompareBuffer(image, true));
}

TEST_F(MainFrameTest, CommandLineLoadShowsTheFileOrSaysWhyNot)
{
    const QString photo = m_Shell.File("beach.png");
    ASSERT_TRUE(WritePatternPng(photo, 40, 30));
    MainFrame* good = NewWindow();
    EXPECT_EQ(good->LoadImage(photo), 0);
    EXPECT_TRUE(ShowsPattern(good, 40, 30));
    EXPECT_EQ(good->windowTitle(), photo);
    // The title shows the loaded path, yet the file is not taken as the window's own name; a
    // dropped file is, see DropsLoadFilesAndRefuseColours.
    EXPECT_TRUE(good->GetFilename().isEmpty());
    EXPECT_EQ(good->GetImageInfo()->m_qs_ImageName, "beach");
    EXPECT_EQ(good->GetImageFrame()->GetZoomFactor(), 1);
    EXPECT_EQ(good->GetImageInfoBox()->GetSizeField()->text(), "40 x 30");
    // The placeholder stays one undo step back.
    EXPECT_TRUE(good->GetUndo()->IsUndoPossible());
    EXPECT_FALSE(good->IsModified());

    // A file that does not load leaves an empty window that does not carry
    // its name, and a message in it that says why.
    QFile::copy(photo, m_Shell.File("photo.jpeg"));
    const struct { QString name; const char* reason; } broken[] = {
        {m_Shell.File("missing.png"), "the file does not exist"},
        {m_Shell.File("photo.jpeg"), "Tessel does not read files of this kind"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name.toStdString());
        MainFrame* window = NewWindow();
        // Copies the picture before the failed load, for comparison afterwards.
        PixelBuffer before(Image(window));
        const int states = window->GetUndo()->GetImagesFilled();
        EXPECT_EQ(window->LoadImage(c.name), -1);
        EXPECT_TRUE(Image(window)->CompareBuffer(&before, true));
        EXPECT_EQ(window->windowTitle(), "Tessel");
        EXPECT_EQ(window->GetImageInfo()->m_qs_ImageName, "default");
        EXPECT_EQ(window->GetUndo()->GetImagesFilled(), states);
        // Exactly one message per failed load, starting with the file name and the reason.
        const QStringList messages = TakeMessages(window);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Tessel: Load Image: " + c.name + " could not be loaded: " + c.reason))
            << messages[0].toStdString();
    }
    MainFrame* window = NewWindow();
    // An empty name fails with -1 and shows no message.
    EXPECT_EQ(window->LoadImage(""), -1);
    EXPECT_TRUE(TakeMessages(window).isEmpty());
}

// A GIF of 35 bytes whose screen of 65535 x 4096 lies around one pixel
// opens as a black picture of 1 GB at the cost of what it holds: the
// window's first undo state, and the one of a first change, copy no more.
// Undo after that change gives the black picture back.
TEST_F(MainFrameTest, AHugeScreenAroundOnePixelOpensAtTheCostOfItsData)
{
    // The file is found through the TESSEL_SOURCE_DIR environment variable.
    const QString path = QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR"))
                         + "/fuzz/regressions/GifFuzz/gif-screen-around-one-pixel.gif";
    ASSERT_TRUE(QFile::exists(path));
    MainFrame* window = NewWindow();
    window->show();
    Settle();
    // Resets the process's peak memory mark and keeps the baseline that the costs are measured
    // from.
    const long before = ResetHighWaterKilobytes();
    ASSERT_EQ(window->LoadImage(path), 0);
    Settle();
    PixelBuffer* image = Image(window);
    const int w = image->GetWidth(), h = image->GetHeight();
    // 65535 x 4096 is 268,431,360 pixels, about 1 GB at four bytes each, so the limits of 20 MB to
    // open and 32 MB in all prove that the full picture is never copied.
    ASSERT_EQ(w, 65535);
    ASSERT_EQ(h, 4096);
    const long opening = HighWaterKilobytes() - before;

    const QPoint changed(40000, 3000);
    image->Set(changed.x(), changed.y(), 0xFFFFFF);
    // Records the one white pixel as a new state before undoing it.
    window->DoChangedProcessing();
    window->GetToolButton(0)->click(); // Undo
    Settle();
    image = Image(window);
    // Corner, changed pixel and far corner must all be black again.
    for (const QPoint p : {QPoint(0, 0), changed, QPoint(w - 1, h - 1)})
        EXPECT_EQ(image->Get(p.x(), p.y()) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
    EXPECT_TRUE(window->GetUndo()->IsRedoPossible());
    EXPECT_LT(opening, 20L * 1024) << "kilobytes to open";
    EXPECT_LT(HighWaterKilobytes() - before, 32L * 1024) << "kilobytes to open, change and undo";
}

TEST_F(MainFrameTest, DocumentRoundTripKeepsPixelsMasksAndInformation)
{
    const QString photo = m_Shell.File("photo.png");
    ASSERT_TRUE(WritePatternPng(photo, 17, 9));
    MainFrame* first = NewWindow();
    first->LoadImage(photo);
    // A mark in the safety mask, so the comparison also covers masks.
    Image(first)->GetSafetyMask()->Set(3, 4, 1);
    first->GetImageInfo()->m_qs_Comment = "by the sea";
    first->GetImageInfo()->m_qs_Author = "someone";
    const QString document = m_Shell.File("a.tessel");
    ASSERT_EQ(first->SaveFile(document), 0);

    // NewPicture registers the window itself, which makes two listed windows.
    MainFrame* second = MainFrame::NewPicture(document);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 2);
    EXPECT_TRUE(Image(second)->CompareBuffer(Image(first), true));
    EXPECT_EQ(second->GetImageInfo()->m_qs_Comment, "by the sea");
    EXPECT_EQ(second->GetImageInfo()->m_qs_Author, "someone");
    EXPECT_EQ(second->GetImageInfo()->m_qs_ImageName, "photo");
    EXPECT_EQ(second->windowTitle(), document);
    // Opened as the browsers open the program's own documents: the file is
    // not the window's, a save goes where a new picture's goes.
    EXPECT_EQ(second->GetFilename(), QString());

    // Saved again, the document's control file is the same text.
    const QString again = m_Shell.File("b.tessel");
    ASSERT_EQ(second->SaveFile(again), 0);
    // Extracts the "ControlFile" member of the gzip tar document to standard output.
    auto controlFile = [](const QString& doc) {
        QProcess tar;
        tar.start("tar", {"xzf", doc, "-O", "ControlFile"});
        // A tar that hangs is killed, so the test fails instead of blocking.
        if (!tar.waitForFinished(60000)) {
            ADD_FAILURE() << "tar did not end within 60 s";
            tar.kill();
            tar.waitForFinished(5000);
        }
        return tar.readAllStandardOutput();
    };
    const QByteArray text = controlFile(document);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, controlFile(again));
    // The window's twelve structures, in their order.
    const char* names[] = {"MotiveBox", "GridBox", "ColorSelectBox", "RedEyeBox", "FilterBox", "PaintBox",
                           "GraphikBox", "RotationBox", "CorrectionBox", "BlendBox", "EffectBox", "ImageInfo"};
    // Each name is searched from the previous match on, so a missing structure (-1) or one out of
    // order fails EXPECT_GT.
    qsizetype at = text.indexOf("MainFrame=MainFrame{");
    ASSERT_GE(at, 0);
    for (const char* name : names) {
        const qsizetype next = text.indexOf(QByteArray(" ") + name + "=" + name + "{", at);
        EXPECT_GT(next, at) << name;
        at = next;
    }
}

namespace {
// Panels whose document structures are read to their end and then answer
// with what the test set for them.
class AnsweringPanels : public PanelFactory
{
public:
    class Panel : public QWidget, public DocumentSection
    {
    public:
        explicit Panel(QWidget* parent) : QWidget(parent) {}
        int WriteFile(TesselFileWriter* writer, QString name) override
        {
            // The key and the type are both the name the window passes; the structure is finished
            // only if it was started.
            const int result = writer->StartStructure(name, name);
            return result == 0 ? writer->FinishStructure() : result;
        }
        int LoadFile(TesselFileWriter* writer) override
        {
            ++m_i_Reads;
            // Reads the structure to its end without a handler for its contents, then returns the
            // answer the test set.
            writer->ReadStructure(nullptr);
            return m_i_Answer;
        }
        int m_i_Answer = 0;
        int m_i_Reads = 0;
    };

    QWidget* CreatePanel(PanelKind kind, MainFrame* window, GlobalStorage*) override
    {
        // Only four kinds get a panel; for every other kind the factory returns nullptr.
        if (kind != ColorSelectPanel && kind != GridPanel && kind != MotivePanel && kind != EffectPanel)
            return nullptr;
        // Kept by kind, so each case can set that panel's answer and read its count.
        return m_Panels[kind] = new Panel(window);
    }
    std::map<PanelKind, Panel*> m_Panels;
};
} // namespace

// The window's section reads every structure and answers with the first
// failure in the document's order (the motive panel's comes before the
// colour panel's, though that one is built first).
TEST_F(MainFrameTest, WindowSectionAnswersWithTheFirstFailingStructure)
{
    AnsweringPanels panels;
    MainFrame* window = nullptr;
    {
        // The factory is in place only while the window is built, which is when its panels are
        // created.
        ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &panels);
        window = NewWindow();
    }
    ASSERT_EQ(panels.m_Panels.size(), 4u);
    window->GetImageInfo()->m_qs_Comment = "kept";
    const QString document = m_Shell.File("answers.tessel");
    ASSERT_EQ(window->SaveFile(document), 0);

    using Kind = PanelFactory::PanelKind;
    // In document order motive comes before grid, which comes before the colour and effect panels,
    // so the grid's -3 beats the effect's -2 and the motive's -5 beats the colour's -4.
    const struct { std::map<Kind, int> answers; int expected; } cases[] = {
        {{}, 0},
        {{{PanelFactory::GridPanel, -1}}, -1},
        {{{PanelFactory::EffectPanel, -2}, {PanelFactory::GridPanel, -3}}, -3},
        {{{PanelFactory::ColorSelectPanel, -4}, {PanelFactory::MotivePanel, -5}}, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        for (auto& [kind, panel] : panels.m_Panels) {
            panel->m_i_Reads = 0;
            panel->m_i_Answer = c.answers.count(kind) ? c.answers.at(kind) : 0;
        }
        // Cleared so that reading it back to "kept" shows the image information is still read
        // after a panel fails.
        window->GetImageInfo()->m_qs_Comment.clear();
        TesselFileWriter reader;
        ASSERT_EQ(reader.OpenForRead(document), 0);
        // Starts at 1, a value no case expects, so a MainFrame structure that is never handed over
        // fails the check.
        int result = 1;
        // Hands the top-level MainFrame structure to the window's section; returning true marks it
        // as handled.
        reader.ReadStructure(nullptr, [&](const QString& key, const QString& type) {
            if (key != "MainFrame" || type != "MainFrame")
                return false;
            result = window->LoadFile(&reader);
            return true;
        });
        reader.Close();
        EXPECT_EQ(result, c.expected);
        for (auto& [kind, panel] : panels.m_Panels)
            EXPECT_EQ(panel->m_i_Reads, 1) << kind;
        EXPECT_EQ(window->GetImageInfo()->m_qs_Comment, "kept");
    }
}

TEST_F(MainFrameTest, FailedOpeningsLeaveNoWindowAndFailedSavesReport)
{
    EXPECT_EQ(MainFrame::NewPicture(m_Shell.File("missing.tessel")), nullptr);
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 0);
    // With no window, the message is kept under nullptr.
    EXPECT_EQ(TakeMessages(nullptr), QStringList{"Tessel: Load Image: " + m_Shell.File("missing.tessel")
                                                 + " could not be loaded: the file does not exist."});

    MainFrame* window = NewWindow();
    // An empty name, a missing directory and a ".jpeg" name all return -1, and the JPEG case
    // writes no file.
    EXPECT_EQ(window->SaveFile(""), -1);
    EXPECT_EQ(window->SaveFile(m_Shell.File("no/such/dir/x.png")), -1);
    EXPECT_EQ(window->SaveFile(m_Shell.File("x.jpeg")), -1);
    EXPECT_FALSE(QFile::exists(m_Shell.File("x.jpeg")));
    EXPECT_EQ(window->SaveFile(m_Shell.File("x.png")), 0);
}

// The wait cursor shows while a document is written, and goes with the save
// whether it worked or not.
TEST_F(MainFrameTest, TheWaitCursorShowsWhileADocumentSaves)
{
    MainFrame* window = NewWindow();
    int steps = 0, waiting = 0;
    {
        // Called at each save step; counts the steps and those that happen under a wait cursor.
        ScopedSetting<SaveProgress::Observer> observer(SaveProgress::SetObserver, [&](const char*) {
            ++steps;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                ++waiting;
        });
        EXPECT_EQ(window->SaveFile(m_Shell.File("doc.tessel")), 0);
        // The cursor is gone after a successful save and after a failed one.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->SaveFile(m_Shell.File("no/such/dir/doc.tessel")), -1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_GT(steps, 2);
    // More than two steps across both saves, and every one under the wait cursor.
    EXPECT_EQ(waiting, steps);
}

TEST_F(MainFrameTest, ImageChangedRecordsAStateAndMarksTheWindow)
{
    MainFrame* window = NewWindow();
    // A changed pixel plus "ImageChanged" marks the window modified and adds a state.
    Image(window)->Set(0, 0, 0x123456);
    SendImageChanged(window);
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(window->GetUndoAction()->text(), "Undo");
    EXPECT_TRUE(window->GetToolButton(0)->isEnabled());
    EXPECT_EQ(window->GetUndo()->GetActualPicture()->Get(0, 0), 0x123456u);

    window->UndoButtonPressed();
    EXPECT_NE(Image(window)->Get(0, 0), 0x123456u);
    EXPECT_EQ(window->GetUndoAction()->text(), "Redo");
    EXPECT_TRUE(window->GetToolButton(1)->isEnabled());
    // UndoMenu redoes because no undo is left.
    window->UndoMenu(); // redoes when nothing is left to undo
    EXPECT_EQ(Image(window)->Get(0, 0), 0x123456u);
}

TEST_F(MainFrameTest, DropsLoadFilesAndRefuseColours)
{
    const QString photo = m_Shell.File("dropped.png");
    ASSERT_TRUE(WritePatternPng(photo, 8, 6));
    MainFrame* window = NewWindow();
    window->show();
    Settle();
    // Sends the drag-enter and then the drop, returns whether the enter was accepted, and deletes
    // the mime data afterwards.
    auto drop = [window](QMimeData* data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
        delete data;
        return accepted;
    };
    auto* colour = new QMimeData();
    QByteArray payload("Color=255");
    // The payload ends in a NUL byte.
    payload.append('\0');
    colour->setData("Application/Tessel", payload);
    // A colour dragged from the program is refused at the enter stage.
    EXPECT_FALSE(drop(colour));

    // A file that does not load leaves picture and information alone.
    PixelBuffer before(Image(window));
    window->GetImageInfo()->m_qs_Comment = "kept";
    auto* missing = new QMimeData();
    // A file named as "file:" text in plain text; the enter is accepted even though the file does
    // not exist.
    missing->setData("text/plain", "file:" + QFile::encodeName(m_Shell.File("none.png")));
    EXPECT_TRUE(drop(missing));
    EXPECT_TRUE(Image(window)->CompareBuffer(&before, true));
    EXPECT_EQ(window->GetImageInfo()->m_qs_Comment, "kept");
    EXPECT_EQ(window->GetImageInfo()->m_qs_ImageName, "default");
    const QStringList messages = TakeMessages(window);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("none.png could not be loaded: the file does not exist."));

    auto* file = new QMimeData();
    // A trailing CR LF after the name still loads the file.
    file->setData("text/plain", "file:" + QFile::encodeName(photo) + "\r\n");
    EXPECT_TRUE(drop(file));
    EXPECT_TRUE(ShowsPattern(window, 8, 6));
    EXPECT_EQ(window->windowTitle(), photo);
    // Unlike a command-line load, a dropped file becomes the window's file name.
    EXPECT_EQ(window->GetFilename(), photo);
}

TEST_F(MainFrameTest, ApplyTakesTheEditedInformationAndSnapshotsStayInTheirDirectory)
{
    MainFrame* window = NewWindow();
    ImageInfoBox* box = window->GetImageInfoBox();
    box->GetCommentField()->setText("unapplied");
    // Typed text reaches the image information only through Apply.
    EXPECT_TRUE(window->GetImageInfo()->m_qs_Comment.isEmpty());
    box->GetImageNameField()->setText("../../escape");
    box->GetApplyButton()->click();
    EXPECT_EQ(window->GetImageInfo()->m_qs_Comment, "unapplied");
    // The snapshot box gets the name exactly as typed.
    EXPECT_EQ(window->GetSnapshotBox()->GetImageName(), "../../escape");

    window->SnapshotPressed();
    const QDir snapshots(g_Application->GetTempDir() + "/Snapshot");
    const QStringList files = snapshots.entryList(QDir::Files);
    ASSERT_EQ(files.count(), 1);
    // Slashes become "_" and leading dots go: a plain name in the directory.
    EXPECT_TRUE(QRegularExpression("^_\\.\\._escape-\\d{8}_\\d{6}\\.tessel$").match(files[0]).hasMatch())
        << files[0].toStdString();

    // An empty name leaves the snapshot box's name unchanged.
    box->GetImageNameField()->setText("");
    box->GetApplyButton()->click();
    EXPECT_EQ(window->GetSnapshotBox()->GetImageName(), "../../escape");
}

TEST_F(MainFrameTest, AppliedInformationIsAChangeToSave)
{
    MainFrame* window = NewWindow();
    ImageInfoBox* box = window->GetImageInfoBox();
    // Apply with no edited text does not mark the window.
    box->GetApplyButton()->click(); // nothing changed
    EXPECT_FALSE(window->IsModified());
    // Each of the three texts counts, once applied.
    QLineEdit* (ImageInfoBox::*const fields[])() const = {&ImageInfoBox::GetImageNameField,
                                                           &ImageInfoBox::GetAuthorField,
                                                           &ImageInfoBox::GetCommentField};
    for (auto field : fields) {
        MainFrame* other = NewWindow();
        QLineEdit* edit = (other->GetImageInfoBox()->*field)();
        edit->setText(edit->text() + " changed");
        EXPECT_FALSE(other->IsModified());
        other->GetImageInfoBox()->GetApplyButton()->click();
        EXPECT_TRUE(other->IsModified());
    }

    // Closing asks, and a cancelled close keeps the window.
    box->GetCommentField()->setText("a comment");
    box->GetApplyButton()->click();
    // Tells whether the window was deleted while the dialog was answered.
    QPointer<MainFrame> alive(window);
    {
        // The question is answered with Cancel, so the window must survive.
        auto cancel = AnswerNextDialog("Cancel");
        window->CloseFile();
        Settle();
    }
    EXPECT_FALSE(alive.isNull());
}

TEST_F(MainFrameTest, SnapshotThatCannotBeWrittenIsReported)
{
    MainFrame* window = NewWindow();
    // A plain file where the snapshot directory belongs: nothing can be written there.
    QFile blocker(g_Application->GetTempDir() + "/Snapshot");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A name with markup, to check that the message shows it as plain text.
    window->GetImageInfo()->SetImageName("<img src=x>");
    QString shown;
    bool plain = false;
    // Records the title and text format, then presses OK to end the message.
    auto answer = AnswerNextModal("message about the snapshot", [&shown, &plain](QWidget* dialog) {
        shown = dialog->windowTitle();
        if (QMessageBox* box = qobject_cast<QMessageBox*>(dialog))
            plain = box->textFormat() == Qt::PlainText && box->text().contains("<img src=x>");
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text().remove('&') == "OK")
                button->click();
        return true;
    });
    window->SnapshotPressed();
    Settle();
    EXPECT_EQ(shown, "Tessel: Snapshot");
    EXPECT_TRUE(plain); // the image name may come from a document
}

TEST_F(MainFrameTest, ClosingTheLastWindowDeletesItLaterAndWritesTheSettings)
{
    MainFrame* first = NewWindow();
    MainFrame* second = NewWindow();
    QPointer<MainFrame> firstAlive(first);
    // While a window is deleted, the application's list no longer holds it.
    int listedWhileDeleted = -1;
    // Counts how often the frame still lists the window while it is being destroyed.
    QObject::connect(first, &QObject::destroyed, [&](QObject* gone) {
        listedWhileDeleted = 0;
        for (int i = 0; i < m_Shell.Frame()->GetNumberOfMainFrames(); ++i)
            listedWhileDeleted += m_Shell.Frame()->GetMainFrame(i) == gone;
    });
    first->CloseFile();
    // CloseFile does not delete the window while still inside its own command; Settle runs the
    // deletion.
    EXPECT_FALSE(firstAlive.isNull()); // not inside its own command
    Settle();
    EXPECT_TRUE(firstAlive.isNull());
    EXPECT_EQ(listedWhileDeleted, 0);
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 1);
    // One window remains, so the application does not end.
    EXPECT_EQ(m_Shell.Terminations(), 0);

    // The dialog the user has seen keeps its place; one never shown stores none.
    second->GetImageInfoBox()->show();
    second->GetImageInfoBox()->hide();
    second->close();
    Settle();
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 0);
    EXPECT_EQ(m_Shell.Terminations(), 1);
    // Reads the settings file written at termination.
    BaseData written(BaseData::CalculateFilename("Tessel"));
    QString value;
    EXPECT_TRUE(written.GetValue(QString("ImageInfoBox.Position"), value));
    EXPECT_FALSE(written.GetValue(QString("Undo.Position"), value));
}

TEST_F(MainFrameTest, ChangedWindowAsksBeforeClosing)
{
    MainFrame* window = NewWindow();
    QPointer<MainFrame> alive(window);
    Image(window)->Set(1, 1, 0xFF);
    SendImageChanged(window);

    {
        // A changed window asks before closing; Cancel keeps it and the application runs on.
        auto cancel = AnswerNextDialog("Cancel");
        window->CloseFile();
        Settle();
    }
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(m_Shell.Terminations(), 0);

    {
        // Discard closes it, and as the last window its closing ends the application.
        auto discard = AnswerNextDialog("Discard");
        window->close();
        Settle();
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(m_Shell.Terminations(), 1);
}

TEST_F(MainFrameTest, ExitAllStopsWhenAChangedWindowIsKept)
{
    MainFrame* plain = NewWindow();
    MainFrame* changed = NewWindow();
    QPointer<MainFrame> alive(plain);
    Image(changed)->Set(0, 0, 0x1);
    SendImageChanged(changed);
    {
        // Exit All started from the unchanged window also asks about the changed one, and Cancel
        // there stops the whole exit, keeping both windows.
        auto cancel = AnswerNextDialog("Cancel");
        plain->ExitFile();
        Settle();
    }
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 2);
    EXPECT_EQ(m_Shell.Terminations(), 0);
}

TEST_F(MainFrameTest, ExitAllDeletesNewestFirstAndEndsOnce)
{
    QStringList order;
    for (const char* name : {"1", "2", "3"}) {
        MainFrame* window = NewWindow();
        window->setObjectName(name);
        // The name is a string literal, so the pointer stays valid when the window is destroyed.
        QObject::connect(window, &QObject::destroyed, [&order, name]() { order << name; });
    }
    m_Shell.Frame()->GetMainFrame(0)->ExitFile();
    Settle();
    // Exit All deletes the newest window first and ends the application once.
    EXPECT_EQ(order, (QStringList{"3", "2", "1"}));
    EXPECT_EQ(m_Shell.Frame()->GetNumberOfMainFrames(), 0);
    EXPECT_EQ(m_Shell.Terminations(), 1);
}
