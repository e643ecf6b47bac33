#include "QUFileIconWidget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

#include "IconBox.h"
#include "KernelPath.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QtUtility.h"
#include "ScrollIconBox.h"

namespace {
// Reading thumbnails runs tar; this much of each turn of the event loop is
// spent on it, at least one thumbnail a turn.
constexpr qint64 k_IconBudgetMs = 30;

// The name pattern matched from the first character of a name, without
// regard to case; the match need not reach the end of the name.
class NamePattern
{
public:
    explicit NamePattern(const QString& wildcard) : m_qs_Wildcard(wildcard)
    {
        if (wildcard.isEmpty())
            return;
        m_Expression = QRegularExpression(
            QRegularExpression::wildcardToRegularExpression(wildcard,
                                                            QRegularExpression::UnanchoredWildcardConversion),
            QRegularExpression::CaseInsensitiveOption);
    }
    bool Admits(const QString& name) const
    {
        if (m_qs_Wildcard.isEmpty())
            return true;
        // A pattern the toolkit cannot read still admits names that begin with it.
        if (!m_Expression.isValid())
            return name.startsWith(m_qs_Wildcard, Qt::CaseInsensitive);
        return m_Expression.match(name, 0, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch();
    }

private:
    QString m_qs_Wildcard;
    QRegularExpression m_Expression;
};

// Only plain files are documents: links are never followed out of the
// directory, and FIFOs or devices would block the thumbnail reader.
bool IsPlainFile(int directory, const char* name, unsigned char type, struct stat& status)
{
    if (type != DT_REG && type != DT_UNKNOWN)
        return false;
    return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// The listed directory itself is never reached through a link: a folder
// swapped for a link to elsewhere shows nothing and loses nothing. (A
// trailing "/" would make the system follow the link all the same.)
int OpenDirectory(const QString& path)
{
    const QByteArray name = QFile::encodeName(KernelPath::WithoutTrailingSlash(path));
    return open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Calls act with the entry's directory, open, and its name, while that name
// still leads to a plain file there (never through a link): its answer.
// Empty where the document is no longer there; why, where it cannot be
// reached.
QString OnListedFile(const QUFileIcon& entry, const QUFileIconWidget::FileNote& act)
{
    const QByteArray name = QFile::encodeName(entry.m_qs_Name);
    if (name.isEmpty() || name.contains('/'))
        return QString();
    const int directory = OpenDirectory(entry.m_qs_Path);
    if (directory < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? QString() : SystemError(errno);
    struct stat status;
    QString answer;
    if (fstatat(directory, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            answer = SystemError(errno);
    } else if (S_ISREG(status.st_mode)) {
        answer = act(directory, name.constData());
    }
    ::close(directory);
    return answer;
}

// Removes only what the listing saw: a plain file of that name in the
// entry's directory, looked at again just before, never what a link points
// to; remove, when given, has the last word. Empty when it went, or was
// gone; else why it stays.
QString RemoveDocument(const QUFileIcon& entry, const QUFileIconWidget::FileNote& remove)
{
    return OnListedFile(entry, remove ? remove : [](int directory, const char* name) {
        return unlinkat(directory, name, 0) == 0 || errno == ENOENT ? QString() : SystemError(errno);
    });
}

QString LocalTime(long long seconds, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QString::fromLatin1(format));
}
} // namespace

QUFileIconWidget::QUFileIconWidget(QWidget* parent, unsigned int flags)
    : QWidget(parent), m_qs_Wildcard("*"), m_qsl_Paths{"./"}, m_ui_Flags(flags)
{
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);

    m_p_IconBox = new ScrollIconBox(this, 1);
    m_p_IconBox->SetIconSize(100, 100);
    m_p_IconBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    layout->addWidget(m_p_IconBox, 1);

    m_p_CountLabel = new QLabel(this);
    m_p_CountLabel->setFixedHeight(QtUtility::MaximalFontHeight(this));
    m_p_CountLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    layout->addWidget(m_p_CountLabel);

    // Plain text: file names are shown as they are, never read as markup.
    m_p_Info = new QPlainTextEdit(this);
    m_p_Info->setReadOnly(true);
    m_p_Info->setMinimumWidth(40 * QtUtility::MaximalFontWidth(this));
    m_p_Info->setFixedHeight(4 * QtUtility::MaximalFontHeight(this));
    layout->addWidget(m_p_Info);

    QWidget* row = new QWidget(this);
    QHBoxLayout* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(1, 1, 1, 1);
    m_p_LoadButton = new QPushButton(tr("Load"), row);
    m_p_DeleteButton = new QPushButton(tr("Delete"), row);
    buttons->addWidget(m_p_LoadButton);
    buttons->addWidget(m_p_DeleteButton);
    if (m_ui_Flags & 1) {
        m_p_DeleteAllButton = new QPushButton(tr("Delete All"), row);
        buttons->addWidget(m_p_DeleteAllButton);
        connect(m_p_DeleteAllButton, &QPushButton::clicked, this, &QUFileIconWidget::DeleteAllIcons);
    }
    layout->addWidget(row);

    connect(m_p_IconBox, &ScrollIconBox::IconClicked, this, &QUFileIconWidget::IconClicked);
    connect(m_p_IconBox, &ScrollIconBox::IconSelected, this, qOverload<int>(&QUFileIconWidget::IconSelected));
    connect(m_p_LoadButton, &QPushButton::clicked, this, &QUFileIconWidget::LoadIcon);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &QUFileIconWidget::DeleteIcon);

    m_p_IconTimer = new QTimer(this);
    m_p_IconTimer->setInterval(0);
    connect(m_p_IconTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            LoadIconsStep();
        else
            m_p_IconTimer->stop();
    });
    UpdateButtons();
}

QUFileIconWidget::~QUFileIconWidget()
{
    ClearEntries();
}

void QUFileIconWidget::ClearEntries()
{
    qDeleteAll(m_l_Entries);
    m_l_Entries.clear();
    m_i_PendingIcons = 0;
    m_i_NextIcon = 0;
}

void QUFileIconWidget::SetPaths(QStringList paths)
{
    m_qsl_Paths = std::move(paths);
}

void QUFileIconWidget::SetWildcard(QString wildcard)
{
    m_qs_Wildcard = wildcard;
}

void QUFileIconWidget::ActicateSelection()
{
    m_p_IconTimer->stop();
    ClearEntries();
    ReadFileList();
    FillGrid();
    UpdateButtons();
}

void QUFileIconWidget::ReadFileList()
{
    for (const QString& path : std::as_const(m_qsl_Paths))
        ReadFolder(path);
    // Oldest first; equal times keep the order the directories gave.
    std::stable_sort(m_l_Entries.begin(), m_l_Entries.end(),
                     [](const QUFileIcon* a, const QUFileIcon* b) { return a->m_i_Time < b->m_i_Time; });
}

void QUFileIconWidget::ReadFolder(const QString& path)
{
    const int directory = OpenDirectory(path);
    if (directory < 0)
        return;
    DIR* listing = fdopendir(directory);
    if (!listing) {
        ::close(directory);
        return;
    }
    const NamePattern pattern(m_qs_Wildcard);
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        if (!bytes.endsWith(".tessel"))
            continue;
        // A name the program could not hand back to the system as it stands
        // (bytes that are no text) can be neither opened nor deleted.
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes || !pattern.Admits(name))
            continue;
        struct stat status;
        if (!IsPlainFile(directory, entry->d_name, entry->d_type, status))
            continue;
        if (m_Filter && !m_Filter(directory, entry->d_name))
            continue;
        m_l_Entries.append(new QUFileIcon(name, path, (long long)status.st_ctime));
        if (m_Note)
            m_l_Entries.last()->m_qs_Note = m_Note(directory, entry->d_name);
        if (m_Question && !m_l_Entries.last()->m_qs_Note.isEmpty())
            m_l_Entries.last()->m_qs_Question = m_Question(directory, entry->d_name);
    }
    closedir(listing);
}

void QUFileIconWidget::FillGrid()
{
    m_p_IconBox->DeleteAllImages();
    m_p_Info->clear();
    if (m_l_Entries.isEmpty()) {
        m_p_CountLabel->setText(tr("No Files"));
        return;
    }
    // Every entry gets its cell at once, so that cell and entry indices agree;
    // the pictures follow as they are read.
    PixelBuffer placeholder(1, 1, 32, false, false, false);
    placeholder.Clean(0xE8E8E8);
    for (QUFileIcon* entry : m_l_Entries)
        m_p_IconBox->AddImage(entry->m_p_Icon ? entry->m_p_Icon : &placeholder,
                              LocalTime(entry->m_i_Time, "hh:mm:ss"));
    m_i_PendingIcons = 0;
    for (QUFileIcon* entry : m_l_Entries)
        m_i_PendingIcons += entry->m_p_Icon ? 0 : 1;
    m_i_NextIcon = 0;
    if (m_i_PendingIcons)
        m_p_IconTimer->start();
    UpdateCountLabel();
}

int QUFileIconWidget::NextPendingIcon()
{
    const IconBox* grid = m_p_IconBox->GetIconBox();
    const int first = grid->GetFirstRow() * grid->GetColumns();
    const int shown = (grid->GetVisibleRows() + 1) * grid->GetColumns();
    for (int i = std::max(first, 0); i < first + shown && i < m_l_Entries.size(); ++i)
        if (!m_l_Entries[i]->m_p_Icon)
            return i;
    while (m_i_NextIcon < m_l_Entries.size() && m_l_Entries[m_i_NextIcon]->m_p_Icon)
        ++m_i_NextIcon;
    return m_i_NextIcon < m_l_Entries.size() ? m_i_NextIcon : -1;
}

void QUFileIconWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_i_PendingIcons > 0)
        m_p_IconTimer->start();
}

void QUFileIconWidget::LoadIconsStep()
{
    QElapsedTimer clock;
    clock.start();
    do {
        const int index = NextPendingIcon();
        if (index < 0) {
            m_i_PendingIcons = 0;
            break;
        }
        QUFileIcon* entry = m_l_Entries[index];
        entry->LoadIcon();
        --m_i_PendingIcons;
        if (entry->m_p_Icon)
            m_p_IconBox->GetIconBox()->ReplaceImage(index, entry->m_p_Icon);
        else
            entry->m_p_Icon = new PixelBuffer(1, 1, 32, false, false, false); // never read again
    } while (m_i_PendingIcons > 0 && clock.elapsed() < k_IconBudgetMs);
    if (m_i_PendingIcons <= 0)
        m_p_IconTimer->stop();
}

void QUFileIconWidget::LoadPendingIcons()
{
    while (m_i_PendingIcons > 0)
        LoadIconsStep();
}

void QUFileIconWidget::UpdateCountLabel()
{
    const int n = m_l_Entries.size();
    if (n == 1)
        m_p_CountLabel->setText(tr("1 File"));
    else
        m_p_CountLabel->setText(QString::asprintf("%d %s", n, tr("Files").toUtf8().constData()));
}

void QUFileIconWidget::UpdateButtons()
{
    const int index = m_p_IconBox->GetSelected();
    const bool selected = index >= 0;
    auto deletable = [](const QUFileIcon* entry) { return entry->m_qs_Note.isEmpty(); };
    m_p_LoadButton->setEnabled(selected);
    m_p_DeleteButton->setEnabled(selected && index < m_l_Entries.size()
                                 && (deletable(m_l_Entries[index]) || !m_l_Entries[index]->m_qs_Question.isEmpty()));
    if (m_p_DeleteAllButton)
        m_p_DeleteAllButton->setEnabled(std::any_of(m_l_Entries.begin(), m_l_Entries.end(), deletable));
}

void QUFileIconWidget::IconClicked(int index)
{
    ShowKept(index, QString());
}

void QUFileIconWidget::ShowKept(int index, const QString& why)
{
    m_p_Info->clear();
    if (index >= 0 && index < m_l_Entries.size()) {
        const QUFileIcon* entry = m_l_Entries[index];
        m_p_Info->appendPlainText(entry->GetFullname());
        m_p_Info->appendPlainText(tr("File saved at") + " " + LocalTime(entry->m_i_Time, "yyyy-M-d hh:mm:ss"));
        // Before the note, which may take the pane's few lines.
        if (!why.isEmpty())
            m_p_Info->appendPlainText(tr("Not deleted: %1").arg(why));
        if (!entry->m_qs_Note.isEmpty())
            m_p_Info->appendPlainText(entry->m_qs_Note);
        m_p_IconBox->SetSelected(index);
    }
    UpdateButtons();
}

void QUFileIconWidget::IconSelected(int index)
{
    if (index >= 0 && index < m_l_Entries.size()) {
        emit IconSelected(m_l_Entries[index]->GetFullname());
        UpdateButtons();
    }
}

void QUFileIconWidget::LoadIcon()
{
    const int index = m_p_IconBox->GetSelected();
    if (index >= 0 && index < m_l_Entries.size())
        emit IconSelected(m_l_Entries[index]->GetFullname());
    UpdateButtons();
}

bool QUFileIconWidget::AskToDelete(const QString& title, const QString& text)
{
    QMessageBox question(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
    QPushButton* remove = question.addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question.addButton(tr("Cancel"), QMessageBox::RejectRole);
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    question.exec();
    return question.clickedButton() == remove;
}

void QUFileIconWidget::DropEntry(int index)
{
    const std::unique_ptr<QUFileIcon> entry(m_l_Entries.takeAt(index));
    m_p_IconBox->DeleteImage(index);
    if (!entry->m_p_Icon)
        --m_i_PendingIcons;
    m_i_NextIcon = 0;
    UpdateCountLabel();
}

void QUFileIconWidget::DeleteIcon()
{
    const int index = m_p_IconBox->GetSelected();
    if (index < 0 || index >= m_l_Entries.size())
        return;
    const bool noted = !m_l_Entries[index]->m_qs_Note.isEmpty();
    if (noted && m_l_Entries[index]->m_qs_Question.isEmpty())
        return;
    if (m_Keeper) {
        const QString why = OnListedFile(*m_l_Entries[index], m_Keeper);
        if (!why.isEmpty()) {
            ShowKept(index, why);
            return;
        }
    }
    if (noted) {
        const QString name = m_l_Entries[index]->GetFullname();
        if (!AskToDelete(tr("Tessel: Delete File"), m_l_Entries[index]->m_qs_Question))
            return;
        // The question ran an event loop: the list may have been read anew.
        if (index >= m_l_Entries.size() || m_l_Entries[index]->GetFullname() != name
            || m_l_Entries[index]->m_qs_Question.isEmpty())
            return;
    }
    // One that stays is no deleted one: it is kept listed, and why is said.
    const QString why = RemoveDocument(*m_l_Entries[index], m_Remover);
    if (!why.isEmpty()) {
        ShowKept(index, why);
        return;
    }
    DropEntry(index);
    m_p_Info->clear();
    UpdateButtons();
}

void QUFileIconWidget::DeleteAllIcons()
{
    if (!AskToDelete(tr("Tessel: Delete all Files"), tr("Really delete all images?") + "\n"))
        return;
    m_p_IconTimer->stop();
    QStringList kept;
    for (int index = m_l_Entries.size() - 1; index >= 0; --index) {
        if (!m_l_Entries[index]->m_qs_Note.isEmpty())
            continue;
        const QString why = RemoveDocument(*m_l_Entries[index], m_Remover);
        if (why.isEmpty())
            DropEntry(index);
        else
            kept.prepend(tr("%1 is not deleted: %2").arg(m_l_Entries[index]->GetFullname(), why));
    }
    if (m_i_PendingIcons > 0)
        m_p_IconTimer->start();
    m_p_Info->clear();
    for (const QString& line : std::as_const(kept))
        m_p_Info->appendPlainText(line);
    UpdateButtons();
}
