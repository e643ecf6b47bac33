#ifndef TESSEL_PPTRLIST_H
#define TESSEL_PPTRLIST_H

#include "PList.h"

// A typed PList that deletes its elements as T when autodelete is on.
template <class T>
class PPtrList : public PList
{
public:
    PPtrList() = default;

    // PList's destructor cannot reach DeleteElement of this class any more, so
    // the elements are deleted here.
    ~PPtrList() override
    {
        if (m_b_Autodelete)
            Remove();
    }

    void DeleteElement(void* element) override { delete static_cast<T*>(element); }

    T* GetIndex(unsigned int index) const { return static_cast<T*>(PList::GetIndex(index)); }
};

#endif
