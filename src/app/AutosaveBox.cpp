#include "AutosaveBox.h"

#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Autosave.h"
#include "MainFrame.h"
#include "PlaceLock.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "TempDirectory.h"
#include "StagingName.h"

namespace {
// Whose an autosave is, by its name's mark. One under another machine's
// mark is listed, to be opened, but never offered as left behind: its lock
// need not reach this machine, and its process ids say nothing here.
StagingName::Maker MakerOf(const char* name)
{
    const QRegularExpressionMatch match = StagingName::AutosaveName().match(QFile::decodeName(name));
    return StagingName::MakerOf(match.captured(u"machine"));
}

// Whether the process that wrote an autosave (its name's first eight
// digits) has ended.
bool WriterEnded(StagingName::Maker maker, const char* name)
{
    return StagingName::WriterEnded(maker, QFile::decodeName(name).left(8));
}

// Only documents the program wrote as autosaves: what else the user keeps
// in the folder is theirs. A window keeps a lock on each of its autosaves
// (and on one it opened) while it lives, in this run or in another sharing
// the folder: those are its own to keep or remove, and a crash must find
// them there. Where the lock cannot tell, the writer's process decides.
// Another machine's is listed all the same, to be opened.
bool LeftBehind(int directory, const char* name)
{
    if (!StagingName::AutosaveName().match(QFile::decodeName(name)).hasMatch())
        return false;
    const StagingName::Maker maker = MakerOf(name);
    if (maker != StagingName::Maker::ThisMachine)
        return true;
    return PlaceLock::Probe(directory, name).IsFree(WriterEnded(maker, name));
}

// Why a listed autosave is not offered as this machine's.
QString AnotherMachines(int, const char* name)
{
    if (MakerOf(name) == StagingName::Maker::ThisMachine)
        return QString();
    return AutosaveBox::tr("Saved under another machine's mark: by another machine sharing this folder, or by "
                           "this one before its identity changed (as after a reinstall). It can be opened here; "
                           "\"Delete All\" leaves it.");
}

QString DeleteQuestion(int, const char* name)
{
    return AutosaveBox::tr("%1 was saved under another machine's mark. It may be the live work of another "
                           "machine sharing this folder, whose copy of Tessel still keeps it. Delete it all the "
                           "same?")
        .arg(QFile::decodeName(name));
}

// Taken by a window again since it was listed: it stays. The lock is kept
// through the removal. Another machine's is removed only once the user
// answered its question: its lock, free here, may not reach from there.
bool RemoveLeftBehind(int directory, const char* name)
{
    if (!StagingName::AutosaveName().match(QFile::decodeName(name)).hasMatch())
        return false;
    const StagingName::Maker maker = MakerOf(name);
    return PlaceLock::RemoveIfUnused(directory, name,
                                     maker != StagingName::Maker::ThisMachine || WriterEnded(maker, name),
                                     [](int dir, const char* n) { return unlinkat(dir, n, 0) == 0; });
}
} // namespace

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
    dir += "Autosave";
    m_p_FileIconWidget->SetWildcard("*");
    m_p_FileIconWidget->SetFilter(LeftBehind);
    m_p_FileIconWidget->SetRemover(RemoveLeftBehind);
    m_p_FileIconWidget->SetNote(AnotherMachines);
    m_p_FileIconWidget->SetQuestion(DeleteQuestion);
    // Made here too: the first start lists it before any window saved.
    mkdir(QFile::encodeName(dir).constData(), 0700);
    // A folder put in its place as a link to somewhere else is not read:
    // its documents would be opened, and deleted, wherever it points. The
    // browser then lists nothing (not even its default, the working folder).
    if (!g_Application || !TempDirectory::IsSafe(dir))
        return;
    // What a save killed half-way left behind is no document.
    Autosave::RemoveStaleTemporaries(dir);
    m_p_FileIconWidget->SetPath(dir);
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

void AutosaveBox::IconSelected(QString name)
{
    MainFrame* window = MainFrame::NewPicture(name);
    // The window holds what it shows until its own autosave stands for
    // it: another copy, which finds it unlocked, neither offers nor
    // deletes it meanwhile.
    if (window && window->GetAutosave())
        window->GetAutosave()->HoldOpened(name);
}
