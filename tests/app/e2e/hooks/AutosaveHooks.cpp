/*
 * Reads the autosave test's environment variables once, in Install, and wires each into the
 * program. The log variable installs an Autosave observer that writes a line per stage and, when a
 * save finishes, queues the loop's next save, so the save loop runs on only while that variable is
 * set. The loop is started once the first window's drawing is on the screen: SaveLoop::Next fills
 * the image with the pattern for the next number, then saves. A PickWatcher, filtering every event
 * of the application, logs what the autosave browser lists and checks a window opened afterwards
 * against a pattern. g_Loop is shared by the observer and the loop, and its save number labels
 * every logged stage.
 */
#include "AutosaveHooks.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "ApplicationFrame.h"
#include "Autosave.h"
#include "AutosaveBox.h"
#include "FileLoader.h"
#include "IconBox.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScreenSettle.h"
#include "ScrollIconBox.h"

namespace {
// An unset variable and an empty one both give an empty string, so callers test only isEmpty.
QString Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// One write per line on a file opened for appending: a line is whole in
// the file even when the program is killed right after.
void Log(const QString& line)
{
    // Opened on the first call that finds the log variable set; while the variable is unset or the
    // open fails it stays -1, and the next call tries again.
    static int fd = -1;
    if (fd < 0) {
        const QString name = Variable("TESSEL_TEST_AUTOSAVE_LOG");
        if (name.isEmpty())
            return;
        // Created readable by the owner only; O_CLOEXEC keeps the descriptor out of any child
        // process.
        fd = open(QFile::encodeName(name).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
    }
    const QByteArray bytes = line.toLocal8Bit() + "\n";
    // A short write is reported, not retried, so that line may be missing or cut in the log.
    if (write(fd, bytes.constData(), bytes.size()) != bytes.size())
        std::fprintf(stderr, "Tessel: cannot write the autosave log\n");
}

// Each row is reached through GetPixelAddress, so the fill does not depend on how far apart rows
// lie in memory.
void Fill(PixelBuffer* image, int n)
{
    for (int y = 0; y < image->GetHeight(); ++y) {
        Pixel* row = reinterpret_cast<Pixel*>(image->GetPixelAddress(0, y));
        for (int x = 0; x < image->GetWidth(); ++x)
            row[x] = AutosaveHooks::Pattern(x, y, n);
    }
}

// Saves of the loop: the image for save n, then the save; the next starts
// when this one has finished.
class SaveLoop : public QObject
{
public:
    // Parented to the window, so it is deleted with it; an empty step variable means saves follow
    // each other with no pacing.
    SaveLoop(MainFrame* window) : QObject(window), m_p_Window(window), m_qs_Step(Variable("TESSEL_TEST_AUTOSAVE_STEP"))
    {
    }
    void Next()
    {
        if (!m_qs_Step.isEmpty()) {
            // Each save waits for the test's word, which it takes away.
            if (unlink(QFile::encodeName(m_qs_Step).constData()) != 0) {
                QTimer::singleShot(20, this, [this] { Next(); });
                return;
            }
        }
        // Counted before the fill, so the first save is 1 and the observer, reading m_i_Save, logs
        // the number whose pattern is in the image being saved.
        ++m_i_Save;
        Fill(m_p_Window->GetImageFrame()->GetActualPixelBuffer(), m_i_Save);
        // Returns before the save ends; the next call comes from the observer's Finished stage.
        m_p_Window->GetAutosave()->DoSave();
    }
    int m_i_Save = 0;
    MainFrame* m_p_Window;
    QString m_qs_Step;
};

// Null until the loop starts, so stages logged before then carry the number 0.
SaveLoop* g_Loop = nullptr;

// Where the browser shows the entry: the middle of the points of its grid
// that fall on the entry's cell, on the screen.
bool CellCentre(QUFileIconWidget* browser, int index, QPoint* centre)
{
    // The grid is sampled at every second pixel both ways, and the points on the cell are
    // averaged: a cell covering x 10 to 13 on row 20 is hit at x 10 and 12, giving 11 20. Sums are
    // long long so they do not overflow on a large grid.
    IconBox* grid = browser->GetIconBox()->GetIconBox();
    long long sx = 0, sy = 0, count = 0;
    for (int y = 0; y < grid->height(); y += 2)
        for (int x = 0; x < grid->width(); x += 2)
            if (grid->GetIconForPosition(x, y) == index) {
                sx += x;
                sy += y;
                ++count;
            }
    // No sampled point fell on the cell, so there is no place to give.
    if (!count)
        return false;
    *centre = grid->mapToGlobal(QPoint(int(sx / count), int(sy / count)));
    return true;
}

// Sees every Show event of the application; each of its two flags lets its step happen once.
class PickWatcher : public QObject
{
public:
    PickWatcher(ApplicationFrame* frame, QString name, int save)
        : m_p_Frame(frame), m_qs_Name(name), m_i_Save(save)
    {
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        AutosaveBox* box = m_p_Frame->GetAutosaveBox();
        // Only the box's first showing is listed; the deferral lets the box's layout finish before
        // cells are measured.
        if (object == box && !m_b_Listed) {
            m_b_Listed = true;
            // After the layout has placed the grid.
            QTimer::singleShot(0, this, [this, box] { ListAndPlace(box); });
        }
        MainFrame* window = qobject_cast<MainFrame*>(object);
        // A main window other than the first, shown after the listing, is the document the test
        // opened; only the first such is compared.
        if (window && m_b_Listed && window != m_p_Frame->GetMainFrame(0) && !m_b_Opened) {
            m_b_Opened = true;
            Compare(window);
        }
        // Never consumes an event, so the program behaves as without the filter.
        return false;
    }

private:
    // With two entries of the same name, the later one is the one placed.
    void ListAndPlace(AutosaveBox* box)
    {
        QUFileIconWidget* browser = box->GetFileIconWidget();
        int wanted = -1;
        // An entry with a note belongs to another machine and is logged as "elsewhere" rather than
        // "listed".
        for (int i = 0; i < browser->GetNumberOfFiles(); ++i) {
            // Another machine's, listed to be opened, not offered as left behind.
            Log((browser->GetEntry(i)->m_qs_Note.isEmpty() ? "listed " : "elsewhere ")
                + browser->GetEntry(i)->m_qs_Name);
            if (browser->GetEntry(i)->m_qs_Name == m_qs_Name)
                wanted = i;
        }
        QPoint centre;
        if (wanted >= 0 && CellCentre(browser, wanted, &centre))
            Log(QString("cell %1 %2 %3").arg(m_qs_Name).arg(centre.x()).arg(centre.y()));
        else
            Log("cell " + m_qs_Name + " none");
    }

    // Only the low 24 bits are compared, as Pattern leaves the top byte zero; the first differing
    // pixel ends the scan, and the size is logged so a change of size is visible too.
    void Compare(MainFrame* window)
    {
        PixelBuffer* image = window->GetImageFrame()->GetActualPixelBuffer();
        const QString caption = QFileInfo(window->windowTitle()).fileName();
        for (int y = 0; y < image->GetHeight(); ++y) {
            const Pixel* row = reinterpret_cast<const Pixel*>(image->GetPixelAddress(0, y));
            for (int x = 0; x < image->GetWidth(); ++x)
                if ((row[x] & 0xFFFFFF) != AutosaveHooks::Pattern(x, y, m_i_Save)) {
                    Log(QString("opened %1 differs at %2 %3 (%4 x %5)")
                            .arg(caption)
                            .arg(x)
                            .arg(y)
                            .arg(image->GetWidth())
                            .arg(image->GetHeight()));
                    return;
                }
        }
        Log(QString("opened %1 matches %2 (%3 x %4)")
                .arg(caption)
                .arg(m_i_Save)
                .arg(image->GetWidth())
                .arg(image->GetHeight()));
    }

    ApplicationFrame* m_p_Frame;
    QString m_qs_Name;
    int m_i_Save;
    bool m_b_Listed = false;
    bool m_b_Opened = false;
};
} // namespace

// For x 1, y 2, save 1: r is 3 + 50 = 53, g is 10 + 20 = 30, b is (1 ^ 2) + 7 = 10, giving
// 0x351E0A. Each channel wraps at 256.
unsigned int AutosaveHooks::Pattern(int x, int y, int n)
{
    // Every save differs everywhere, and the rows do not compress to nothing.
    const unsigned int r = (unsigned)(x * 3 + n * 50) & 255;
    const unsigned int g = (unsigned)(y * 5 + n * 20) & 255;
    const unsigned int b = (unsigned)((x ^ y) + n * 7) & 255;
    return r << 16 | g << 8 | b;
}

QString AutosaveHooks::Cells(ApplicationFrame* frame)
{
    QString text;
    AutosaveBox* box = frame->GetAutosaveBox();
    // With no autosave box shown there is nothing listed, and the text is empty.
    if (!box)
        return text;
    QUFileIconWidget* browser = box->GetFileIconWidget();
    for (int i = 0; i < browser->GetNumberOfFiles(); ++i) {
        QPoint centre;
        text += browser->GetEntry(i)->m_qs_Name;
        text += CellCentre(browser, i, &centre) ? QString(" %1 %2\n").arg(centre.x()).arg(centre.y()) : " none\n";
    }
    return text;
}

void AutosaveHooks::Install(ApplicationFrame* frame)
{
    if (!Variable("TESSEL_TEST_AUTOSAVE_LOG").isEmpty()) {
        // Any stage other than Started and Packing is logged as finished.
        Autosave::SetObserver([](Autosave*, Autosave::Stage stage, const QString& path, bool ok) {
            const int n = g_Loop ? g_Loop->m_i_Save : 0;
            if (stage == Autosave::Stage::Started)
                Log(QString("started %1 %2").arg(n).arg(path));
            else if (stage == Autosave::Stage::Packing)
                Log(QString("packing %1 %2").arg(n).arg(path));
            else
                Log(QString("finished %1 %2 %3").arg(n).arg(ok ? "ok" : "failed").arg(path));
            // Queued with a zero timer so the next save begins from the event loop after this
            // observer call returns; g_Loop as the context drops the call if the loop object is
            // gone.
            if (stage == Autosave::Stage::Finished && g_Loop)
                QTimer::singleShot(0, g_Loop, [] { g_Loop->Next(); });
        });
    }

    const QString clock = Variable("TESSEL_TEST_AUTOSAVE_CLOCK");
    if (!clock.isEmpty())
        Autosave::SetClock([clock] {
            // The file is read on every reading of the clock, so a test can move the clock on
            // while the program runs; no file or no number gives 0. A file holding 600 puts the
            // clock ten minutes ahead.
            QFile file(clock);
            const long long ahead = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
            return time(nullptr) + (time_t)ahead;
        });

    const QString loop = Variable("TESSEL_TEST_AUTOSAVE_LOOP");
    MainFrame* window = frame->GetMainFrame(0);
    if (!loop.isEmpty() && window) {
        // "640x480" gives 640 and 480; a malformed value gives 0 for a side and the loop is not
        // started.
        const int w = loop.section('x', 0, 0).toInt();
        const int h = loop.section('x', 1, 1).toInt();
        if (w > 0 && h > 0) {
            // The image is replaced only after the screen shows the window's first drawing.
            ScreenSettle::WhenShown(window, [window, w, h](const QImage&) {
                window->ReplaceNewImage(FileLoader::CreateImage(w, h), "pattern");
                g_Loop = new SaveLoop(window);
                g_Loop->Next();
            });
        }
    }

    const QString pick = Variable("TESSEL_TEST_AUTOSAVE_PICK");
    if (!pick.isEmpty()) {
        // The last colon splits, so "a:b:3" names "a:b" with save 3; with no colon the whole text
        // is the name and the save is 0.
        const int colon = pick.lastIndexOf(':');
        PickWatcher* watcher = new PickWatcher(frame, pick.left(colon), pick.mid(colon + 1).toInt());
        // Owned by the application, so it lasts as long as the event filter is installed.
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
}
