#ifndef TESSEL_QUTREEPATH_H
#define TESSEL_QUTREEPATH_H

#include <QString>
#include <QTreeWidget>

#include "QUTreePathEntry.h"

// Shows "/"-separated names as a folder tree; only the names themselves can
// be selected, and a selection reports the whole name.
class QUTreePath : public QTreeWidget
{
    Q_OBJECT

public:
    explicit QUTreePath(QWidget* parent);

    void AddPath(QString path);
    void ViewList(QString title);
    QString GetSelected() const { return m_qs_Selected; }

signals:
    void SelectionHasChanged(QString value);

public slots:
    void SelectionChanged();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    QUTreePathEntry m_o_Root;
    QString m_qs_Selected;
};

#endif
