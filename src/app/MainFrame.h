#ifndef TESSEL_MAINFRAME_H
#define TESSEL_MAINFRAME_H

#include <QMainWindow>
#include <QString>

#include "DocumentSection.h"
#include "DragAndDrop.h"
#include "ImageInfo.h"
#include "PanelFactory.h"

class ApplicationFrame;
class Autosave;
class FileLoader;
class FileLoaderOptions;
class GlobalStorage;
class ImageFrame;
class ImageInfoBox;
class PictureUpdateConnection;
class PixelBuffer;
class QAction;
class QApplication;
class QMenu;
class QShortcut;
class QToolBar;
class QUToolButton;
class SnapshotBox;
class TesselFileWriter;
class Undo;

// The main window of one image: its view, undo history, tool panels,
// toolbar, menus, keys and timer; loading and saving; its document section.
class MainFrame : public QMainWindow, public DocumentSection
{
    Q_OBJECT
public:
    MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame);
    MainFrame(QWidget* parent, QApplication* application, ApplicationFrame* frame, int width, int height);
    ~MainFrame() override;

    // Installed once by the program; windows built without one have no panels.
    // Gives the factory it replaces (for a ScopedSetting in tests).
    static PanelFactory* SetPanelFactory(PanelFactory* factory);
    static PanelFactory* GetPanelFactory();

    ImageFrame* GetImageFrame() const { return m_p_ImageFrame; }
    QWidget* GetColorSelectBox() const { return m_p_ColorSelectBox; }
    QWidget* GetPanel(PanelFactory::PanelKind kind) const;
    void AddToToolbar(QWidget* widget);
    QToolBar* GetSystemToolbar() const { return m_p_Toolbar; }
    Undo* GetUndo() const { return m_p_Undo; }
    ImageInfoBox* GetImageInfoBox() const;
    SnapshotBox* GetSnapshotBox() const;
    Autosave* GetAutosave() const { return m_p_Autosave; }
    ImageInfo* GetImageInfo() { return &m_ImageInfo; }
    QString GetFilename() const { return m_qs_Filename; }
    // The toolbar's buttons: Undo, Redo, Color Selection, Zoom In, Zoom Out,
    // Snapshot, Grab Image.
    static constexpr int NumberOfToolButtons = 7;
    QUToolButton* GetToolButton(int index) const;
    QAction* GetUndoAction() const { return m_p_UndoAction; }
    QMenu* GetFileMenu() const { return m_p_FileMenu; }
    // True when the image changed since it was built, loaded or saved.
    bool IsModified() const { return m_b_Modified; }
    // True once the window was closed and waits to be deleted.
    bool IsClosing() const { return m_b_Closing; }

    static void* OnMessageReceiveCB(void* receiver, QString name, void* data);
    virtual void* OnMessageReceive(QString name, void* data);

    // Loading. LoadImage (the command line) gives -1, with the user told
    // why, when the file did not load; the window then stays an empty one.
    int LoadImage(QString name);
    void ReplaceNewImage(PixelBuffer* image, QString name);
    // Shows a picture the program made, which is in no file: the window
    // counts as changed from now on, so that closing it asks first.
    void ShowMadePicture(PixelBuffer* image, QString caption);
    static MainFrame* NewPicture(PixelBuffer* image);
    // A new window for a document of the program's own folders (an autosave,
    // a snapshot): the file does not become the window's, so that a save
    // goes where a new picture's goes, never over the program's own files.
    static MainFrame* NewPicture(QString name);
    // Saving: 0, or -1 when nothing was written, with the reason for the
    // user in failure when given; inPlace, when given, tells a failure
    // whose new file took the name nonetheless (only its sync failed).
    int SaveFile(QString name, QString* failure = nullptr, bool* inPlace = nullptr);
    // The window's document section.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* writer) override;

    void UpdateImageSize();
    void TakeImageName(QString name, FileLoaderOptions* options);
    void SetUndoMenu();
    void SetParentPicture(PictureUpdateConnection* link);
    static void* ParentUpdateMessageCB(void* window, void* message);
    void* ParentUpdateMessage(void* message);

    // The Save, Discard or Cancel question for a changed image; true when
    // the window may go.
    bool ConfirmClose();
    // Hides the window; from the event loop it is taken off the
    // application's list and deleted. No question asked: the program reaches
    // it only through CloseFile, after ConfirmClose.
    void ScheduleClose();
    // The save dialog, then the save: 0, or -1 when dismissed or failed
    // (the user is told of a failure).
    int AskAndSave();
    // What the save dialog suggests: the window's file; without one, a
    // document of the picture's name of its own (none for "default") in the
    // picture directory, or empty for the picture directory alone.
    QString SaveSuggestion() const;

public slots:
    void About();
    void LoadFile();
    void SaveFile();
    void CloseFile();
    void ExitFile();
    void NewFileLoad();
    void NewFileBlank();
    void ManipulationBoxMenu();
    void RotationBoxMenu();
    void GraphikBoxMenu();
    void PaintBoxMenu();
    void ZoomBoxMenu();
    void ColorSelectMenu();
    void FilterBoxMenu();
    void MaskBoxMenu();
    void GridBoxMenu();
    void CorrectionBoxMenu();
    void RedEyeBoxMenu();
    void MotiveBoxMenu();
    void BlendBoxMenu();
    void EffectBoxMenu();
    void SnapshotBoxMenu();
    void ImageInfoBoxMenu();
    void SettingsMenu();
    void UndoMenu();
    void UndoSelectionMenu();
    void AutosaveBoxMenu();
    void TracerBoxMenu();
    void TestObjectBoxMenu();
    void DoChangedProcessing();
    void UndoIconSelected(int index);
    void UndoButtonPressed();
    void RedoButtonPressed();
    void ZoomInAccelPressed();
    void ZoomOutAccelPressed();
    void UpdateParentPressed();
    void SnapshotPressed();
    void HardcopyPressed();
    void RotateLeftPressed();
    void RotateRightPressed();
    void Rotate180Pressed();
    void KeyUpPressed();
    void KeyDownPressed();
    void KeyLeftPressed();
    void KeyRightPressed();
    void ImageInformationChanged();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Construct();
    void CreateSimple(QApplication* application, ApplicationFrame* frame);
    void CreatePanels();
    void CreateToolButtons();
    void CreateKeys();
    void CreateMenu();
    void ShowPanel(QWidget* panel);
    // Shows the panel and starts its object mode, where it has one.
    void ShowAndStartPanel(QWidget* panel);
    // Quarter turns through the rotation panel, where there is one.
    void RotateImage(int degrees);
    // Takes this window off its parent's link, as when it ends: the parent
    // hears that its child ends, and the link lets go of this window.
    void LeaveParentPicture();
    enum UndoStep { UndoStepBack, UndoStepForward, UndoStepJump };
    // Undo, redo or a jump to state index; then the view, the size news and
    // the undo controls follow.
    void RunUndoStep(int step, int index);
    // The open dialog; empty text when dismissed.
    QString AskForFileToLoad();
    // Reads the file into this window, a document with its window section;
    // the image becomes the window's, unchanged, with the name as caption.
    // False, with the user told why (over reportTo), when nothing loaded;
    // the window is then as it was. The image information of the image
    // shown before goes first when clearInformation is set.
    bool OpenFile(QString name, QWidget* reportTo, bool clearInformation, QString* failure = nullptr);
    // OpenFile, and the file name becomes the window's.
    bool LoadWithSection(QString name);
    // A new window for the file, or null with no window left and the user
    // told why (over reportTo).
    static MainFrame* OpenInNewWindow(QString name, QApplication* application, ApplicationFrame* frame,
                                      QWidget* reportTo);
    static void ShowLoadFailure(QWidget* parent, QString name, const FileLoader& loader);
    void ShowSaveFailure(QString caption, QString what, QString name, bool existed, QString reason,
                         bool inPlace = false);
    void ZoomToOne();
    // The loaded image becomes the window's, at zoom 1 and unchanged, with
    // the name as caption.
    void ShowLoadedImage(PixelBuffer* image, QString name);
    QApplication* GetApplication() const;

    // The kind of a row for a dialog of the shell itself.
    static constexpr PanelFactory::PanelKind ShellDialog = PanelFactory::NumberOfPanels;
    // One panel of the window: where the window keeps it, what builds it
    // (the factory by kind, or make for the shell's own dialogs), and its
    // structure in the window's document section with its place there
    // (none for a panel that keeps nothing in documents).
    struct PanelRow
    {
        QWidget* MainFrame::*field;
        PanelFactory::PanelKind kind;
        QWidget* (*make)(MainFrame* window, GlobalStorage* storage);
        const char* section;
        int sectionPlace;
    };
    static const PanelRow s_PanelRows[];
    // The row at that place in the document section; null past the last.
    static const PanelRow* SectionRowAt(int place);

    ApplicationFrame* m_p_ApplicationFrame = nullptr;
    ImageFrame* m_p_ImageFrame = nullptr;
    QWidget* m_p_ColorSelectBox = nullptr;
    QWidget* m_p_ManipulationBox = nullptr;
    QWidget* m_p_RotationBox = nullptr;
    QWidget* m_p_ZoomBox = nullptr;
    QWidget* m_p_GraphikBox = nullptr;
    QWidget* m_p_PaintBox = nullptr;
    GlobalStorage* m_p_GlobalStorage = nullptr;
    QWidget* m_p_TracerBox = nullptr;
    QWidget* m_p_FilterBox = nullptr;
    QWidget* m_p_MaskBox = nullptr;
    QWidget* m_p_AboutBox = nullptr;
    QWidget* m_p_GridBox = nullptr;
    QWidget* m_p_TestObjectBox = nullptr;
    QWidget* m_p_CorrectionBox = nullptr;
    QWidget* m_p_RedEyeBox = nullptr;
    QWidget* m_p_BlendBox = nullptr;
    QWidget* m_p_EffectBox = nullptr;
    QWidget* m_p_SnapshotBox = nullptr;
    QWidget* m_p_ImageInfoBox = nullptr;
    QToolBar* m_p_Toolbar = nullptr;
    QUToolButton* m_p_ToolButtons[NumberOfToolButtons] = {};
    DragAndDrop m_DragAndDrop;
    QWidget* m_p_MotiveBox = nullptr;
    QMenu* m_p_UndoMenu = nullptr;
    QList<QShortcut*> m_l_Keys;
    QAction* m_p_UndoAction = nullptr;
    QAction* m_p_UpdateAction = nullptr;
    QString m_qs_Filename;
    ImageInfo m_ImageInfo;
    PictureUpdateConnection* m_p_ParentLink = nullptr;
    Autosave* m_p_Autosave = nullptr;
    QMenu* m_p_FileMenu = nullptr;
    QMenu* m_p_WorkMenu = nullptr;
    QMenu* m_p_ViewMenu = nullptr;
    QMenu* m_p_HelpMenu = nullptr;
    QMenu* m_p_NewImageMenu = nullptr;
    QMenu* m_p_OptionsMenu = nullptr;
    Undo* m_p_Undo = nullptr;
    int m_i_TimerId = 0;
    bool m_b_Modified = false;
    bool m_b_Closing = false;
};

#endif
