#ifndef TESSEL_AUTOSAVEBOX_H
#define TESSEL_AUTOSAVEBOX_H

#include "StandardDialog.h"

// The browser of autosaved documents, one per process. It counts the
// documents in the temporary directory's "Autosave" folder when built.
class AutosaveBox : public StandardDialog
{
    Q_OBJECT
public:
    explicit AutosaveBox(QWidget* parent);

    int GetNumberOfFiles() const { return m_i_NumberOfFiles; }
    void ListFiles();

private:
    int m_i_NumberOfFiles;
};

#endif
