#ifndef TESSEL_GLOBALSTORAGE_H
#define TESSEL_GLOBALSTORAGE_H

class MouseEvent;
class DrawingArea;
class Zoom;
class ImageFrame;
class PixelBuffer;
class MaskSettings;
class MessageServer;
class Selection;
class GraphicObjectMain;
class StatusBar;
class Undo;
class QApplication;

// The per-view record through which a view's objects, the tool panels and the
// main window find each other. It owns nothing: whoever fills a slot clears it
// again before deleting the object.
class GlobalStorage
{
public:
    MouseEvent* m_p_MouseEvent = nullptr;               // 0, entered by MouseEvent itself
    DrawingArea* m_p_DrawingArea = nullptr;             // 1, entered by DrawingArea itself
    Zoom* m_p_Zoom = nullptr;                           // 2, entered by Zoom itself
    ImageFrame* m_p_ImageFrame = nullptr;               // 3
    PixelBuffer* m_p_PixelBuffer = nullptr;             // 4, the current image; fetch anew each time
    MaskSettings* m_p_MaskSettings = nullptr;           // 5
    MessageServer* m_p_MessageServer = nullptr;         // 6
    Selection* m_p_Selection = nullptr;                 // 7, null in views without a selection engine
    GraphicObjectMain* m_p_GraphicObjectMain = nullptr; // 8
    StatusBar* m_p_StatusBar = nullptr;                 // 9, main window only
    Undo* m_p_Undo = nullptr;                           // 10, main window only
    QApplication* m_p_Application = nullptr;            // 11, main window only
};

#endif
