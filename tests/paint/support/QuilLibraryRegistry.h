#ifndef TESSEL_QUILLIBRARYREGISTRY_H
#define TESSEL_QUILLIBRARYREGISTRY_H

#include "QuilTestKernels.h"

#include <QString>
#include <QStringList>

// The built-in kernel library read from the program's archive straight into
// kernels in memory, in the order the front end loads the unpacked tree. No
// tree is written and no tar process is started: a child forked by a threaded
// test program leaves ThreadSanitizer's records of the pool's locks wrong.
class QuilLibraryRegistry : public QuilTestRegistry
{
public:
    QuilLibraryRegistry();

    // The kernel files below the library's directory, as the front end names
    // them; empty when the archive could not be read.
    const QStringList& names() const { return m_qsl_Names; }
    // The file name the kernel of a listed name is found by.
    static QString path(const QString& name) { return "memory:/.KERNELS/" + name; }

private:
    QStringList m_qsl_Names;
};

#endif
