#ifndef TESSEL_QUFILEICON_H
#define TESSEL_QUFILEICON_H

#include <QString>

class PixelBuffer;

// One document listed by the file browser, with its thumbnail once read.
class QUFileIcon
{
public:
    QUFileIcon(QString name, QString path, long long time);
    ~QUFileIcon();
    QUFileIcon(const QUFileIcon&) = delete;
    QUFileIcon& operator=(const QUFileIcon&) = delete;

    // The path, a "/" unless it ends with one, and the name.
    QString GetFullname() const;
    // Reads the thumbnail: the document's own, else the "DefaultIcon".
    void LoadIcon();

    QString m_qs_Name;
    QString m_qs_Path;
    PixelBuffer* m_p_Icon = nullptr; // owned; null until loaded
    long long m_i_Time = 0;          // status-change time, seconds since 1970
    // Why the browser may open it but not delete it as it deletes others;
    // empty for a document the user may delete here.
    QString m_qs_Note;
    // With a note, the question asked before it is deleted on its own;
    // empty where it is never deleted here.
    QString m_qs_Question;
};

#endif
