#ifndef TESSEL_QUTREEPATHENTRY_H
#define TESSEL_QUTREEPATHENTRY_H

#include <QString>

#include "PPtrList.h"

class QTreeWidgetItem;

// One node of a path tree: a leaf (a name that was added) or a folder made
// from a part of a path. Owns its children.
class QUTreePathEntry
{
public:
    QUTreePathEntry();

    void AddPath(QString path, QString value);
    void AddViewRecursive(QTreeWidgetItem* parent);

    int m_i_Kind;                              // 0 leaf, 1 folder
    QString m_qs_Name;
    QString m_qs_Value;
    PPtrList<QUTreePathEntry> m_l_Children;    // in the order of creation
};

#endif
