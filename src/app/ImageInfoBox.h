#ifndef TESSEL_IMAGEINFOBOX_H
#define TESSEL_IMAGEINFOBOX_H

#include "StandardDialog.h"

class ImageInfo;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QtUtilReadOnlyLineEdit;

// "Image Information": name, size, author, comment and EXIF lines of a main
// window's image. Edits reach the window only through "Apply".
class ImageInfoBox : public StandardDialog
{
    Q_OBJECT
public:
    ImageInfoBox(QWidget* parent, GlobalStorage* storage);

    void SetImageInfo(ImageInfo* info);
    // Name, author and comment from the fields; the EXIF lines stay.
    void GetImageInfo(ImageInfo* info);
    void SetSize(int width, int height);

    QLineEdit* GetImageNameField() const { return m_p_ImageName; }
    QtUtilReadOnlyLineEdit* GetSizeField() const { return m_p_Size; }
    QLineEdit* GetAuthorField() const { return m_p_Author; }
    QLineEdit* GetCommentField() const { return m_p_Comment; }
    QPushButton* GetApplyButton() const { return m_p_Apply; }
    QTextEdit* GetExifField() const { return m_p_ExifInfo; }

signals:
    void InformationChanged();

public slots:
    void ApplyPressed();

private:
    QLineEdit* m_p_ImageName;
    QtUtilReadOnlyLineEdit* m_p_Size;
    QLineEdit* m_p_Author;
    QLineEdit* m_p_Comment;
    QPushButton* m_p_Apply;
    QTextEdit* m_p_ExifInfo;
};

#endif
