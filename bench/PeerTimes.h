#ifndef TESSEL_PEERTIMES_H
#define TESSEL_PEERTIMES_H

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

#include "PixelBuffer.h"

// Runs a peer's python script from bench/ on the image's pixels (written to a
// scratch file, four bytes each, row after row) with the file, the image's
// size and the extra arguments, and reads the lines "case first second" it
// prints, times in milliseconds. Empty, with the script's errors on the
// standard error stream, when it gave no times.
template <typename Time>
std::map<std::string, Time> PeerTimes(const char* script, PixelBuffer* image, const QStringList& extra = {})
{
    std::map<std::string, Time> times;
    QTemporaryDir dir;
    const QString pixels = dir.filePath("pixels.bgra");
    FILE* f = std::fopen(pixels.toLocal8Bit().constData(), "wb");
    if (!f)
        return times;
    std::fwrite(image->GetPixelAddress(0, 0), 4, (size_t)image->GetWidth() * image->GetHeight(), f);
    std::fclose(f);
    QProcess peer;
    peer.start("/usr/bin/python3", QStringList{QString(TESSEL_BENCH_DIR) + "/" + script, pixels,
                                               QString::number(image->GetWidth()),
                                               QString::number(image->GetHeight())} +
                                       extra);
    peer.waitForFinished(-1);
    for (const QByteArray& line : peer.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            times[fields[0].toStdString()] = {fields[1].toDouble(), fields[2].toDouble()};
    }
    if (times.empty())
        std::fprintf(stderr, "%s gave no times: %s\n", script, peer.readAllStandardError().constData());
    return times;
}

#endif
