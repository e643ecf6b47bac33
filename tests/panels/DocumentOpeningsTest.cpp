// A document opened any way a window opens one reads its window section:
// saved again, it gives back every panel's settings and objects.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeData>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "AutosaveBox.h"
#include "DocumentUnpacker.h"
#include "FileDialogService.h"
#include "FileLoader.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MotiveBox.h"
#include "NamedControl.h"
#include "PaintBox.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "QUColorOrPattern.h"
#include "SnapshotBox.h"
#include "TarReader.h"
#include "TesselFileWriter.h"
#include "WindowWithState.h"
#include "ScopedSetting.h"

namespace {

// Answers each load dialog with the document, as a user picking it would.
class PickingDialog : public FileDialogService
{
public:
    explicit PickingDialog(QString file)
        : m_qs_File(std::move(file))
    {
    }
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest& request) override
    {
        FileDialogAnswer answer;
        answer.m_b_Accepted = request.m_b_Load;
        answer.m_qs_File = m_qs_File;
        answer.m_qs_Filter = request.m_qs_SelectedFilter;
        answer.m_qs_Directory = QFileInfo(m_qs_File).path();
        return answer;
    }

private:
    QString m_qs_File;
};

// The window section of a document, entry by entry, each under the path of
// the structures that hold it ("MotiveBox/ObjectLayer/Object0/IsVisible=1").
QStringList WindowSection(const QString& document)
{
    TesselFileWriter reader;
    QStringList entries;
    if (reader.OpenForRead(document) != 0)
        return {"<cannot open " + document + ">"};
    QStringList path;
    bool inside = false;
    QString key, value;
    bool start = false, end = false;
    while (reader.GetValue(key, value, start, end) == 0) {
        if (!inside) {
            if (start && key == "MainFrame" && value == "MainFrame")
                inside = true;
            else if (start)
                reader.SkipStructure();
            continue;
        }
        if (end) {
            if (path.isEmpty())
                break;
            path.removeLast();
        } else if (start) {
            entries << path.join('/') + (path.isEmpty() ? "" : "/") + key + "{" + value + "}";
            path << key;
        } else {
            entries << path.join('/') + (path.isEmpty() ? "" : "/") + key + "=" + value;
        }
    }
    reader.Close();
    return entries;
}

// Where two sections part, for a message that shows the first lost entry.
QString FirstDifference(const QStringList& expected, const QStringList& actual)
{
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i)
        if (expected.value(i) != actual.value(i))
            return QString("entry %1: expected \"%2\", written \"%3\" (%4 entries expected, %5 written)")
                .arg(i)
                .arg(expected.value(i, "<none>"), actual.value(i, "<none>"))
                .arg(expected.size())
                .arg(actual.size());
    return QString();
}

PixelBuffer* Pattern(int width, int height)
{
    PixelBuffer* image = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image->Set(x, y, MakePixel(x * 3, y * 4, (x + y) & 255));
    return image;
}

QList<PixelBuffer*> MotiveImages(MainFrame* window)
{
    QList<PixelBuffer*> images;
    GraphicObjectLayer* layer = qobject_cast<MotiveBox*>(window->GetPanel(PanelFactory::MotivePanel))
                                    ->GetMotiveLayer();
    for (int i = 0; i < layer->GetObjectCount(); ++i)
        if (auto* motive = dynamic_cast<GraphicObjectImage*>(layer->GetObject(i)))
            images << motive->GetImageData();
    return images;
}

bool Drop(MainFrame* window, const QString& file)
{
    QMimeData data;
    data.setData("text/plain", "file:" + QFile::encodeName(file) + "\r\n");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return enter.isAccepted();
}

} // namespace

TEST(DocumentOpeningsTest, EveryWayOfOpeningADocumentKeepsItsWindowSection)
{
    PanelTestWindow fixture;
    ApplicationFrame* frame = fixture.Frame();
    MainFrame* source = fixture.Window();
    source->GetImageFrame()->ReplacePixelbuffer(Pattern(80, 60));
    ASSERT_EQ(GiveEveryPanelState(source), QString());
    source->GetImageInfo()->m_qs_ImageName = "harbour";
    source->GetImageInfo()->m_qs_Comment = "every panel holds something";
    const QString home = QDir::homePath();
    const QString document = home + "/harbour.tessel";
    ASSERT_EQ(source->SaveFile(document), 0);
    const QStringList expected = WindowSection(document);
    // The section carries what the panels were given, not their defaults.
    ASSERT_TRUE(expected.contains("GridBox/Width=16")) << expected.join('\n').toStdString();
    ASSERT_TRUE(expected.contains("GraphikBox/PolygonList/Spline{GraphicObjectSpline}"));
    ASSERT_TRUE(expected.contains("ImageInfo/ImageName=harbour"));

    // The browsers open only what lies in their own folders.
    const QString temp = g_Application->GetTempDir();
    QDir().mkpath(temp + "/Snapshot");
    QDir().mkpath(temp + "/Autosave");
    const QString snapshot = temp + "/Snapshot/harbour-20260101_120000.tessel";
    const QString autosaved = temp + "/Autosave/harbour.tessel";
    ASSERT_TRUE(QFile::copy(document, snapshot));
    ASSERT_TRUE(QFile::copy(document, autosaved));

    PickingDialog dialog(document);
    ScopedSetting<FileDialogService*> installed(FileLoader::SetFileDialogService, &dialog);
    auto plainWindow = [frame]() {
        MainFrame* window = new MainFrame(nullptr, PanelTestWindow::App(), frame);
        frame->AddMainFrame(window);
        return window;
    };
    // The window that shows the document afterwards: a plain window the
    // document comes into, or the new window it opens.
    auto newest = [frame]() { return frame->GetMainFrame(frame->GetNumberOfMainFrames() - 1); };
    const struct {
        const char* way;
        std::function<MainFrame*()> open;
    } ways[] = {
        {"command line",
         [&]() {
             MainFrame* window = plainWindow();
             return window->LoadImage(document) == 0 ? window : nullptr;
         }},
        {"Load Image",
         [&]() {
             MainFrame* window = plainWindow();
             window->LoadFile();
             return window;
         }},
        {"New Image / Load File",
         [&]() {
             const int before = frame->GetNumberOfMainFrames();
             source->NewFileLoad();
             return frame->GetNumberOfMainFrames() == before + 1 ? newest() : nullptr;
         }},
        {"a file drop",
         [&]() {
             MainFrame* window = plainWindow();
             return Drop(window, document) ? window : nullptr;
         }},
        {"the snapshot browser",
         [&]() {
             const int before = frame->GetNumberOfMainFrames();
             source->GetSnapshotBox()->IconSelected(snapshot);
             return frame->GetNumberOfMainFrames() == before + 1 ? newest() : nullptr;
         }},
        {"the autosave browser",
         [&]() {
             const int before = frame->GetNumberOfMainFrames();
             frame->GetAutosaveBox()->IconSelected(autosaved);
             return frame->GetNumberOfMainFrames() == before + 1 ? newest() : nullptr;
         }},
    };
    int n = 0;
    for (const auto& c : ways) {
        SCOPED_TRACE(c.way);
        MainFrame* window = c.open();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->GetImageFrame()->GetActualPixelBuffer()->CompareBuffer(
            source->GetImageFrame()->GetActualPixelBuffer(), true));
        EXPECT_FALSE(window->IsModified());
        // The motives come back with their pixels.
        const QList<PixelBuffer*> motives = MotiveImages(window);
        const QList<PixelBuffer*> given = MotiveImages(source);
        ASSERT_EQ(motives.size(), given.size());
        for (qsizetype i = 0; i < motives.size(); ++i)
            EXPECT_TRUE(motives[i]->CompareBuffer(given[i], false)) << "motive " << i;

        const QString again = home + QString("/again-%1.tessel").arg(++n);
        ASSERT_EQ(window->SaveFile(again), 0);
        const QStringList written = WindowSection(again);
        EXPECT_TRUE(written == expected) << FirstDifference(expected, written).toStdString();
    }
    while (frame->GetNumberOfMainFrames() > 1)
        frame->CloseMainFrame(frame->GetMainFrame(1));
}

// Every entry a window writes into its document is one the document's
// readers load, within the bound they load it with: the image and its
// masks, the motives, the patterns of the colour choosers, the free brush
// shape and the EXIF lines. No more is unpacked from a document, so a
// reader that takes a picture from a new place must be known there too.
TEST(DocumentOpeningsTest, EveryEntryAWindowWritesIsOneItsReadersLoad)
{
    PanelTestWindow fixture;
    MainFrame* source = fixture.Window();
    source->GetImageFrame()->ReplacePixelbuffer(Pattern(80, 60));
    ASSERT_EQ(GiveEveryPanelState(source), QString());
    std::unique_ptr<PixelBuffer> pattern(Pattern(6, 5));
    QWidget* graphik = source->GetPanel(PanelFactory::GraphikPanel);
    PaintBox* paint = qobject_cast<PaintBox*>(source->GetPanel(PanelFactory::PaintPanel));
    ASSERT_TRUE(graphik && paint);
    for (const char* chooser : {"LineChooser", "InnerChooser"})
        Named<QUColorOrPattern>(graphik, chooser)->SetPattern(pattern.get());
    Named<QUColorOrPattern>(paint, "ColorChooser")->SetPattern(pattern.get());
    PixelBuffer square(2, 2, 32, true, false, false);
    square.GetSelectionMask()->Clean(1);
    paint->BrushShapeFreeImageDropped(&square);
    paint->BrushShapeFreeSelected();
    QStringList exif{"Make = Tessel"};
    source->GetImageInfo()->SetExifInfo(&exif);
    const QString document = QDir::homePath() + "/entries.tessel";
    ASSERT_EQ(source->SaveFile(document), 0);

    TarReader reader;
    ASSERT_TRUE(reader.Open(document));
    QByteArray control;
    QMap<QString, qint64> entries;
    TarReader::Member member;
    while (reader.Next(member) == TarReader::MemberRead) {
        if (member.name == "ControlFile") {
            const char* data = nullptr;
            qint64 n;
            while ((n = reader.ReadChunk(data)) > 0)
                control.append(data, qsizetype(n));
        } else if (member.name.startsWith("FILE")) {
            entries.insert(QString::fromLatin1(member.name), member.size);
        }
    }
    // The image with three masks, two motives, three patterns, the brush
    // shape with its mask, the EXIF lines: each picture carries masks of
    // its own as well.
    EXPECT_GE(entries.size(), 4 + 2 + 3 + 2 + 1);
    const QHash<QString, qint64> loaded = DocumentUnpacker::LoadedEntries(control);
    EXPECT_EQ(loaded.size(), entries.size());
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        EXPECT_TRUE(loaded.contains(entry.key())) << entry.key().toStdString();
        EXPECT_LE(entry.value(), loaded.value(entry.key())) << entry.key().toStdString();
    }
}
