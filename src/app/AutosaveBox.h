#ifndef TESSEL_AUTOSAVEBOX_H
#define TESSEL_AUTOSAVEBOX_H

#include "StandardDialog.h"

class QUFileIconWidget;

// The browser of autosaved documents, one per process. It lists the
// temporary directory's "Autosave" folder once, when built, and opens the
// chosen document in a new window. Only documents named as autosaves are
// offered, and of those only what no window keeps: what a crashed or
// killed run left. Another machine's are neither offered nor deleted here
// (its lock need not reach this machine): a start there offers them.
class AutosaveBox : public StandardDialog
{
    Q_OBJECT
public:
    explicit AutosaveBox(QWidget* parent);

    // The autosaves offered: the start tells of them when there are any.
    int GetNumberOfFiles() const;
    QUFileIconWidget* GetFileIconWidget() const { return m_p_FileIconWidget; }

public slots:
    void IconSelected(QString name);

private:
    QUFileIconWidget* m_p_FileIconWidget;
};

#endif
