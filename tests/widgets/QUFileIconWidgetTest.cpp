/*
 * These Google Test cases drive a QUFileIconWidget over temporary directories of copied .tessel
 * documents. They check what it lists and in what order, which thumbnails and captions it shows,
 * and what its click, load and delete actions do. The FileBrowser fixture writes one template
 * document per suite and copies it into each test's own QTemporaryDir, so the middle pixel of
 * every readable thumbnail equals k_DocumentColour. Each test calls SetPath or SetPaths, then
 * ActicateSelection to read the folder, and only then queries entries, the count label, the grid
 * or the pending icons. Message boxes are answered through AnswerNextModal, which is set up in a
 * scope around the click that opens the box.
 */
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileClock.h"
#include "FileLoader.h"
#include "IconBox.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScrollIconBox.h"
#include "WidgetTestApp.h"
#include "WindowAnswer.h"

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {
// Fill colour of the template image, given without alpha bits. Shown masks pixels to 24 bits so
// that they compare equal to it.
constexpr Pixel k_DocumentColour = 0xC01020;

// Polls the event loop until done() holds; false after the deadline.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    // done() is tested before any event pass, so a condition that already holds returns at once
    // without turning the loop.
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        // Each pass handles events for at most 20 ms, so the deadline can be overrun by about one
        // pass plus the cost of done().
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits until a file made now gets a later status-change time than the
// file at path.
void NextSecond(const QString& path)
{
    // Gives up after 5 s. Because ASSERT in a helper returns only from the helper, the calling
    // test goes on after a failure here unless it checks for one.
    ASSERT_TRUE(WaitUntil([&] { return ChangesInALaterSecond(path + ".probe", path); }, 5000));
}

// Names in the browser's entry order. Tests compare this list exactly where order matters and as a
// set where it does not.
QStringList Listed(const QUFileIconWidget& browser)
{
    QStringList names;
    for (int i = 0; i < browser.GetNumberOfFiles(); ++i)
        names << browser.GetEntry(i)->m_qs_Name;
    return names;
}

QPoint CellCentre(int index, int columns)
{
    // Assumes 100-pixel square cells from the grid's origin, with row 0 at the top. For example,
    // index 5 with 3 columns is column 2, row 1, giving (250, 150). Callers call SetFirstRow(0)
    // first so that this row arithmetic matches the screen.
    return QPoint(index % columns * 100 + 50, index / columns * 100 + 50);
}

// Answers the next message box: presses the button of that text, or, with
// an empty text, the Escape key.
[[nodiscard]] WindowAnswer AnswerDialog(const QString& buttonText, QString* caption = nullptr, QString* text = nullptr)
{
    // Returns false for a window that is not a message box, or for one with no button of the given
    // text. Caption and text are captured before any button is pressed, so they are filled for
    // Escape too.
    return AnswerNextModal("message box", [=](QWidget* window) {
        QMessageBox* box = qobject_cast<QMessageBox*>(window);
        if (!box)
            return false;
        if (caption)
            *caption = box->windowTitle();
        if (text)
            *text = box->text();
        if (buttonText.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return true;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == buttonText) {
                button->click();
                return true;
            }
        return false;
    });
}

// Each test gets a fresh, empty m_Dir. The template lives in s_Template, which is made once in
// SetUpTestSuite and deleted in TearDownTestSuite.
class FileBrowser : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        WidgetTestApp();
        s_Template = new QTemporaryDir;
        PixelBuffer image(40, 30, 32, true, true, true);
        // Filling the 40×30 image with one colour makes the middle pixel of any thumbnail made
        // from it k_DocumentColour.
        image.Clean(k_DocumentColour);
        FileLoader loader(nullptr);
        // If this fails there is no template, and every later Document() copy fails with it.
        ASSERT_EQ(loader.SaveFileTessel(s_Template->path() + "/template.tessel", &image, nullptr), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_Template;
        s_Template = nullptr;
    }

    // QTemporaryDir::path() has no trailing slash, so a single "/" joins the parts.
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    void Document(const QString& name)
    {
        // QFile::copy does not overwrite, so a name that is used twice fails this assertion.
        ASSERT_TRUE(QFile::copy(s_Template->path() + "/template.tessel", Path(name))) << name.toStdString();
    }
    void Junk(const QString& name, const QByteArray& bytes)
    {
        // Writes the bytes as given, and an empty array leaves a zero-length file. The QFile
        // destructor closes it at the end of the scope.
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The colour in the middle of a cell's picture.
    static Pixel Shown(const QUFileIconWidget& browser, int index)
    {
        // Reaches through the scroll box to the inner IconBox and reads that cell's image. The
        // masked result drops alpha so that an opaque pixel equals k_DocumentColour.
        const QImage* picture = browser.GetIconBox()->GetIconBox()->GetThumbnail(index)->m_p_Image;
        return picture->pixel(picture->width() / 2, picture->height() / 2) & 0xFFFFFF;
    }

    static QTemporaryDir* s_Template;
    QTemporaryDir m_Dir;
};
QTemporaryDir* FileBrowser::s_Template = nullptr;
} // namespace

// Only regular files whose names end in exactly ".tessel" are expected in the list. This excludes
// b.TESSEL (case differs), c.jpg, the directory d.tessel, both links (even e.tessel, whose target
// lies inside the folder) and the FIFO g.tessel. Listed names that hold a real document must show
// its colour, and the others the default icon.
TEST_F(FileBrowser, ListsOnlyPlainDocumentsAndReadsHostileOnesSafely)
{
    // Holds a target outside m_Dir, so the test can show that nothing there is listed, read or
    // written.
    QTemporaryDir outside;
    QFile::copy(s_Template->path() + "/template.tessel", outside.path() + "/away.tessel");
    Document("a.tessel");
    Document("b.TESSEL");
    Document("c.jpg");
    ASSERT_TRUE(QDir(m_Dir.path()).mkdir("d.tessel"));
    ASSERT_EQ(symlink(Path("a.tessel").toLocal8Bit().constData(), Path("e.tessel").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink((outside.path() + "/away.tessel").toLocal8Bit().constData(),
                      Path("f.tessel").toLocal8Bit().constData()), 0);
    // Opening a FIFO for reading blocks until a writer appears, so a browser that opened it would
    // hang.
    ASSERT_EQ(mkfifo(Path("g.tessel").toLocal8Bit().constData(), 0600), 0);
    // Names with a leading dash, shell substitution, markup, a newline, quotes with a semicolon,
    // and a doubled extension. Each is a full copy of the template, so each must be listed and
    // read.
    const QStringList hostile = {"-rf .tessel", "$(touch pwned).tessel", "<b>bold<br>.tessel",
                                 "new\nline.tessel", "a'b\"c;ls.tessel", "x.tessel.tessel"};
    for (const QString& name : hostile)
        Document(name);
    // 5000 bytes of one repeated value, which makes a file that is not a readable document.
    Junk("broken.tessel", QByteArray(5000, '\x1f'));
    Junk("empty.tessel", QByteArray());
    // A gzip stream cut short.
    Junk("cut.tessel", QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(300, '\0'));
    // An archive whose thumbnail is a link out of it, beside a member that
    // climbs out of its directory.
    QTemporaryDir parts;
    // The archive member Icon.tif is a link to the outside file, not image data.
    ASSERT_EQ(symlink((outside.path() + "/away.tessel").toLocal8Bit().constData(),
                      (parts.path() + "/Icon.tif").toLocal8Bit().constData()), 0);
    // Run under timeout: a tar that hangs fails here (status 124).
    ASSERT_EQ(QProcess::execute("timeout", {"60", "tar", "--create", "--gzip", "--file", Path("evil.tessel"), "--directory",
                                        parts.path(), "--absolute-names", "Icon.tif", "../" +
                                        QFileInfo(outside.path()).fileName() + "/away.tessel"}),
              0);

    QUFileIconWidget browser(nullptr, 1);
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    std::set<QString> expected(hostile.begin(), hostile.end());
    expected.insert({"a.tessel", "broken.tessel", "empty.tessel", "cut.tessel", "evil.tessel"});
    const QStringList listed = Listed(browser);
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()), expected);
    EXPECT_EQ(browser.GetNumberOfFiles(), int(expected.size()));
    // The label counts listed files, for example "16 Files" for the 16 names expected here.
    EXPECT_EQ(browser.GetCountLabel()->text(), QString("%1 Files").arg(expected.size()));
    EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetCount(), int(expected.size()));

    // Reads every remaining thumbnail at once, so the checks below need no event loop.
    browser.LoadPendingIcons();
    EXPECT_EQ(browser.GetNumberOfPendingIcons(), 0);
    for (int i = 0; i < browser.GetNumberOfFiles(); ++i) {
        const QString name = browser.GetEntry(i)->m_qs_Name;
        SCOPED_TRACE(name.toStdString());
        const PixelBuffer* icon = browser.GetEntry(i)->m_p_Icon;
        ASSERT_NE(icon, nullptr);
        // Only the template copies carry the document colour. The broken, empty, cut and archive
        // files must fall back to the default icon.
        const bool readable = hostile.contains(name) || name == "a.tessel";
        // Checks the entry's pixel buffer and the grid's picture separately, since each may be
        // built on its own.
        EXPECT_EQ(icon->Get(icon->GetWidth() / 2, icon->GetHeight() / 2) == k_DocumentColour, readable);
        EXPECT_EQ(Shown(browser, i) == k_DocumentColour, readable);
        if (!readable) {
            // The default icon is 64 wide and the template only 40, so the width tells them apart.
            EXPECT_EQ(icon->GetWidth(), 64) << "the default icon";
        }
    }
    // Reading evil.tessel must leave the outside folder with its one original file.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"away.tessel"});
    // The file that the shell-style name would create is looked for both in m_Dir and in the
    // working directory.
    EXPECT_FALSE(QFile::exists(Path("pwned")));
    EXPECT_FALSE(QFile::exists("pwned"));

    // The info pane shows a name as it is, not as markup.
    const int bold = listed.indexOf("<b>bold<br>.tessel");
    // Clicks reach the grid only on a shown, exposed window.
    browser.resize(700, 800);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.GetIconBox()->GetIconBox()->SetFirstRow(0);
    QTest::mouseClick(browser.GetIconBox()->GetIconBox(), Qt::LeftButton, Qt::NoModifier,
                      CellCentre(bold, browser.GetIconBox()->GetIconBox()->GetColumns()));
    // startsWith, because the pane adds the save time after the path. A name taken as markup would
    // lose its tags here.
    EXPECT_TRUE(browser.GetInfoPane()->toPlainText().startsWith(Path("<b>bold<br>.tessel")));
}

// A wildcard is matched case-insensitively from the start of the name and need not reach the end.
// "?" stands for one character and "[...]" for a set, an empty wildcard lists everything, and an
// unclosed "[" lists nothing.
TEST_F(FileBrowser, WildcardMatchesFromTheFirstCharacterIgnoringCase)
{
    const QStringList names = {"default-20050101_120000.tessel", "my-default.tessel", "DEFAULT-1.tessel",
                               "beach2-1.tessel", "BEACH-2.tessel", "def.tessel"};
    for (const QString& name : names)
        Document(name);
    struct Case
    {
        QString wildcard;
        QStringList listed;
    } cases[] = {
        {"default*", {"default-20050101_120000.tessel", "DEFAULT-1.tessel"}},
        {"default", {"default-20050101_120000.tessel", "DEFAULT-1.tessel"}}, // the match need not reach the end
        {"beach*", {"beach2-1.tessel", "BEACH-2.tessel"}},
        {"d?f*", {"default-20050101_120000.tessel", "DEFAULT-1.tessel", "def.tessel"}},
        {"[bm]*", {"my-default.tessel", "beach2-1.tessel", "BEACH-2.tessel"}},
        {"*", names},
        {"", names},
        {"[de", {}},
        {"nothing*", {}},
    };
    // Built with 0 as the second argument, the browser has no Delete All button.
    QUFileIconWidget browser(nullptr, 0);
    EXPECT_EQ(browser.GetDeleteAllButton(), nullptr);
    // The trailing "/" is checked at the end, where the full name must not contain "//".
    browser.SetPath(m_Dir.path() + "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wildcard.toStdString());
        browser.SetWildcard(c.wildcard);
        browser.ActicateSelection();
        const QStringList listed = Listed(browser);
        EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()),
                  std::set<QString>(c.listed.begin(), c.listed.end()));
        // An empty result reads "No Files" rather than "0 Files".
        if (c.listed.isEmpty()) {
            EXPECT_EQ(browser.GetCountLabel()->text(), "No Files");
        }
    }
    // "def.*" excludes the default-... names because their "def" is followed by "a", not ".". Only
    // def.tessel remains, and the label uses the singular "1 File".
    browser.SetWildcard("def.*");
    browser.ActicateSelection();
    EXPECT_EQ(browser.GetCountLabel()->text(), "1 File");
    EXPECT_EQ(browser.GetEntry(0)->GetFullname(), m_Dir.path() + "/def.tessel") << "no doubled slash";
}

// Entries are ordered by status-change time, whole seconds only, oldest first. Files with equal
// times keep the order the directory yields.
TEST_F(FileBrowser, OldestFirstAndEqualTimesInDirectoryOrder)
{
    Document("c.tessel");
    NextSecond(Path("c.tessel"));
    Document("a.tessel");
    Document("z.tessel");
    Document("m.tessel");
    NextSecond(Path("m.tessel"));
    Document("b.tessel");
    // The three made within one second come in the order the directory gives.
    QStringList sameSecond;
    // Reads the directory order the same way, so the expectation does not depend on one
    // filesystem's order.
    QDirIterator it(m_Dir.path(), QDir::Files);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name == "a.tessel" || name == "z.tessel" || name == "m.tessel")
            sameSecond << name;
    }
    // a was made before z and m after it. If a and m share a second, z shares it too, and one
    // check covers all three.
    struct stat a, m;
    ASSERT_EQ(lstat(Path("a.tessel").toLocal8Bit().constData(), &a), 0);
    ASSERT_EQ(lstat(Path("m.tessel").toLocal8Bit().constData(), &m), 0);
    if (a.st_ctime != m.st_ctime)
        GTEST_SKIP() << "the second changed while the files were made";

    QUFileIconWidget browser(nullptr, 1);
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    // Five files: c first, the three same-second files, then b.
    EXPECT_EQ(Listed(browser), QStringList{"c.tessel"} + sameSecond + QStringList{"b.tessel"});
    // A hidden browser reads no thumbnail, however often the event loop turns.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(browser.GetNumberOfPendingIcons(), 5);
    // Captions are the local time of day.
    const IconBox* grid = browser.GetIconBox()->GetIconBox();
    // Index 1 is the first of the three same-second files. They all share a's st_ctime, so a's
    // time fits whichever one comes first.
    EXPECT_EQ(grid->GetThumbnail(1)->m_qs_Caption, QDateTime::fromSecsSinceEpoch(a.st_ctime).toString("hh:mm:ss"));
}

namespace {
// A browser on the path shows no file and offers nothing to do.
void ExpectListsNothing(const QString& path)
{
    // Both action buttons must be off when the list is empty.
    SCOPED_TRACE(path.toStdString());
    QUFileIconWidget browser(nullptr, 1);
    browser.SetPath(path);
    browser.ActicateSelection();
    EXPECT_EQ(browser.GetNumberOfFiles(), 0);
    EXPECT_EQ(browser.GetCountLabel()->text(), "No Files");
    EXPECT_FALSE(browser.GetDeleteAllButton()->isEnabled());
    EXPECT_FALSE(browser.GetLoadButton()->isEnabled());
}
} // namespace

TEST_F(FileBrowser, NoDirectoryListsNothing)
{
    Junk("plain-file", "x");
    // A missing path, a regular file and an empty string must all behave like an empty folder.
    for (const QString& path : {m_Dir.path() + "/missing", Path("plain-file"), QString()})
        ExpectListsNothing(path);
}

TEST_F(FileBrowser, UnreadableDirectoryListsNothing)
{
    QTemporaryDir closed;
    QFile::copy(s_Template->path() + "/template.tessel", closed.path() + "/inside.tessel");
    // Opened again whatever ends the test, so that the directory can go.
    struct Closed
    {
        // dir is declared after closed, so it is destroyed first. The mode is therefore restored
        // before QTemporaryDir removes the tree, even when an assertion ends the test early.
        QByteArray path;
        ~Closed() { chmod(path.constData(), 0700); }
    } dir{QFile::encodeName(closed.path())};
    // Mode 0 removes read and search permission, so the folder cannot be listed.
    ASSERT_EQ(chmod(dir.path.constData(), 0), 0);
    // The super-user reads every directory whatever its mode.
    if (faccessat(AT_FDCWD, dir.path.constData(), R_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "this user reads a directory of mode 0 (root): the case needs another user";
    ExpectListsNothing(closed.path());
}

TEST_F(FileBrowser, ClickShowsTheFileDoubleClickAndLoadNameIt)
{
    Document("one.tessel");
    NextSecond(Path("one.tessel"));
    Document("two.tessel");
    QUFileIconWidget browser(nullptr, 1);
    // A shown browser loads thumbnails from the event loop and receives the simulated clicks.
    browser.resize(500, 600);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    ASSERT_EQ(Listed(browser), (QStringList{"one.tessel", "two.tessel"}));
    EXPECT_EQ(browser.GetCountLabel()->text(), "2 Files");
    // Load and Delete need a selection, while Delete All needs only a listed file.
    EXPECT_FALSE(browser.GetLoadButton()->isEnabled());
    EXPECT_FALSE(browser.GetDeleteButton()->isEnabled());
    EXPECT_TRUE(browser.GetDeleteAllButton()->isEnabled());
    // Thumbnails arrive by themselves while the event loop runs.
    ASSERT_TRUE(WaitUntil([&] { return browser.GetNumberOfPendingIcons() == 0; }));
    EXPECT_EQ(Shown(browser, 1), k_DocumentColour);

    IconBox* grid = browser.GetIconBox()->GetIconBox();
    grid->SetFirstRow(0);
    const int columns = grid->GetColumns();
    // qOverload picks the QString form of IconSelected. An int form is also called, in
    // SeveralFoldersAreListedAsOne.
    QSignalSpy chosen(&browser, qOverload<QString>(&QUFileIconWidget::IconSelected));
    // A single click selects and fills the info pane, but emits no IconSelected.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(1, columns));
    struct stat status;
    ASSERT_EQ(lstat(Path("two.tessel").toLocal8Bit().constData(), &status), 0);
    // The pane holds the full path, then "File saved at " with the status-change time, with month
    // and day not zero-padded.
    const QString info = Path("two.tessel") + "\nFile saved at " +
                         QDateTime::fromSecsSinceEpoch(status.st_ctime).toString("yyyy-M-d hh:mm:ss");
    EXPECT_EQ(browser.GetInfoPane()->toPlainText(), info);
    EXPECT_EQ(grid->GetSelected(), 1);
    EXPECT_TRUE(browser.GetLoadButton()->isEnabled());
    EXPECT_TRUE(browser.GetDeleteButton()->isEnabled());
    EXPECT_EQ(chosen.count(), 0);

    // Load emits the selected file's full path once.
    QTest::mouseClick(browser.GetLoadButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), Path("two.tessel"));

    // A double click names its file and leaves selection and info as they were.
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(1, columns));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), Path("two.tessel"));
    EXPECT_EQ(grid->GetSelected(), 1);
    EXPECT_EQ(browser.GetInfoPane()->toPlainText(), info);

    // A click beside the thumbnails changes nothing.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(columns + 1, columns));
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(columns + 1, columns));
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(grid->GetSelected(), 1);

    // Reading the directory again leaves nothing selected.
    browser.ActicateSelection();
    EXPECT_EQ(grid->GetSelected(), -1);
    EXPECT_FALSE(browser.GetLoadButton()->isEnabled());
    EXPECT_TRUE(browser.GetInfoPane()->toPlainText().isEmpty());
}

TEST_F(FileBrowser, DeleteRemovesTheSelectedPlainFileOnly)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/keep.tessel";
    QFile::copy(s_Template->path() + "/template.tessel", target);
    Document("first.tessel");
    NextSecond(Path("first.tessel"));
    Document("second.tessel");
    QUFileIconWidget browser(nullptr, 1);
    browser.resize(500, 600);
    browser.show();
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    IconBox* grid = browser.GetIconBox()->GetIconBox();
    grid->SetFirstRow(0);
    const int columns = grid->GetColumns();

    // Nothing selected: nothing goes (the button is off, the slot ignores it).
    EXPECT_FALSE(browser.GetDeleteButton()->isEnabled());
    browser.DeleteIcon();
    EXPECT_EQ(browser.GetNumberOfFiles(), 2);
    EXPECT_TRUE(QFile::exists(Path("first.tessel")));

    // first.tessel is older, so it is at index 0.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(0, columns));
    QTest::mouseClick(browser.GetDeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(Path("first.tessel")));
    EXPECT_EQ(Listed(browser), QStringList{"second.tessel"});
    EXPECT_EQ(grid->GetCount(), 1);
    EXPECT_EQ(browser.GetCountLabel()->text(), "1 File");
    // After a delete nothing stays selected, so the pane is emptied and both per-file buttons turn
    // off.
    EXPECT_TRUE(browser.GetInfoPane()->toPlainText().isEmpty());
    EXPECT_FALSE(browser.GetLoadButton()->isEnabled());
    EXPECT_FALSE(browser.GetDeleteButton()->isEnabled());

    // The file was swapped for a link after the listing: the link's target
    // stays, and the entry leaves the browser all the same.
    ASSERT_TRUE(QFile::remove(Path("second.tessel")));
    ASSERT_EQ(symlink(target.toLocal8Bit().constData(), Path("second.tessel").toLocal8Bit().constData()), 0);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(0, columns));
    QTest::mouseClick(browser.GetDeleteButton(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(browser.GetNumberOfFiles(), 0);
    // A list emptied by deletes reads "0 Files", not the "No Files" of a folder read empty.
    EXPECT_EQ(browser.GetCountLabel()->text(), "0 Files");
    EXPECT_FALSE(browser.GetDeleteButton()->isEnabled());
    EXPECT_FALSE(browser.GetDeleteAllButton()->isEnabled());
}

TEST_F(FileBrowser, DeleteAllAsksFirst)
{
    for (const char* name : {"a.tessel", "b.tessel", "c.tessel"})
        Document(name);
    Document("photo.jpg");
    // upper.TESSEL differs only by case, so it is not listed and must survive Delete All.
    Document("upper.TESSEL");
    QUFileIconWidget browser(nullptr, 1);
    browser.show();
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    ASSERT_EQ(browser.GetNumberOfFiles(), 3);

    // Escape and Cancel both must leave every file in place.
    for (const QString& answer : {QString(), QString("Cancel")}) {
        SCOPED_TRACE(answer.isEmpty() ? "Escape" : "Cancel");
        QString caption, text;
        {
            auto reply = AnswerDialog(answer, &caption, &text);
            QTest::mouseClick(browser.GetDeleteAllButton(), Qt::LeftButton);
        }
        EXPECT_EQ(caption, "Tessel: Delete all Files");
        EXPECT_EQ(text, "Really delete all images?\n");
        EXPECT_EQ(browser.GetNumberOfFiles(), 3);
        EXPECT_TRUE(QFile::exists(Path("b.tessel")));
    }

    {
        // Only the "Delete" button goes on to remove files.
        auto reply = AnswerDialog("Delete");
        QTest::mouseClick(browser.GetDeleteAllButton(), Qt::LeftButton);
    }
    EXPECT_EQ(browser.GetNumberOfFiles(), 0);
    EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetCount(), 0);
    EXPECT_EQ(browser.GetCountLabel()->text(), "0 Files");
    EXPECT_FALSE(browser.GetDeleteAllButton()->isEnabled());
    for (const char* name : {"a.tessel", "b.tessel", "c.tessel"})
        EXPECT_FALSE(QFile::exists(Path(name))) << name;
    // Delete All touches listed files only.
    EXPECT_TRUE(QFile::exists(Path("photo.jpg")));
    EXPECT_TRUE(QFile::exists(Path("upper.TESSEL")));
}

// A document with a note is not the user's to delete here: it is listed,
// its note shown with it, "Delete" is off while it is selected, and
// "Delete All" takes only the others, its grid cell and thumbnail staying
// with it.
TEST_F(FileBrowser, ANotedDocumentIsListedAndNeverDeleted)
{
    for (const char* name : {"a.tessel", "b.tessel", "c.tessel"})
        Document(name);
    QUFileIconWidget browser(nullptr, 1);
    browser.show();
    browser.SetPath(m_Dir.path());
    // A non-empty string from the callback marks the document as noted. The int argument is
    // ignored here.
    browser.SetNote([](int, const char* name) { return QString(name) == "b.tessel" ? "Not here." : QString(); });
    browser.ActicateSelection();
    ASSERT_EQ(browser.GetNumberOfFiles(), 3);
    const int noted = Listed(browser).indexOf("b.tessel");
    ASSERT_GE(noted, 0);

    // Selects by index without a mouse, so no window layout is needed.
    browser.IconClicked(noted);
    EXPECT_TRUE(browser.GetInfoPane()->toPlainText().endsWith("Not here.")) << browser.GetInfoPane()->toPlainText().toStdString();
    EXPECT_FALSE(browser.GetDeleteButton()->isEnabled());
    browser.DeleteIcon();
    EXPECT_EQ(browser.GetNumberOfFiles(), 3);
    // (noted + 1) % 3 is another of the three documents, for which Delete turns back on.
    browser.IconClicked((noted + 1) % 3);
    EXPECT_TRUE(browser.GetDeleteButton()->isEnabled());

    {
        auto reply = AnswerDialog("Delete");
        QTest::mouseClick(browser.GetDeleteAllButton(), Qt::LeftButton);
    }
    EXPECT_EQ(Listed(browser), QStringList{"b.tessel"});
    EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetCount(), 1);
    // The noted cell keeps its thumbnail, which loads and shows the document colour.
    browser.LoadPendingIcons();
    EXPECT_EQ(Shown(browser, 0), k_DocumentColour);
    EXPECT_FALSE(browser.GetDeleteAllButton()->isEnabled());
    EXPECT_TRUE(QFile::exists(Path("b.tessel")));
    EXPECT_FALSE(QFile::exists(Path("a.tessel")));
    EXPECT_FALSE(QFile::exists(Path("c.tessel")));
}

// A document that cannot be deleted is no deleted one: it stays listed,
// counted and selected, and the pane says why, before its note. A keeper
// that says it stays is heard before the question, which is then not
// asked. "Delete All" takes the others and says which stay.
TEST_F(FileBrowser, ADocumentThatStaysIsListedAndTheBrowserSaysWhy)
{
    for (const char* name : {"a.tessel", "b.tessel", "c.tessel", "d.tessel"})
        Document(name);
    QUFileIconWidget browser(nullptr, 1);
    browser.show();
    // Single folder given through SetPaths. The remover below receives a directory descriptor
    // together with each name.
    browser.SetPaths({m_Dir.path()});
    // Returns an empty string on success and the reason otherwise. unlinkat removes the name
    // relative to the descriptor; b is refused without being touched.
    browser.SetRemover([](int directory, const char* name) {
        if (QByteArray(name) == "b.tessel")
            return QString("it is busy");
        return unlinkat(directory, name, 0) == 0 ? QString() : QString("unexpected");
    });
    // The same test serves as note and as question, so c is noted and also asks before deleting.
    auto noted = [](int, const char* name) { return QByteArray(name) == "c.tessel" ? "Not here." : QString(); };
    browser.SetNote(noted);
    browser.SetQuestion(noted);
    // The keeper refuses c. Since it is heard before the question, no question window may open for
    // c.
    browser.SetKeeper([](int, const char* name) { return QByteArray(name) == "c.tessel" ? "it is open" : QString(); });
    browser.ActicateSelection();
    ASSERT_EQ(browser.GetNumberOfFiles(), 4);

    const struct
    {
        const char* name;
        const char* why;
    } cases[] = {{"b.tessel", "it is busy"}, {"c.tessel", "it is open"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = Listed(browser).indexOf(c.name);
        ASSERT_GE(index, 0);
        browser.IconClicked(index);
        bool asked = false;
        {
            // Set up as optional because the expected outcome is that no question opens at all.
            WindowAnswer reply = AnswerNextModal(
                "question",
                [&asked](QWidget* window) {
                    asked = true;
                    window->close();
                    return true;
                },
                WindowAnswer::Optional);
            browser.DeleteIcon();
        }
        EXPECT_FALSE(asked);
        EXPECT_TRUE(QFile::exists(Path(c.name)));
        EXPECT_EQ(Listed(browser).indexOf(c.name), index);
        EXPECT_EQ(browser.GetCountLabel()->text(), "4 Files");
        EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetSelected(), index);
        // The second line (the save time) is taken from the pane itself, so only the path and
        // reason lines are pinned.
        QStringList pane{Path(c.name), browser.GetInfoPane()->toPlainText().split('\n').value(1),
                         QString("Not deleted: ") + c.why};
        // A noted file's note follows the reason.
        if (QByteArray(c.name) == "c.tessel")
            pane << "Not here.";
        EXPECT_EQ(browser.GetInfoPane()->toPlainText(), pane.join('\n'));
    }

    {
        auto reply = AnswerDialog("Delete");
        QTest::mouseClick(browser.GetDeleteAllButton(), Qt::LeftButton);
    }
    // Sorted because b and c may share a second, which leaves their order to the directory.
    QStringList left = Listed(browser);
    left.sort();
    EXPECT_EQ(left, (QStringList{"b.tessel", "c.tessel"}));
    EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetCount(), 2);
    EXPECT_EQ(browser.GetCountLabel()->text(), "2 Files");
    // c is noted and therefore skipped by Delete All, so only b's refusal by the remover is
    // reported.
    EXPECT_EQ(browser.GetInfoPane()->toPlainText(), Path("b.tessel") + " is not deleted: it is busy");
    EXPECT_FALSE(QFile::exists(Path("a.tessel")));
    EXPECT_FALSE(QFile::exists(Path("d.tessel")));
}

// Several folders are listed as one, oldest first, and each document is
// opened and deleted in its own folder.
TEST_F(FileBrowser, SeveralFoldersAreListedAsOne)
{
    ASSERT_TRUE(QDir().mkpath(Path("other")));
    Document("first.tessel");
    NextSecond(Path("first.tessel"));
    Document("other/second.tessel");
    NextSecond(Path("other/second.tessel"));
    Document("third.tessel");
    QUFileIconWidget browser(nullptr, 1);
    browser.show();
    browser.SetPaths({m_Dir.path(), Path("other")});
    browser.ActicateSelection();
    EXPECT_EQ(Listed(browser), (QStringList{"first.tessel", "second.tessel", "third.tessel"}));
    QSignalSpy opened(&browser, qOverload<QString>(&QUFileIconWidget::IconSelected));
    // The int form emits the QString form with that entry's full path.
    browser.IconSelected(1);
    ASSERT_EQ(opened.size(), 1);
    // The path is joined with the folder the file came from, not the first folder.
    EXPECT_EQ(opened[0][0].toString(), Path("other") + "/second.tessel");
    browser.IconClicked(1);
    browser.DeleteIcon();
    EXPECT_FALSE(QFile::exists(Path("other/second.tessel")));
    EXPECT_TRUE(QFile::exists(Path("first.tessel")));
    EXPECT_EQ(Listed(browser), (QStringList{"first.tessel", "third.tessel"}));
}

// A 360×560 window shows only some of the 40 cells. Thumbnails in the shown cells must be read
// before any others.
TEST_F(FileBrowser, VisibleThumbnailsAreReadFirst)
{
    for (int i = 0; i < 40; ++i)
        Document(QString::asprintf("doc%02d.tessel", i));
    QUFileIconWidget browser(nullptr, 1);
    browser.resize(360, 560);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetPath(m_Dir.path());
    browser.ActicateSelection();
    // Right after ActicateSelection all 40 are still pending, so nothing is read before the call
    // returns.
    EXPECT_EQ(browser.GetNumberOfPendingIcons(), 40) << "the grid is filled before any thumbnail is read";
    EXPECT_EQ(browser.GetIconBox()->GetIconBox()->GetCount(), 40);

    const IconBox* grid = browser.GetIconBox()->GetIconBox();
    const int first = grid->GetFirstRow() * grid->GetColumns();
    // One extra row counts the partly shown row at the bottom.
    const int shown = (grid->GetVisibleRows() + 1) * grid->GetColumns();
    ASSERT_GT(first, 0) << "new rows scroll the grid down";
    // Whenever a thumbnail outside the shown cells has been read, every shown
    // one has been read before.
    auto visible = [&](int i) { return i >= first && i < first + shown; };
    bool allVisibleRead = false;
    // The rule is checked on every poll, not only at the end.
    ASSERT_TRUE(WaitUntil([&] {
        bool outsideRead = false;
        allVisibleRead = true;
        for (int i = 0; i < 40; ++i) {
            const bool read = browser.GetEntry(i)->m_p_Icon != nullptr;
            if (visible(i))
                allVisibleRead = allVisibleRead && read;
            else
                outsideRead = outsideRead || read;
        }
        // EXPECT inside the lambda records a failure at any poll without stopping the wait.
        EXPECT_TRUE(!outsideRead || allVisibleRead);
        return browser.GetNumberOfPendingIcons() == 0;
    }));
    EXPECT_TRUE(allVisibleRead);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Shown(browser, i), k_DocumentColour) << i;
}

// A folder swapped for a link to another is not listed through the link,
// however its name is written, so nothing elsewhere is shown or deleted.
TEST_F(FileBrowser, AFolderThatIsALinkShowsNothing)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(s_Template->path() + "/template.tessel", elsewhere.path() + "/away.tessel"));
    ASSERT_EQ(symlink(elsewhere.path().toLocal8Bit().constData(), Path("link").toLocal8Bit().constData()), 0);
    // None of these spellings of the link, with or without trailing slashes, may list the linked
    // folder's file.
    for (const QString& path : {Path("link"), Path("link/"), Path("link//")}) {
        QUFileIconWidget browser(nullptr, 1);
        browser.SetPath(path);
        browser.ActicateSelection();
        EXPECT_EQ(browser.GetNumberOfFiles(), 0) << path.toStdString();
    }
    // The folder itself, named with a trailing "/", is listed as before.
    QUFileIconWidget browser(nullptr, 1);
    // The same folder reached by its own name, with a trailing "/", lists its file.
    browser.SetPath(elsewhere.path() + "/");
    browser.ActicateSelection();
    EXPECT_EQ(Listed(browser), QStringList{"away.tessel"});
}
