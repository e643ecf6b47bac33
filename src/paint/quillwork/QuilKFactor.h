#ifndef TESSEL_QUILKFACTOR_H
#define TESSEL_QUILKFACTOR_H

#include <QString>
#include <utility>
#include <vector>

class QuilDSP2D;
class QuilKERNEL2D;
class QuilKERNEL_MANAGER;

// One factor of a kernel term: the product of a source sampled at its offsets.
// The source is another kernel, or the input channel when no kernel is bound.
class QuilKFactor
{
public:
    QuilKFactor() = default;
    explicit QuilKFactor(const QString& name) : name(name) {}

    void ins(int dx, int dy) { offsets.emplace_back(dx, dy); }
    unsigned int size() const { return (unsigned int)offsets.size(); }
    double get(QuilDSP2D& source, long long x, long long y) const;
    void res(QuilKERNEL_MANAGER* manager);

    QuilKERNEL2D* getKernel() const { return kernel; }
    void setKernel(QuilKERNEL2D* k) { kernel = k; }
    const QString& getName() const { return name; }
    const std::vector<std::pair<int, int>>& getOffsets() const { return offsets; }

private:
    QuilKERNEL2D* kernel = nullptr;
    // Kept in reading order: the product is formed in that order on every path,
    // so the fast evaluator and the plain one round alike.
    std::vector<std::pair<int, int>> offsets;
    QString name;
};

#endif
