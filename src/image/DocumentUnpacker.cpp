#include "DocumentUnpacker.h"

#include "WholeWrite.h"

#include "FileLoader.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "TarReader.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const QString ControlName = QStringLiteral("ControlFile");
const QString IconName = QStringLiteral("Icon.tif");

// Everything a pass may take before one of its own caps stops it: the
// control file, the named entries, the thumbnail, what is passed over, and
// the headers. The reader's own limit is only the last line of defence.
constexpr qint64 ReadLimit = TesselControlFile::MaxFileSize + TesselFileWriter::MaxDocumentBytes
                             + TesselFileWriter::MaxIconBytes + DocumentUnpacker::MaxUnnamedBytes
                             + DocumentUnpacker::MaxMembers * 2048;

// The readers of a document's structures, as the program reads them. Each
// reads the nested structures listed for it below and skips any other one
// whole, so a name given there is loaded by nothing.
enum class Reader {
    Document,   // the top level: the image, then the window's section
    Window,     // the window's section: its panels and the image information
    Values,     // values alone, no entry
    Info,       // the image information, with its EXIF lines
    Picture,    // a pixel buffer: its entry, and its masks
    Graphik,    // the figure panel: two colour choosers and the figures
    Figures,    // polygons and splines
    Paint,      // the paint panel: a colour chooser and the free brush shape
    Chooser,    // a colour or pattern chooser
    LayerPanel, // a panel keeping one object layer
    Correction, // the four curves of the correction panel
    Curve,      // a curve, its points as an object layer
    Layer,      // an object layer
    Object,     // a vector object, its attributes
    Attribute,  // an attribute, which may hold an image
};

struct NestedReader
{
    Reader reader;
    const char* key;  // null: any
    const char* type; // null: any
    Reader nested;
};

// The window's section is read only after an image that loaded; it is
// taken as read, as it is whenever the image before it loads.
const NestedReader NestedReaders[] = {
    {Reader::Document, "MainImage", "PixelBuffer", Reader::Picture},
    {Reader::Document, "MainFrame", "MainFrame", Reader::Window},
    {Reader::Window, "ImageInfo", "ImageInfo", Reader::Info},
    {Reader::Window, "ColorSelectBox", "ColorSelectBox", Reader::Values},
    {Reader::Window, "RotationBox", "RotationBox", Reader::LayerPanel},
    {Reader::Window, "GraphikBox", "GraphikBox", Reader::Graphik},
    {Reader::Window, "PaintBox", "PaintBox", Reader::Paint},
    {Reader::Window, "FilterBox", "FilterBox", Reader::Values},
    {Reader::Window, "GridBox", "GridBox", Reader::Values},
    {Reader::Window, "CorrectionBox", "CorrectionBox", Reader::Correction},
    {Reader::Window, "RedEyeBox", "RedEyeBox", Reader::LayerPanel},
    {Reader::Window, "MotiveBox", "MotiveBox", Reader::LayerPanel},
    {Reader::Window, "BlendBox", "BlendBox", Reader::LayerPanel},
    {Reader::Window, "EffectBox", "EffectBox", Reader::Values},
    {Reader::LayerPanel, "ObjectLayer", "GraphicObjectLayer", Reader::Layer},
    {Reader::Correction, "LightnessCorrection", "QUCorrectionCurve", Reader::Curve},
    {Reader::Correction, "RedCorrection", "QUCorrectionCurve", Reader::Curve},
    {Reader::Correction, "GreenCorrection", "QUCorrectionCurve", Reader::Curve},
    {Reader::Correction, "BlueCorrection", "QUCorrectionCurve", Reader::Curve},
    {Reader::Curve, "ObjectLayer", "GraphicObjectLayer", Reader::Layer},
    {Reader::Graphik, "LineColorWidget", "QUColorOrPattern", Reader::Chooser},
    {Reader::Graphik, "InnerColorWidget", "QUColorOrPattern", Reader::Chooser},
    {Reader::Graphik, "PolygonList", nullptr, Reader::Figures},
    {Reader::Figures, "Polygon", nullptr, Reader::Object},
    {Reader::Figures, "Spline", nullptr, Reader::Object},
    {Reader::Paint, "BrushColorWidget", "QUColorOrPattern", Reader::Chooser},
    {Reader::Paint, "BrushShapeFreeBuffer", "PixelBuffer", Reader::Picture},
    {Reader::Chooser, "CurrentPattern", "PixelBuffer", Reader::Picture},
    {Reader::Layer, nullptr, "GraphicObject", Reader::Object},
    {Reader::Layer, nullptr, "GraphicObjectEllipse", Reader::Object},
    {Reader::Layer, nullptr, "GraphicObjectImage", Reader::Object},
    {Reader::Layer, nullptr, "GraphicObjectLine", Reader::Object},
    {Reader::Layer, nullptr, "GraphicObjectPoint", Reader::Object},
    {Reader::Layer, nullptr, "GraphicObjectRectangle", Reader::Object},
    {Reader::Object, nullptr, "GraphicObjectAttribute", Reader::Attribute},
    {Reader::Attribute, "Image", "PixelBuffer", Reader::Picture},
    {Reader::Attribute, "PointList", "GeoCoordinateList", Reader::Values},
    {Reader::Picture, "SelectionMask", "PixelBuffer", Reader::Picture},
    {Reader::Picture, "SafetyMask", "PixelBuffer", Reader::Picture},
    {Reader::Picture, "UsedPixelMask", "PixelBuffer", Reader::Picture},
};

const NestedReader* FindNested(Reader reader, const QString& key, const QString& type)
{
    for (const NestedReader& n : NestedReaders)
        if (n.reader == reader && (!n.key || key == QLatin1String(n.key)) && (!n.type || type == QLatin1String(n.type)))
            return &n;
    return nullptr;
}

// Walks a control file line by line as its readers do: a structure one of
// them takes is read up to its end, or up to a line no reader can read,
// which ends that structure alone; any other structure is skipped whole.
// What is left are the entries loaded, each bound by the declaration its
// reader loads it with: a pixel buffer's last entry name, with the last
// "Width", "Height" and "Depth" of its structure, when they make a picture
// it reads; the last EXIF entry of the image information, as a text entry.
class LoadedEntryWalk
{
public:
    explicit LoadedEntryWalk(TesselControlFile& file)
        : m_File(file)
    {
    }
    // Reads the structure whose start line was just read.
    void Read(Reader reader, int pictureNesting)
    {
        int width = -1, height = -1, depth = -1;
        QString entry;
        QString key, value;
        bool isStart = false, isEnd = false;
        while (m_File.GetValue(key, value, isStart, isEnd) == 0 && !isEnd) {
            if (isStart) {
                // A name or comment ending in "{" is text to the image
                // information, and the lines after it are still its own.
                if (reader == Reader::Info && IsInfoText(key))
                    continue;
                const NestedReader* nested = FindNested(reader, key, value);
                const bool picture = nested && nested->nested == Reader::Picture;
                if (!nested || (picture && pictureNesting >= PixelBuffer::MaxDocumentNesting))
                    m_File.SkipStructure();
                else
                    Read(nested->nested, picture ? pictureNesting + 1 : 0);
            } else if (reader == Reader::Picture) {
                if (key == QLatin1String("Width"))
                    width = NumberText::ToInt(value);
                else if (key == QLatin1String("Height"))
                    height = NumberText::ToInt(value);
                else if (key == QLatin1String("Depth"))
                    depth = NumberText::ToInt(value);
                else if (key == QLatin1String("Filename") && TesselFileWriter::IsEntryName(value))
                    entry = value;
            } else if (reader == Reader::Info && key == QLatin1String("ExifInfo")
                       && TesselFileWriter::IsEntryName(value)) {
                entry = value;
            }
        }
        // Only the "FILE" entries are unpacked for the readers.
        if (!entry.startsWith(QLatin1String("FILE")))
            return;
        if (reader == Reader::Info)
            Load(entry, TesselFileWriter::MaxStringListBytes);
        else if (width > 0 && height > 0 && (depth == 1 || depth == 8 || depth == 32)
                 && FileLoader::IsImageSizeWithinLimits(width, height))
            Load(entry, DocumentUnpacker::PictureEntryBound(width, height, depth));
    }
    const QHash<QString, qint64>& GetBounds() const { return m_Bounds; }

private:
    static bool IsInfoText(const QString& key)
    {
        return key == QLatin1String("ImageName") || key == QLatin1String("Author") || key == QLatin1String("Comment");
    }
    // A name two readers load may hold the larger of their sizes.
    void Load(const QString& entry, qint64 bound)
    {
        qint64& most = m_Bounds[entry];
        most = std::max(most, bound);
    }

    TesselControlFile& m_File;
    QHash<QString, qint64> m_Bounds;
};

} // namespace

DocumentUnpacker::DocumentUnpacker(const QString& directory)
    : m_qs_Directory(directory)
{
}

QHash<QString, qint64> DocumentUnpacker::LoadedEntries(const QByteArray& control)
{
    TesselControlFile file;
    if (file.LoadData(control) != 0)
        return {};
    LoadedEntryWalk walk(file);
    walk.Read(Reader::Document, 0);
    return walk.GetBounds();
}

qint64 DocumentUnpacker::PictureEntryBound(qint64 width, qint64 height, qint64 depth)
{
    // In 64 bits and held below the largest entry before it is multiplied
    // out: a declaration can name any int.
    const qint64 largest = TesselFileWriter::MaxEntryBytes;
    if (width <= 0 || height <= 0 || depth <= 0 || width > 8 * largest / depth)
        return largest;
    const qint64 row = (width * depth + 7) / 8;
    if (row > largest / height)
        return largest;
    const qint64 pixels = row * height;
    return std::min(largest, pixels + pixels / 1024 + height * PictureEntryRowBytes + PictureEntryFixedBytes);
}

DocumentUnpacker::Result DocumentUnpacker::Unpack(const QString& archive, Goal goal)
{
    m_qba_Control.clear();
    m_b_HaveControl = false;
    m_Named.clear();
    m_qsl_Written.clear();
    m_i_BytesRead = 0;
    m_i_BytesWritten = 0;
    // The program writes the control file first. Entries that came before
    // it cannot be known as wanted when they pass, and are never written
    // unknown: a second pass, with the same caps, takes them.
    bool again = false;
    Result result = Pass(archive, goal, again);
    if (result == Unpacked && again)
        result = Pass(archive, goal, again);
    return result;
}

bool DocumentUnpacker::IsDone(Goal goal) const
{
    if (goal == Thumbnail)
        return m_qsl_Written.contains(IconName);
    return m_b_HaveControl && m_qsl_Written.size() == m_Named.size();
}

QString DocumentUnpacker::TooLarge(const QString& name, qint64 size)
{
    return QStringLiteral("the document entry %1 is too large (%2 bytes)").arg(name).arg(size);
}

DocumentUnpacker::Result DocumentUnpacker::Refuse(const QString& archive, const QString& reason)
{
    fprintf(stderr, "%s: %s\n", QFile::encodeName(archive).constData(), reason.toLocal8Bit().constData());
    RemoveExtracted();
    m_qba_Control.clear();
    m_b_HaveControl = false;
    m_Named.clear();
    return Refused;
}

void DocumentUnpacker::RemoveExtracted()
{
    for (const QString& name : m_qsl_Written)
        unlink(QFile::encodeName(m_qs_Directory + "/" + name).constData());
    m_qsl_Written.clear();
}

DocumentUnpacker::Result DocumentUnpacker::Pass(const QString& archive, Goal goal, bool& again)
{
    again = false;
    TarReader reader;
    if (!reader.Open(archive))
        return Damaged;
    reader.SetLimits(ReadLimit, MaxMembers);
    Result result = Walk(reader, archive, goal, again);
    m_i_BytesRead += reader.GetBytesRead();
    if (result == Damaged)
        fprintf(stderr, "%s: %s\n", QFile::encodeName(archive).constData(), reader.GetError().toLocal8Bit().constData());
    return result;
}

DocumentUnpacker::Result DocumentUnpacker::Walk(TarReader& reader, const QString& archive, Goal goal, bool& again)
{
    qint64 unnamed = 0, named = 0;
    // A header can claim up to 2^60 bytes; the sums are checked against
    // their caps after each member, so a claim held just above the largest
    // cap keeps them from overflowing.
    auto count = [](qint64& total, qint64 size) {
        total += std::min(size, TesselFileWriter::MaxDocumentBytes + 1);
    };
    // Entries met before the control file, with the largest size each came
    // with: measured against their declarations once it is read.
    QHash<QString, qint64> beforeControl;
    // Entries met in this pass: a second copy is loaded by no reader.
    QSet<QString> met;
    Result result = Unpacked;
    TarReader::Member member;
    while (!IsDone(goal)) {
        TarReader::Status status = reader.Next(member);
        if (status == TarReader::ArchiveEnd)
            break;
        if (status == TarReader::ArchiveFailed) {
            result = Damaged;
            break;
        }
        const QString name = QString::fromLatin1(member.name);
        const bool entry = TesselFileWriter::IsEntryName(name);
        const bool raster = entry && name.startsWith(QLatin1String("FILE"));
        if (!member.regular) {
            if (entry)
                fprintf(stderr, "%s: the document entry %s is not a plain file\n",
                        QFile::encodeName(archive).constData(), member.name.constData());
            count(unnamed, member.size);
        } else if (name == ControlName && !m_b_HaveControl) {
            if (member.size > TesselControlFile::MaxFileSize)
                return Refuse(archive, TooLarge(name, member.size));
            if (!ReadControl(reader)) {
                result = Damaged;
                break;
            }
            m_Named = LoadedEntries(m_qba_Control);
            // An entry that passed larger than its declaration allows
            // refuses the document now, before a second pass reads it again;
            // one no reader loads was passed for nothing.
            for (auto early = beforeControl.cbegin(); early != beforeControl.cend(); ++early) {
                if (!m_Named.contains(early.key())) {
                    count(unnamed, early.value());
                    continue;
                }
                if (early.value() > m_Named.value(early.key()))
                    return Refuse(archive, TooLarge(early.key(), early.value()));
                again = again || goal == Entries;
            }
        } else if (name == IconName && goal == Thumbnail) {
            if (member.size > TesselFileWriter::MaxIconBytes)
                return Refuse(archive, TooLarge(name, member.size));
            result = Extract(reader, archive, name, TesselFileWriter::MaxIconBytes);
            if (result != Unpacked)
                break;
        } else if (raster && !met.contains(name) && (!m_b_HaveControl || m_Named.contains(name))) {
            // Sizes are checked before anything is written or passed over:
            // against what the control file declares for the entry or,
            // while it is still to come, against the largest entry the
            // program writes, an uncompressed 32-bit TIFF of the largest
            // image.
            met.insert(name);
            const qint64 bound = m_b_HaveControl ? m_Named.value(name) : TesselFileWriter::MaxEntryBytes;
            count(named, member.size);
            if (member.size > bound)
                return Refuse(archive, TooLarge(name, member.size));
            if (named > TesselFileWriter::MaxDocumentBytes)
                return Refuse(archive, QStringLiteral("the document is too large (%1 bytes)").arg(named));
            if (!m_b_HaveControl) {
                beforeControl[name] = member.size;
            } else if (goal == Entries && !m_qsl_Written.contains(name)) {
                result = Extract(reader, archive, name, bound);
                if (result != Unpacked)
                    break;
            }
        } else {
            // Nothing loads it: a name no reader takes, a second copy, any
            // other member. It is passed over, never written, and only
            // within what is allowed for all of them together, checked
            // before a byte of it is read.
            count(unnamed, member.size);
        }
        if (unnamed > MaxUnnamedBytes)
            return Refuse(archive, QStringLiteral("the document holds more than %1 bytes its control file does not name")
                                       .arg(MaxUnnamedBytes));
    }
    return result;
}

bool DocumentUnpacker::ReadControl(TarReader& reader)
{
    const char* data = nullptr;
    qint64 n;
    while ((n = reader.ReadChunk(data)) > 0)
        m_qba_Control.append(data, qsizetype(n));
    if (n < 0) {
        m_qba_Control.clear();
        return false;
    }
    m_b_HaveControl = true;
    return true;
}

DocumentUnpacker::Result DocumentUnpacker::Extract(TarReader& reader, const QString& archive, const QString& name,
                                                   qint64 bound)
{
    // Only names of the plain entry form reach here; the directory is fresh
    // and private, so the file is new, and nothing planted is followed.
    QByteArray path = QFile::encodeName(m_qs_Directory + "/" + name);
    int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool writeFailed = fd < 0;
    const char* data = nullptr;
    qint64 n = 0, written = 0;
    // The header's size was checked, but what comes out of a member is
    // counted too, so that no member can write past its bound.
    while (!writeFailed && (n = reader.ReadChunk(data)) > 0) {
        written += n;
        if (written > bound)
            break;
        writeFailed = !WriteAll(fd, data, size_t(n));
        if (!writeFailed)
            m_i_BytesWritten += n;
    }
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && !writeFailed) {
        writeFailed = true;
        error = errno;
    }
    if (!writeFailed && written > bound) {
        unlink(path.constData());
        return Refuse(archive, TooLarge(name, written));
    }
    if (writeFailed || n < 0) {
        unlink(path.constData());
        if (!writeFailed)
            return Damaged;
        return Refuse(archive, QStringLiteral("%1 cannot be written (%2)")
                                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(error))));
    }
    m_qsl_Written.append(name);
    return Unpacked;
}
