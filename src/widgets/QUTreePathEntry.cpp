#include "QUTreePathEntry.h"

#include "FullnameListItem.h"

QUTreePathEntry::QUTreePathEntry()
    : m_i_Kind(0)
{
    m_l_Children.SetAutodelete(true);
}

void QUTreePathEntry::AddPath(QString path, QString value)
{
    // Walks down one folder per "/" instead of recursing, so the depth of a
    // name costs no stack.
    QUTreePathEntry* entry = this;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash <= 0) {
            auto* leaf = new QUTreePathEntry;
            leaf->m_qs_Name = path;
            leaf->m_qs_Value = value;
            entry->m_l_Children.AddTail(leaf);
            return;
        }
        const QString head = path.left(slash);
        path = path.mid(slash + 1);
        QUTreePathEntry* next = nullptr;
        for (unsigned int i = 0; i < entry->m_l_Children.GetCount(); ++i) {
            QUTreePathEntry* child = entry->m_l_Children.GetIndex(i);
            if (child->m_qs_Name == head) {
                next = child;
                break;
            }
        }
        if (!next) {
            next = new QUTreePathEntry;
            next->m_i_Kind = 1;
            next->m_qs_Name = head;
            entry->m_l_Children.AddTail(next);
        }
        entry = next;
    }
}

void QUTreePathEntry::AddViewRecursive(QTreeWidgetItem* parent)
{
    for (unsigned int i = 0; i < m_l_Children.GetCount(); ++i) {
        QUTreePathEntry* child = m_l_Children.GetIndex(i);
        auto* item = new FullnameListItem(parent, child->m_qs_Name, child->m_qs_Value);
        if (child->m_i_Kind == 1) {
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        // A leaf can gain children when a later name runs through it
        // ("max", then "max/x"); they are shown too, so no name goes missing.
        child->AddViewRecursive(item);
    }
}
