#ifndef TESSEL_PLIST_H
#define TESSEL_PLIST_H

// A growable array of pointers (not a linked list). With autodelete on the list
// owns its elements and frees each one it removes; PList itself frees nothing,
// PPtrList<T> knows how to delete a T.
class PList
{
public:
    PList();
    virtual ~PList();

    // Frees one removed element; the untyped list cannot, so this does nothing.
    virtual void DeleteElement(void* element);

    void AddTail(void* element);
    void AddHead(void* element);
    void Resize(unsigned int n);

    unsigned int GetCount() const { return m_ui_Count; }
    bool IsEmpty() const { return m_ui_Count == 0; }
    unsigned int GetCapacity() const { return m_ui_Capacity; }
    void* GetIndex(unsigned int index) const;

    void SetAutodelete(bool autodelete) { m_b_Autodelete = autodelete; }
    bool GetAutodelete() const { return m_b_Autodelete; }

    void Remove();
    void Remove(void* element);
    void Remove(unsigned int index);

    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;

protected:
    void** m_p_Data;
    unsigned int m_ui_Capacity;
    unsigned int m_ui_Count;
    bool m_b_Autodelete;

private:
    void GrowForInsert();
};

#endif
