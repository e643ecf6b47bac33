#ifndef TESSEL_QUIMAGEDRAGLABEL_H
#define TESSEL_QUIMAGEDRAGLABEL_H

#include <QLabel>
#include <QPointer>

#include "DragAndDrop.h"
#include "PictureUpdateConnection.h"
#include "Tracer.h"

class GlobalStorage;
class PictureEditService;
class PixelBuffer;
class QMimeData;
class QPixmap;

// The image swatch: a framed label showing a reduced picture of an image,
// source and target of image drags. Its popup menu cuts a new image out of
// the window's picture, opens the shown image in a window of its own
// ("Edit") and takes it back from there, saves it and loads one. Every new
// image is announced with ImageDropped and belongs to the swatch (or to the
// edited window) only while the signal runs; the owner decides what to keep
// and shows it with SetPixelBuffer.
// Flags: 1 fixed size, 2 popup menu with the cutting entries, 4 popup menu
// without them.
class QUImageDragLabel : public QLabel, public Tracer
{
    Q_OBJECT
public:
    QUImageDragLabel(QWidget* parent, unsigned int flags, GlobalStorage* storage, int width, int height);
    ~QUImageDragLabel() override;

    // Shows the image, which stays its caller's; null clears the picture.
    void SetPixelBuffer(PixelBuffer* image);
    PixelBuffer* GetPixelBuffer() const { return m_i_HasImage ? m_p_ShownImage : nullptr; }
    // Shows a picture without changing the swatch's image.
    void SetImage(QImage* image);

    // The picture as the swatch shows it: display width x height, the
    // sampled image centred on white.
    static QImage MakeDisplayImage(PixelBuffer* image, int width, int height);
    // What an image drag carries for the registered identity.
    static QMimeData* MakeDragData(unsigned long identity);

    int GetCutMode() const { return m_i_CutMode; }
    PictureUpdateConnection* GetPictureLink() { return &m_PictureLink; }

    // How "Edit" opens its window; installed by the program.
    static void SetPictureEditService(PictureEditService* service);

signals:
    void ImageDropped(PixelBuffer* image);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum MenuEntry { CutRectangleEntry, CutFreeHandEntry, CutSelectedEntry, EditEntry, SaveEntry, LoadEntry };

    void StartDrag();
    void ShowMenu();
    void ArmCut(int mode, int selectionType, const QString& name);
    void CutRectangleImage();
    void CutFreeHandImage();
    void CutSelectedImage();
    void EditImage();
    void SaveImage();
    void LoadImage();
    // Reads an image file; a file without a selection of its own arrives
    // wholly selected. Null when it does not load.
    PixelBuffer* ReadImageFile(const QString& name);
    // Emits the image, then deletes it.
    void Announce(PixelBuffer* image);
    PixelBuffer* GetWindowImage() const;
    void* SelectionEventArrived(void* argument);
    void* PictureConnectionEventArrived(void* argument);

public:
    static void* SelectionEventArrivedCB(void* data, void* argument);
    static void* PictureConnectionEventArrivedCB(void* data, void* argument);

private:
    PictureUpdateConnection m_PictureLink;
    int m_i_DisplayWidth;
    int m_i_DisplayHeight;
    unsigned int m_ui_Flags;
    GlobalStorage* m_p_GlobalStorage;
    QPixmap* m_p_DisplayPixmap;
    QPixmap* m_p_EmptyPixmap;
    PixelBuffer* m_p_ShownImage = nullptr;
    int m_i_HasImage = 0;
    int m_i_CutMode = 0;
    DragAndDrop m_DragAndDrop;
    // The view a cut is armed on, while it waits for its gesture.
    QPointer<QWidget> m_p_CutView;
};

#endif
