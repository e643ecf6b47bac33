#ifndef TESSEL_QUILKERNEL_MANAGER_H
#define TESSEL_QUILKERNEL_MANAGER_H

#include <QString>
#include <vector>

class QuilKERNEL2D;

// The registry of loaded kernels in loading order. It binds the kernel names
// used in kernel files to kernels and finds a kernel by its file path.
class QuilKERNEL_MANAGER
{
public:
    // Deeper reference chains are cut when resolving; the built-in library needs 3.
    static constexpr int MaxDepth = 32;

    void checkin(QString& name, QuilKERNEL2D* kernel);
    void resolveAll();
    QuilKERNEL2D* resolve(const QString& name);
    void clearCaches();

    unsigned int GetCount() const { return (unsigned int)kernels.size(); }
    QuilKERNEL2D* GetIndex(unsigned int index) const { return index < kernels.size() ? kernels[index] : nullptr; }

protected:
    ~QuilKERNEL_MANAGER() = default;

private:
    void breakCycles();

    std::vector<QuilKERNEL2D*> kernels;
    bool needsResolving = false;
};

#endif
