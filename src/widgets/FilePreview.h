#ifndef TESSEL_FILEPREVIEW_H
#define TESSEL_FILEPREVIEW_H

#include <QLabel>
#include <QPixmap>
#include <QUrl>

class FileLoader;

// The open dialog's preview pane: shows the thumbnail of the file the user
// highlights, fitted to the pane, or a note that there is none.
class FilePreview : public QLabel
{
    Q_OBJECT

public:
    FilePreview(QWidget* parent, FileLoader* loader);

public slots:
    void previewUrl(const QUrl& url);
    // The dialog reports highlighted files as paths.
    void ShowPreview(const QString& path);

private:
    FileLoader* m_p_Loader;
    QPixmap m_Pixmap;
};

#endif
