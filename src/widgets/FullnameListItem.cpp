/*
 * Both constructors make a one-column item that shows label, under a tree or another item, and
 * keep fullname apart for GetFullname.
 */
#include "FullnameListItem.h"

FullnameListItem::FullnameListItem(QTreeWidget* parent, const QString& label, const QString& fullname)
    : QTreeWidgetItem(parent, QStringList{label})
    , m_qs_Fullname(fullname)
{
}

FullnameListItem::FullnameListItem(QTreeWidgetItem* parent, const QString& label, const QString& fullname)
    : QTreeWidgetItem(parent, QStringList{label})
    , m_qs_Fullname(fullname)
{
}
