#ifndef TESSEL_FULLNAMELISTITEM_H
#define TESSEL_FULLNAMELISTITEM_H

#include <QString>
#include <QTreeWidgetItem>

// A tree item that carries the value its selection reports.
class FullnameListItem : public QTreeWidgetItem
{
public:
    FullnameListItem(QTreeWidget* parent, const QString& label, const QString& fullname);
    FullnameListItem(QTreeWidgetItem* parent, const QString& label, const QString& fullname);

    const QString& GetFullname() const { return m_qs_Fullname; }

private:
    QString m_qs_Fullname;
};

#endif
