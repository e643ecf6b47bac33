/*
 * Checks how DragAndDrop classifies dropped mime data, which drag-enter events its accept flags
 * admit, how image payloads name a registered drag image, and its payload helpers. Offer builds
 * the mime data in the order given. Drop wraps that data in an enter event and a drop event and
 * deletes it afterwards. The fixture prepares the application and withdraws any registered drag
 * image after each test, so no registration carries over.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

#include "DragAndDrop.h"
#include "DropEvents.h"
#include "PixelBuffer.h"
#include "WidgetTestApp.h"

namespace {
// Mime data offered in the order given: (format, bytes) pairs.
QMimeData* Offer(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    // Ownership passes to the Drop built from it, whose destructor deletes it.
    auto* data = new QMimeData();
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    return data;
}

struct Drop
{
    explicit Drop(QMimeData* data)
        : m_p_Data(data),
          m_Enter(QPoint(1, 1), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier),
          m_Drop(QPointF(1, 1), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier)
    {
    }
    // The events only point at the data, so it is deleted here once.
    ~Drop() { delete m_p_Data; }
    QMimeData* m_p_Data;
    QDragEnterEvent m_Enter;
    QDropEvent m_Drop;
};

const QString k_Tessel = DragAndDrop::MimeType;

class DragAndDropTest : public ::testing::Test
{
protected:
    void SetUp() override { PlainTestApp(); }
    // Without this, an image registered in one test would still be named by payloads in the next.
    void TearDown() override { DragAndDrop::WithdrawDragImage(); }
};
} // namespace

TEST_F(DragAndDropTest, PayloadsAreClassifiedAndDecoded)
{
    struct Case { const char* what; QMimeData* data; int kind; int color; const char* file; };
    // Kinds seen: 4 for a colour payload, even when its value is not a number (colour -1); 1 for
    // "file:" text; 0 otherwise. The 100-byte payload (6 + 93 + terminating zero) and the 1-byte
    // one are rejected. A charset text type alone gives kind 0 yet still yields a file name. A
    // file URL keeps its slashes, but its trailing CR LF is dropped.
    const Case cases[] = {
        {"colour 255", Offer({{k_Tessel, WithZero("Color=255")}}), 4, 255, ""},
        {"colour without =", Offer({{k_Tessel, WithZero("Color255")}}), 0, -1, ""},
        {"colour not a number", Offer({{k_Tessel, WithZero("Color=abc")}}), 4, -1, ""},
        {"100-byte payload", Offer({{k_Tessel, QByteArray("Color=") + QByteArray(93, '1') + '\0'}}), 0, -1, ""},
        {"1-byte payload", Offer({{k_Tessel, QByteArray(1, '\0')}}), 0, -1, ""},
        {"file text", Offer({{"text/plain", "file:/tmp/a.jpg"}}), 1, -1, "/tmp/a.jpg"},
        {"file url kept raw", Offer({{"text/plain", "file:///tmp/a.jpg\r\n"}}), 1, -1, "///tmp/a.jpg"},
        {"text and payload", Offer({{"text/plain", "file:/x.png"}, {k_Tessel, WithZero("Color=1")}}), 1, 1, "/x.png"},
        {"charset text alone", Offer({{"text/plain;charset=UTF-8", "file:/y.png"}}), 0, -1, "/y.png"},
        {"unknown name", Offer({{k_Tessel, WithZero("Other=1")}}), 0, -1, ""},
        {"non-ASCII file name", Offer({{"text/plain", "file:/tmp/Stra\xc3\x9f" "e.png"}}), 1, -1,
         "/tmp/Stra\xc3\x9f" "e.png"},
    };
    DragAndDrop decoder;
    for (const Case& c : cases) {
        Drop drop(c.data);
        // Each case is labelled with its description, so a failure names the input.
        EXPECT_EQ(decoder.GetEventType(&drop.m_Drop), c.kind) << c.what;
        EXPECT_EQ(decoder.GetColor(&drop.m_Drop), c.color) << c.what;
        EXPECT_EQ(decoder.GetFilename(&drop.m_Drop), QString::fromUtf8(c.file)) << c.what;
    }
}

TEST_F(DragAndDropTest, EnterIsAcceptedByTheTargetsFlags)
{
    struct Case { int flags; QMimeData* data; int accepted; };
    // By these rows, flags 3 admit file text or an image payload but not a colour, flags 4 admit
    // only a colour, and flags 0 admit nothing. Flags 2 reject file text offered with an image
    // payload.
    const Case cases[] = {
        {3, Offer({{"text/plain", "file:/a.png"}}), 1},
        {2, Offer({{"text/plain", "file:/a.png"}, {k_Tessel, WithZero("PixelBuffer=1")}}), 0},
        {3, Offer({{k_Tessel, WithZero("PixelBuffer=1")}}), 1},
        {3, Offer({{k_Tessel, WithZero("Color=1")}}), 0},
        {4, Offer({{k_Tessel, WithZero("Color=1")}}), 1},
        {4, Offer({{k_Tessel, WithZero("PixelBuffer=1")}}), 0},
        {0, Offer({{"text/plain", "file:/a.png"}}), 0},
    };
    for (const Case& c : cases) {
        DragAndDrop target;
        target.SetAcceptType(c.flags);
        Drop drop(c.data);
        EXPECT_EQ(target.IsEventAcceptable(&drop.m_Enter), c.accepted) << c.flags;
    }
}

TEST_F(DragAndDropTest, ImagePayloadNamesOnlyTheRegisteredDragImage)
{
    auto* source = new PixelBuffer(3, 2, 32, true, true, true);
    // One distinct pixel and one mask bit check that both the pixels and the selection mask are
    // carried into the copy.
    source->Set(2, 1, 0xABCDEF);
    source->GetSelectionMask()->Set(1, 1, 1);
    source->SetSelectionMaskActive(true);
    const unsigned long id = DragAndDrop::RegisterDragImage(source);

    DragAndDrop target;
    {
        // An identity one past the registered one is still classified as an image payload (kind
        // 2), but it yields no image.
        Drop wrong(Offer({{k_Tessel, DragAndDrop::MakeImagePayload(id + 1)}}));
        EXPECT_EQ(target.GetEventType(&wrong.m_Drop), 2);
        EXPECT_EQ(target.GetPixelBuffer(&wrong.m_Drop), nullptr);
    }
    Drop right(Offer({{k_Tessel, DragAndDrop::MakeImagePayload(id)}}));
    PixelBuffer* copy = target.GetPixelBuffer(&right.m_Drop);
    ASSERT_NE(copy, nullptr);
    // The source is deleted before the checks, so the values read can only come from the copy.
    delete source; // the copy does not depend on the source
    EXPECT_EQ(copy->GetWidth(), 3);
    EXPECT_EQ(copy->Get(2, 1), 0xABCDEFu);
    ASSERT_NE(copy->GetSelectionMask(), nullptr);
    EXPECT_EQ(copy->GetSelectionMask()->Get(1, 1), 1u);
    delete copy;

    // After withdrawal, the identity that worked above yields null.
    DragAndDrop::WithdrawDragImage();
    EXPECT_EQ(target.GetPixelBuffer(&right.m_Drop), nullptr);
}

TEST_F(DragAndDropTest, IdentitiesDoNotRepeat)
{
    PixelBuffer image(1, 1, 32, false, false, false);
    const unsigned long first = DragAndDrop::RegisterDragImage(&image);
    // Registering again gives a new identity, and the earlier one stops naming the image.
    const unsigned long second = DragAndDrop::RegisterDragImage(&image);
    EXPECT_NE(first, second);
    // The earlier identity no longer names the image.
    Drop stale(Offer({{k_Tessel, DragAndDrop::MakeImagePayload(first)}}));
    DragAndDrop target;
    EXPECT_EQ(target.GetPixelBuffer(&stale.m_Drop), nullptr);
}

TEST_F(DragAndDropTest, PayloadSplitting)
{
    QByteArray payload = WithZero("Color=12");
    QString value = "untouched";
    // The name stops at '=' and the value loses its terminating zero.
    EXPECT_EQ(DragAndDrop::GetDragSourceName(&payload, &value), "Color");
    EXPECT_EQ(value, "12");
    QByteArray noEquals = WithZero("Color12");
    value = "untouched";
    // Without '=', the whole payload comes back, terminator included, and value is left untouched.
    EXPECT_EQ(DragAndDrop::GetDragSourceName(&noEquals, &value), QString("Color12") + QChar(0));
    EXPECT_EQ(value, "untouched");
    QByteArray text("a\tb\nc");
    // Tabs and newlines are removed from the text.
    EXPECT_EQ(DragAndDrop::GetDragSourceText(&text), "abc");
    // A colour payload is "Color=" followed by the decimal value and a terminating zero.
    EXPECT_EQ(DragAndDrop::MakeColorPayload(255), WithZero("Color=255"));
}
