// The snapshot browser, the settings dialog and the trace switches in real
// windows under an X server, opened and used with the real pointer
// (xdotool): the first two from the main window's menus, the trace switches
// through the window's command (no menu entry leads there). The screen is
// read back; the snapshot thumbnails must show the snapshots' colours.
// Screenshots of each dialog stay in the directory given as argument.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "IconBox.h"
#include "ImageFrame.h"
#include "ImageInfo.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScrollIconBox.h"
#include "SettingsBox.h"
#include "SnapshotBox.h"
#include "Tracer.h"
#include "TracerBox.h"
#include "XDriver.h"

namespace {
constexpr Pixel k_BeachColour = 0x2060C0;
constexpr Pixel k_SeaColour = 0x30A050;

// Some modules to switch, whatever else the program registers.
Tracer g_Alpha("ShellDialogsUnderXAlpha");
Tracer g_Beta("ShellDialogsUnderXBeta");

// The screen is read until it shows what is expected or the deadline passed.
bool ScreenShowsThat(const std::function<bool(const QImage&)>& shows, const QString& name)
{
    if (ScreenShows([&](const QImage& shot) { return shows(shot) ? 0 : 1; }, name))
        return true;
    Fail("the screen never showed " + name);
    return false;
}

// What the screen shows of a part of a widget.
QImage Part(const QImage& shot, QWidget* widget, QRect local)
{
    return shot.copy(QRect(widget->mapToGlobal(local.topLeft()), local.size()));
}

// Waits until the screen shows the part of the widget as the widget draws
// it now, and gives the screen's pixels: a picture taken before the X
// server caught up would make any later one look changed.
QImage ShownAsDrawn(QWidget* widget, QRect local, const QString& name)
{
    QImage shown;
    ScreenShowsThat([&](const QImage& shot) {
        shown = Part(shot, widget, local);
        // Drawn by its window, so that the background behind it is there too.
        QWidget* top = widget->window();
        const QRect inTop(widget->mapTo(top, local.topLeft()), local.size());
        return shown == top->grab(inTop).toImage().convertToFormat(QImage::Format_RGB32);
    }, name);
    return shown;
}

// The middle of a thumbnail's picture: a 64 x 48 image fills the cell's
// picture box (94 x 80) across, so this point lies inside it.
Pixel ThumbnailCentre(const QImage& shot, IconBox* grid, int index)
{
    const int columns = grid->GetColumns();
    const QPoint p = grid->mapToGlobal(QPoint(index % columns * 100 + 47, index / columns * 100 + 40));
    return shot.pixel(p) & 0xFFFFFF;
}

void SnapshotOf(MainFrame* window, Pixel colour, const QString& name)
{
    PixelBuffer* image = new PixelBuffer(64, 48, 32, true, true, true);
    image->Clean(colour);
    window->GetImageFrame()->ReplacePixelbuffer(image);
    window->GetImageInfo()->SetImageName(name);
    window->SnapshotPressed();
}

void SnapshotBrowser(ApplicationFrame& frame, MainFrame* window)
{
    SnapshotOf(window, k_SeaColour, "sea");
    SnapshotOf(window, k_BeachColour, "beach");
    window->GetSnapshotBox()->SetImageName("beach");

    if (!ChooseMenuEntry(window->menuBar(), "File", "Snapshots"))
        return;
    SnapshotBox* box = window->GetSnapshotBox();
    if (!WaitFor([box] { return box->isVisible() && QTest::qWaitForWindowExposed(box, 0); }, "the snapshot browser"))
        return;
    QUFileIconWidget* browser = box->GetBrowser();
    IconBox* grid = browser->GetIconBox()->GetIconBox();
    WaitFor([browser] { return browser->GetNumberOfPendingIcons() == 0; }, "the thumbnails");
    if (box->windowTitle() != "Snapshots for beach" || browser->GetNumberOfFiles() != 1)
        Fail(QString("the browser shows %1 files under \"%2\"").arg(browser->GetNumberOfFiles()).arg(box->windowTitle()));
    ScreenShowsThat([&](const QImage& shot) { return ThumbnailCentre(shot, grid, 0) == k_BeachColour; }, "snapshots-beach");

    QCheckBox* all = box->GetAllSnapshotsBox();
    const bool allBefore = all->isChecked();
    if (!ClickUntil(all, QPoint(8, all->height() / 2), [&] { return all->isChecked() != allBefore; },
                    "\"All Snapshots\" to switch"))
        return;
    if (!WaitFor([browser] { return browser->GetNumberOfFiles() == 2; }, "all snapshots"))
        return;
    WaitFor([browser] { return browser->GetNumberOfPendingIcons() == 0; }, "the thumbnails");
    if (box->windowTitle() != "All Snapshots")
        Fail("the caption reads " + box->windowTitle());
    // Taken in the same second, the two may come in either order.
    auto colourOf = [browser](int index) {
        return browser->GetEntry(index)->m_qs_Name.startsWith("sea-") ? k_SeaColour : k_BeachColour;
    };
    if (colourOf(0) == colourOf(1))
        Fail("the browser does not list one snapshot of each image");
    ScreenShowsThat([&](const QImage& shot) {
        return ThumbnailCentre(shot, grid, 0) == colourOf(0) && ThumbnailCentre(shot, grid, 1) == colourOf(1);
    }, "snapshots-all");

    // A double click opens the snapshot in a new window.
    if (ClickUntil(grid, QPoint(50, 40), [&frame] { return frame.GetNumberOfMainFrames() == 2; },
                   "the snapshot's window", 1, 2)) {
        MainFrame* opened = frame.GetMainFrame(1);
        PixelBuffer* image = opened->GetImageFrame()->GetActualPixelBuffer();
        if (image->GetWidth() != 64 || (image->Get(10, 10) & 0xFFFFFF) != colourOf(0))
            Fail("the opened window does not show the snapshot chosen");
        frame.RemoveMainFrame(opened);
        delete opened;
    }
    box->hide();
}

void SettingsDialog(ApplicationFrame& frame, MainFrame* window)
{
    if (!ChooseMenuEntry(window->menuBar(), "Options", "Settings"))
        return;
    SettingsBox* box = frame.GetSettingsBox();
    if (!WaitFor([box] { return box->isVisible() && QTest::qWaitForWindowExposed(box, 0); }, "the settings dialog"))
        return;
    QTabBar* tabs = box->GetTabWidget()->tabBar();
    if (!ClickUntil(tabs, tabs->tabRect(3).center(), [tabs] { return tabs->currentIndex() == 3; },
                    "the tab \"Automatic Save\"")
        || !WaitFor([box] { return box->GetAutosaveEnabled()->isVisible(); }, "the page \"Automatic Save\""))
        return;
    QCheckBox* enabled = box->GetAutosaveEnabled();
    const QRect mark(0, 0, 20, enabled->height());
    const QImage ticked = ShownAsDrawn(enabled, mark, "settings-ticked");
    ClickUntil(enabled, QPoint(8, enabled->height() / 2), [enabled] { return !enabled->isChecked(); },
               "\"Enabled\" to be unticked");
    ClickButton(box->GetApplyButton());
    const QString file = QDir::homePath() + "/.Tessel.rc";
    WaitFor([file] {
        QFile settings(file);
        return settings.open(QIODevice::ReadOnly) && settings.readAll().contains("AutosaveEnabled=0\n");
    }, "the settings file to hold the new value");
    if (ShownAsDrawn(enabled, mark, "settings") == ticked)
        Fail("the unticked box shows as the ticked one did");
    ClickButton(box->GetCloseButton());
    WaitFor([box] { return !box->isVisible(); }, "the settings dialog to close");
}

void TraceSwitches(MainFrame* window)
{
    window->TracerBoxMenu();
    TracerBox* box = window->findChild<TracerBox*>();
    if (!box || !WaitFor([box] { return box->isVisible() && QTest::qWaitForWindowExposed(box, 0); }, "the trace switches"))
        return;
    QTreeWidget* list = box->GetListView();
    // The first row's check mark, as the screen shows it before and after.
    QRect mark;
    if (list->topLevelItemCount() > 0)
        mark = list->visualItemRect(list->topLevelItem(0));
    mark.setWidth(24);
    const QImage unticked = ShownAsDrawn(list->viewport(), mark, "trace-switches-off");
    ClickButton(box->GetEnableAllButton());
    WaitFor([list] {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) != Qt::Checked)
                return false;
        return list->topLevelItemCount() > 0;
    }, "every module to be ticked");
    if (!g_Alpha.TraceActive() || !g_Beta.TraceActive())
        Fail("\"Enable All\" left a module switched off");
    if (ShownAsDrawn(list->viewport(), mark, "trace-switches") == unticked)
        Fail("the ticked module shows as the unticked one did");
    ClickButton(box->GetNoOutputButton());
    WaitFor([] { return !g_Alpha.TraceActive() && !g_Beta.TraceActive(); }, "\"No Output\"");
    box->hide();
}
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    {
        ApplicationFrame frame(&application);
        frame.SetTerminateHandler([] {});
        MainFrame* window = new MainFrame(nullptr, &application, &frame);
        frame.AddMainFrame(window);
        window->move(0, 0);
        window->show();
        if (!QTest::qWaitForWindowExposed(window, 30000)) {
            std::fprintf(stderr, "the window was never shown\n");
            return 1;
        }
        SnapshotBrowser(frame, window);
        window->raise();
        SettingsDialog(frame, window);
        TraceSwitches(window);
        for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete frame.GetMainFrame(i);
    }
    return FinishUnderX("snapshot browser, settings and trace switches under X");
}
