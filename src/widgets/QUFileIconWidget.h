#ifndef TESSEL_QUFILEICONWIDGET_H
#define TESSEL_QUFILEICONWIDGET_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QUFileIcon;
class ScrollIconBox;

// The documents (".tessel") of one directory, or of a few, as a grid of
// thumbnails, oldest first. The user opens one (the browser only names it),
// deletes one, or, with flag 1, deletes all after a question. One that
// cannot be deleted stays listed, and the browser says why.
//
// Thumbnails are read after the grid is filled, a few at a time between
// events and the visible cells first, so that a directory of thousands of
// documents shows at once and the window stays responsive. A hidden browser
// reads none until it is shown.
class QUFileIconWidget : public QWidget
{
    Q_OBJECT

public:
    QUFileIconWidget(QWidget* parent, unsigned int flags);
    ~QUFileIconWidget() override;

    void SetPath(QString path) { SetPaths({path}); }
    // Several directories listed as one.
    void SetPaths(QStringList paths);
    void SetWildcard(QString wildcard);
    // For a folder whose documents are not all the user's to take: which
    // plain files of a fitting name are listed. It is asked with the listed
    // directory, open, and the name in it, as are the functions below.
    // Without it every one is listed.
    using FileChoice = std::function<bool(int directory, const char* name)>;
    void SetFilter(FileChoice admits) { m_Filter = std::move(admits); }
    // A text about a listed document: empty where there is nothing to say.
    using FileNote = std::function<QString(int directory, const char* name)>;
    // How a listed document is deleted: an empty text when it was, else why
    // it stays. Without it, it is removed at once.
    void SetRemover(FileNote remove) { m_Remover = std::move(remove); }
    // Why a listed document cannot be deleted now (empty: it may be), asked
    // before "Delete" puts its question, which would be asked in vain.
    void SetKeeper(FileNote why) { m_Keeper = std::move(why); }
    // A listed document that is not the user's to delete here: the text
    // says whose it is, shown with it; "Delete" and "Delete All" leave it.
    void SetNote(FileNote note) { m_Note = std::move(note); }
    // A listed noted document that may be deleted here all the same, but
    // only on its own: the text asks the question "Delete" puts before it.
    // "Delete All" still leaves it.
    void SetQuestion(FileNote ask) { m_Question = std::move(ask); }
    // Reads the directory again and refills the grid.
    void ActicateSelection();
    int GetNumberOfFiles() const { return m_l_Entries.size(); }

    // Thumbnails still to be read, and reading all of them at once.
    int GetNumberOfPendingIcons() const { return m_i_PendingIcons; }
    void LoadPendingIcons();

    const QUFileIcon* GetEntry(int index) const { return m_l_Entries.value(index, nullptr); }
    ScrollIconBox* GetIconBox() const { return m_p_IconBox; }
    QLabel* GetCountLabel() const { return m_p_CountLabel; }
    QPlainTextEdit* GetInfoPane() const { return m_p_Info; }
    QPushButton* GetLoadButton() const { return m_p_LoadButton; }
    QPushButton* GetDeleteButton() const { return m_p_DeleteButton; }
    QPushButton* GetDeleteAllButton() const { return m_p_DeleteAllButton; }

public slots:
    void IconSelected(int index);
    void IconClicked(int index);
    void LoadIcon();
    void DeleteIcon();
    void DeleteAllIcons();

signals:
    void IconSelected(QString fullname);

protected:
    // Thumbnails are read only while the browser can be seen.
    void showEvent(QShowEvent* event) override;

private:
    void ReadFileList();
    void ReadFolder(const QString& path);
    void FillGrid();
    void UpdateCountLabel();
    void UpdateButtons();
    void LoadIconsStep();
    // The next entry whose thumbnail is missing, visible cells first; -1 when none.
    int NextPendingIcon();
    void ClearEntries();
    // Asks with Delete and Cancel (the default); true for Delete.
    bool AskToDelete(const QString& title, const QString& text);
    // Takes the entry at index off the list and the grid.
    void DropEntry(int index);
    // Shows the entry at index selected, with why it stays.
    void ShowKept(int index, const QString& why);

    QString m_qs_Wildcard;
    QStringList m_qsl_Paths;
    FileChoice m_Filter;
    FileNote m_Remover;
    FileNote m_Keeper;
    FileNote m_Note;
    FileNote m_Question;
    QList<QUFileIcon*> m_l_Entries;
    ScrollIconBox* m_p_IconBox = nullptr;
    QLabel* m_p_CountLabel = nullptr;
    QPlainTextEdit* m_p_Info = nullptr;
    QPushButton* m_p_LoadButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_DeleteAllButton = nullptr;
    unsigned int m_ui_Flags = 0;

    QTimer* m_p_IconTimer = nullptr;
    int m_i_PendingIcons = 0;
    int m_i_NextIcon = 0; // no entry before it lacks a thumbnail, but for visible ones read out of turn
};

#endif
