#include "SnapshotBox.h"

SnapshotBox::SnapshotBox(QWidget* parent)
    : StandardDialog(parent, nullptr, 0),
      m_qs_ImageName("default"),
      m_b_ShowAll(false)
{
    SetTitle();
}

void SnapshotBox::SetImageName(QString name)
{
    m_qs_ImageName = name;
    SetTitle();
}

void SnapshotBox::Update()
{
    SetTitle();
}

void SnapshotBox::SetTitle()
{
    if (m_b_ShowAll)
        setWindowTitle(tr("All Snapshots"));
    else
        setWindowTitle(tr("Snapshots for") + " " + m_qs_ImageName);
}
