#ifndef TESSEL_EFFECTBOX_H
#define TESSEL_EFFECTBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"

class GlobalStorage;
class MainFrame;
class TesselFileWriter;

// The EffectBox tool panel of a main window, built hidden with the window. It
// keeps its settings in the window's documents under its own name;
// its controls are not built yet.
class EffectBox : public StandardDialog, public DocumentSection
{
    Q_OBJECT
public:
    EffectBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);

    // An empty structure of the panel's own type under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

private:
    MainFrame* m_p_MainFrame;
};

#endif
