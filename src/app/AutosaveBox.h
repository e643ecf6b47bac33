#ifndef TESSEL_AUTOSAVEBOX_H
#define TESSEL_AUTOSAVEBOX_H

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include "StagingName.h"
#include "StandardDialog.h"

class QUFileIconWidget;

// The browser of autosaved documents, one per process. It lists the
// temporary directory's "Autosave" folder once, when built, and opens the
// chosen document in a new window, which holds it while it shows it. Only
// documents named as autosaves are offered, and of those only what no
// window keeps: what a crashed or killed run left. Those under another
// machine's mark are listed, marked as such, to be opened; one is deleted
// only on its own, after a question (its lock need not reach this machine,
// and it may be that machine's live work), never by "Delete All". So are
// the autosaves in the run directories under another machine's mark in the
// system's temporary directory, whose work no start takes over. One that a
// window keeps (of this copy too) is not deleted: it stays listed, and the
// browser says why.
class AutosaveBox : public StandardDialog
{
    Q_OBJECT
public:
    explicit AutosaveBox(QWidget* parent);

    // The autosaves of this machine offered as left behind: the start
    // tells of them when there are any.
    int GetNumberOfOffered() const;
    // Those and the ones under another machine's mark: the browser has
    // something to show.
    int GetNumberOfListed() const;
    // The folders the listed autosaves lie in.
    QStringList GetListedFolders() const;
    QUFileIconWidget* GetFileIconWidget() const { return m_p_FileIconWidget; }

public slots:
    void IconSelected(QString name);

private:
    // Whose the autosave name in the folder open at directory is: by its
    // name's mark, but in another machine's run directory that machine's.
    StagingName::Maker MakerOf(int directory, const char* name) const;
    bool LeftBehind(int directory, const char* name) const;
    // Removes the autosave where it may go: empty when it went, else why
    // it stays.
    QString Remove(int directory, const char* name) const;

    QUFileIconWidget* m_p_FileIconWidget;
    QList<struct stat> m_l_OtherRuns; // the autosave folders of other machines' runs
};

#endif
