#ifndef TESSEL_QUILCACHE2D_H
#define TESSEL_QUILCACHE2D_H

#include <map>
#include <memory>

class QuilDSP2D;

// The memo of one kernel: for each input array it was evaluated on, one flag
// and one value per pixel. Valid only while those arrays keep their values.
class QuilCACHE2D
{
public:
    QuilCACHE2D() = default;
    ~QuilCACHE2D();
    QuilCACHE2D(const QuilCACHE2D&) = delete;
    QuilCACHE2D& operator=(const QuilCACHE2D&) = delete;

    bool get(const QuilDSP2D& source, long index, double& value) const;
    void set(const QuilDSP2D& source, long index, double value);
    void clear();
    bool isEmpty() const { return entries.empty(); }

private:
    struct Entry
    {
        unsigned long count = 0;
        std::unique_ptr<bool[]> flags;
        std::unique_ptr<double[]> values;
    };
    std::map<const QuilDSP2D*, Entry> entries;
};

#endif
