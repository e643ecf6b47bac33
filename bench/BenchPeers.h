#ifndef TESSEL_BENCHPEERS_H
#define TESSEL_BENCHPEERS_H

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "PixelBuffer.h"

// Runs a peer script next to the benchmarks on the raw pixels of an image
// (a file of width x height 4-byte pixels, the script's first argument;
// then width, height and the extra arguments). The script prints one line
// a case, "name time time", in seconds; what the two times mean is the
// benchmark's. Empty when the script fails (python3-opencv missing?).
inline std::map<std::string, std::array<double, 2>> PeerTimes(const char* script, PixelBuffer* image,
                                                              const QStringList& extra = {})
{
    std::map<std::string, std::array<double, 2>> times;
    QTemporaryDir dir;
    const QString pixels = dir.filePath("pixels.bgra");
    FILE* f = std::fopen(pixels.toLocal8Bit().constData(), "wb");
    if (!f)
        return times;
    const size_t count = (size_t)image->GetWidth() * image->GetHeight();
    const bool written = std::fwrite(image->GetPixelAddress(0, 0), 4, count, f) == count;
    if (std::fclose(f) != 0 || !written)
        return times;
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
