#include "AutosaveBox.h"

#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Autosave.h"
#include "FileIdentity.h"
#include "MainFrame.h"
#include "PlaceLock.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "StagingName.h"

namespace {
// Whether the process that wrote an autosave (its name's first eight
// digits) has ended.
bool WriterEnded(StagingName::Maker maker, const char* name)
{
    return StagingName::WriterEnded(maker, QFile::decodeName(name).left(8));
}

bool IsAutosave(const char* name)
{
    return StagingName::AutosaveName().match(QFile::decodeName(name)).hasMatch();
}

// Why an autosave whose lock says so stays.
QString WhyInUse(PlaceLock::Use use)
{
    switch (use) {
    case PlaceLock::Use::HeldHere:
        return AutosaveBox::tr("it is open in a window of this copy of Tessel, which keeps it until the window's own "
                               "automatic save stands for it or the window is closed");
    case PlaceLock::Use::InUse:
        return AutosaveBox::tr("a window of another running copy of Tessel keeps it");
    case PlaceLock::Use::Unknown:
        return AutosaveBox::tr("the copy of Tessel that saved it still runs, and the locks of this folder cannot "
                               "tell whether it keeps it");
    default:
        return QString();
    }
}
} // namespace

StagingName::Maker AutosaveBox::MakerOf(int directory, const char* name) const
{
    struct stat folder;
    if (!m_l_OtherRuns.isEmpty() && fstat(directory, &folder) == 0)
        for (const struct stat& other : m_l_OtherRuns)
            if (FileIdentity::Same(folder, other))
                return StagingName::Maker::OtherMachine;
    const QRegularExpressionMatch match = StagingName::AutosaveName().match(QFile::decodeName(name));
    return StagingName::MakerOf(match.captured(u"machine"));
}

// Only documents the program wrote as autosaves: what else the user keeps
// in the folder is theirs. A window keeps a lock on each of its autosaves
// (and on one it opened) while it lives, in this run or in another sharing
// the folder: those are its own to keep or remove, and a crash must find
// them there. Where the lock cannot tell, the writer's process decides.
// Another machine's is listed all the same, to be opened: its lock need not
// reach this machine, and its process ids say nothing here.
bool AutosaveBox::LeftBehind(int directory, const char* name) const
{
    if (!IsAutosave(name))
        return false;
    const StagingName::Maker maker = MakerOf(directory, name);
    if (maker != StagingName::Maker::ThisMachine)
        return true;
    return PlaceLock::Probe(directory, name).IsFree(WriterEnded(maker, name));
}

// Taken by a window since it was listed (this copy's own window that
// opened it, too): it stays. The lock is kept through the removal. Another
// machine's goes only once the user answered its question: its lock, free
// here, may not reach from there.
QString AutosaveBox::Remove(int directory, const char* name) const
{
    if (!IsAutosave(name))
        return tr("it is not named as an automatic save");
    const StagingName::Maker maker = MakerOf(directory, name);
    const PlaceLock::Probe probe(directory, name);
    if (probe.GetUse() == PlaceLock::Use::Gone)
        return QString();
    if (!probe.IsFree(maker != StagingName::Maker::ThisMachine || WriterEnded(maker, name)))
        return WhyInUse(probe.GetUse());
    if (unlinkat(directory, name, 0) != 0 && errno != ENOENT)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

AutosaveBox::AutosaveBox(QWidget* parent)
    : StandardDialog(parent, nullptr, 0),
      m_p_FileIconWidget(nullptr)
{
    setWindowTitle(tr("Autosave"));
    QVBoxLayout* layout = new QVBoxLayout(GetContentWidget());
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_FileIconWidget = new QUFileIconWidget(GetContentWidget(), 1);
    layout->addWidget(m_p_FileIconWidget);
    connect(m_p_FileIconWidget, qOverload<QString>(&QUFileIconWidget::IconSelected), this,
            &AutosaveBox::IconSelected);

    QString dir = g_Application ? g_Application->GetTempDir() : QString();
    if (!dir.endsWith('/'))
        dir += '/';
    dir += QLatin1String(StagingName::AutosaveFolder());
    m_p_FileIconWidget->SetWildcard("*");
    m_p_FileIconWidget->SetFilter([this](int directory, const char* name) { return LeftBehind(directory, name); });
    m_p_FileIconWidget->SetRemover([this](int directory, const char* name) { return Remove(directory, name); });
    // A window of this copy keeps what it opened from here: no question
    // about another machine's live work is asked in vain.
    m_p_FileIconWidget->SetKeeper([](int directory, const char* name) {
        return PlaceLock::Probe(directory, name).GetUse() == PlaceLock::Use::HeldHere
                   ? WhyInUse(PlaceLock::Use::HeldHere)
                   : QString();
    });
    // Why a listed autosave is not offered as this machine's, and the
    // question before one is deleted.
    m_p_FileIconWidget->SetNote([this](int directory, const char* name) {
        if (MakerOf(directory, name) == StagingName::Maker::ThisMachine)
            return QString();
        return tr("Saved under another machine's mark: by another machine sharing this folder, or by this one "
                  "before its identity changed (as after a reinstall). It can be opened here; \"Delete All\" "
                  "leaves it.");
    });
    m_p_FileIconWidget->SetQuestion([](int, const char* name) {
        return tr("%1 was saved under another machine's mark. It may be the live work of another machine sharing "
                  "this folder, whose copy of Tessel still keeps it. Delete it all the same?")
            .arg(QFile::decodeName(name));
    });
    // Made here too: the first start lists it before any window saved.
    mkdir(QFile::encodeName(dir).constData(), 0700);
    // A folder put in its place as a link to somewhere else is not read:
    // its documents would be opened, and deleted, wherever it points. The
    // browser then lists nothing (not even its default, the working folder).
    if (!g_Application || !TempDirectory::IsSafe(dir))
        return;
    // What a save killed half-way left behind is no document.
    Autosave::RemoveStaleTemporaries(dir);
    // Another machine's runs in the system's temporary directory keep their
    // work there: no start takes it over. Listed where it lies, by the same
    // rule (never through a link).
    QStringList folders{dir};
    for (const QString& run : StagingDirectory::OtherMachinesRuns()) {
        const QString folder = run + "/" + QLatin1String(StagingName::AutosaveFolder());
        struct stat st;
        if (TempDirectory::IsSafe(folder) && lstat(QFile::encodeName(folder).constData(), &st) == 0) {
            m_l_OtherRuns << st;
            folders << folder;
        }
    }
    m_p_FileIconWidget->SetPaths(folders);
    m_p_FileIconWidget->ActicateSelection();
}

int AutosaveBox::GetNumberOfOffered() const
{
    int offered = 0;
    for (int i = 0; i < m_p_FileIconWidget->GetNumberOfFiles(); ++i)
        offered += m_p_FileIconWidget->GetEntry(i)->m_qs_Note.isEmpty() ? 1 : 0;
    return offered;
}

int AutosaveBox::GetNumberOfListed() const
{
    return m_p_FileIconWidget->GetNumberOfFiles();
}

QStringList AutosaveBox::GetListedFolders() const
{
    QStringList folders;
    for (int i = 0; i < m_p_FileIconWidget->GetNumberOfFiles(); ++i)
        if (!folders.contains(m_p_FileIconWidget->GetEntry(i)->m_qs_Path))
            folders << m_p_FileIconWidget->GetEntry(i)->m_qs_Path;
    return folders;
}

void AutosaveBox::IconSelected(QString name)
{
    MainFrame* window = MainFrame::NewPicture(name);
    // The window holds what it shows until its own autosave stands for
    // it: another copy, which finds it unlocked, neither offers nor
    // deletes it meanwhile.
    if (window && window->GetAutosave())
        window->GetAutosave()->HoldOpened(name);
}
