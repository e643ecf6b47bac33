/*
 * Runs one image window: an ImageFrame that owns the view and the shared GlobalStorage, an Undo
 * history, a table-driven set of panels, menus, a toolbar and key shortcuts. Each change reaches
 * the window as an "ImageChanged" message, which marks it modified and pushes the image into Undo
 * through DoChangedProcessing, as loads and new images also do. Files open through OpenFile and
 * save through SaveFile, and a document carries a window section that WriteFile and LoadFile build
 * from the panel table in place order. Closing asks first, hides the window and deletes it from
 * the event loop.
 */
#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

#include "AboutBox.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Autosave.h"
#include "AutosaveBox.h"
#include "DrawingArea.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "FixedRotation.h"
#include "GlobalStorage.h"
#include "Hardcopy.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "ImageDropTarget.h"
#include "ImageInfoBox.h"
#include "MessageServer.h"
#include "NewImageBox.h"
#include "ObjectModeStart.h"
#include "PictureUpdateConnection.h"
#include "PixelBuffer.h"
#include "QUToolButton.h"
#include "QtUtility.h"
#include "Selection.h"
#include "SnapshotBox.h"
#include "PlaceLock.h"
#include "StagingName.h"
#include "StatusBar.h"
#include "TesselFileWriter.h"
#include "TracerBox.h"
#include "Undo.h"
#include "Zoom.h"
#include "ZoomSteps.h"

namespace {
// Shared by all windows and read only while a window is built; with none set, the factory rows of
// the table stay null and only the shell's own dialogs exist.
PanelFactory* g_p_PanelFactory = nullptr;

// The last structure of the window's document section, after the panels'.
const char* const k_ImageInfoSection = "ImageInfo";

// Makers for the shell's own dialogs, used whether or not a factory is set; only the image
// information box takes the storage.
QWidget* MakeTracerBox(MainFrame* window, GlobalStorage*) { return new TracerBox(window, nullptr); }
QWidget* MakeAboutBox(MainFrame* window, GlobalStorage*) { return new AboutBox(window); }
QWidget* MakeSnapshotBox(MainFrame* window, GlobalStorage*) { return new SnapshotBox(window); }
QWidget* MakeImageInfoBox(MainFrame* window, GlobalStorage* storage) { return new ImageInfoBox(window, storage); }
} // namespace

// The window's panels in the order they are built and deleted: the
// factory's kinds, with the shell's own dialogs among them. A panel with a
// section name keeps its settings under that name in the window's document
// section, at its place there; the image information comes after them.
const MainFrame::PanelRow MainFrame::s_PanelRows[] = {
    {&MainFrame::m_p_ColorSelectBox, PanelFactory::ColorSelectPanel, nullptr, "ColorSelectBox", 2},
    {&MainFrame::m_p_ManipulationBox, PanelFactory::ManipulationPanel, nullptr, nullptr, -1},
    {&MainFrame::m_p_RotationBox, PanelFactory::RotationPanel, nullptr, "RotationBox", 7},
    {&MainFrame::m_p_ZoomBox, PanelFactory::ZoomPanel, nullptr, nullptr, -1},
    {&MainFrame::m_p_GraphikBox, PanelFactory::GraphikPanel, nullptr, "GraphikBox", 6},
    {&MainFrame::m_p_PaintBox, PanelFactory::PaintPanel, nullptr, "PaintBox", 5},
    {&MainFrame::m_p_TracerBox, ShellDialog, MakeTracerBox, nullptr, -1},
    {&MainFrame::m_p_FilterBox, PanelFactory::FilterPanel, nullptr, "FilterBox", 4},
    {&MainFrame::m_p_MaskBox, PanelFactory::MaskPanel, nullptr, nullptr, -1},
    {&MainFrame::m_p_AboutBox, ShellDialog, MakeAboutBox, nullptr, -1},
    {&MainFrame::m_p_GridBox, PanelFactory::GridPanel, nullptr, "GridBox", 1},
    {&MainFrame::m_p_TestObjectBox, PanelFactory::TestObjectPanel, nullptr, nullptr, -1},
    {&MainFrame::m_p_CorrectionBox, PanelFactory::CorrectionPanel, nullptr, "CorrectionBox", 8},
    {&MainFrame::m_p_RedEyeBox, PanelFactory::RedEyePanel, nullptr, "RedEyeBox", 3},
    {&MainFrame::m_p_MotiveBox, PanelFactory::MotivePanel, nullptr, "MotiveBox", 0},
    {&MainFrame::m_p_BlendBox, PanelFactory::BlendPanel, nullptr, "BlendBox", 9},
    {&MainFrame::m_p_EffectBox, PanelFactory::EffectPanel, nullptr, "EffectBox", 10},
    {&MainFrame::m_p_SnapshotBox, ShellDialog, MakeSnapshotBox, nullptr, -1},
    {&MainFrame::m_p_ImageInfoBox, ShellDialog, MakeImageInfoBox, nullptr, -1},
};

// Linear search for the row kept at a section place. The places used in the table are 0 to 10,
// each used once, so WriteFile's count from 0 first gets null at 11; a row without a section name
// is never returned.
const MainFrame::PanelRow* MainFrame::SectionRowAt(int place)
{
    for (const PanelRow& row : s_PanelRows)
        if (row.section && row.sectionPlace == place)
            return &row;
    return nullptr;
}

PanelFactory* MainFrame::SetPanelFactory(PanelFactory* factory)
{
    // Returns the factory it replaces so a caller can put it back; windows already built keep the
    // panels they got.
    return std::exchange(g_p_PanelFactory, factory);
}

PanelFactory* MainFrame::GetPanelFactory()
{
    return g_p_PanelFactory;
}

MainFrame::MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName("MainFrameFrame");
    // Whatever image the view starts with is handed to Undo as the first state.
    CreateSimple(application, frame);
    DoChangedProcessing();
}

MainFrame::MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame, int width, int height)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName("MainFrameFrame");
    CreateSimple(application, frame);
    // The new buffer reaches the view before the undo push below, so the first undo state is this
    // 32-bit image, not the view's starting one.
    m_p_ImageFrame->ReplacePixelbuffer(new PixelBuffer(width, height, 32, true, true, true));
    DoChangedProcessing();
}

MainFrame::~MainFrame()
{
    // The autosave timer stops before the Autosave it drives is deleted, and the message receiver
    // is removed so no "ImageChanged" call reaches a window being torn down.
    if (m_i_TimerId)
        killTimer(m_i_TimerId);
    delete m_p_Autosave;
    m_p_Autosave = nullptr;
    LeaveParentPicture();
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->RemoveMessageReceiver(this);

    // The panels go before the view: they hold its record and are
    // registered with its message bus. Their positions are recorded as
    // they are deleted.
    for (const PanelRow& row : s_PanelRows) {
        // Deleting a QObject removes it from its parent's children, so the window's own child
        // cleanup cannot delete a panel a second time; the field is nulled so nothing reaches a
        // freed panel.
        delete (this->*row.field);
        this->*row.field = nullptr;
    }

    delete m_p_Undo;
    m_p_Undo = nullptr;
    // The storage belongs to the view, so its undo and status bar entries are cleared while the
    // view still exists; the status bar object is kept aside and deleted after the view.
    StatusBar* status = nullptr;
    if (m_p_GlobalStorage) {
        m_p_GlobalStorage->m_p_Undo = nullptr;
        status = m_p_GlobalStorage->m_p_StatusBar;
        m_p_GlobalStorage->m_p_StatusBar = nullptr;
    }
    delete m_p_ImageFrame; // with its record and image
    m_p_ImageFrame = nullptr;
    // The storage went with the view; the pointer is nulled so it does not dangle.
    m_p_GlobalStorage = nullptr;
    delete status;
}

QWidget* MainFrame::GetPanel(PanelFactory::PanelKind kind) const
{
    // Only the factory's kinds are searched; the first row of the kind gives its field, which is
    // null when the factory built no such panel.
    if (kind < 0 || kind >= PanelFactory::NumberOfPanels)
        return nullptr;
    for (const PanelRow& row : s_PanelRows)
        if (row.kind == kind)
            return this->*row.field;
    return nullptr;
}

ImageInfoBox* MainFrame::GetImageInfoBox() const
{
    // The field is typed QWidget; its row's maker always builds an ImageInfoBox, so the cast
    // holds.
    return static_cast<ImageInfoBox*>(m_p_ImageInfoBox);
}

SnapshotBox* MainFrame::GetSnapshotBox() const
{
    return static_cast<SnapshotBox*>(m_p_SnapshotBox);
}

void MainFrame::CreateSimple(QApplication* application, ApplicationFrame* frame)
{
    setWindowTitle("Tessel");
    if (g_Application && g_Application->m_p_IconLibrary) {
        const std::unique_ptr<QPixmap> icon(
            g_Application->m_p_IconLibrary->GetPixmap("Tessel", IconLibrary::KeyColor));
        if (icon)
            setWindowIcon(QIcon(*icon));
    }
    setIconSize(QSize(32, 32));

    m_qs_Filename.clear();
    m_ImageInfo.Clear();
    m_ImageInfo.SetImageName("default");
    m_p_ParentLink = nullptr;
    m_p_ApplicationFrame = frame;

    m_p_Toolbar = new QToolBar("System", this);
    m_p_Toolbar->setObjectName("MainFrameToolbar");
    addToolBar(m_p_Toolbar);

    // The view comes first: the storage that every later step registers in is its own.
    m_p_ImageFrame = new ImageFrame(this, application, nullptr, 0, 0, 0);
    m_p_GlobalStorage = m_p_ImageFrame->GetGlobalStorage();
    connect(m_p_ImageFrame, &ImageFrame::UndoClicked, this, &MainFrame::UndoButtonPressed);

    m_DragAndDrop.SetAcceptType(DragAndDropFilename | DragAndDropImage);
    setAcceptDrops(true);

    // Undo is registered in the storage before the panels are built, since they are given that
    // storage.
    m_p_Undo = new Undo(this, nullptr);
    m_p_GlobalStorage->m_p_Undo = m_p_Undo;

    CreatePanels();
    setCentralWidget(m_p_ImageFrame);
    CreateMenu();

    m_p_GlobalStorage->m_p_StatusBar = new StatusBar(statusBar());
    m_p_GlobalStorage->m_p_Application = application;

    // Comes after CreateMenu: the SetUndoMenu call at its end needs the undo action, the view and
    // Undo to be in place already.
    CreateToolButtons();
    connect(m_p_Undo, &Undo::IconSelected, this, &MainFrame::UndoIconSelected);
    // The information box always exists, because its table row has a maker, so this connection
    // always has a sender.
    connect(GetImageInfoBox(), &ImageInfoBox::InformationChanged, this, &MainFrame::ImageInformationChanged);
    // The window itself is the receiver pointer handed back to OnMessageReceiveCB.
    m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, this, "ImageChanged");

    resize(400, 500);
    CreateKeys();

    m_p_Autosave = new Autosave(this);
    // One tick a second; the id is kept so timerEvent can tell this timer from any other.
    m_i_TimerId = startTimer(1000);

    UpdateImageSize();
    // The fields start from the cleared record named "default".
    GetImageInfoBox()->SetImageInfo(&m_ImageInfo);
}

void MainFrame::CreatePanels()
{
    // Rows with a maker are shell dialogs and are built even with no factory; factory panels start
    // hidden. A missing factory or a null result leaves the field null, and ShowPanel and every
    // dynamic_cast used here accept that.
    for (const PanelRow& row : s_PanelRows) {
        QWidget* panel = nullptr;
        if (row.make) {
            panel = row.make(this, m_p_GlobalStorage);
        } else if (g_p_PanelFactory) {
            panel = g_p_PanelFactory->CreatePanel(row.kind, this, m_p_GlobalStorage);
            if (panel)
                panel->hide();
        }
        this->*row.field = panel;
    }
}

void MainFrame::CreateToolButtons()
{
    // Order matters: SetUndoMenu takes index 0 as the undo button and index 1 as the redo button.
    // The tips are only marked for translation here, and tr translates them when the buttons are
    // made.
    const struct { const char* icon; const char* tip; void (MainFrame::*slot)(); } buttons[NumberOfToolButtons] = {
        {"Undo", QT_TR_NOOP("Undo"), &MainFrame::UndoButtonPressed},
        {"Redo", QT_TR_NOOP("Redo"), &MainFrame::RedoButtonPressed},
        {"ColorSelect", QT_TR_NOOP("Color Selection"), &MainFrame::ColorSelectMenu},
        {"ZoomIn", QT_TR_NOOP("Zoom In"), &MainFrame::ZoomInAccelPressed},
        {"ZoomOut", QT_TR_NOOP("Zoom Out"), &MainFrame::ZoomOutAccelPressed},
        {"Snapshot", QT_TR_NOOP("Snapshot"), &MainFrame::SnapshotPressed},
        {"Hardcopy", QT_TR_NOOP("Grab Image"), &MainFrame::HardcopyPressed}};
    for (int i = 0; i < NumberOfToolButtons; ++i) {
        m_p_ToolButtons[i] = new QUToolButton(m_p_Toolbar, buttons[i].icon, tr(buttons[i].tip), 0);
        m_p_Toolbar->addWidget(m_p_ToolButtons[i]);
        // Connected to pressed, so a button acts as soon as it goes down, not on release.
        connect(m_p_ToolButtons[i], &QToolButton::pressed, this, buttons[i].slot);
    }
    SetUndoMenu();
}

void MainFrame::CreateKeys()
{
    // "<" and ">" are typed with Shift on most layouts, and the key then
    // arrives with the Shift modifier: both forms are bound.
    const struct { QKeyCombination key; void (MainFrame::*slot)(); } keys[] = {
        {Qt::Key_Less, &MainFrame::ZoomOutAccelPressed}, {Qt::Key_Greater, &MainFrame::ZoomInAccelPressed},
        {Qt::SHIFT | Qt::Key_Less, &MainFrame::ZoomOutAccelPressed},
        {Qt::SHIFT | Qt::Key_Greater, &MainFrame::ZoomInAccelPressed},
        {Qt::Key_7, &MainFrame::RotateLeftPressed},      {Qt::Key_8, &MainFrame::Rotate180Pressed},
        {Qt::Key_9, &MainFrame::RotateRightPressed},     {Qt::Key_Up, &MainFrame::KeyUpPressed},
        {Qt::Key_Down, &MainFrame::KeyDownPressed},      {Qt::Key_Left, &MainFrame::KeyLeftPressed},
        {Qt::Key_Right, &MainFrame::KeyRightPressed}};
    // Each shortcut is a child of the window and lives as long as it does; the list keeps them
    // reachable.
    for (const auto& k : keys) {
        QShortcut* shortcut = new QShortcut(QKeySequence(k.key), this);
        connect(shortcut, &QShortcut::activated, this, k.slot);
        m_l_Keys.append(shortcut);
    }
}

void MainFrame::CreateMenu()
{
    m_p_NewImageMenu = new QMenu(tr("New Image"), this);
    m_p_NewImageMenu->addAction(tr("Load File"), this, &MainFrame::NewFileLoad);
    m_p_NewImageMenu->addAction(tr("Create Empty"), this, &MainFrame::NewFileBlank);

    m_p_FileMenu = new QMenu(tr("File"), this);
    m_p_FileMenu->addMenu(m_p_NewImageMenu);
    m_p_FileMenu->addSeparator();
    m_p_FileMenu->addAction(tr("Load Image"), this, qOverload<>(&MainFrame::LoadFile));
    m_p_FileMenu->addAction(tr("Save Image"), this, qOverload<>(&MainFrame::SaveFile));
    m_p_FileMenu->addSeparator();
    m_p_FileMenu->addAction(tr("Snapshots"), this, &MainFrame::SnapshotBoxMenu);
    // Checked once, while the menu is built: a window made while no autosaved images are listed
    // never gets this item.
    if (m_p_ApplicationFrame && m_p_ApplicationFrame->GetAutosaveBox()
        && m_p_ApplicationFrame->GetAutosaveBox()->GetNumberOfListed() > 0)
        m_p_FileMenu->addAction(tr("Automatic saved Images"), this, &MainFrame::AutosaveBoxMenu);
    m_p_FileMenu->addSeparator();
    m_p_FileMenu->addAction(tr("Close Image"), this, &MainFrame::CloseFile);
    m_p_FileMenu->addSeparator();
    m_p_FileMenu->addAction(tr("Exit All"), this, &MainFrame::ExitFile);

    m_p_WorkMenu = new QMenu(tr("Work"), this);
    m_p_WorkMenu->addAction(tr("Manipulate"), this, &MainFrame::ManipulationBoxMenu);
    m_p_WorkMenu->addAction(tr("Rotate"), this, &MainFrame::RotationBoxMenu);
    m_p_WorkMenu->addAction(tr("Graphic"), this, &MainFrame::GraphikBoxMenu);
    m_p_WorkMenu->addAction(tr("Paint"), this, &MainFrame::PaintBoxMenu);
    m_p_WorkMenu->addAction(tr("Filter"), this, &MainFrame::FilterBoxMenu);
    m_p_WorkMenu->addAction(tr("Correction"), this, &MainFrame::CorrectionBoxMenu);
    m_p_WorkMenu->addAction(tr("Red Eye Reduction"), this, &MainFrame::RedEyeBoxMenu);
    m_p_WorkMenu->addAction(tr("Motive"), this, &MainFrame::MotiveBoxMenu);
    m_p_WorkMenu->addAction(tr("Blend"), this, &MainFrame::BlendBoxMenu);
    m_p_WorkMenu->addAction(tr("Effects"), this, &MainFrame::EffectBoxMenu);

    m_p_ViewMenu = new QMenu(tr("View"), this);
    m_p_ViewMenu->addAction(tr("Zoom"), this, &MainFrame::ZoomBoxMenu);
    m_p_ViewMenu->addAction(tr("Mask"), this, &MainFrame::MaskBoxMenu);
    m_p_ViewMenu->addAction(tr("Color Selection"), this, &MainFrame::ColorSelectMenu);
    m_p_ViewMenu->addAction(tr("Grid"), this, &MainFrame::GridBoxMenu);
    m_p_ViewMenu->addSeparator();
    m_p_ViewMenu->addAction(tr("Image Details"), this, &MainFrame::ImageInfoBoxMenu);

    m_p_OptionsMenu = new QMenu(tr("Options"), this);
    m_p_OptionsMenu->addAction(tr("Settings"), this, &MainFrame::SettingsMenu);

    m_p_UndoMenu = new QMenu(tr("Undo"), this);
    // Kept so SetUndoMenu can retitle and enable this item as Undo, Redo or a disabled "----".
    m_p_UndoAction = m_p_UndoMenu->addAction(tr("Undo"), this, &MainFrame::UndoMenu);
    m_p_UndoMenu->addAction(tr("Show Undo Buffers"), this, &MainFrame::UndoSelectionMenu);

    m_p_HelpMenu = new QMenu(tr("Help"), this);
    m_p_HelpMenu->addAction(tr("About Tessel"), this, &MainFrame::About);

    // The menu bar shows the menus in the order of this list.
    for (QMenu* menu : {m_p_FileMenu, m_p_WorkMenu, m_p_ViewMenu, m_p_OptionsMenu, m_p_UndoMenu, m_p_HelpMenu})
        menuBar()->addMenu(menu);
}

QUToolButton* MainFrame::GetToolButton(int index) const
{
    return index >= 0 && index < NumberOfToolButtons ? m_p_ToolButtons[index] : nullptr;
}

QApplication* MainFrame::GetApplication() const
{
    return m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Application : nullptr;
}

void MainFrame::AddToToolbar(QWidget* widget)
{
    if (widget)
        m_p_Toolbar->addWidget(widget);
}

// ---- events

void MainFrame::timerEvent(QTimerEvent* event)
{
    // Timers other than the autosave one go to the base class.
    if (event->timerId() != m_i_TimerId) {
        QMainWindow::timerEvent(event);
        return;
    }
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    // A tick that comes while a selection is in progress is skipped entirely; the next tick tries
    // again.
    if (selection && selection->IsInSelection())
        return;
    if (m_p_Autosave)
        m_p_Autosave->TimerEvent();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    // The window is deleted from the event loop, not inside its own handler.
    event->ignore();
    // Either the user cancels, or ScheduleClose hides the window and deletes it later; the ignored
    // event keeps Qt from closing it meanwhile.
    CloseFile();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_DragAndDrop.IsEventAcceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainFrame::dragMoveEvent(QDragMoveEvent*)
{
}

void MainFrame::dropEvent(QDropEvent* event)
{
    // A filename opens in this window with its document section, and an image goes to the motive
    // panel; any other type does nothing and leaves the event unaccepted.
    const int type = m_DragAndDrop.GetEventType(event);
    if (type == DragAndDropFilename) {
        const QString name = m_DragAndDrop.GetFilename(event);
        if (name.isEmpty())
            return;
        LoadWithSection(name);
        event->acceptProposedAction();
    } else if (type == DragAndDropImage) {
        std::unique_ptr<PixelBuffer> image(m_DragAndDrop.GetPixelBuffer(event));
        if (!image)
            return;
        DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea;
        // The drop point goes from window coordinates through global ones into the drawing area's
        // own; Zoom then turns it into a pixel position in the image.
        const QPoint local = area->mapFromGlobal(mapToGlobal(event->position().toPoint()));
        int x = 0;
        int y = 0;
        m_p_GlobalStorage->m_p_Zoom->GetBufferCoordinate(local.x(), local.y(), x, y);
        // Only a motive panel that takes drops gets the image; otherwise the unique_ptr frees it
        // on return, and the drop is still accepted.
        if (ImageDropTarget* target = dynamic_cast<ImageDropTarget*>(m_p_MotiveBox)) {
            ShowPanel(m_p_MotiveBox);
            target->AddImageToWorkArea(image.release(), x, y);
        }
        event->acceptProposedAction();
    }
}

// ---- closing

bool MainFrame::ConfirmClose()
{
    // An unmodified image closes without asking. Discard returns true, Save does so only when the
    // save succeeded, and Cancel or Escape returns false; a save dialog cancelled by the user also
    // counts as failure.
    if (!m_b_Modified)
        return true;
    QMessageBox box(this);
    box.setWindowTitle(tr("Tessel: Close Image"));
    box.setText(tr("The image has been changed since it was loaded or saved. Save it?"));
    QPushButton* save = box.addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard)
        return true;
    if (box.clickedButton() == save)
        return AskAndSave() == 0;
    return false;
}

void MainFrame::ScheduleClose()
{
    // A second close while one is pending does nothing, so the window is never deleted twice.
    if (m_b_Closing)
        return;
    m_b_Closing = true;
    hide();
    // The deletion waits for the event loop, so no handler of this window is still on the stack;
    // the QPointer turns the callback into nothing if the window was deleted some other way
    // meanwhile.
    QPointer<MainFrame> self(this);
    ApplicationFrame* frame = m_p_ApplicationFrame;
    QTimer::singleShot(0, [self, frame]() {
        if (!self)
            return;
        if (frame)
            frame->CloseMainFrame(self.data());
        else
            delete self.data();
    });
}

void MainFrame::CloseFile()
{
    if (m_b_Closing || !ConfirmClose())
        return;
    ScheduleClose();
}

void MainFrame::ExitFile()
{
    if (m_p_ApplicationFrame)
        m_p_ApplicationFrame->ExitCall(this);
}

// ---- panels and dialogs

void MainFrame::ShowPanel(QWidget* panel)
{
    if (panel)
        panel->show();
}

void MainFrame::About() { ShowPanel(m_p_AboutBox); }
void MainFrame::ManipulationBoxMenu() { ShowPanel(m_p_ManipulationBox); }
void MainFrame::RotationBoxMenu() { ShowPanel(m_p_RotationBox); }
void MainFrame::GraphikBoxMenu() { ShowPanel(m_p_GraphikBox); }
void MainFrame::PaintBoxMenu() { ShowPanel(m_p_PaintBox); }
void MainFrame::ZoomBoxMenu() { ShowPanel(m_p_ZoomBox); }
void MainFrame::ColorSelectMenu() { ShowPanel(m_p_ColorSelectBox); }
void MainFrame::FilterBoxMenu() { ShowPanel(m_p_FilterBox); }
void MainFrame::MaskBoxMenu() { ShowPanel(m_p_MaskBox); }
void MainFrame::GridBoxMenu() { ShowPanel(m_p_GridBox); }
void MainFrame::CorrectionBoxMenu() { ShowPanel(m_p_CorrectionBox); }
void MainFrame::MotiveBoxMenu() { ShowPanel(m_p_MotiveBox); }
void MainFrame::EffectBoxMenu() { ShowPanel(m_p_EffectBox); }
void MainFrame::SnapshotBoxMenu() { ShowPanel(m_p_SnapshotBox); }
void MainFrame::ImageInfoBoxMenu() { ShowPanel(m_p_ImageInfoBox); }
void MainFrame::TestObjectBoxMenu() { ShowPanel(m_p_TestObjectBox); }

void MainFrame::ShowAndStartPanel(QWidget* panel)
{
    ShowPanel(panel);
    // Panels that start an object mode are also activated; any other panel is only shown.
    if (ObjectModeStart* start = dynamic_cast<ObjectModeStart*>(panel))
        start->DoActivate();
}

void MainFrame::RedEyeBoxMenu() { ShowAndStartPanel(m_p_RedEyeBox); }
void MainFrame::BlendBoxMenu() { ShowAndStartPanel(m_p_BlendBox); }

void MainFrame::SettingsMenu()
{
    if (m_p_ApplicationFrame)
        m_p_ApplicationFrame->OpenSettingsBox();
}

void MainFrame::AutosaveBoxMenu()
{
    if (g_Application && g_Application->m_p_ApplicationFrame)
        ShowPanel(g_Application->m_p_ApplicationFrame->GetAutosaveBox());
}

void MainFrame::TracerBoxMenu()
{
    // The tracer reloads each time, before it is shown.
    if (m_p_TracerBox)
        static_cast<TracerBox*>(m_p_TracerBox)->Reload();
    ShowPanel(m_p_TracerBox);
}

void MainFrame::HardcopyPressed()
{
    Hardcopy hardcopy(m_p_GlobalStorage);
    hardcopy.DoHardcopy();
}

// ---- undo

void MainFrame::SetUndoMenu()
{
    QString text;
    bool enabled = true;
    // Undo comes before Redo for the menu text: after undoing the only step, the item reads
    // "Redo", and the toolbar enables Redo but not Undo. With neither possible, the item reads
    // "----" and is disabled.
    if (m_p_Undo->IsUndoPossible()) {
        text = tr("Undo");
    } else if (m_p_Undo->IsRedoPossible()) {
        text = tr("Redo");
    } else {
        text = "----";
        enabled = false;
    }
    m_p_ImageFrame->SetUndoText(text);
    if (m_p_UndoAction) {
        m_p_UndoAction->setText(text);
        m_p_UndoAction->setEnabled(enabled);
    }
    if (m_p_ToolButtons[0])
        m_p_ToolButtons[0]->setEnabled(m_p_Undo->IsUndoPossible());
    if (m_p_ToolButtons[1])
        m_p_ToolButtons[1]->setEnabled(m_p_Undo->IsRedoPossible());
}

void MainFrame::RunUndoStep(int step, int index)
{
    bool sizeChanged = false;
    // A reference to the storage's own pointer, so DoUndo and DoRedo can change the buffer the
    // storage holds.
    PixelBuffer*& image = m_p_GlobalStorage->m_p_PixelBuffer;
    // Back and forward run only when possible, while a jump runs with the given index unchecked;
    // any other case returns before the window is marked modified.
    if (step == UndoStepBack && m_p_Undo->IsUndoPossible())
        m_p_Undo->DoUndo(image, sizeChanged);
    else if (step == UndoStepForward && m_p_Undo->IsRedoPossible())
        m_p_Undo->DoRedo(image, sizeChanged);
    else if (step == UndoStepJump)
        m_p_Undo->DoUndo(image, sizeChanged, index);
    else
        return;
    // Any step marks the image changed, even one that returns to the loaded state.
    m_b_Modified = true;
    if (sizeChanged) {
        // The view tells of the new size, and so does the window: receivers
        // hear it twice. The view goes back to the top-left corner, so it is
        // drawn only then, with what lay beyond the old image's edge erased.
        m_p_ImageFrame->ChangeImageDimensions();
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageResize", nullptr);
        m_p_ImageFrame->RedrawAll(true);
    } else {
        m_p_ImageFrame->RedrawAll(false);
    }
    SetUndoMenu();
    UpdateImageSize();
}

void MainFrame::UndoButtonPressed()
{
    RunUndoStep(UndoStepBack, 0);
}

void MainFrame::RedoButtonPressed()
{
    RunUndoStep(UndoStepForward, 0);
}

void MainFrame::UndoMenu()
{
    // One item both ways: it undoes while it can, and redoes only then.
    RunUndoStep(m_p_Undo->IsUndoPossible() ? UndoStepBack : UndoStepForward, 0);
}

void MainFrame::UndoIconSelected(int index)
{
    RunUndoStep(UndoStepJump, index);
}

void MainFrame::UndoSelectionMenu()
{
    m_p_Undo->ShowSelectionBox();
}

// ---- keys

void MainFrame::ZoomInAccelPressed()
{
    // The zoom keys act only through a zoom panel with steps; with none, a key does nothing.
    if (ZoomSteps* zoom = dynamic_cast<ZoomSteps*>(m_p_ZoomBox))
        zoom->ZoomInOneStep();
}

void MainFrame::ZoomOutAccelPressed()
{
    if (ZoomSteps* zoom = dynamic_cast<ZoomSteps*>(m_p_ZoomBox))
        zoom->ZoomOutOneStep();
}

void MainFrame::RotateImage(int degrees)
{
    // The rotation panel turns the image, and without one the keys do nothing; key 7 asks for 270
    // degrees, the same turn as 90 in the other direction.
    if (FixedRotation* rotation = dynamic_cast<FixedRotation*>(m_p_RotationBox))
        rotation->RotateFixedAngle(degrees);
}

void MainFrame::RotateLeftPressed() { RotateImage(270); }
void MainFrame::RotateRightPressed() { RotateImage(90); }
void MainFrame::Rotate180Pressed() { RotateImage(180); }

// The four flags are up, down, left and right, with one set per arrow key.
void MainFrame::KeyUpPressed() { m_p_ImageFrame->ScrollbarShortcut(true, false, false, false); }
void MainFrame::KeyDownPressed() { m_p_ImageFrame->ScrollbarShortcut(false, true, false, false); }
void MainFrame::KeyLeftPressed() { m_p_ImageFrame->ScrollbarShortcut(false, false, true, false); }
void MainFrame::KeyRightPressed() { m_p_ImageFrame->ScrollbarShortcut(false, false, false, true); }

// ---- change processing and image information

void* MainFrame::OnMessageReceiveCB(void* receiver, QString name, void* data)
{
    // Static bridge for the message server: receiver is the window registered in CreateSimple.
    return receiver ? static_cast<MainFrame*>(receiver)->OnMessageReceive(name, data) : nullptr;
}

void* MainFrame::OnMessageReceive(QString name, void*)
{
    // Only "ImageChanged" is registered and handled: the image is marked modified, its buffer is
    // pushed into Undo and the shown size is refreshed.
    if (name == "ImageChanged") {
        m_b_Modified = true;
        DoChangedProcessing();
        UpdateImageSize();
    }
    return nullptr;
}

void MainFrame::DoChangedProcessing()
{
    // Each change stores the current buffer as an undo state and then refreshes the undo item and
    // buttons.
    m_p_Undo->SaveBufferToUndo(m_p_ImageFrame->GetActualPixelBuffer());
    SetUndoMenu();
}

void MainFrame::UpdateImageSize()
{
    PixelBuffer* image = m_p_ImageFrame->GetActualPixelBuffer();
    if (image && m_p_ImageInfoBox)
        GetImageInfoBox()->SetSize(image->GetWidth(), image->GetHeight());
}

void MainFrame::TakeImageName(QString name, FileLoaderOptions* options)
{
    // A document fills the name from its own section while loading, so only an empty name takes
    // the file's name; this is how OpenInNewWindow keeps "default" for a plain image.
    if (m_ImageInfo.m_qs_ImageName.isEmpty())
        m_ImageInfo.SetImageName(FileLoader::GetPureName(name));
    // EXIF lines are taken only when the loader marked them valid; otherwise the earlier lines
    // stay.
    if (options && options->IsExifInfoValid())
        m_ImageInfo.SetExifInfo(options->GetExifInfo());
    GetSnapshotBox()->SetImageName(m_ImageInfo.m_qs_ImageName);
    GetImageInfoBox()->SetImageInfo(&m_ImageInfo);
    UpdateImageSize();
}

void MainFrame::ImageInformationChanged()
{
    const ImageInfo before = m_ImageInfo;
    GetImageInfoBox()->GetImageInfo(&m_ImageInfo);
    // Documents keep the information, so a change of it is a change to save.
    if (m_ImageInfo.m_qs_ImageName != before.m_qs_ImageName || m_ImageInfo.m_qs_Author != before.m_qs_Author
        || m_ImageInfo.m_qs_Comment != before.m_qs_Comment)
        m_b_Modified = true;
    // An emptied name leaves the snapshot box with the name it had.
    if (!m_ImageInfo.m_qs_ImageName.isEmpty())
        GetSnapshotBox()->SetImageName(m_ImageInfo.m_qs_ImageName);
}

// ---- loading

void MainFrame::ZoomToOne()
{
    // The zoom goes back to 1, and this is announced to the message server's receivers.
    m_p_ImageFrame->SetZoomFactor(1);
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ZoomChanged", nullptr);
}

void MainFrame::ShowLoadedImage(PixelBuffer* image, QString name)
{
    m_p_ImageFrame->ReplacePixelbuffer(image);
    ZoomToOne();
    DoChangedProcessing();
    // Cleared after the undo push, so a freshly loaded image counts as unchanged and closes
    // without asking.
    m_b_Modified = false;
    setWindowTitle(name);
}

void MainFrame::ReplaceNewImage(PixelBuffer* image, QString name)
{
    ShowLoadedImage(image, name);
    // Unlike ShowLoadedImage, this also makes the name the window's file for later saves.
    m_qs_Filename = name;
}

void MainFrame::ShowMadePicture(PixelBuffer* image, QString caption)
{
    m_p_ImageFrame->ReplacePixelbuffer(image);
    DoChangedProcessing();
    m_qs_Filename.clear();
    // A made picture has no file and counts as changed, so closing it asks whether to save.
    m_b_Modified = true;
    setWindowTitle(caption);
}

void MainFrame::ShowLoadFailure(QWidget* parent, QString name, const FileLoader& loader)
{
    // The name comes from outside: shown as text, never as markup. The box
    // does not block: a drop must return to its source, and at start-up the
    // window is not on the screen yet, so the box follows it there.
    QMessageBox* box = new QMessageBox(QMessageBox::Warning, tr("Tessel: Load Image"),
                                       tr("%1 could not be loaded: %2.").arg(name, loader.GetLoadFailureText()),
                                       QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself when closed. It is modal to its parent's window, or to the whole
    // application when there is no parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (parent && !parent->isVisible())
        QTimer::singleShot(0, box, &QWidget::show);
    else
        box->show();
}

// Opening a large document or photograph keeps the window busy for a
// moment: the user sees the wait cursor meanwhile.
static PixelBuffer* LoadWaiting(FileLoader& loader, const QString& name, FileLoaderOptions& options)
{
    // Scoped, so the wait cursor is taken down when the function returns.
    const QtUtility::WaitingCursor waiting;
    return loader.LoadFile(name, &options);
}

int MainFrame::LoadImage(QString name)
{
    // An empty name fails at once, without a message box.
    if (name.isEmpty())
        return -1;
    QString failure;
    if (!OpenFile(name, this, true, &failure)) {
        // The window stays an empty one, not named after the file, so that
        // nothing looks as if the file had opened.
        std::fprintf(stderr, "Tessel: cannot load %s: %s\n", name.toLocal8Bit().constData(),
                     failure.toLocal8Bit().constData());
        return -1;
    }
    return 0;
}

bool MainFrame::OpenFile(QString name, QWidget* reportTo, bool clearInformation, QString* failure)
{
    // Every way of opening a file comes here, so that a document always
    // brings its window section along: a later save writes what it holds,
    // never the panels' defaults. The section is read only when the image
    // loaded; the information is put back when nothing loaded.
    FileLoader loader(this);
    FileLoaderOptions options;
    // The options tell the loader which window the load is for.
    options.m_i_MainFrameValid = 1;
    options.m_p_MainFrame = this;
    // A copy of the record is kept so that a failed load puts it back, whether or not it was
    // cleared.
    const ImageInfo kept = m_ImageInfo;
    if (clearInformation)
        m_ImageInfo.Clear();
    PixelBuffer* image = LoadWaiting(loader, name, options);
    // A null buffer means failure: the record is restored, the reason is copied out when asked
    // for, and the box is shown to reportTo.
    if (!image) {
        m_ImageInfo = kept;
        if (failure)
            *failure = loader.GetLoadFailureText();
        ShowLoadFailure(reportTo, name, loader);
        return false;
    }
    // The buffer reaches the view before TakeImageName, which reads the new size.
    ShowLoadedImage(image, name);
    TakeImageName(name, &options);
    return true;
}

bool MainFrame::LoadWithSection(QString name)
{
    // The file name is recorded only after a successful load, so a failed one leaves the last file
    // as the save target.
    if (!OpenFile(name, this, true))
        return false;
    m_qs_Filename = name;
    return true;
}

QString MainFrame::AskForFileToLoad()
{
    FileLoader asker(this);
    return asker.AskForFilename(true, QString());
}

void MainFrame::LoadFile()
{
    const QString name = AskForFileToLoad();
    if (name.isEmpty())
        return;
    // An active selection ends only once a name was chosen, so a cancelled dialog leaves it
    // intact.
    if (m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection();
    LoadWithSection(name);
}

MainFrame* MainFrame::OpenInNewWindow(QString name, QApplication* application, ApplicationFrame* frame,
                                      QWidget* reportTo)
{
    // A window that kept its starting image name: a plain image file opens
    // as "default", a document with the name stored in it.
    std::unique_ptr<MainFrame> window(new MainFrame(nullptr, application, frame, 100, 100));
    // No window that could be taken for the file.
    if (!window->OpenFile(name, reportTo, false))
        return nullptr;
    // The window is registered and shown only after the file loaded; on failure the unique_ptr
    // deletes it unseen, and the failure box goes to reportTo instead.
    if (frame)
        frame->AddMainFrame(window.get());
    window->m_qs_Filename = name;
    window->show();
    return window.release();
}

void MainFrame::NewFileLoad()
{
    const QString name = AskForFileToLoad();
    if (name.isEmpty())
        return;
    OpenInNewWindow(name, GetApplication(), m_p_ApplicationFrame, this);
}

void MainFrame::NewFileBlank()
{
    bool accepted = false;
    int width = 0;
    int height = 0;
    {
        // The box lives in its own block, so it is gone before the new window is built.
        NewImageBox box(this, m_p_GlobalStorage);
        accepted = box.exec() == QDialog::Accepted;
        width = box.GetWidth();
        height = box.GetHeight();
    }
    // A cancelled box or a zero or negative size returns silently.
    if (!accepted || width <= 0 || height <= 0)
        return;
    if (!FileLoader::IsImageSizeAllowed(width, height)) {
        QMessageBox::warning(this, tr("Tessel: Create Empty"),
                             tr("An image of %1 x %2 pixels is too large. %3.")
                                 .arg(width)
                                 .arg(height)
                                 .arg(FileLoader::GetImageSizeLimitText()));
        return;
    }
    std::unique_ptr<MainFrame> window(new MainFrame(nullptr, GetApplication(), m_p_ApplicationFrame, width, height));
    PixelBuffer* image = window->m_p_ImageFrame->GetActualPixelBuffer();
    // An image that could not be made valid is reported only after its window is deleted, so no
    // empty window stays open.
    if (!image->IsValid()) {
        window.reset();
        QMessageBox::warning(this, tr("Tessel: Create Empty"),
                             tr("There is not enough memory for an image of %1 x %2 pixels.").arg(width).arg(height));
        return;
    }
    if (m_p_ApplicationFrame)
        m_p_ApplicationFrame->AddMainFrame(window.get());
    // The new image protects nothing, so this is every pixel set white.
    image->Clean(0xFFFFFF);
    // The white fill comes before this push, so the first undo state is the white image.
    window->DoChangedProcessing();
    window.release()->show();
}

MainFrame* MainFrame::NewPicture(PixelBuffer* image)
{
    if (!image)
        return nullptr;
    // The window gets its own copy, so the caller keeps its image; an invalid copy returns null
    // before any window is made.
    std::unique_ptr<PixelBuffer> copy(new PixelBuffer(image));
    if (!copy->IsValid())
        return nullptr;
    ApplicationFrame* frame = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
    QApplication* application = g_Application ? g_Application->m_p_Application : nullptr;
    MainFrame* window = new MainFrame(nullptr, application, frame, 100, 100);
    if (frame)
        frame->AddMainFrame(window);
    window->m_p_ImageFrame->ReplacePixelbuffer(copy.release());
    window->DoChangedProcessing();
    // No title and no file, so the first save asks for a name.
    window->setWindowTitle(QString());
    window->m_qs_Filename.clear();
    window->show();
    return window;
}

MainFrame* MainFrame::NewPicture(QString name)
{
    ApplicationFrame* frame = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
    QApplication* application = g_Application ? g_Application->m_p_Application : nullptr;
    MainFrame* window = OpenInNewWindow(name, application, frame, QApplication::activeWindow());
    // The file stays unnamed here, so saving asks for a name, with SaveSuggestion offering one.
    if (window)
        window->m_qs_Filename.clear();
    return window;
}

// ---- saving

int MainFrame::SaveFile(QString name, QString* failure, bool* inPlace)
{
    if (name.isEmpty())
        return -1;
    FileLoader loader(this);
    FileLoaderOptions options;
    options.m_i_MainFrameValid = 1;
    options.m_p_MainFrame = this;
    // A large image takes a moment; the cursor says the window is busy,
    // and is taken down however the save ends.
    const QtUtility::WaitingCursor waiting;
    // Returns the loader's result unchanged, 0 on success; the failure text and the in-place flag
    // are set only for a non-zero result.
    const int result = loader.SaveFile(name, m_p_ImageFrame->GetActualPixelBuffer(), &options);
    if (result != 0 && failure)
        *failure = loader.GetSaveFailureText();
    if (inPlace)
        *inPlace = result != 0 && loader.IsSaveInPlace();
    return result;
}

// inPlace chooses between "was saved as" and "could not be saved as"; existed matters only in the
// second case, where it picks the line that follows.
void MainFrame::ShowSaveFailure(QString caption, QString what, QString name, bool existed, QString reason,
                                bool inPlace)
{
    // A save never touches the old file, and leaves nothing behind when
    // there was none: the message says which of the two it was, unless the
    // new file took the name and only its sync to the disk failed: then it
    // was saved, and the reason says what the disk did not confirm.
    const QString text =
        inPlace ? tr("%1 was saved as %2: %3.").arg(what, name, reason)
                : tr("%1 could not be saved as %2: %3.").arg(what, name, reason) + "\n"
                      + (existed ? tr("The file that was there is left as it was.") : tr("No file was written."));
    // The name may come from a document: shown as text, never as markup.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString MainFrame::SaveSuggestion() const
{
    // A known file is offered first. Otherwise a name is built only from an image name that is
    // neither empty nor "default": the last image folder, else the loader's folder, then "/" +
    // FileNamePart(name) + ".tessel". With neither folder the suggestion is empty.
    if (!m_qs_Filename.isEmpty())
        return m_qs_Filename;
    const QString own = m_ImageInfo.m_qs_ImageName;
    if (own.isEmpty() || own == "default")
        return QString();
    // The dialog's own choice of folder, as for a new picture.
    QString directory = g_Application ? g_Application->m_qs_LastImageDirectory : QString();
    if (directory.isEmpty())
        directory = FileLoader(nullptr).GetImageFileDirectory();
    if (directory.isEmpty())
        return QString();
    // The name may come from a document: a plain name within that folder,
    // a document as the window's section is kept in one.
    return directory + "/" + SnapshotBox::FileNamePart(own) + ".tessel";
}

int MainFrame::AskAndSave()
{
    const QString name = FileLoader(this).AskForFilename(false, SaveSuggestion());
    if (name.isEmpty())
        return -1;
    // Checked before the save, which may create the file, so the message can tell whether an older
    // file was kept.
    const bool existed = QFileInfo::exists(name);
    QString reason;
    bool inPlace = false;
    if (SaveFile(name, &reason, &inPlace) != 0) {
        ShowSaveFailure(tr("Tessel: Save Image"), tr("The image"), name, existed, reason, inPlace);
        return -1;
    }
    // Only a successful save clears the flag; a cancelled dialog or a failure returns -1 and
    // leaves the image marked changed.
    m_b_Modified = false;
    return 0;
}

void MainFrame::SaveFile()
{
    AskAndSave();
}

int MainFrame::WriteFile(TesselFileWriter* writer, QString name)
{
    // Writes a "MainFrame" structure, then each section in place order from 0 until SectionRowAt
    // finds none (places 0 to 10 here, so eleven sections), then the image information, and then
    // closes the structure. The first non-zero result stops all later writes and is returned.
    int result = writer->StartStructure(name, "MainFrame");
    for (int place = 0; const PanelRow* row = SectionRowAt(place); ++place) {
        if (result != 0)
            break;
        if (DocumentSection* section = dynamic_cast<DocumentSection*>(this->*row->field)) {
            result = section->WriteFile(writer, row->section);
        } else {
            // A window without that panel still writes its place, so every
            // document has the same layout.
            result = writer->StartStructure(row->section, row->section);
            if (result == 0)
                result = writer->FinishStructure();
        }
    }
    if (result == 0)
        result = m_ImageInfo.WriteFile(writer, k_ImageInfoSection);
    if (result == 0)
        result = writer->FinishStructure();
    return result;
}

int MainFrame::LoadFile(TesselFileWriter* writer)
{
    // Cleared first, so a document without an image information section leaves the record empty.
    m_ImageInfo.Clear();
    // Every structure is read whatever an earlier one gave; the first
    // failure is the answer.
    int failure = 0;
    auto note = [&failure](int result) {
        if (failure == 0)
            failure = result;
    };
    // The reader calls this with each structure's key and type. It reads the image information or
    // the panel whose section name matches, and returns false for a key that differs from its
    // type, for an unknown key, or for a panel that is missing or keeps no section.
    const int read = writer->ReadStructure(nullptr, [&](const QString& key, const QString& type) {
        if (key != type)
            return false;
        if (key == QLatin1String(k_ImageInfoSection)) {
            note(m_ImageInfo.LoadFile(writer));
            return true;
        }
        for (const PanelRow& row : s_PanelRows) {
            if (!row.section || key != QLatin1String(row.section))
                continue;
            DocumentSection* section = dynamic_cast<DocumentSection*>(this->*row.field);
            if (!section)
                return false;
            note(section->LoadFile(writer));
            return true;
        }
        return false;
    });
    // A section's failure outranks the reader's own result; with none, the reader's result is
    // returned.
    return failure != 0 ? failure : read;
}

// ---- snapshots and the parent link

void MainFrame::SnapshotPressed()
{
    // Without the application there is no temporary folder, so the button does nothing.
    if (!g_Application)
        return;
    const QString temp = g_Application->GetTempDir();
    const QString dir = temp + "/Snapshot";
    FileLoader::MakeDirectory(dir);
    // The snapshot is written whole in a staging directory of this process,
    // where it has its name only once whole, and then given the first name
    // no one else has, by a link or, on a stick without links, a rename that
    // never replaces (over an empty placeholder where the stick cannot
    // rename without replacing): a snapshot never replaces another one. One
    // killed before it is whole leaves nothing among the snapshots (the next
    // start removes the staging); one killed later is given its free name by
    // the next start, which removes a placeholder left empty: no empty file
    // is left among the snapshots.
    const QDateTime when = QDateTime::currentDateTime();
    QByteArray staging = QFile::encodeName(temp + "/" + StagingName::Prefix() + "XXXXXX");
    // The target name before any free one is chosen; it is also the name used in the failure
    // message.
    QString path = dir + "/" + SnapshotBox::FileNamePart(m_ImageInfo.m_qs_ImageName);
    QString reason;
    // In use while it exists: a start meanwhile leaves it alone.
    if (!PlaceLock::MakeDirectory(staging)) {
        // Only the creation of the staging directory reports through errno; later failures bring
        // their own reason.
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        const QString finished =
            QFile::decodeName(staging) + "/" + SnapshotBox::SnapshotFileName(m_ImageInfo.m_qs_ImageName, when);
        // Success needs both the save into staging and the move to a free name; a failure with no
        // reason of its own is reported as unknown.
        if (SaveFile(finished, &reason) == 0
            && SnapshotBox::CreateSnapshotFile(dir, m_ImageInfo.m_qs_ImageName, when, path, reason, finished))
            reason.clear();
        else if (reason.isEmpty())
            reason = tr("unknown failure");
        // Once the staging directory exists, it is emptied, removed and released whatever
        // happened, so staging never outlives the press.
        unlink(QFile::encodeName(finished).constData());
        rmdir(staging.constData());
        PlaceLock::Release(staging);
    }
    if (!reason.isEmpty())
        ShowSaveFailure(tr("Tessel: Snapshot"), tr("The snapshot"), path, false, reason);
    // The list is refreshed even after a failure.
    GetSnapshotBox()->Update();
}

void MainFrame::SetParentPicture(PictureUpdateConnection* link)
{
    // A window has one parent: the link it had is let go first, so that the
    // old parent neither keeps nor calls a window that is no longer its own.
    if (m_p_ParentLink != link)
        LeaveParentPicture();
    m_p_ParentLink = link;
    // Passing null only lets go of the current link.
    if (!link)
        return;
    link->SetChildCallback(Callback(ParentUpdateMessageCB, this));
    // The menu item is added once per window; after that it is only shown or hidden.
    if (!m_p_UpdateAction) {
        m_p_FileMenu->addSeparator();
        m_p_UpdateAction = m_p_FileMenu->addAction(tr("Update Parent"), this, &MainFrame::UpdateParentPressed);
    }
    m_p_UpdateAction->setVisible(true);
}

void MainFrame::LeaveParentPicture()
{
    PictureUpdateConnection* link = m_p_ParentLink;
    if (!link)
        return;
    // The parent is first told that this child ends.
    link->TellChildTerminate();
    // Needed only when the parent left this window linked; it then forgets
    // the link itself. Never another window that took the link meanwhile.
    if (link->IsChild(Callback(ParentUpdateMessageCB, this)))
        link->RemoveChildCallback();
    m_p_ParentLink = nullptr;
    if (m_p_UpdateAction)
        m_p_UpdateAction->setVisible(false);
}

void MainFrame::UpdateParentPressed()
{
    // The current buffer goes to the parent; without a link the item does nothing.
    if (m_p_ParentLink)
        m_p_ParentLink->TellChildHasUpdatedImage(m_p_ImageFrame->GetActualPixelBuffer());
}

void* MainFrame::ParentUpdateMessageCB(void* window, void* message)
{
    // Static bridge registered with the link; window is this window.
    return window ? static_cast<MainFrame*>(window)->ParentUpdateMessage(message) : nullptr;
}

void* MainFrame::ParentUpdateMessage(void* message)
{
    PictureUpdateMessage* update = static_cast<PictureUpdateMessage*>(message);
    // Only the parent's end is handled: the link is dropped without being called back, and the
    // update item is hidden.
    if (update && update->m_i_Code == PictureUpdateMessage::ParentEnds) {
        if (m_p_UpdateAction)
            m_p_UpdateAction->setVisible(false);
        m_p_ParentLink = nullptr;
    }
    return nullptr;
}
