#ifndef TESSEL_SAFEFILESAVE_H
#define TESSEL_SAFEFILESAVE_H

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Writes a file through a fresh temporary file in the target's directory
// that replaces the target only once it was written whole, so a failed save
// never leaves a truncated file behind. Without Commit the temporary file is
// removed again.
class SafeFileSave
{
public:
    SafeFileSave(QString target);
    ~SafeFileSave();

    // Creates the temporary file; false when the directory is not writable.
    bool Open();
    // The temporary file's path in the encoding the C libraries take.
    const char* GetTempPath() const { return m_qba_TempPath.constData(); }
    // The open temporary file, handed over: whoever takes it closes it.
    // It is written as created: reopening it truncated would make some file
    // systems write it out at once on closing.
    int TakeDescriptor();
    // Renames the temporary file over the target; 0, or -1 on failure.
    int Commit();
    // The system's error number of a failed Open or Commit, else 0.
    int GetError() const { return m_i_Error; }

    // The process's file mode mask, read without setting it: documents are
    // packed on worker threads, and setting the mask to read it would let a
    // file made meanwhile on another thread get every permission, or two
    // readers leave the mask at 0 for good.
    static mode_t CurrentUmask();

private:
    QByteArray m_qba_Target;
    QByteArray m_qba_TempPath;
    bool m_b_Open;
    int m_i_Descriptor;
    int m_i_Error;
};

#endif
