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
#include <unistd.h>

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
#include "StagingDirectory.h"
#include "StatusBar.h"
#include "TesselFileWriter.h"
#include "TracerBox.h"
#include "Undo.h"
#include "Zoom.h"
#include "ZoomSteps.h"

namespace {
PanelFactory* g_p_PanelFactory = nullptr;

// The structures of the window's document section, in their fixed order;
// all but the last are written by the panel of that class name.
const char* const k_SectionNames[] = {"MotiveBox", "GridBox", "ColorSelectBox", "RedEyeBox",
                                      "FilterBox", "PaintBox", "GraphikBox", "RotationBox",
                                      "CorrectionBox", "BlendBox", "EffectBox", "ImageInfo"};
} // namespace

void MainFrame::SetPanelFactory(PanelFactory* factory)
{
    g_p_PanelFactory = factory;
}

PanelFactory* MainFrame::GetPanelFactory()
{
    return g_p_PanelFactory;
}

MainFrame::MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName("MainFrameFrame");
    CreateSimple(application, frame);
    DoChangedProcessing();
}

MainFrame::MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame, int width, int height)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName("MainFrameFrame");
    CreateSimple(application, frame);
    m_p_ImageFrame->ReplacePixelbuffer(new PixelBuffer(width, height, 32, true, true, true));
    DoChangedProcessing();
}

MainFrame::~MainFrame()
{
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
    QWidget* const panels[] = {m_p_ColorSelectBox, m_p_ManipulationBox, m_p_RotationBox, m_p_ZoomBox,
                               m_p_GraphikBox, m_p_PaintBox, m_p_TracerBox, m_p_FilterBox, m_p_MaskBox,
                               m_p_AboutBox, m_p_GridBox, m_p_TestObjectBox, m_p_CorrectionBox, m_p_RedEyeBox,
                               m_p_MotiveBox, m_p_BlendBox, m_p_EffectBox, m_p_SnapshotBox, m_p_ImageInfoBox};
    for (QWidget* panel : panels)
        delete panel;
    for (int kind = 0; kind < PanelFactory::NumberOfPanels; ++kind)
        SetPanel(PanelFactory::PanelKind(kind), nullptr);
    m_p_TracerBox = nullptr;
    m_p_AboutBox = nullptr;
    m_p_SnapshotBox = nullptr;
    m_p_ImageInfoBox = nullptr;

    delete m_p_Undo;
    m_p_Undo = nullptr;
    StatusBar* status = nullptr;
    if (m_p_GlobalStorage) {
        m_p_GlobalStorage->m_p_Undo = nullptr;
        status = m_p_GlobalStorage->m_p_StatusBar;
        m_p_GlobalStorage->m_p_StatusBar = nullptr;
    }
    delete m_p_ImageFrame; // with its record and image
    m_p_ImageFrame = nullptr;
    m_p_GlobalStorage = nullptr;
    delete status;
}

QWidget* MainFrame::* const MainFrame::s_PanelFields[PanelFactory::NumberOfPanels] = {
    &MainFrame::m_p_ColorSelectBox, &MainFrame::m_p_ManipulationBox, &MainFrame::m_p_RotationBox,
    &MainFrame::m_p_ZoomBox,        &MainFrame::m_p_GraphikBox,      &MainFrame::m_p_PaintBox,
    &MainFrame::m_p_FilterBox,      &MainFrame::m_p_MaskBox,         &MainFrame::m_p_GridBox,
    &MainFrame::m_p_TestObjectBox,  &MainFrame::m_p_CorrectionBox,   &MainFrame::m_p_RedEyeBox,
    &MainFrame::m_p_MotiveBox,      &MainFrame::m_p_BlendBox,        &MainFrame::m_p_EffectBox};

void MainFrame::SetPanel(PanelFactory::PanelKind kind, QWidget* panel)
{
    this->*s_PanelFields[kind] = panel;
    if (panel)
        panel->hide();
}

QWidget* MainFrame::GetPanel(PanelFactory::PanelKind kind) const
{
    return kind >= 0 && kind < PanelFactory::NumberOfPanels ? this->*s_PanelFields[kind] : nullptr;
}

void MainFrame::CreateSimple(QApplication* application, ApplicationFrame* frame)
{
    setWindowTitle("Tessel");
    if (g_Application && g_Application->m_p_IconLibrary) {
        QPixmap* icon = g_Application->m_p_IconLibrary->GetPixmap("Tessel", IconLibrary::KeyColor);
        if (icon) {
            setWindowIcon(QIcon(*icon));
            delete icon;
        }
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

    m_p_ImageFrame = new ImageFrame(this, application, nullptr, 0, 0, 0);
    m_p_GlobalStorage = m_p_ImageFrame->GetGlobalStorage();
    connect(m_p_ImageFrame, &ImageFrame::UndoClicked, this, &MainFrame::UndoButtonPressed);

    m_DragAndDrop.SetAcceptType(DragAndDropFilename | DragAndDropImage);
    setAcceptDrops(true);

    m_p_Undo = new Undo(this, nullptr);
    m_p_GlobalStorage->m_p_Undo = m_p_Undo;

    // The panels in their fixed order; the shell's own dialogs among them.
    auto panel = [this](PanelFactory::PanelKind kind) {
        if (g_p_PanelFactory)
            SetPanel(kind, g_p_PanelFactory->CreatePanel(kind, this, m_p_GlobalStorage));
    };
    panel(PanelFactory::ColorSelectPanel);
    panel(PanelFactory::ManipulationPanel);
    panel(PanelFactory::RotationPanel);
    panel(PanelFactory::ZoomPanel);
    panel(PanelFactory::GraphikPanel);
    panel(PanelFactory::PaintPanel);
    m_p_TracerBox = new TracerBox(this, nullptr);
    panel(PanelFactory::FilterPanel);
    panel(PanelFactory::MaskPanel);
    m_p_AboutBox = new AboutBox(this);
    panel(PanelFactory::GridPanel);
    panel(PanelFactory::TestObjectPanel);
    panel(PanelFactory::CorrectionPanel);
    panel(PanelFactory::RedEyePanel);
    panel(PanelFactory::MotivePanel);
    panel(PanelFactory::BlendPanel);
    panel(PanelFactory::EffectPanel);
    m_p_SnapshotBox = new SnapshotBox(this);
    m_p_ImageInfoBox = new ImageInfoBox(this, m_p_GlobalStorage);

    setCentralWidget(m_p_ImageFrame);
    CreateMenu();

    m_p_GlobalStorage->m_p_StatusBar = new StatusBar(statusBar());
    m_p_GlobalStorage->m_p_Application = application;

    const struct { const char* icon; const char* tip; } buttons[7] = {
        {"Undo", QT_TR_NOOP("Undo")},           {"Redo", QT_TR_NOOP("Redo")},
        {"ColorSelect", QT_TR_NOOP("Color Selection")}, {"ZoomIn", QT_TR_NOOP("Zoom In")},
        {"ZoomOut", QT_TR_NOOP("Zoom Out")},    {"Snapshot", QT_TR_NOOP("Snapshot")},
        {"Hardcopy", QT_TR_NOOP("Grab Image")}};
    for (int i = 0; i < 7; ++i) {
        m_p_ToolButtons[i] = new QUToolButton(m_p_Toolbar, buttons[i].icon, tr(buttons[i].tip), 0);
        m_p_Toolbar->addWidget(m_p_ToolButtons[i]);
    }
    connect(m_p_ToolButtons[0], &QToolButton::pressed, this, &MainFrame::UndoButtonPressed);
    connect(m_p_ToolButtons[1], &QToolButton::pressed, this, &MainFrame::RedoButtonPressed);
    SetUndoMenu();
    connect(m_p_ToolButtons[2], &QToolButton::pressed, this, &MainFrame::ColorSelectMenu);
    connect(m_p_ToolButtons[3], &QToolButton::pressed, this, &MainFrame::ZoomInAccelPressed);
    connect(m_p_ToolButtons[4], &QToolButton::pressed, this, &MainFrame::ZoomOutAccelPressed);
    connect(m_p_Undo, &Undo::IconSelected, this, &MainFrame::UndoIconSelected);
    connect(m_p_ToolButtons[5], &QToolButton::pressed, this, &MainFrame::SnapshotPressed);
    connect(m_p_ToolButtons[6], &QToolButton::pressed, this, &MainFrame::HardcopyPressed);
    connect(m_p_ImageInfoBox, &ImageInfoBox::InformationChanged, this, &MainFrame::ImageInformationChanged);

    m_p_GlobalStorage->m_p_MessageServer->AddMessageReceiver(OnMessageReceiveCB, this, "ImageChanged");

    resize(400, 500);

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
    for (const auto& k : keys) {
        QShortcut* shortcut = new QShortcut(QKeySequence(k.key), this);
        connect(shortcut, &QShortcut::activated, this, k.slot);
        m_l_Keys.append(shortcut);
    }

    m_p_Autosave = new Autosave(this);
    m_i_TimerId = startTimer(1000);

    UpdateImageSize();
    m_p_ImageInfoBox->SetImageInfo(&m_ImageInfo);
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
    if (m_p_ApplicationFrame && m_p_ApplicationFrame->GetAutosaveBox()
        && m_p_ApplicationFrame->GetAutosaveBox()->GetNumberOfFiles() > 0)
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
    m_p_UndoAction = m_p_UndoMenu->addAction(tr("Undo"), this, &MainFrame::UndoMenu);
    m_p_UndoMenu->addAction(tr("Show Undo Buffers"), this, &MainFrame::UndoSelectionMenu);

    m_p_HelpMenu = new QMenu(tr("Help"), this);
    m_p_HelpMenu->addAction(tr("About Tessel"), this, &MainFrame::About);

    for (QMenu* menu : {m_p_FileMenu, m_p_WorkMenu, m_p_ViewMenu, m_p_OptionsMenu, m_p_UndoMenu, m_p_HelpMenu})
        menuBar()->addMenu(menu);
}

QUToolButton* MainFrame::GetToolButton(int index) const
{
    return index >= 0 && index < 7 ? m_p_ToolButtons[index] : nullptr;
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
    if (event->timerId() != m_i_TimerId) {
        QMainWindow::timerEvent(event);
        return;
    }
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (selection && selection->IsInSelection())
        return;
    if (m_p_Autosave)
        m_p_Autosave->TimerEvent();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    // The window is deleted from the event loop, not inside its own handler.
    event->ignore();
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
    const int type = m_DragAndDrop.GetEventType(event);
    if (type == DragAndDropFilename) {
        const QString name = m_DragAndDrop.GetFilename(event);
        if (name.isEmpty())
            return;
        LoadWithSection(name);
        event->acceptProposedAction();
    } else if (type == DragAndDropImage) {
        PixelBuffer* image = m_DragAndDrop.GetPixelBuffer(event);
        if (!image)
            return;
        DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea;
        const QPoint local = area->mapFromGlobal(mapToGlobal(event->position().toPoint()));
        int x = 0;
        int y = 0;
        m_p_GlobalStorage->m_p_Zoom->GetBufferCoordinate(local.x(), local.y(), x, y);
        if (ImageDropTarget* target = dynamic_cast<ImageDropTarget*>(m_p_MotiveBox)) {
            ShowPanel(m_p_MotiveBox);
            target->AddImageToWorkArea(image, x, y);
        } else {
            delete image;
        }
        event->acceptProposedAction();
    }
}

// ---- closing

bool MainFrame::ConfirmClose()
{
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
    if (m_b_Closing)
        return;
    m_b_Closing = true;
    hide();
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
    if (m_p_TracerBox)
        m_p_TracerBox->Reload();
    ShowPanel(m_p_TracerBox);
}

void MainFrame::HardcopyPressed()
{
    Hardcopy* hardcopy = new Hardcopy(m_p_GlobalStorage);
    hardcopy->DoHardcopy();
    delete hardcopy;
}

// ---- undo

void MainFrame::SetUndoMenu()
{
    QString text;
    bool enabled = true;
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
    PixelBuffer*& image = m_p_GlobalStorage->m_p_PixelBuffer;
    if (step == UndoStepBack && m_p_Undo->IsUndoPossible())
        m_p_Undo->DoUndo(image, sizeChanged);
    else if (step == UndoStepForward && m_p_Undo->IsRedoPossible())
        m_p_Undo->DoRedo(image, sizeChanged);
    else if (step == UndoStepJump)
        m_p_Undo->DoUndo(image, sizeChanged, index);
    else
        return;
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
    if (FixedRotation* rotation = dynamic_cast<FixedRotation*>(m_p_RotationBox))
        rotation->RotateFixedAngle(degrees);
}

void MainFrame::RotateLeftPressed() { RotateImage(270); }
void MainFrame::RotateRightPressed() { RotateImage(90); }
void MainFrame::Rotate180Pressed() { RotateImage(180); }

void MainFrame::KeyUpPressed() { m_p_ImageFrame->ScrollbarShortcut(true, false, false, false); }
void MainFrame::KeyDownPressed() { m_p_ImageFrame->ScrollbarShortcut(false, true, false, false); }
void MainFrame::KeyLeftPressed() { m_p_ImageFrame->ScrollbarShortcut(false, false, true, false); }
void MainFrame::KeyRightPressed() { m_p_ImageFrame->ScrollbarShortcut(false, false, false, true); }

// ---- change processing and image information

void* MainFrame::OnMessageReceiveCB(void* receiver, QString name, void* data)
{
    return receiver ? static_cast<MainFrame*>(receiver)->OnMessageReceive(name, data) : nullptr;
}

void* MainFrame::OnMessageReceive(QString name, void*)
{
    if (name == "ImageChanged") {
        m_b_Modified = true;
        DoChangedProcessing();
        UpdateImageSize();
    }
    return nullptr;
}

void MainFrame::DoChangedProcessing()
{
    m_p_Undo->SaveBufferToUndo(m_p_ImageFrame->GetActualPixelBuffer());
    SetUndoMenu();
}

void MainFrame::UpdateImageSize()
{
    PixelBuffer* image = m_p_ImageFrame->GetActualPixelBuffer();
    if (image && m_p_ImageInfoBox)
        m_p_ImageInfoBox->SetSize(image->GetWidth(), image->GetHeight());
}

void MainFrame::TakeImageName(QString name, FileLoaderOptions* options)
{
    if (m_ImageInfo.m_qs_ImageName.isEmpty())
        m_ImageInfo.SetImageName(FileLoader::GetPureName(name));
    if (options && options->IsExifInfoValid())
        m_ImageInfo.SetExifInfo(options->GetExifInfo());
    m_p_SnapshotBox->SetImageName(m_ImageInfo.m_qs_ImageName);
    m_p_ImageInfoBox->SetImageInfo(&m_ImageInfo);
    UpdateImageSize();
}

void MainFrame::ImageInformationChanged()
{
    const ImageInfo before = m_ImageInfo;
    m_p_ImageInfoBox->GetImageInfo(&m_ImageInfo);
    // Documents keep the information, so a change of it is a change to save.
    if (m_ImageInfo.m_qs_ImageName != before.m_qs_ImageName || m_ImageInfo.m_qs_Author != before.m_qs_Author
        || m_ImageInfo.m_qs_Comment != before.m_qs_Comment)
        m_b_Modified = true;
    if (!m_ImageInfo.m_qs_ImageName.isEmpty())
        m_p_SnapshotBox->SetImageName(m_ImageInfo.m_qs_ImageName);
}

// ---- loading

void MainFrame::ZoomToOne()
{
    m_p_ImageFrame->SetZoomFactor(1);
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ZoomChanged", nullptr);
}

void MainFrame::ShowLoadedImage(PixelBuffer* image, QString name)
{
    m_p_ImageFrame->ReplacePixelbuffer(image);
    ZoomToOne();
    DoChangedProcessing();
    m_b_Modified = false;
    setWindowTitle(name);
}

void MainFrame::ReplaceNewImage(PixelBuffer* image, QString name)
{
    ShowLoadedImage(image, name);
    m_qs_Filename = name;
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
    const QtUtility::WaitingCursor waiting;
    return loader.LoadFile(name, &options);
}

int MainFrame::LoadImage(QString name)
{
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
    options.m_i_MainFrameValid = 1;
    options.m_p_MainFrame = this;
    const ImageInfo kept = m_ImageInfo;
    if (clearInformation)
        m_ImageInfo.Clear();
    PixelBuffer* image = LoadWaiting(loader, name, options);
    if (!image) {
        m_ImageInfo = kept;
        if (failure)
            *failure = loader.GetLoadFailureText();
        ShowLoadFailure(reportTo, name, loader);
        return false;
    }
    ShowLoadedImage(image, name);
    TakeImageName(name, &options);
    return true;
}

bool MainFrame::LoadWithSection(QString name)
{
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
    if (m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection();
    LoadWithSection(name);
}

MainFrame* MainFrame::OpenInNewWindow(QString name, QApplication* application, ApplicationFrame* frame,
                                      QWidget* reportTo)
{
    // A window that kept its starting image name: a plain image file opens
    // as "default", a document with the name stored in it.
    MainFrame* window = new MainFrame(nullptr, application, frame, 100, 100);
    if (!window->OpenFile(name, reportTo, false)) {
        // No window that could be taken for the file.
        delete window;
        return nullptr;
    }
    if (frame)
        frame->AddMainFrame(window);
    window->m_qs_Filename = name;
    window->show();
    return window;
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
    NewImageBox* box = new NewImageBox(this, m_p_GlobalStorage);
    const bool accepted = box->exec() == QDialog::Accepted;
    const int width = box->GetWidth();
    const int height = box->GetHeight();
    delete box;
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
    MainFrame* window = new MainFrame(nullptr, GetApplication(), m_p_ApplicationFrame, width, height);
    PixelBuffer* image = window->m_p_ImageFrame->GetActualPixelBuffer();
    if (!image->IsValid()) {
        delete window;
        QMessageBox::warning(this, tr("Tessel: Create Empty"),
                             tr("There is not enough memory for an image of %1 x %2 pixels.").arg(width).arg(height));
        return;
    }
    if (m_p_ApplicationFrame)
        m_p_ApplicationFrame->AddMainFrame(window);
    // The new image protects nothing, so this is every pixel set white.
    image->Clean(0xFFFFFF);
    window->DoChangedProcessing();
    window->show();
}

MainFrame* MainFrame::NewPicture(PixelBuffer* image)
{
    if (!image)
        return nullptr;
    PixelBuffer* copy = new PixelBuffer(image);
    if (!copy->IsValid()) {
        delete copy;
        return nullptr;
    }
    ApplicationFrame* frame = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
    QApplication* application = g_Application ? g_Application->m_p_Application : nullptr;
    MainFrame* window = new MainFrame(nullptr, application, frame, 100, 100);
    if (frame)
        frame->AddMainFrame(window);
    window->m_p_ImageFrame->ReplacePixelbuffer(copy);
    window->DoChangedProcessing();
    window->setWindowTitle(QString());
    window->m_qs_Filename.clear();
    window->show();
    return window;
}

MainFrame* MainFrame::NewPicture(QString name)
{
    ApplicationFrame* frame = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
    QApplication* application = g_Application ? g_Application->m_p_Application : nullptr;
    return OpenInNewWindow(name, application, frame, QApplication::activeWindow());
}

// ---- saving

int MainFrame::SaveFile(QString name, QString* failure)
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
    const int result = loader.SaveFile(name, m_p_ImageFrame->GetActualPixelBuffer(), &options);
    if (result != 0 && failure)
        *failure = loader.GetSaveFailureText();
    return result;
}

void MainFrame::ShowSaveFailure(QString caption, QString what, QString name, bool existed, QString reason)
{
    // A save never touches the old file, and leaves nothing behind when
    // there was none: the message says which of the two it was.
    const QString text = tr("%1 could not be saved as %2: %3.").arg(what, name, reason) + "\n"
                         + (existed ? tr("The file that was there is left as it was.") : tr("No file was written."));
    // The name may come from a document: shown as text, never as markup.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int MainFrame::AskAndSave()
{
    FileLoader* asker = new FileLoader(this);
    const QString name = asker->AskForFilename(false, m_qs_Filename);
    delete asker;
    if (name.isEmpty())
        return -1;
    const bool existed = QFileInfo::exists(name);
    QString reason;
    if (SaveFile(name, &reason) != 0) {
        ShowSaveFailure(tr("Tessel: Save Image"), tr("The image"), name, existed, reason);
        return -1;
    }
    m_b_Modified = false;
    return 0;
}

void MainFrame::SaveFile()
{
    AskAndSave();
}

void MainFrame::GetSectionPanels(QWidget* panels[11]) const
{
    // In the order of k_SectionNames.
    QWidget* const ordered[11] = {m_p_MotiveBox, m_p_GridBox, m_p_ColorSelectBox, m_p_RedEyeBox,
                                  m_p_FilterBox, m_p_PaintBox, m_p_GraphikBox, m_p_RotationBox,
                                  m_p_CorrectionBox, m_p_BlendBox, m_p_EffectBox};
    for (int i = 0; i < 11; ++i)
        panels[i] = ordered[i];
}

int MainFrame::WriteFile(TesselFileWriter* writer, QString name)
{
    QWidget* panels[11];
    GetSectionPanels(panels);
    int result = writer->StartStructure(name, "MainFrame");
    for (int i = 0; i < 11 && result == 0; ++i) {
        DocumentSection* section = dynamic_cast<DocumentSection*>(panels[i]);
        if (section) {
            result = section->WriteFile(writer, k_SectionNames[i]);
        } else {
            // A window without that panel still writes its place, so every
            // document has the same layout.
            result = writer->StartStructure(k_SectionNames[i], k_SectionNames[i]);
            if (result == 0)
                result = writer->FinishStructure();
        }
    }
    if (result == 0)
        result = m_ImageInfo.WriteFile(writer, "ImageInfo");
    if (result == 0)
        result = writer->FinishStructure();
    return result;
}

int MainFrame::LoadFile(TesselFileWriter* writer)
{
    QWidget* panels[11];
    GetSectionPanels(panels);
    m_ImageInfo.Clear();
    writer->ReadStructure(nullptr, [&](const QString& key, const QString& type) {
        int found = -1;
        for (int i = 0; i < 12; ++i)
            if (key == k_SectionNames[i] && type == k_SectionNames[i])
                found = i;
        if (found == 11) {
            m_ImageInfo.LoadFile(writer);
            return true;
        }
        if (found >= 0) {
            if (DocumentSection* section = dynamic_cast<DocumentSection*>(panels[found])) {
                section->LoadFile(writer);
                return true;
            }
        }
        return false;
    });
    return 0;
}

// ---- snapshots and the parent link

void MainFrame::SnapshotPressed()
{
    if (!g_Application)
        return;
    const QString temp = g_Application->GetTempDir();
    const QString dir = temp + "/Snapshot";
    FileLoader::MakeDirectory(dir);
    // The snapshot is written whole in a staging directory of this process
    // and then linked under the first name no one else has: a snapshot never
    // replaces another one, and one killed half-way leaves nothing among the
    // snapshots (the next start removes the staging).
    const QDateTime when = QDateTime::currentDateTime();
    QByteArray staging = QFile::encodeName(temp + "/" + StagingDirectory::Prefix() + "XXXXXX");
    QString path = dir + "/" + SnapshotBox::FileNamePart(m_ImageInfo.m_qs_ImageName);
    QString reason;
    if (!mkdtemp(staging.data())) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        const QString finished = QFile::decodeName(staging) + "/snapshot.tessel";
        if (SaveFile(finished, &reason) == 0
            && SnapshotBox::CreateSnapshotFile(dir, m_ImageInfo.m_qs_ImageName, when, path, reason, finished))
            reason.clear();
        else if (reason.isEmpty())
            reason = tr("unknown failure");
        unlink(QFile::encodeName(finished).constData());
        rmdir(staging.constData());
    }
    if (!reason.isEmpty())
        ShowSaveFailure(tr("Tessel: Snapshot"), tr("The snapshot"), path, false, reason);
    m_p_SnapshotBox->Update();
}

void MainFrame::SetParentPicture(PictureUpdateConnection* link)
{
    // A window has one parent: the link it had is let go first, so that the
    // old parent neither keeps nor calls a window that is no longer its own.
    if (m_p_ParentLink != link)
        LeaveParentPicture();
    m_p_ParentLink = link;
    if (!link)
        return;
    link->SetChildCallback(Callback(ParentUpdateMessageCB, this));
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
    if (m_p_ParentLink)
        m_p_ParentLink->TellChildHasUpdatedImage(m_p_ImageFrame->GetActualPixelBuffer());
}

void* MainFrame::ParentUpdateMessageCB(void* window, void* message)
{
    return window ? static_cast<MainFrame*>(window)->ParentUpdateMessage(message) : nullptr;
}

void* MainFrame::ParentUpdateMessage(void* message)
{
    PictureUpdateMessage* update = static_cast<PictureUpdateMessage*>(message);
    if (update && update->m_i_Code == PictureUpdateMessage::ParentEnds) {
        if (m_p_UpdateAction)
            m_p_UpdateAction->setVisible(false);
        m_p_ParentLink = nullptr;
    }
    return nullptr;
}
