#include "SettingsBox.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "QUFileSelectEdit.h"
#include "QULabelSlider.h"
#include "QtUtilSpacer.h"
#include "TempDirectory.h"

#include <cerrno>
#include <sys/stat.h>

namespace {
// The values the program uses where the settings file has none.
constexpr int k_DefaultJpegQuality = 97;
constexpr bool k_DefaultAutosaveEnabled = true;
constexpr int k_DefaultAutosaveInterval = 5;
constexpr int k_DefaultAutosaveImages = 2;
constexpr bool k_DefaultTellAtStartup = true;

BaseData* Settings()
{
    return g_Application ? g_Application->m_p_BaseData : nullptr;
}

// A key the file lacks is stored only when its value differs from the one
// the program uses without it: applying unchanged values writes nothing.
template <typename T>
void Store(BaseData* settings, const char* key, T value, T absent)
{
    QString present;
    if (!settings->GetValue(QString(key), present) && value == absent)
        return;
    settings->SetValue(QString(key), value);
}

} // namespace

SettingsBox::SettingsBox(QWidget* parent, GlobalStorage*) : StandardDialog(parent, nullptr, 0)
{
    setWindowTitle(tr("Settings"));

    QVBoxLayout* layout = new QVBoxLayout(m_p_Content);
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_Tabs = new QTabWidget(m_p_Content);
    layout->addWidget(m_p_Tabs);

    m_p_LanguagePage = new QWidget(m_p_Tabs);
    QHBoxLayout* language = new QHBoxLayout(m_p_LanguagePage);
    language->setContentsMargins(2, 2, 2, 2);
    m_p_LanguageFile = new QUFileSelectEdit(m_p_LanguagePage, tr("Language File"), "",
                                            tr("Tessel: Get Filename for Language File"), tr("QM (*.qm )"), true);
    language->addWidget(m_p_LanguageFile);
    m_p_Tabs->addTab(m_p_LanguagePage, tr("Language"));

    m_p_FilePage = new QWidget(m_p_Tabs);
    QVBoxLayout* file = new QVBoxLayout(m_p_FilePage);
    file->setContentsMargins(2, 2, 2, 2);
    m_p_ImageDirectory = new QUFileSelectEdit(m_p_FilePage, tr("Image File Directory"), "",
                                              tr("Tessel: Get Directory for Images"), "", false);
    file->addWidget(m_p_ImageDirectory);
    m_p_JpegQuality = new QULabelSlider(m_p_FilePage, 3, 50, 99, 90, tr("Jpeg Quality"), 0);
    file->addWidget(m_p_JpegQuality);
    m_p_Tabs->addTab(m_p_FilePage, tr("File"));

    m_p_TempPage = new QWidget(m_p_Tabs);
    QVBoxLayout* temp = new QVBoxLayout(m_p_TempPage);
    temp->setContentsMargins(2, 2, 2, 2);
    m_p_TempDirectory = new QUFileSelectEdit(m_p_TempPage, tr("Temporary Files Directory"), "",
                                             tr("Tessel: Get Directory for temporary Files"), "", false);
    temp->addWidget(m_p_TempDirectory);
    m_p_TempDirectoryProblem = new QLabel(m_p_TempPage);
    m_p_TempDirectoryProblem->setObjectName("TempDirectoryProblem");
    m_p_TempDirectoryProblem->setTextFormat(Qt::PlainText);
    m_p_TempDirectoryProblem->setWordWrap(true);
    m_p_TempDirectoryProblem->hide();
    temp->addWidget(m_p_TempDirectoryProblem);
    m_p_Tabs->addTab(m_p_TempPage, tr("Temporary Files"));

    m_p_AutosavePage = new QWidget(m_p_Tabs);
    QVBoxLayout* autosave = new QVBoxLayout(m_p_AutosavePage);
    autosave->setContentsMargins(2, 2, 2, 2);
    m_p_AutosaveEnabled = new QCheckBox(tr("Enabled"), m_p_AutosavePage);
    autosave->addWidget(m_p_AutosaveEnabled);
    m_p_NumberOfImages = new QULabelSlider(m_p_AutosavePage, 3, 1, 5, 2, tr("Number of Images"), 20);
    autosave->addWidget(m_p_NumberOfImages);
    m_p_Interval = new QULabelSlider(m_p_AutosavePage, 3, 1, 30, 5, tr("Interval between Saving (minutes)"), 20);
    autosave->addWidget(m_p_Interval);
    m_p_TellAtStartup = new QCheckBox(tr("Tell at statup about autosaved images"), m_p_AutosavePage);
    autosave->addWidget(m_p_TellAtStartup);
    m_p_Tabs->addTab(m_p_AutosavePage, tr("Automatic Save"));

    // Below the pages, seen whichever page is shown.
    m_p_SaveProblem = new QLabel(m_p_Content);
    m_p_SaveProblem->setObjectName("SaveProblem");
    m_p_SaveProblem->setTextFormat(Qt::PlainText);
    m_p_SaveProblem->setWordWrap(true);
    m_p_SaveProblem->hide();
    layout->addWidget(m_p_SaveProblem);

    QHBoxLayout* row = new QHBoxLayout();
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QtUtilSpacer(true, false, m_p_Content));
    m_p_Apply = new QPushButton(tr("Apply"), m_p_Content);
    m_p_Reset = new QPushButton(tr("Reset"), m_p_Content);
    row->addWidget(m_p_Apply);
    row->addWidget(m_p_Reset);
    layout->addLayout(row);

    connect(m_p_Apply, &QPushButton::clicked, this, &SettingsBox::ApplyPressed);
    connect(m_p_Reset, &QPushButton::clicked, this, &SettingsBox::ResetPressed);
    // The application makes the dialog as it starts, right after reading
    // the settings: these are the values the run took up.
    if (BaseData* settings = Settings()) {
        settings->GetValue(QString("TempDirectory"), m_qs_StartTempDirectory);
        settings->GetValue(QString("LanguageFilename"), m_qs_StartLanguageFile);
    }
    LoadDefaults();
}

SettingsBox::~SettingsBox() = default;

void SettingsBox::LoadDefaults()
{
    QString languageFile;
    QString imageDirectory;
    int jpegQuality = k_DefaultJpegQuality;
    QString tempDirectory;
    bool autosaveEnabled = k_DefaultAutosaveEnabled;
    int interval = k_DefaultAutosaveInterval;
    int images = k_DefaultAutosaveImages;
    bool tell = k_DefaultTellAtStartup;

    if (BaseData* settings = Settings()) {
        settings->GetValue(QString("LanguageFilename"), languageFile);
        settings->GetValue(QString("ImageFileDirectory"), imageDirectory);
        // A hand-edited file may hold anything: each number is held to its slider's range.
        settings->GetValue(QString("JpegQuality"), jpegQuality, 50, 99);
        settings->GetValue(QString("TempDirectory"), tempDirectory);
        settings->GetValue(QString("AutosaveEnabled"), autosaveEnabled);
        settings->GetValue(QString("AutosaveInterval"), interval, 1, 30);
        settings->GetValue(QString("AutosaveNumberOfImages"), images, 1, 5);
        settings->GetValue(QString("AutosaveTellAtStartup"), tell);
    }

    m_p_LanguageFile->SetFile(languageFile);
    m_p_ImageDirectory->SetFile(imageDirectory);
    m_p_TempDirectory->SetFile(tempDirectory);
    m_p_JpegQuality->SetValue(jpegQuality, "");
    m_p_Interval->SetValue(interval, "");
    m_p_NumberOfImages->SetValue(images, "");
    m_p_AutosaveEnabled->setChecked(autosaveEnabled);
    m_p_TellAtStartup->setChecked(tell);
    m_p_TempDirectoryProblem->clear();
    m_p_TempDirectoryProblem->hide();
}

void SettingsBox::ApplyPressed()
{
    BaseData* settings = Settings();
    if (!settings)
        return;
    Store(settings, "LanguageFilename", m_p_LanguageFile->GetFile(), QString());
    Store(settings, "ImageFileDirectory", m_p_ImageDirectory->GetFile(), QString());
    Store(settings, "JpegQuality", m_p_JpegQuality->GetValue(), k_DefaultJpegQuality);
    // Only a changed directory is checked: a stick that is not plugged in
    // now must not stop the other values.
    const QString tempDirectory = ExpandHome(m_p_TempDirectory->GetFile());
    QString stored, why;
    settings->GetValue(QString("TempDirectory"), stored);
    if (tempDirectory.isEmpty() || tempDirectory == stored || CheckTempDirectory(tempDirectory, why)) {
        Store(settings, "TempDirectory", tempDirectory, QString());
        m_p_TempDirectory->SetFile(tempDirectory);
        m_p_TempDirectoryProblem->clear();
        m_p_TempDirectoryProblem->hide();
    } else {
        // Left in the field, to be mended.
        m_p_TempDirectory->SetFile(tempDirectory);
        m_p_TempDirectoryProblem->setText(
            tr("Not applied: Tessel cannot use %1 for its temporary files: %2.").arg(tempDirectory, why));
        m_p_TempDirectoryProblem->show();
        m_p_Tabs->setCurrentWidget(m_p_TempPage);
    }
    Store(settings, "AutosaveEnabled", m_p_AutosaveEnabled->isChecked(), k_DefaultAutosaveEnabled);
    Store(settings, "AutosaveInterval", m_p_Interval->GetValue(), k_DefaultAutosaveInterval);
    Store(settings, "AutosaveNumberOfImages", m_p_NumberOfImages->GetValue(), k_DefaultAutosaveImages);
    Store(settings, "AutosaveTellAtStartup", m_p_TellAtStartup->isChecked(), k_DefaultTellAtStartup);
    // The open windows autosave by the new values from now on; the image
    // directory and the JPEG quality are read at each use anyway.
    if (g_Application && g_Application->m_p_ApplicationFrame)
        g_Application->m_p_ApplicationFrame->TakeUpSettings();
    // The values stay in effect for this run; the user must learn that the
    // file does not hold them, or that the disk did not confirm it does.
    const bool saved = settings->SaveFile();
    const QString error = settings->GetSaveError();
    if (!saved) {
        m_p_SaveProblem->setText(tr("The settings could not be saved: %1.").arg(error) + "\n"
                                 + tr("They hold until the program ends."));
        m_p_SaveProblem->show();
        return;
    }
    // What only a start reads must not look as if it were in effect now.
    const QString later = NextStartText();
    QString text = error.isEmpty() ? QString() : tr("The settings were saved: %1.").arg(error);
    if (!later.isEmpty())
        text = text.isEmpty() ? tr("Saved.") + " " + later : text + "\n" + later;
    m_p_SaveProblem->setText(text);
    m_p_SaveProblem->setVisible(!text.isEmpty());
}

QString SettingsBox::NextStartText() const
{
    BaseData* settings = Settings();
    QString tempDirectory, languageFile;
    settings->GetValue(QString("TempDirectory"), tempDirectory);
    settings->GetValue(QString("LanguageFilename"), languageFile);
    // Compared as the start reads them: "tessel" and "$HOME/tessel" are one folder.
    const QString home = TempDirectory::Home();
    const bool temp =
        TempDirectory::FromSetting(tempDirectory, home) != TempDirectory::FromSetting(m_qs_StartTempDirectory, home);
    const bool language = languageFile != m_qs_StartLanguageFile;
    if (temp && language)
        return tr("The temporary directory and the language file apply from the next start of Tessel.");
    if (temp)
        return tr("The temporary directory applies from the next start of Tessel.");
    if (language)
        return tr("The language file applies from the next start of Tessel.");
    return QString();
}

void SettingsBox::ResetPressed()
{
    LoadDefaults();
}

QString SettingsBox::ExpandHome(const QString& typed)
{
    // As in the shell: the program's one home directory.
    if (typed != "~" && !typed.startsWith("~/"))
        return typed;
    const QString home = TempDirectory::Home();
    return home.isEmpty() ? typed : home + typed.mid(1);
}

bool SettingsBox::CheckTempDirectory(const QString& directory, QString& why)
{
    // The start's rules: a relative setting counts from the home directory,
    // and only the last folder is made, private to the user.
    const QString path = TempDirectory::FromSetting(directory, TempDirectory::Home());
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) {
        // Judged before the question: only a folder that will then be used
        // is offered.
        if (!TempDirectory::WouldBeUsable(path, why))
            return false;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Tessel: Settings"),
            tr("The folder %1 does not exist. Make it for Tessel's temporary files?").arg(path),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            why = tr("it does not exist");
            return false;
        }
        if (!TempDirectory::MakeFolder(path, why))
            return false;
    }
    return !TempDirectory::Usable(path, &why).isEmpty();
}
