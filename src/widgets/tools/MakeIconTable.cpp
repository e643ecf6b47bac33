// Build step: turns the icon pictures of data/icons into the source text of
// the built-in icon table, using the icon library's own builder mode.
//   tessel_make_icon_table <icon directory> <name list> <output file>
// The name list gives the icons in table order, one name a line; each icon
// is read from "<name>.png" in the icon directory.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <cstdio>

#include "IconLibrary.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s icon-directory name-list output-file\n", argv[0]);
        return 2;
    }
    QDir directory(QString::fromLocal8Bit(argv[1]));
    QFile list(QString::fromLocal8Bit(argv[2]));
    QString output = QString::fromLocal8Bit(argv[3]);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read the icon list %s\n", argv[2]);
        return 1;
    }
    IconLibrary library(nullptr);
    QTextStream names(&list);
    while (!names.atEnd()) {
        QString name = names.readLine().trimmed();
        if (name.isEmpty())
            continue;
        QString file = directory.filePath(name + ".png");
        if (!library.AddIconFromFile(name, file)) {
            std::fprintf(stderr, "cannot load the icon %s from %s\n", qPrintable(name), qPrintable(file));
            return 1;
        }
    }
    // Written beside the target and renamed, so a failed run leaves no half table.
    QString partial = output + ".part";
    if (library.SaveToCFile(partial) != 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(partial));
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
