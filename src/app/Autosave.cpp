#include "Autosave.h"

#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "FileIdentity.h"
#include "FileLoader.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "PlaceLock.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "StagingName.h"
#include "TesselFileWriter.h"

namespace {
std::function<time_t()> g_Clock;
Autosave::Observer g_Observer;

// The hidden names a document gets beside the documents while it is
// written (a dot, at most 200 characters of the name, a dot, the writer's
// mark (its machine, or host) and "-" and its id in eight hex digits and
// "-", and six random characters; earlier versions left out the mark). Any
// process may save under a document's name, so a hidden one is judged by
// its writer, never by the process the name's first digits tell of. Those
// of the earliest versions name no writer at all and are left alone.
const QRegularExpression k_TemporaryName(
    QStringLiteral("\\A\\.[0-9a-f]{16}(?:") + StagingName::MakerPattern()
    + QStringLiteral(")?-[0-9]{8}_[0-9]{6}(?:_[0-9]+)?[.a-z]{0,7}\\.(?:(?<host>") + StagingName::MakerPattern()
    + QStringLiteral(")-)?(?<pid>[0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));

void Tell(Autosave* autosave, Autosave::Stage stage, const QString& path, bool ok)
{
    if (g_Observer)
        g_Observer(autosave, stage, path, ok);
}
} // namespace

// One save in flight: the document writer with every entry written, packed
// on a worker thread. The worker touches only the writer and its files; the
// result comes back to the GUI thread through the notifier's event queue.
class AutosaveJob
{
public:
    QString m_qs_Path;
    std::unique_ptr<TesselFileWriter> m_p_Writer;
    std::thread m_Thread;
    std::atomic<bool> m_b_Done{false};
    bool m_b_Recorded = false;
    int m_i_Result = -1;
    QString m_qs_Failure;
    // No image to save: nothing to tell the user.
    bool m_b_NothingToSave = false;
    // The file the finished document's name led to right after it was written.
    struct stat m_Written{};
    bool m_b_WrittenKnown = false;
    // Failed, but the document took its name: only its sync did not succeed.
    bool m_b_InPlace = false;
    // The document's lock, held from before its name appeared.
    bool m_b_Held = false;
    // Deleted with the job, which drops a completion still queued for it.
    std::unique_ptr<QObject> m_p_Notifier{new QObject};

    ~AutosaveJob()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
};

Autosave::Autosave(MainFrame* window)
    : m_p_MainFrame(window),
      m_t_LastSave(0),
      m_i_NumberOfImages(2),
      m_i_Interval(5),
      m_b_Enabled(true)
{
    TakeSettings();

    // Without the application there is no temporary directory to save to.
    if (g_Application)
        SetPath(g_Application->GetTempDir() + "/Autosave");
    m_t_LastSave = Now();
    // The machine's mark (its host name where it has no id) says whose
    // start may judge them: a lock need not reach from one machine to
    // another.
    m_qs_Prefix =
        QString::asprintf("%08x%08x", (unsigned)getpid(), (unsigned)(quintptr)window) + StagingName::Mark();
}

Autosave::~Autosave()
{
    // The window goes: nothing is said in it any more.
    m_b_Ending = true;
    WaitForSave();
    for (const Written& written : std::as_const(m_l_Written))
        Remove(written);
    m_l_Written.clear();
    ReleaseOpened();
}

void Autosave::HoldOpened(const QString& path)
{
    ReleaseOpened();
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    // Keyed by the window too: two windows may open the same one, and each
    // lets go of its own hold only.
    const QByteArray key = name + '\0' + m_qs_Prefix.toLatin1();
    if (PlaceLock::Hold(fd, key)) {
        m_qba_Opened = key;
        // Deleted meanwhile: nothing to hold.
        if (!FileIdentity::Names(AT_FDCWD, name.constData(), fd))
            ReleaseOpened();
    }
    close(fd);
}

void Autosave::ReleaseOpened()
{
    if (m_qba_Opened.isEmpty())
        return;
    PlaceLock::Release(m_qba_Opened);
    m_qba_Opened.clear();
}

void Autosave::SetPath(QString directory)
{
    m_qs_Directory = directory;
    if (directory.isEmpty())
        return;
    // Private like the temporary directory it lives in; an existing one is
    // used only when it is a real directory of this user (checked per save).
    mkdir(QFile::encodeName(directory).constData(), 0700);
}

void Autosave::SetEnabled(bool on)
{
    m_b_Enabled = on;
}

void Autosave::TakeSettings()
{
    bool enabled = true;
    int interval = 5;
    int images = 2;
    BaseData* settings = g_Application ? g_Application->m_p_BaseData : nullptr;
    if (settings) {
        settings->GetValue(QString("AutosaveEnabled"), enabled);
        settings->GetValue(QString("AutosaveInterval"), interval);
        settings->GetValue(QString("AutosaveNumberOfImages"), images);
    }
    SetEnabled(enabled);
    // A hand-edited settings file may say anything; the settings dialog
    // offers 1 to 5 documents and at least a minute.
    m_i_Interval = qMax(1, interval);
    m_i_NumberOfImages = qBound(1, images, 5);
    DropBeyondNumber(QString());
}

void Autosave::DropBeyondNumber(const QString& newest)
{
    while (m_l_Written.size() > m_i_NumberOfImages) {
        const Written oldest = m_l_Written.takeLast();
        // A name listed again leads to a newer document: kept.
        if (oldest.path != newest && !GetNames().contains(oldest.path))
            Remove(oldest);
    }
}

std::function<time_t()> Autosave::SetClock(std::function<time_t()> clock)
{
    return std::exchange(g_Clock, std::move(clock));
}

Autosave::Observer Autosave::SetObserver(Observer observer)
{
    return std::exchange(g_Observer, std::move(observer));
}

time_t Autosave::Now()
{
    return g_Clock ? g_Clock() : time(nullptr);
}

QStringList Autosave::GetNames() const
{
    QStringList names;
    for (const Written& written : m_l_Written)
        names << written.path;
    return names;
}

bool Autosave::IsSaving() const
{
    return m_p_Job && !m_p_Job->m_b_Recorded;
}

bool Autosave::IsAutosaveName(const QString& fileName)
{
    return StagingName::AutosaveName().match(fileName).hasMatch();
}

void Autosave::TimerEvent()
{
    if (!m_b_Enabled || IsSaving())
        return;
    if (Now() - m_t_LastSave < (time_t)m_i_Interval * 60)
        return;
    DoSave();
    m_t_LastSave = Now();
}

bool Autosave::DirectoryUsable() const
{
    return !m_qs_Directory.isEmpty() && TempDirectory::IsSafe(m_qs_Directory);
}

QString Autosave::NextPath() const
{
    const time_t now = Now();
    struct tm local;
    localtime_r(&now, &local);
    const QString base = m_qs_Directory + "/" + m_qs_Prefix
                         + QString::asprintf("-%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Two saves within one second, or the hour repeated when the clocks go
    // back, must not write over (and then delete) a document still kept.
    QString path = base + ".tessel";
    struct stat st;
    for (int n = 2; GetNames().contains(path) || lstat(QFile::encodeName(path).constData(), &st) == 0; ++n)
        path = base + QString::asprintf("_%d.tessel", n);
    return path;
}

void Autosave::DoSave()
{
    if (IsSaving() || !m_p_MainFrame)
        return;
    if (!DirectoryUsable()) {
        // A stick pulled while the program runs: the folder is not there.
        struct stat st;
        const bool missing = lstat(QFile::encodeName(m_qs_Directory).constData(), &st) != 0 && errno == ENOENT;
        std::fprintf(stderr, "Tessel: no autosave: %s %s\n", QFile::encodeName(m_qs_Directory).constData(),
                     missing ? "is not there" : "is not a directory of this user");
        if (missing)
            TellFailure(QStringLiteral("missing"),
                        QObject::tr("The image cannot be saved automatically: %1 is not there (was its disk or "
                                    "stick taken away?). The earlier automatic saves are kept.")
                            .arg(m_qs_Directory));
        else
            TellFailure(QStringLiteral("directory"),
                        QObject::tr("The image cannot be saved automatically: %1 is not a folder of this user. "
                                    "The earlier automatic saves are kept.")
                            .arg(m_qs_Directory));
        return;
    }
    m_p_Job.reset(new AutosaveJob);
    AutosaveJob* job = m_p_Job.get();
    job->m_qs_Path = NextPath();
    Tell(this, Stage::Started, job->m_qs_Path, true);

    // The entries are written here, where the window and its panels live;
    // the writer then holds files only and can be packed anywhere.
    PixelBuffer* image = m_p_MainFrame->GetImageFrame() ? m_p_MainFrame->GetImageFrame()->GetActualPixelBuffer()
                                                         : nullptr;
    job->m_p_Writer.reset(new TesselFileWriter);
    TesselFileWriter* writer = job->m_p_Writer.get();
    // Staged beside the documents under this process's id: a save killed
    // half-way leaves it where the next start finds and removes it.
    writer->SetStagingDirectory(m_qs_Directory, StagingName::Prefix());
    // Locked before its name appears: a start sharing the folder never sees
    // it unlocked, to offer or to delete.
    writer->SetHoldWritten(true);
    int result = image && image->IsValid() && image->GetWidth() > 0 && image->GetHeight() > 0 ? 0 : -1;
    job->m_b_NothingToSave = result != 0;
    if (result == 0) {
        errno = 0;
        result = writer->OpenForWrite(job->m_qs_Path);
        if (result != 0)
            writer->NoteFailure(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
    }
    if (result == 0)
        result = image->WriteFile(writer, "MainImage") == 0 ? 0 : -1;
    if (result == 0)
        result = m_p_MainFrame->WriteFile(writer, "MainFrame") == 0 ? 0 : -1;
    if (result == 0) {
        FileLoader icons(nullptr);
        result = icons.SaveIconFile(writer, image);
    }
    if (result != 0) {
        // Not closed: nothing is packed and the writer's directory goes.
        const QString failure = writer->GetFailure();
        job->m_p_Writer.reset();
        job->m_b_Done = true;
        Finish(false, failure);
        return;
    }

    Tell(this, Stage::Packing, job->m_qs_Path, true);
    QObject* notifier = job->m_p_Notifier.get();
    job->m_Thread = std::thread([this, job, notifier] {
        job->m_i_Result = job->m_p_Writer->Close() == 0 ? 0 : -1;
        job->m_qs_Failure = job->m_p_Writer->GetFailure();
        job->m_b_InPlace = job->m_i_Result != 0 && job->m_p_Writer->IsInPlace();
        job->m_b_Held = job->m_p_Writer->IsWrittenHeld();
        // At once, while the name most likely still leads to the new file.
        job->m_b_WrittenKnown = (job->m_i_Result == 0 || job->m_b_InPlace)
                                && lstat(QFile::encodeName(job->m_qs_Path).constData(), &job->m_Written) == 0
                                && S_ISREG(job->m_Written.st_mode);
        job->m_b_Done = true;
        QMetaObject::invokeMethod(
            notifier,
            [this, job] {
                if (m_p_Job.get() == job && !job->m_b_Recorded)
                    Finish(job->m_i_Result == 0, job->m_qs_Failure);
            },
            Qt::QueuedConnection);
    });
}

void Autosave::WaitForSave()
{
    if (!IsSaving())
        return;
    AutosaveJob* job = m_p_Job.get();
    if (job->m_Thread.joinable())
        job->m_Thread.join();
    Finish(job->m_i_Result == 0, job->m_qs_Failure);
}

void Autosave::Finish(bool ok, const QString& failure)
{
    AutosaveJob* job = m_p_Job.get();
    if (job->m_Thread.joinable())
        job->m_Thread.join();
    job->m_b_Recorded = true;
    // The writer was made here; it goes here too.
    job->m_p_Writer.reset();
    const QString path = job->m_qs_Path;
    if (!ok && !job->m_b_InPlace) {
        // Nothing is recorded and nothing deleted: the documents kept are
        // the last ones that were written whole.
        std::fprintf(stderr, "Tessel: the autosave %s could not be written%s%s; the earlier autosaves are kept\n",
                     QFile::encodeName(path).constData(), failure.isEmpty() ? "" : ": ",
                     failure.toLocal8Bit().constData());
        if (!job->m_b_NothingToSave)
            TellFailure("write:" + failure,
                        QObject::tr("The image could not be saved automatically as %1: %2. "
                                    "The earlier automatic saves are kept.")
                            .arg(path, failure.isEmpty() ? QObject::tr("the reason is unknown") : failure));
        Tell(this, Stage::Finished, path, false);
        return;
    }
    if (ok) {
        m_qsl_ToldCauses.clear();
        // The window's own autosave now stands for the one it opened, which
        // is left as it is, for whoever finds it.
        ReleaseOpened();
    } else {
        // Written whole and in place, only its sync failed: said, and then
        // kept and rotated like any other, or such documents would pile up.
        std::fprintf(stderr, "Tessel: the autosave %s: %s\n", QFile::encodeName(path).constData(),
                     failure.toLocal8Bit().constData());
        TellFailure("write:" + failure,
                    QObject::tr("The image was saved automatically as %1: %2.").arg(path, failure));
    }
    Written written;
    written.path = path;
    written.known = job->m_b_WrittenKnown;
    written.file = job->m_Written;
    written.held = job->m_b_Held;
    m_l_Written.prepend(written);
    DropBeyondNumber(path);
    Tell(this, Stage::Finished, path, ok);
}

void Autosave::Remove(const Written& written)
{
    const int slash = written.path.lastIndexOf('/');
    const QByteArray directory = QFile::encodeName(slash > 0 ? written.path.left(slash) : QStringLiteral("/"));
    const QByteArray name = QFile::encodeName(written.path.mid(slash + 1));
    // Checked and removed within one directory opened once: a folder put in
    // its place meanwhile is not looked into. A name not known to lead to
    // what was written is left as it is.
    const int dir = written.known ? open(directory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (dir >= 0) {
        if (FileIdentity::Names(dir, name.constData(), written.file))
            unlinkat(dir, name.constData(), 0);
        close(dir);
    }
    // Held through the removal: no other start offers it meanwhile.
    if (written.held)
        PlaceLock::Release(QFile::encodeName(written.path));
}

void Autosave::TellFailure(const QString& cause, const QString& text)
{
    if (m_qsl_ToldCauses.contains(cause) || !m_p_MainFrame || m_b_Ending || m_p_MainFrame->IsClosing())
        return;
    m_qsl_ToldCauses << cause;
    // Not modal: the window and its timer go on, and the next interval
    // tries again.
    QMessageBox* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Tessel: Autosave"), text, QMessageBox::Ok,
                                       m_p_MainFrame);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

int Autosave::RemoveStaleTemporaries(const QString& directory)
{
    return StagingDirectory::RemoveStale(directory, k_TemporaryName);
}
