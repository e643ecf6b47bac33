#ifndef TESSEL_ROTATIONBOX_H
#define TESSEL_ROTATIONBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"

class GlobalStorage;
class TesselFileWriter;

// The RotationBox tool panel of a main window, built hidden with the window. It
// keeps its settings in the window's documents under its own name;
// its controls are not built yet.
class RotationBox : public StandardDialog, public DocumentSection
{
    Q_OBJECT
public:
    RotationBox(QWidget* parent, GlobalStorage* storage);

    // An empty structure of the panel's own type under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // Quarter turns of the window's image in place, as the keys "9", "8"
    // and "7" ask for them.
    void RotateFixedAngle(int degrees);

public slots:
    void Rotate90() { RotateFixedAngle(90); }
    void Rotate180() { RotateFixedAngle(180); }
    void Rotate270() { RotateFixedAngle(270); }
};

#endif
