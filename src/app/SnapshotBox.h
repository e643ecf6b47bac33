#ifndef TESSEL_SNAPSHOTBOX_H
#define TESSEL_SNAPSHOTBOX_H

#include "StandardDialog.h"

#include <QDateTime>

class QCheckBox;
class QUFileIconWidget;

// The browser of the snapshot documents in the temporary directory's
// "Snapshot" folder: by default those of the window's image (whose file
// names begin with the image name), or all of them. A chosen one opens in a
// new window.
class SnapshotBox : public StandardDialog
{
    Q_OBJECT
public:
    explicit SnapshotBox(QWidget* parent);

    void SetImageName(QString name);
    QString GetImageName() const { return m_qs_ImageName; }
    // Lists the documents again and sets the caption.
    void Update();
    void SetTitle();
    void ActivateWildcard();

    // The part of a snapshot's file name that comes from the image name: a
    // plain file name ("/" replaced, no leading "."), "default" when nothing
    // is left. The snapshot writer and this browser agree on it.
    static QString FileNamePart(QString imageName);
    // The image name as a pattern that matches itself only: the characters
    // that a wildcard reads as patterns stand for themselves.
    static QString LiteralWildcard(QString text);
    // The folder the snapshots go to.
    static QString SnapshotDirectory();
    // The first name of a snapshot of imageName taken at when:
    // "<name part>-<date>_<time>.tessel".
    static QString SnapshotFileName(QString imageName, QDateTime when);
    // Names the finished document of a snapshot taken at when under the
    // first free name "<name part>-<date>_<time>.tessel", then with "_2",
    // "_3"... before the extension: a hard link, or on a stick without links
    // a rename (finished then has that name only). Neither ever replaces a
    // name, so no two windows or running copies take one name and none
    // replaces another's snapshot. path is the name made (or the first one);
    // false with the reason when none could be made.
    static bool CreateSnapshotFile(QString directory, QString imageName, QDateTime when, QString& path,
                                   QString& failure, QString finished);

    QUFileIconWidget* GetBrowser() const { return m_p_Browser; }
    QCheckBox* GetAllSnapshotsBox() const { return m_p_AllSnapshots; }
    bool GetShowAll() const { return m_i_ShowAll != 0; }

public slots:
    void IconSelected(QString name);
    void AllSnapshotsChecked(bool on);

private:
    QUFileIconWidget* m_p_Browser = nullptr;
    QCheckBox* m_p_AllSnapshots = nullptr;
    QString m_qs_ImageName;
    int m_i_ShowAll = 0;
};

#endif
