#ifndef TESSEL_COLORSELECTBOX_H
#define TESSEL_COLORSELECTBOX_H

#include <QDialog>

#include "DocumentSection.h"

class GlobalStorage;
class TesselFileWriter;

// The ColorSelectBox tool panel of a main window, built hidden with the window. It
// keeps its settings in the window's documents under its own name;
// its controls are not built yet.
class ColorSelectBox : public QDialog, public DocumentSection
{
    Q_OBJECT
public:
    ColorSelectBox(QWidget* parent, GlobalStorage* storage);

    // An empty structure of the panel's own type under the given key.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    GlobalStorage* GetGlobalStorage() const { return m_p_GlobalStorage; }

private:
    GlobalStorage* m_p_GlobalStorage;
};

#endif
