#ifndef TESSEL_DOCUMENTSECTION_H
#define TESSEL_DOCUMENTSECTION_H

#include <QString>

class TesselFileWriter;

// The part of a document that belongs to a main window (its panels' settings
// and the image information). The image library reaches the window only
// through this, so it builds and tests without the application.
class DocumentSection
{
public:
    virtual ~DocumentSection() {}
    // Writes one structure under the given key; 0, or -1 on failure.
    virtual int WriteFile(TesselFileWriter* writer, QString name) = 0;
    // Called right after the section's start line was read; consumes the
    // structure up to and including its closing line.
    virtual int LoadFile(TesselFileWriter* writer) = 0;
};

#endif
