#ifndef TESSEL_OBJECTDOCUMENT_H
#define TESSEL_OBJECTDOCUMENT_H

#include "TesselFileWriter.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A document written by a test and opened again for reading.
class ObjectDocument
{
public:
    ObjectDocument();
    // Writes the document with what compose adds; false when it failed.
    // Within names structures ("key=type", outermost first) to hold what
    // compose adds: the place the program's readers take it from, for a
    // picture it holds to be unpacked on reading.
    bool Write(const std::function<void(TesselFileWriter&)>& compose, const QStringList& within = {});
    // Opens it for reading and reads the first line inside those
    // structures, which must start a structure; null when it does not. The
    // reader stays open.
    TesselFileWriter* OpenAtFirstStructure(QString* type = nullptr);
    // Every line from the reader's position up to the end of what compose
    // wrote, as "key=value", "{key:type" and "}".
    QStringList RemainingLines();
    // The entries of the opened structure up to its end: "key=value", and a
    // nested structure as "key{type}" without its contents.
    QStringList Entries();
    // The key of the next line, "<end>" when there is none: shows where a
    // reader stopped.
    QString NextKey();

private:
    QTemporaryDir m_Dir;
    QString m_Path;
    qsizetype m_i_Within = 0; // structures around what compose wrote
    std::unique_ptr<TesselFileWriter> m_Reader;
};

#endif
