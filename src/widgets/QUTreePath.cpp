#include "QUTreePath.h"

#include <QHeaderView>

#include "FullnameListItem.h"

QUTreePath::QUTreePath(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderLabels(QStringList{QString()});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Siblings are listed alphabetically, not in the order they were added.
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    // Sorted, but the empty title shows no sort arrow.
    header()->setSortIndicatorShown(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &QUTreePath::SelectionChanged);
}

void QUTreePath::AddPath(QString path)
{
    m_o_Root.AddPath(path, path);
}

void QUTreePath::ViewList(QString title)
{
    auto* root = new FullnameListItem(this, title, QString());
    root->setFlags(root->flags() & ~Qt::ItemIsSelectable);
    m_o_Root.AddViewRecursive(root);
    root->setExpanded(true);
}

void QUTreePath::SelectionChanged()
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    m_qs_Selected = items.isEmpty() ? QString() : static_cast<FullnameListItem*>(items.first())->GetFullname();
    emit SelectionHasChanged(m_qs_Selected);
}

QItemSelectionModel::SelectionFlags QUTreePath::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // A click on the root or a folder leaves the chosen leaf selected instead
    // of clearing the selection.
    if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable))
        return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}
