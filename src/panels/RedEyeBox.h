#ifndef TESSEL_REDEYEBOX_H
#define TESSEL_REDEYEBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"

class GlobalStorage;
class TesselFileWriter;

// The RedEyeBox tool panel of a main window, built hidden with the window. It
// keeps its settings in the window's documents under its own name;
// its controls are not built yet.
class RedEyeBox : public StandardDialog, public DocumentSection
{
    Q_OBJECT
public:
    RedEyeBox(QWidget* parent, GlobalStorage* storage);

    // An empty structure of the panel's own type under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    void DoActivate();
};

#endif
