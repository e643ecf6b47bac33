#include "Autosave.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "FileLoader.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "StagingDirectory.h"
#include "TesselFileWriter.h"

namespace {
std::function<time_t()> g_Clock;
Autosave::Observer g_Observer;

// The documents' own names, and the hidden names a document gets beside
// them when it cannot be written without a name (a dot, at most 200
// characters of the name, a dot, the writer's host and "-" and its id in
// eight hex digits and "-", and six random characters; earlier versions
// left out the host, or both); the first eight digits are the writing
// process's id.
const QRegularExpression k_DocumentName(QStringLiteral("\\A[0-9a-f]{16}-[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.tessel\\z"));
const QRegularExpression k_TemporaryName(
    QStringLiteral("\\A\\.(?<pid>[0-9a-f]{8})[0-9a-f]{8}-[0-9]{8}_[0-9]{6}(_[0-9]+)?[.a-z]{0,7}\\.(?:(?<host>")
    + StagingDirectory::HostPattern() + QStringLiteral(")-[0-9a-f]{8}-|[0-9a-f]{8}-)?[A-Za-z0-9]{6}\\z"));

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
    BaseData* settings = g_Application ? g_Application->m_p_BaseData : nullptr;
    if (settings) {
        settings->GetValue(QString("AutosaveEnabled"), m_b_Enabled);
        settings->GetValue(QString("AutosaveInterval"), m_i_Interval);
        settings->GetValue(QString("AutosaveNumberOfImages"), m_i_NumberOfImages);
    }
    // A hand-edited settings file may say anything; the settings dialog
    // offers 1 to 5 documents and at least a minute.
    m_i_NumberOfImages = qBound(1, m_i_NumberOfImages, 5);
    m_i_Interval = qMax(1, m_i_Interval);

    // Without the application there is no temporary directory to save to.
    if (g_Application)
        SetPath(g_Application->GetTempDir() + "/Autosave");
    m_t_LastSave = Now();
    m_qs_Prefix = QString::asprintf("%08x%08x", (unsigned)getpid(), (unsigned)(quintptr)window);
}

Autosave::~Autosave()
{
    WaitForSave();
    for (const QString& name : std::as_const(m_qs_Names))
        unlink(QFile::encodeName(name).constData());
    m_qs_Names.clear();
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
    return m_qs_Names;
}

bool Autosave::IsSaving() const
{
    return m_p_Job && !m_p_Job->m_b_Recorded;
}

bool Autosave::IsAutosaveName(const QString& fileName)
{
    return k_DocumentName.match(fileName).hasMatch();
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
    return !m_qs_Directory.isEmpty() && ApplicationFrame::IsSafeDirectory(m_qs_Directory);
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
    for (int n = 2; m_qs_Names.contains(path) || lstat(QFile::encodeName(path).constData(), &st) == 0; ++n)
        path = base + QString::asprintf("_%d.tessel", n);
    return path;
}

void Autosave::DoSave()
{
    if (IsSaving() || !m_p_MainFrame)
        return;
    if (!DirectoryUsable()) {
        std::fprintf(stderr, "Tessel: no autosave: %s is not a directory of this user\n",
                     QFile::encodeName(m_qs_Directory).constData());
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
    writer->SetStagingDirectory(m_qs_Directory, StagingDirectory::Prefix());
    int result = image && image->IsValid() && image->GetWidth() > 0 && image->GetHeight() > 0 ? 0 : -1;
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
    if (!ok) {
        // Nothing is recorded and nothing deleted: the documents kept are
        // the last ones that were written whole.
        std::fprintf(stderr, "Tessel: the autosave %s could not be written%s%s; the earlier autosaves are kept\n",
                     QFile::encodeName(path).constData(), failure.isEmpty() ? "" : ": ",
                     failure.toLocal8Bit().constData());
        Tell(this, Stage::Finished, path, false);
        return;
    }
    m_qs_Names.prepend(path);
    while (m_qs_Names.size() > m_i_NumberOfImages) {
        const QString oldest = m_qs_Names.takeLast();
        if (oldest != path && !m_qs_Names.contains(oldest))
            unlink(QFile::encodeName(oldest).constData());
    }
    Tell(this, Stage::Finished, path, true);
}

int Autosave::RemoveStaleTemporaries(const QString& directory)
{
    return StagingDirectory::RemoveStale(directory, k_TemporaryName);
}
