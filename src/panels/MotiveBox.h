#ifndef TESSEL_MOTIVEBOX_H
#define TESSEL_MOTIVEBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"

class GlobalStorage;
class GraphicObjectLayer;
class PixelBuffer;
class TesselFileWriter;

// The MotiveBox tool panel of a main window, built hidden with the window. It
// keeps its settings in the window's documents under its own name;
// its controls are not built yet.
class MotiveBox : public StandardDialog, public DocumentSection
{
    Q_OBJECT
public:
    MotiveBox(QWidget* parent, GlobalStorage* storage);

    // An empty structure of the panel's own type under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // Takes over the image as a motive at image position (x, y).
    void AddImageToWorkArea(PixelBuffer* image, int x, int y);

    // The hidden layer of the view whose image objects are the motives; the
    // motive brush paints from it. Null in a view without vector objects.
    GraphicObjectLayer* GetMotiveLayer() const { return m_p_MotiveLayer; }

private:
    GraphicObjectLayer* m_p_MotiveLayer = nullptr;
};

#endif
