/*
 * Reads the program's embedded kernel archive into kernels held by this registry. The bytes go to
 * a temporary file for TarReader, and each regular file below .KERNELS/ is read whole. The files
 * are then sorted into the front end's scan order, parsed into kernels under their memory paths
 * and named in m_qsl_Names, and resolveAll runs once after all of them. A failure to write or read
 * the archive returns before any kernel is made, leaving names() empty.
 */
#include "QuilLibraryRegistry.h"

#include "QuilKernelMemoryData.h"
#include "TarReader.h"

#include <QTemporaryFile>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The front end scans a directory's subdirectories before its files, each
// group by name.
bool scannedBefore(const QStringList& a, const QStringList& b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        // A component is a directory when more components follow it: for {"a", "x"} against {"b"}
        // they first differ at 0, a is a directory and b is not, so a comes first whatever the
        // names.
        const bool aDir = i + 1 < a.size(), bDir = i + 1 < b.size();
        if (aDir != bDir)
            return aDir;
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

} // namespace

QuilLibraryRegistry::QuilLibraryRegistry()
{
    // The program's own tar reader walks a file, so the archive passes through one.
    QTemporaryFile archive;
    const qint64 length = g_ui_KernelMemoryDataLength;
    // flush puts the written bytes into the file before the reader opens it by name.
    if (!archive.open() || archive.write((const char*)g_uc_KernelMemoryData, length) != length || !archive.flush())
        return;
    TarReader reader;
    if (!reader.Open(archive.fileName()))
        return;
    const QString top = ".KERNELS/";
    std::vector<std::pair<QStringList, QByteArray>> files;
    TarReader::Member member;
    while (reader.Next(member) == TarReader::MemberRead) {
        QString name = QString::fromUtf8(member.name);
        if (name.startsWith("./"))
            name = name.mid(2);
        if (!member.regular || !name.startsWith(top))
            continue;
        QByteArray text;
        const char* data = nullptr;
        qint64 n;
        while ((n = reader.ReadChunk(data)) > 0)
            text.append(data, n);
        // A failed chunk read returns with the collected files dropped, so no kernel is made from
        // a partial archive.
        if (n < 0)
            return;
        files.emplace_back(name.mid(top.size()).split('/'), text);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return scannedBefore(a.first, b.first); });
    for (const auto& [parts, text] : files) {
        const QString name = parts.join('/');
        QuilKERNEL2D* kernel = new QuilKERNEL2D(path(name), this);
        kernel->parse(std::string_view(text.constData(), (size_t)text.size()));
        m_qsl_Names.append(name);
    }
    resolveAll();
}
