#ifndef TESSEL_FOLDERDESCRIPTION_H
#define TESSEL_FOLDERDESCRIPTION_H

#include <QString>
#include <QStringList>

// Each name in the folder with its owner, mode and inode, and a file's time
// and contents, in name order: all that a step which must touch nothing
// there could change. A folder's time is left out: a run's own directory
// changes with the locks taken in it.
QStringList DescribeFolder(const QString& directory);

#endif
