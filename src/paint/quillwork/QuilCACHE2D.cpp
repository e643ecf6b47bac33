/*
 * Memoises one double per pixel, keyed by the address of the source array, with a flag per index
 * marking which values were set.
 */
#include "QuilCACHE2D.h"

#include "QuilDSP2D.h"

QuilCACHE2D::~QuilCACHE2D()
{
    clear();
}

bool QuilCACHE2D::get(const QuilDSP2D& source, long index, double& value) const
{
    auto it = entries.find(&source);
    // A missing entry, an index outside the entry's count, or an unset flag all mean nothing is
    // cached.
    if (it == entries.end() || index < 0 || (unsigned long)index >= it->second.count)
        return false;
    if (!it->second.flags[index])
        return false;
    value = it->second.values[index];
    return true;
}

void QuilCACHE2D::set(const QuilDSP2D& source, long index, double value)
{
    auto it = entries.find(&source);
    // The first set for a source sizes both arrays by the source's count at that moment; the
    // trailing () value-initialises every flag to false.
    if (it == entries.end()) {
        Entry e;
        e.count = source.getCount();
        e.flags.reset(new bool[e.count]());
        e.values.reset(new double[e.count]);
        it = entries.emplace(&source, std::move(e)).first;
    }
    if (index < 0 || (unsigned long)index >= it->second.count)
        return;
    it->second.flags[index] = true;
    it->second.values[index] = value;
}

void QuilCACHE2D::clear()
{
    entries.clear();
}
