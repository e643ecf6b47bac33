#ifndef TESSEL_SNAPSHOTBOX_H
#define TESSEL_SNAPSHOTBOX_H

#include "StandardDialog.h"

// The browser of a window's snapshots. It knows the image name the
// snapshots are listed by; the listing itself comes with the file browser.
class SnapshotBox : public StandardDialog
{
    Q_OBJECT
public:
    explicit SnapshotBox(QWidget* parent);

    void SetImageName(QString name);
    QString GetImageName() const { return m_qs_ImageName; }
    void Update();
    void SetTitle();

private:
    QString m_qs_ImageName;
    bool m_b_ShowAll;
};

#endif
