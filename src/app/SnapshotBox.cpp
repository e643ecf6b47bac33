/*
 * Lists snapshot documents from the snapshot folder in an icon browser and opens a chosen one in a
 * new window. The list shows either the current image's documents or all of them. The static
 * helpers build snapshot names: FileNamePart cleans the image name, SnapshotFileName adds the time
 * stamp, and CreateSnapshotFile gives a finished file its first free name through FreeNameStep. A
 * change of image name or of the checkbox goes through ActivateWildcard, which refilters the list
 * and resets the caption.
 */
#include "SnapshotBox.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ApplicationStorage.h"
#include "FreeNameStep.h"
#include "MainFrame.h"
#include "QUFileIconWidget.h"
#include "QtUtility.h"

namespace {
// A plain file right inside the snapshot folder, which is itself a real
// folder: nothing the browser opens lies elsewhere or is reached by a link.
bool IsSnapshotDocument(const QString& name)
{
    const QString directory = SnapshotBox::SnapshotDirectory();
    const QFileInfo file(name);
    // Both sides are made absolute first, so a name in a subfolder or in any other folder fails
    // here.
    if (QFileInfo(file.path()).absoluteFilePath() != QFileInfo(directory).absoluteFilePath())
        return false;
    struct stat status;
    // lstat does not follow links, so a snapshot folder that is itself a link fails this test.
    if (lstat(QFile::encodeName(directory).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Only a regular file passes; a link to a file fails, since lstat reports the link itself.
    return lstat(QFile::encodeName(name).constData(), &status) == 0 && S_ISREG(status.st_mode);
}
} // namespace

SnapshotBox::SnapshotBox(QWidget* parent)
    : StandardDialog(parent, nullptr, 0),
      m_qs_ImageName("default"),
      m_i_ShowAll(0)
{
    setWindowTitle(tr("Snapshots"));

    QVBoxLayout* layout = new QVBoxLayout(m_p_Content);
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_AllSnapshots = new QCheckBox(tr("Show all Snapshots"), m_p_Content);
    m_p_AllSnapshots->setChecked(false);
    layout->addWidget(m_p_AllSnapshots);
    m_p_Browser = new QUFileIconWidget(m_p_Content, 0);
    layout->addWidget(m_p_Browser, 1);
    m_p_Layout->setStretchFactor(m_p_ContentArea, 1);

    connect(m_p_AllSnapshots, &QCheckBox::toggled, this, &SnapshotBox::AllSnapshotsChecked);
    connect(m_p_Browser, qOverload<QString>(&QUFileIconWidget::IconSelected), this, &SnapshotBox::IconSelected);

    m_p_Browser->SetPath(SnapshotDirectory());
    m_p_Browser->SetWildcard(LiteralWildcard(FileNamePart(m_qs_ImageName)));
    m_p_Browser->ActicateSelection();
    SetTitle();
}

QString SnapshotBox::SnapshotDirectory()
{
    // Without the application object the folder counts from the working directory.
    QString directory = g_Application ? g_Application->GetTempDir() : QString(".");
    if (!directory.endsWith('/'))
        directory += '/';
    return directory + "Snapshot";
}

QString SnapshotBox::FileNamePart(QString imageName)
{
    QString part = imageName;
    // Examples: "/a/.b" becomes "_a_.b", "..x" becomes "x", and "..." becomes empty and so
    // "default".
    part.replace('/', '_');
    while (part.startsWith('.'))
        part.remove(0, 1);
    if (part.isEmpty())
        part = "default";
    return part;
}

QString SnapshotBox::SnapshotFileName(QString imageName, QDateTime when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Every field is zero-padded (four digits for the year, two for the rest), so the names of one
    // image sort by time.
    return FileNamePart(imageName)
           + QString::asprintf("-%04d%02d%02d_%02d%02d%02d.tessel", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                               t.second());
}

bool SnapshotBox::CreateSnapshotFile(QString directory, QString imageName, QDateTime when, QString& path,
                                     QString& failure, QString finished)
{
    path = directory + "/" + SnapshotFileName(imageName, when);
    // The finished file and the folder are held open: the name is this
    // process's only if its own step made it, and the step never replaces a
    // file (a link, or where the stick has no links a rename).
    const QFileInfo staged(finished);
    // Both folders are opened as descriptors so the naming step works relative to them; if the
    // first open fails, the second is never tried and to stays -1.
    const int from = ::open(QFile::encodeName(staged.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = from < 0 ? -1 : ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray given;
    // errno is saved right after the opens so that a failed open's reason survives; when both
    // opens succeed, Give's reason replaces it.
    int error = errno;
    if (to >= 0) {
        FreeNameStep::Kept kept;
        given = FreeNameStep::Give(from, QFile::encodeName(staged.fileName()), to,
                                   QFile::encodeName(QFileInfo(path).fileName()), kept);
        error = errno;
    }
    // Closed only after errno was saved, so the closes cannot overwrite the reported reason.
    if (to >= 0)
        ::close(to);
    if (from >= 0)
        ::close(from);
    if (given.isEmpty()) {
        failure = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // Give returns the name it actually made, which may carry a suffix, so path is rebuilt from
    // it.
    path = directory + "/" + QFile::decodeName(given);
    return true;
}

QString SnapshotBox::LiteralWildcard(QString text)
{
    QString pattern;
    for (const QChar c : text) {
        // Each such character becomes a one-character class: "a*b" becomes "a[*]b" and "[" becomes
        // "[[]".
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            pattern += QString("[") + c + "]";
        else
            pattern += c;
    }
    return pattern;
}

void SnapshotBox::SetImageName(QString name)
{
    m_qs_ImageName = name;
    ActivateWildcard();
}

void SnapshotBox::ActivateWildcard()
{
    // Show-all lists every file. Otherwise the escaped name part plus "*" matches any name that
    // begins with it, so "cat" also matches "catalog-…".
    if (m_i_ShowAll)
        m_p_Browser->SetWildcard("*");
    else
        m_p_Browser->SetWildcard(LiteralWildcard(FileNamePart(m_qs_ImageName)) + "*");
    m_p_Browser->ActicateSelection();
    SetTitle();
}

void SnapshotBox::AllSnapshotsChecked(bool on)
{
    // The busy cursor lasts for the whole scope, which covers the relisting.
    const QtUtility::WaitingCursor waiting;
    m_i_ShowAll = on ? 1 : 0;
    ActivateWildcard();
}

void SnapshotBox::SetTitle()
{
    if (m_i_ShowAll)
        setWindowTitle(tr("All Snapshots"));
    else
        setWindowTitle(tr("Snapshots for") + " " + m_qs_ImageName);
}

void SnapshotBox::Update()
{
    const QtUtility::WaitingCursor waiting;
    m_p_Browser->ActicateSelection();
    SetTitle();
}

void SnapshotBox::IconSelected(QString name)
{
    // The folder may have changed since it was listed.
    if (!IsSnapshotDocument(name)) {
        // A stale entry, or one outside the folder, is not opened; the list is rebuilt instead.
        Update();
        return;
    }
    MainFrame::NewPicture(name);
}
