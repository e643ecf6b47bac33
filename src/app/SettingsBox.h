#ifndef TESSEL_SETTINGSBOX_H
#define TESSEL_SETTINGSBOX_H

#include "StandardDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QUFileSelectEdit;
class QULabelSlider;

// The settings dialog: the translation file, the image directory, the JPEG
// quality, the temporary directory and the autosave values of the settings
// file. "Apply" stores them and writes the file at once; "Reset" shows the
// stored values again. The open windows take the autosave values up at once;
// the image directory and the JPEG quality count from their next use; the
// temporary directory and the language file count from the next start, and
// the line below the pages says so once they differ from this run's. A temporary
// directory the user changed is checked on "Apply": a leading "~" is the
// home directory, a missing folder that would be used is made when the
// user agrees (one that would not is not offered), and one
// that cannot be used is not stored; the page says why. A settings file
// that cannot be written is left as it was, and the dialog says so below
// its pages.
class SettingsBox : public StandardDialog
{
    Q_OBJECT
public:
    // The dialog keeps no panel storage: the argument is accepted and ignored.
    explicit SettingsBox(QWidget* parent, GlobalStorage* storage = nullptr);
    ~SettingsBox() override;

    // Fills the controls from the settings, with the defaults for absent keys.
    void LoadDefaults();

    QTabWidget* GetTabWidget() const { return m_p_Tabs; }
    QUFileSelectEdit* GetLanguageFile() const { return m_p_LanguageFile; }
    QUFileSelectEdit* GetImageDirectory() const { return m_p_ImageDirectory; }
    QULabelSlider* GetJpegQuality() const { return m_p_JpegQuality; }
    QUFileSelectEdit* GetTempDirectory() const { return m_p_TempDirectory; }
    // Why the temporary directory last applied was not stored; hidden when it was.
    QLabel* GetTempDirectoryProblem() const { return m_p_TempDirectoryProblem; }
    // Below the pages: why the settings file does not hold the values last
    // applied, or which of them apply only from the next start; hidden when
    // there is nothing to say.
    QLabel* GetSaveProblem() const { return m_p_SaveProblem; }
    QCheckBox* GetAutosaveEnabled() const { return m_p_AutosaveEnabled; }
    QULabelSlider* GetNumberOfImages() const { return m_p_NumberOfImages; }
    QULabelSlider* GetInterval() const { return m_p_Interval; }
    QCheckBox* GetTellAtStartup() const { return m_p_TellAtStartup; }
    QPushButton* GetApplyButton() const { return m_p_Apply; }
    QPushButton* GetResetButton() const { return m_p_Reset; }

public slots:
    void ApplyPressed();
    void ResetPressed();

private:
    // The typed temporary directory as it is stored: "~" and "~/..." in
    // the home directory. Empty text is the usual directory.
    static QString ExpandHome(const QString& typed);
    // Whether directory can hold the temporary files, by the start's rules
    // (TempDirectory), making it when it is missing and the user agrees;
    // else why says why.
    bool CheckTempDirectory(const QString& directory, QString& why);
    // Which stored values differ from those this run started with and
    // count only from the next start, in words; empty when none.
    QString NextStartText() const;

    QTabWidget* m_p_Tabs = nullptr;
    QWidget* m_p_LanguagePage = nullptr;
    QUFileSelectEdit* m_p_LanguageFile = nullptr;
    QWidget* m_p_FilePage = nullptr;
    QULabelSlider* m_p_JpegQuality = nullptr;
    QUFileSelectEdit* m_p_ImageDirectory = nullptr;
    QUFileSelectEdit* m_p_TempDirectory = nullptr;
    QLabel* m_p_TempDirectoryProblem = nullptr;
    QLabel* m_p_SaveProblem = nullptr;
    QWidget* m_p_TempPage = nullptr;
    QWidget* m_p_AutosavePage = nullptr;
    QCheckBox* m_p_AutosaveEnabled = nullptr;
    QULabelSlider* m_p_NumberOfImages = nullptr;
    QULabelSlider* m_p_Interval = nullptr;
    QCheckBox* m_p_TellAtStartup = nullptr;
    QPushButton* m_p_Apply = nullptr;
    QPushButton* m_p_Reset = nullptr;
    QString m_qs_StartTempDirectory;
    QString m_qs_StartLanguageFile;
};

#endif
