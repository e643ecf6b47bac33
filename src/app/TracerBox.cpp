/*
 * A dialog that lists each module of the Tracer registry as an item with a check mark, and a
 * change to a mark switches that module through Tracer::SetActive. Reload builds the items from
 * the registry and stores each item's pointer in its registry entry. ForgetItems clears those
 * pointers before the list is cleared or the dialog ends. The two buttons switch the modules that
 * were counted and then reload.
 */
#include "TracerBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Tracer.h"

namespace {
// The module's name travels with its item, so a click finds its module even
// when another window's trace switches listed the registry since.
constexpr int k_ModuleNameRole = Qt::UserRole;
} // namespace

TracerBox::TracerBox(QWidget* parent, GlobalStorage* storage) : StandardDialog(parent, storage, 0)
{
    setWindowTitle("TracerBox");

    QVBoxLayout* layout = new QVBoxLayout(m_p_Content);
    layout->setContentsMargins(1, 1, 1, 1);

    m_p_ListView = new QTreeWidget(m_p_Content);
    m_p_ListView->setColumnCount(1);
    m_p_ListView->setHeaderLabels({"Module"});
    m_p_ListView->setColumnWidth(0, 200);
    m_p_ListView->setRootIsDecorated(false);
    // There is no selection and no tree decoration, so the check mark is the only thing a user
    // changes.
    m_p_ListView->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_p_ListView);

    QGroupBox* group = new QGroupBox("All Groups", m_p_Content);
    QHBoxLayout* buttons = new QHBoxLayout(group);
    m_p_EnableAll = new QPushButton("Enable All", group);
    m_p_NoOutput = new QPushButton("No Output", group);
    buttons->addWidget(m_p_EnableAll);
    buttons->addWidget(m_p_NoOutput);
    layout->addWidget(group);

    connect(m_p_EnableAll, &QPushButton::clicked, this, &TracerBox::ActivateAll);
    connect(m_p_NoOutput, &QPushButton::clicked, this, &TracerBox::ActivateNothing);
    // A check mark changes by mouse or by key; either way its module follows.
    connect(m_p_ListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        ListViewClicked(item);
    });
}

TracerBox::~TracerBox()
{
    ForgetItems();
}

void TracerBox::ForgetItems()
{
    // The registry outlives this dialog: it must not keep pointers to its items.
    const int n = Tracer::GetNumberOfModules();
    for (int i = 0; i < n; ++i) {
        void* data = Tracer::GetEntry(i).m_p_Data;
        // Only a pointer equal to one of this list's rows is cleared, so pointers that another
        // dialog's list stored stay untouched.
        for (int row = 0; data && row < m_p_ListView->topLevelItemCount(); ++row)
            if (m_p_ListView->topLevelItem(row) == data) {
                Tracer::SetDataPointer(i, nullptr);
                break;
            }
    }
}

void TracerBox::Reload()
{
    // The blocker keeps itemChanged quiet while items are made and their marks set, so loading
    // never calls SetActive.
    const QSignalBlocker quiet(m_p_ListView);
    // This runs before clear, because once the rows are gone no pointer matches any more and the
    // registry would keep pointers to deleted items.
    ForgetItems();
    m_i_NumberOfModules = Tracer::GetNumberOfModules();
    m_p_ListView->clear();
    for (int i = 0; i < m_i_NumberOfModules; ++i) {
        const TracerEntry entry = Tracer::GetEntry(i);
        QTreeWidgetItem* item = new QTreeWidgetItem(m_p_ListView, QStringList{entry.m_qs_Name});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(0, k_ModuleNameRole, entry.m_qs_Name);
        item->setCheckState(0, entry.m_i_Enabled ? Qt::Checked : Qt::Unchecked);
        // The registry now points back at its item; ListViewClicked matches on this pointer first.
        Tracer::SetDataPointer(i, item);
    }
}

void TracerBox::ActivateAll()
{
    // The loop uses the count Reload last read, so before the first Reload it switches nothing.
    for (int i = 0; i < m_i_NumberOfModules; ++i)
        Tracer::SetActive(i, true);
    // Reload shows the new switches without firing itemChanged for each item.
    Reload();
}

void TracerBox::ActivateNothing()
{
    for (int i = 0; i < m_i_NumberOfModules; ++i)
        Tracer::SetActive(i, false);
    Reload();
}

void TracerBox::ListViewClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // When itemChanged fires, the item already carries its new check state.
    const bool on = item->checkState(0) == Qt::Checked;
    const QString name = item->data(0, k_ModuleNameRole).toString();
    const int n = Tracer::GetNumberOfModules();
    for (int i = 0; i < n; ++i) {
        const TracerEntry entry = Tracer::GetEntry(i);
        // The entry is found by its item pointer or by the name stored in the item, and only the
        // first entry that matches is switched.
        if (entry.m_p_Data == item || entry.m_qs_Name == name) {
            Tracer::SetActive(i, on);
            return;
        }
    }
}
