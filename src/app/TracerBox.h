#ifndef TESSEL_TRACERBOX_H
#define TESSEL_TRACERBOX_H

#include "StandardDialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The trace switches: every module of the trace registry with a check mark
// that switches its output on the standard error stream on and off.
class TracerBox : public StandardDialog
{
    Q_OBJECT
public:
    TracerBox(QWidget* parent, GlobalStorage* storage);
    ~TracerBox() override;

    // Lists the modules again, with the registry's current switches.
    void Reload();

    QTreeWidget* GetListView() const { return m_p_ListView; }
    QPushButton* GetEnableAllButton() const { return m_p_EnableAll; }
    QPushButton* GetNoOutputButton() const { return m_p_NoOutput; }

public slots:
    void ActivateAll();
    void ActivateNothing();
    void ListViewClicked(QTreeWidgetItem* item);

private:
    void ForgetItems();

    QPushButton* m_p_EnableAll = nullptr;
    QPushButton* m_p_NoOutput = nullptr;
    QTreeWidget* m_p_ListView = nullptr;
    int m_i_NumberOfModules = 0;
};

#endif
