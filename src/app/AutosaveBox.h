#ifndef TESSEL_AUTOSAVEBOX_H
#define TESSEL_AUTOSAVEBOX_H

#include "StandardDialog.h"

class QUFileIconWidget;

// The browser of autosaved documents, one per process. It lists the
// temporary directory's "Autosave" folder once, when built, and opens the
// chosen document in a new window, which holds it while it shows it. Only
// documents named as autosaves are offered, and of those only what no
// window keeps: what a crashed or killed run left. Those under another
// machine's mark are listed, marked as such, to be opened; one is deleted
// only on its own, after a question (its lock need not reach this machine,
// and it may be that machine's live work), never by "Delete All".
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
    QUFileIconWidget* GetFileIconWidget() const { return m_p_FileIconWidget; }

public slots:
    void IconSelected(QString name);

private:
    QUFileIconWidget* m_p_FileIconWidget;
};

#endif
