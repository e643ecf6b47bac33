#ifndef TESSEL_QUILKERNEL_MANAGER_H
#define TESSEL_QUILKERNEL_MANAGER_H

#include "PPtrList.h"
#include "QuilKERNEL2D.h"

#include <QString>


// The registry of loaded kernels in loading order. It binds the kernel names
// used in kernel files to kernels and finds a kernel by its file path.
class QuilKERNEL_MANAGER : public PPtrList<QuilKERNEL2D>
{
public:
    // Deeper reference chains are cut when resolving; the built-in library needs 3.
    static constexpr int MaxDepth = 32;

    void checkin(QString& name, QuilKERNEL2D* kernel);
    void resolveAll();
    QuilKERNEL2D* resolve(const QString& name);
    void clearCaches();

private:
    void breakCycles();

    bool needsResolving = false;
};

#endif
