#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "DragAndDrop.h"
#include "DropEvents.h"
#include "DrawingArea.h"
#include "FileDialogService.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "PictureEditService.h"
#include "PictureUpdateConnection.h"
#include "PixelBuffer.h"
#include "QUImageDragLabel.h"
#include "WidgetTestApp.h"
#include "WindowAnswer.h"
#include "ScopedSetting.h"

namespace {
// A pixel that names its own position, so a sample shows where it came from.
Pixel Where(int x, int y) { return Pixel(x) << 12 | Pixel(y); }

PixelBuffer* PositionImage(int width, int height)
{
    auto* image = new PixelBuffer(width, height, 32, true, true, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetRaw(x, y, Where(x, y));
    return image;
}

// What a swatch receives with ImageDropped, copied while the signal runs
// (the image is the sender's and gone afterwards).
struct Received
{
    explicit Received(QUImageDragLabel* swatch)
    {
        QObject::connect(swatch, &QUImageDragLabel::ImageDropped, [this](PixelBuffer* image) {
            m_l_Pointers.push_back(image);
            m_l_Images.emplace_back(image ? new PixelBuffer(image) : nullptr);
        });
    }
    int Count() const { return int(m_l_Images.size()); }
    PixelBuffer* Last() const { return m_l_Images.back().get(); }
    std::vector<PixelBuffer*> m_l_Pointers;
    std::vector<std::unique_ptr<PixelBuffer>> m_l_Images;
};

QMimeData* FileDrop(const QString& path)
{
    auto* data = new QMimeData();
    data->setText("file:" + path);
    return data;
}

// Opens the swatch's popup with the menu button and picks the entry `choice`
// (empty: closes it). Returns the entries offered; {"<none>"} when no menu
// opened.
QStringList RunLabelMenu(QWidget* swatch, const QString& choice)
{
    QStringList offered;
    auto answer = ChooseFromNextMenu(choice, &offered, WindowAnswer::Optional);
    QTest::mouseClick(swatch, Qt::RightButton);
    return answer.Answered() ? offered : QStringList{"<none>"};
}

// Closes the next message box and keeps its text.
[[nodiscard]] WindowAnswer CloseNextMessage(QString* text)
{
    return AnswerNextModal("message box", [text](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box)
            return false;
        *text = box->text();
        box->close();
        return true;
    });
}

// The file dialog answered with a fixed name.
class NamedFile : public FileDialogService
{
public:
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest& request) override
    {
        m_b_LastLoad = request.m_b_Load;
        FileDialogAnswer answer;
        answer.m_b_Accepted = !m_qs_Name.isEmpty();
        answer.m_qs_File = m_qs_Name;
        answer.m_qs_Filter = FileLoader::FilterForExtension(FileLoader::GetExtension(m_qs_Name));
        return answer;
    }
    QString m_qs_Name;
    bool m_b_LastLoad = false;
};

class QUImageDragLabelTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
};
} // namespace

TEST_F(QUImageDragLabelTest, ShowsTheImageSampledAndCentredOnWhite)
{
    const struct
    {
        int width, height, step, left, top;
    } cases[] = {
        {640, 480, 11, 3, 10}, // every 11th pixel: 58 x 43
        {32, 20, 1, 16, 22},   // smaller than the display: as it is
        {64, 64, 2, 16, 16},   // a side equal to the display: halved
        {1, 300, 5, 31, 2},    // a narrow strip keeps its one column
    };
    for (const auto& c : cases) {
        std::unique_ptr<PixelBuffer> image(PositionImage(c.width, c.height));
        const QImage shown = QUImageDragLabel::MakeDisplayImage(image.get(), 64, 64);
        ASSERT_EQ(shown.size(), QSize(64, 64));
        const int w = c.width / c.step, h = c.height / c.step;
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int sx = x - c.left, sy = y - c.top;
                const bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
                const Pixel want = inside ? Where(sx * c.step, sy * c.step) : 0xFFFFFF;
                wrong += (shown.pixel(x, y) & 0xFFFFFF) != want;
            }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
    }
}

TEST_F(QUImageDragLabelTest, ShowsOnlyWhatItsOwnerSets)
{
    QUImageDragLabel swatch(nullptr, 3, nullptr, 64, 64);
    EXPECT_EQ(swatch.size(), QSize(65, 65));
    EXPECT_EQ(swatch.GetPixelBuffer(), nullptr);
    swatch.show();

    std::unique_ptr<PixelBuffer> image(PositionImage(32, 20));
    swatch.SetPixelBuffer(image.get());
    EXPECT_EQ(swatch.GetPixelBuffer(), image.get());
    // On the screen the picture starts inside the frame and its margin.
    const QImage grabbed = swatch.grab().toImage();
    const QImage picture = QUImageDragLabel::MakeDisplayImage(image.get(), 64, 64);
    const QRect inside = swatch.contentsRect().marginsRemoved(QMargins(1, 1, 1, 1));
    int wrong = 0;
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x)
            wrong += (grabbed.pixel(inside.x() + x, inside.y() + y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(inside.topLeft(), QPoint(2, 2));

    // A dropped image is announced, not shown.
    Received received(&swatch);
    std::unique_ptr<PixelBuffer> other(PositionImage(5, 5));
    const unsigned long id = DragAndDrop::RegisterDragImage(other.get());
    EXPECT_EQ(DragOnto(&swatch, QUImageDragLabel::MakeDragData(id)), std::make_pair(true, true));
    DragAndDrop::WithdrawDragImage();
    ASSERT_EQ(received.Count(), 1);
    EXPECT_NE(received.m_l_Pointers[0], other.get()); // a copy, deleted after the signal
    EXPECT_TRUE(received.Last()->CompareBuffer(other.get(), false));
    EXPECT_EQ(swatch.GetPixelBuffer(), image.get());
    EXPECT_EQ(swatch.pixmap().toImage().pixel(16, 22) & 0xFFFFFF, Where(0, 0));

    swatch.SetPixelBuffer(nullptr);
    EXPECT_EQ(swatch.GetPixelBuffer(), nullptr);
    EXPECT_TRUE(swatch.pixmap().isNull());
    // Without an image a drag has nothing to register.
    QTest::mouseClick(&swatch, Qt::LeftButton);
    std::unique_ptr<QMimeData> probe(QUImageDragLabel::MakeDragData(id + 1));
    EXPECT_EQ(DragAndDrop().GetMimePixelBuffer(probe.get()), nullptr);
}

TEST_F(QUImageDragLabelTest, DropsTakeImagesOfThisDragAndImageFiles)
{
    QTemporaryDir dir;
    QUImageDragLabel swatch(nullptr, 3, nullptr, 64, 64);
    std::unique_ptr<PixelBuffer> shown(PositionImage(10, 10));
    swatch.SetPixelBuffer(shown.get());
    Received received(&swatch);

    // An image payload names nothing once its drag has ended.
    std::unique_ptr<PixelBuffer> dragged(PositionImage(4, 3));
    const unsigned long id = DragAndDrop::RegisterDragImage(dragged.get());
    DragAndDrop::WithdrawDragImage();
    EXPECT_EQ(DragOnto(&swatch, QUImageDragLabel::MakeDragData(id)), std::make_pair(true, false));

    QImage opaque(6, 4, QImage::Format_RGB32);
    opaque.fill(QColor(10, 20, 30));
    const QString plainPng = dir.filePath("plain.png");
    ASSERT_TRUE(opaque.save(plainPng));
    QImage alpha(6, 4, QImage::Format_ARGB32);
    alpha.fill(QColor(10, 20, 30, 255));
    alpha.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const QString alphaPng = dir.filePath("alpha.png");
    ASSERT_TRUE(alpha.save(alphaPng));
    const QString text = dir.filePath("notes.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    const QString truncated = dir.filePath("cut.png");
    QFile whole(plainPng);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile part(truncated);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(bytes.left(bytes.size() / 2));
    part.close();

    // A file without a selection of its own arrives wholly selected.
    EXPECT_EQ(DragOnto(&swatch, FileDrop(plainPng)), std::make_pair(true, true));
    ASSERT_EQ(received.Count(), 1);
    PixelBuffer* fromFile = received.Last();
    EXPECT_EQ(fromFile->Get(5, 3), 0x0A141Eu);
    EXPECT_EQ(fromFile->GetSelectionMask()->GetUsedRegion(0).IsEmpty(), true);

    // Transparency is a selection the file brought: it stays.
    EXPECT_EQ(DragOnto(&swatch, FileDrop(alphaPng)), std::make_pair(true, true));
    ASSERT_EQ(received.Count(), 2);
    EXPECT_EQ(received.Last()->GetSelectionMask()->Get(1, 1), 0u);
    EXPECT_EQ(received.Last()->GetSelectionMask()->Get(0, 0), 1u);

    for (const QString& bad : {text, truncated, dir.filePath("missing.png"), dir.filePath("x.doc")}) {
        EXPECT_EQ(DragOnto(&swatch, FileDrop(bad)).second, false) << bad.toStdString();
    }
    auto* colour = new QMimeData();
    colour->setData(DragAndDrop::MimeType, DragAndDrop::MakeColorPayload(255));
    EXPECT_EQ(DragOnto(&swatch, colour), std::make_pair(false, false));
    EXPECT_EQ(received.Count(), 2);
    EXPECT_EQ(swatch.GetPixelBuffer(), shown.get());
}

TEST_F(QUImageDragLabelTest, PopupEntriesFollowFlagsAndImage)
{
    std::unique_ptr<PixelBuffer> image(PositionImage(8, 8));
    const QStringList cuts{"Select a Rectangle", "Select Free Hand", "Select from Mask"};
    const struct
    {
        unsigned int flags;
        bool withImage;
        QStringList entries;
    } cases[] = {
        {1, true, {"<none>"}},
        {5, false, {"Edit", "Load"}},
        {5, true, {"Edit", "Save", "Load"}},
        {3, false, cuts + QStringList{"Edit", "Load"}},
        {3, true, cuts + QStringList{"Edit", "Save", "Load"}},
    };
    for (const auto& c : cases) {
        QUImageDragLabel swatch(nullptr, c.flags, nullptr, 32, 32);
        swatch.show();
        if (c.withImage)
            swatch.SetPixelBuffer(image.get());
        EXPECT_EQ(RunLabelMenu(&swatch, QString()), c.entries) << c.flags << c.withImage;
    }
}

namespace {
// A view over a known image, and the swatch cutting from it.
struct CutFixture
{
    CutFixture() : view(nullptr, 1, 200, 160)
    {
        image = PositionImage(40, 30);
        view.ReplacePixelbuffer(image);
        view.show();
        QApplication::processEvents();
        area = view.GetDrawingArea();
        swatch = std::make_unique<QUImageDragLabel>(nullptr, 3, view.GetGlobalStorage(), 64, 64);
        swatch->show();
        received = std::make_unique<Received>(swatch.get());
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(p), QPointF(area->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    }
    void Drag(const std::vector<QPoint>& points)
    {
        Mouse(QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
        for (size_t i = 1; i < points.size(); ++i)
            Mouse(QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
    }
    ImageFrame view;
    PixelBuffer* image = nullptr; // the view's
    DrawingArea* area = nullptr;
    std::unique_ptr<QUImageDragLabel> swatch;
    std::unique_ptr<Received> received;
};

// Every pixel of the cut against the image at the offset; selected where
// `inside` says, white where not.
int CutDifferences(PixelBuffer* cut, PixelBuffer* image, int left, int top,
                   const std::function<bool(int, int)>& inside)
{
    int wrong = 0;
    for (int y = 0; y < cut->GetHeight(); ++y)
        for (int x = 0; x < cut->GetWidth(); ++x) {
            const bool in = inside(x + left, y + top);
            wrong += cut->Get(x, y) != (in ? image->Get(x + left, y + top) : 0xFFFFFFu);
            wrong += cut->GetSelectionMask()->Get(x, y) != (in ? 1u : 0u);
        }
    return wrong;
}
} // namespace

TEST_F(QUImageDragLabelTest, RectangleCutsAreClippedToTheImageAndWhollySelected)
{
    CutFixture f;
    EXPECT_EQ(RunLabelMenu(f.swatch.get(), "Select a Rectangle").size(), 5);
    EXPECT_EQ(f.swatch->GetCutMode(), 1);
    // Dragged from inside to beyond the image's lower right corner.
    f.Drag({{30, 20}, {60, 50}, {120, 90}});
    EXPECT_EQ(f.swatch->GetCutMode(), 0);
    ASSERT_EQ(f.received->Count(), 1);
    PixelBuffer* cut = f.received->Last();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetWidth(), 10);
    EXPECT_EQ(cut->GetHeight(), 10);
    EXPECT_EQ(CutDifferences(cut, f.image, 30, 20, [](int, int) { return true; }), 0);

    // Armed twice: the second arming takes over and the cut still comes.
    RunLabelMenu(f.swatch.get(), "Select a Rectangle");
    RunLabelMenu(f.swatch.get(), "Select a Rectangle");
    EXPECT_EQ(f.swatch->GetCutMode(), 1);
    // Wholly beyond the image: the view holds the gesture to the image, so
    // the cut is its corner pixel.
    f.Drag({{100, 100}, {150, 140}});
    ASSERT_EQ(f.received->Count(), 2);
    EXPECT_EQ(f.swatch->GetCutMode(), 0);
    ASSERT_NE(f.received->Last(), nullptr);
    EXPECT_EQ(f.received->Last()->GetWidth(), 1);
    EXPECT_EQ(f.received->Last()->GetHeight(), 1);
    EXPECT_EQ(f.received->Last()->Get(0, 0), Where(39, 29));

    // A cut armed when its swatch goes away never calls it.
    RunLabelMenu(f.swatch.get(), "Select a Rectangle");
    f.swatch.reset();
    f.Drag({{1, 1}, {5, 5}});
}

TEST_F(QUImageDragLabelTest, FreeHandAndMaskCutsKeepOnlyTheFigure)
{
    CutFixture f;
    // A square figure: its outline and inside are exactly the square.
    RunLabelMenu(f.swatch.get(), "Select Free Hand");
    EXPECT_EQ(f.swatch->GetCutMode(), 2);
    f.Drag({{10, 5}, {20, 5}, {20, 15}, {10, 15}});
    ASSERT_EQ(f.received->Count(), 1);
    ASSERT_NE(f.received->Last(), nullptr);
    EXPECT_EQ(f.received->Last()->GetWidth(), 11);
    EXPECT_EQ(f.received->Last()->GetHeight(), 11);
    EXPECT_EQ(CutDifferences(f.received->Last(), f.image, 10, 5, [](int, int) { return true; }), 0);

    // A triangle: the corner away from it stays white and unselected.
    RunLabelMenu(f.swatch.get(), "Select Free Hand");
    f.Drag({{0, 0}, {20, 0}, {0, 20}});
    ASSERT_EQ(f.received->Count(), 2);
    PixelBuffer* triangle = f.received->Last();
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->GetWidth(), 21);
    EXPECT_EQ(triangle->Get(20, 20), 0xFFFFFFu);
    EXPECT_EQ(triangle->GetSelectionMask()->Get(20, 20), 0u);
    EXPECT_EQ(triangle->Get(2, 2), f.image->Get(2, 2));
    EXPECT_EQ(triangle->GetSelectionMask()->Get(2, 2), 1u);

    // The window's own selection: its bounding box, unselected pixels white.
    f.image->GetSelectionMask()->SetRaw(3, 4, 1);
    f.image->GetSelectionMask()->SetRaw(6, 8, 1);
    RunLabelMenu(f.swatch.get(), "Select from Mask");
    ASSERT_EQ(f.received->Count(), 3);
    ASSERT_NE(f.received->Last(), nullptr);
    EXPECT_EQ(CutDifferences(f.received->Last(), f.image, 3, 4,
                             [](int x, int y) { return (x == 3 && y == 4) || (x == 6 && y == 8); }),
              0);
    EXPECT_EQ(f.received->Last()->GetWidth(), 4);
    EXPECT_EQ(f.received->Last()->GetHeight(), 5);

    // Nothing selected: the cut is announced empty.
    f.image->GetSelectionMask()->Clean(0);
    RunLabelMenu(f.swatch.get(), "Select from Mask");
    ASSERT_EQ(f.received->Count(), 4);
    EXPECT_EQ(f.received->Last(), nullptr);
}

TEST_F(QUImageDragLabelTest, SavesAndLoadsThroughTheFileDialog)
{
    QTemporaryDir dir;
    NamedFile dialog;
    ScopedSetting<FileDialogService*> installed(FileLoader::SetFileDialogService, &dialog);
    QUImageDragLabel swatch(nullptr, 5, nullptr, 32, 32);
    swatch.show();
    std::unique_ptr<PixelBuffer> image(PositionImage(9, 7));
    swatch.SetPixelBuffer(image.get());
    Received received(&swatch);

    dialog.m_qs_Name = dir.filePath("kept.png");
    RunLabelMenu(&swatch, "Save");
    EXPECT_FALSE(dialog.m_b_LastLoad);
    const QImage written(dialog.m_qs_Name);
    ASSERT_EQ(written.size(), QSize(9, 7));
    EXPECT_EQ(written.pixel(8, 6) & 0xFFFFFF, Where(8, 6));

    RunLabelMenu(&swatch, "Load");
    EXPECT_TRUE(dialog.m_b_LastLoad);
    ASSERT_EQ(received.Count(), 1);
    EXPECT_TRUE(received.Last()->CompareBuffer(image.get(), false));
    EXPECT_TRUE(received.Last()->GetSelectionMask()->GetUsedRegion(0).IsEmpty());

    // Failures are told with the save's reason, and what became of a file
    // that was there only when there was one; the swatch keeps its picture.
    QString message;
    // A folder in the place of the file: there is something there, which
    // the save cannot replace.
    const QString taken = dir.filePath("taken.png");
    ASSERT_TRUE(QDir().mkdir(taken));
    const struct
    {
        QString name;
        QString said;
    } failures[] = {
        {dir.filePath("no/such/dir/kept.png"),
         "The image could not be saved as " + dir.filePath("no/such/dir/kept.png")
             + ": No such file or directory.\nNo file was written."},
        {taken, "The image could not be saved as " + taken
                    + ": Is a directory.\nThe file that was there is left as it was."},
    };
    for (const auto& failure : failures) {
        dialog.m_qs_Name = failure.name;
        {
            auto close = CloseNextMessage(&message);
            RunLabelMenu(&swatch, "Save");
        }
        EXPECT_EQ(message.toStdString(), failure.said.toStdString());
    }
    message.clear();
    dialog.m_qs_Name = dir.filePath("missing.png");
    {
        auto close = CloseNextMessage(&message);
        RunLabelMenu(&swatch, "Load");
    }
    EXPECT_TRUE(message.contains("could not be read")) << message.toStdString();
    EXPECT_EQ(received.Count(), 1);
    EXPECT_EQ(swatch.GetPixelBuffer(), image.get());

    // A dismissed dialog does nothing.
    dialog.m_qs_Name.clear();
    RunLabelMenu(&swatch, "Load");
    EXPECT_EQ(received.Count(), 1);
}

namespace {
// Records what "Edit" asks for and plays the edited window's part.
class FakeEditor : public PictureEditService
{
public:
    bool EditPicture(PixelBuffer* image, PictureUpdateConnection* link) override
    {
        m_l_Images.push_back(image);
        m_p_Link = link;
        link->SetChildCallback(Callback(ChildCB, this));
        return true;
    }
    static void* ChildCB(void* self, void* message)
    {
        static_cast<FakeEditor*>(self)->m_l_Codes.push_back(static_cast<PictureUpdateMessage*>(message)->m_i_Code);
        return nullptr;
    }
    std::vector<PixelBuffer*> m_l_Images;
    std::vector<int> m_l_Codes;
    PictureUpdateConnection* m_p_Link = nullptr;
};
} // namespace

TEST_F(QUImageDragLabelTest, EditHandsTheImageToAWindowAndTakesItsUpdates)
{
    FakeEditor editor;
    QUImageDragLabel::SetPictureEditService(&editor);
    auto swatch = std::make_unique<QUImageDragLabel>(nullptr, 5, nullptr, 32, 32);
    swatch->show();
    RunLabelMenu(swatch.get(), "Edit"); // nothing shown: nothing to edit
    EXPECT_TRUE(editor.m_l_Images.empty());

    std::unique_ptr<PixelBuffer> image(PositionImage(6, 6));
    swatch->SetPixelBuffer(image.get());
    RunLabelMenu(swatch.get(), "Edit");
    ASSERT_EQ(editor.m_l_Images.size(), 1u);
    EXPECT_EQ(editor.m_l_Images[0], image.get());
    ASSERT_EQ(editor.m_p_Link, swatch->GetPictureLink());

    // "Update Parent": the window's own image, passed on and left to it.
    Received received(swatch.get());
    std::unique_ptr<PixelBuffer> edited(PositionImage(3, 2));
    editor.m_p_Link->TellChildHasUpdatedImage(edited.get());
    ASSERT_EQ(received.Count(), 1);
    EXPECT_EQ(received.m_l_Pointers[0], edited.get());
    EXPECT_EQ(edited->GetWidth(), 3);

    // The window ends: the swatch lets go of it and is told nothing more.
    editor.m_p_Link->TellChildTerminate();
    EXPECT_FALSE(swatch->GetPictureLink()->HasChild());

    // Edited again, then the swatch goes first: the window learns it.
    RunLabelMenu(swatch.get(), "Edit");
    EXPECT_TRUE(swatch->GetPictureLink()->HasChild());
    swatch.reset();
    EXPECT_EQ(editor.m_l_Codes, std::vector<int>{2});
    QUImageDragLabel::SetPictureEditService(nullptr);
}
