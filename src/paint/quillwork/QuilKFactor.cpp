/*
 * Evaluates a factor as the product of its source sampled at each offset, and binds that source
 * kernel by name through the manager.
 */
#include "QuilKFactor.h"

#include "QuilDSP2D.h"
#include "QuilKERNEL2D.h"
#include "QuilKERNEL_MANAGER.h"

double QuilKFactor::get(QuilDSP2D& source, long long x, long long y) const
{
    // A factor with no offsets yields 1.0.
    double p = 1.0;
    for (const auto& o : offsets) {
        if (kernel)
            p *= kernel->getFilter(source, x + o.first, y + o.second);
        else
            p *= source.get(x + o.first, y + o.second);
    }
    return p;
}

void QuilKFactor::res(QuilKERNEL_MANAGER* manager)
{
    if (name.isEmpty() || !manager)
        kernel = nullptr;
    else
        kernel = manager->resolve(name);
}
