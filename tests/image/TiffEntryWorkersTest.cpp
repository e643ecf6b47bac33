// A document's picture entries are compressed in strips on all workers, in
// buffers kept from one save to the next: the entry is the same for any
// number of workers, and two saves at once (an autosave on its thread beside
// the window's save) each get their own entry whole. The strips are runs
// where a search for repeats gains little, as in an enlarged photograph.
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <vector>

#include <zlib.h>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

// The zlib stream of data at the entries' level with a strategy.
QByteArray EntryDeflated(const QByteArray& data, int strategy)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, strategy) != Z_OK)
        return {};
    QByteArray out((qsizetype)deflateBound(&z, (uLong)data.size()), 0);
    z.next_in = (Bytef*)data.constData();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? (qsizetype)z.total_out : 0);
    deflateEnd(&z);
    return out;
}

QByteArray EntryInflated(const QByteArray& stream, qsizetype size)
{
    QByteArray out(size, 0);
    uLongf length = (uLongf)size;
    if (uncompress((Bytef*)out.data(), &length, (const Bytef*)stream.constData(), (uLong)stream.size()) != Z_OK)
        return {};
    out.resize((qsizetype)length);
    return out;
}

class TiffEntryWorkers : public ::testing::Test
{
protected:
    FileLoader m_Loader{nullptr};
};

} // namespace

// Several strips each (a strip holds about 256 KiB of rows), photographs and
// drawings, and a mask whose rows start inside bytes.
TEST_F(TiffEntryWorkers, AnEntryIsTheSameForAnyNumberOfWorkersAndSavesAtOnce)
{
    const struct
    {
        int width, height, depth;
        bool flat;
    } cases[] = {{1000, 300, 32, false}, {1000, 300, 32, true}, {70, 4000, 8, false}, {5001, 450, 1, true}};
    std::vector<Image> images;
    std::vector<QByteArray> alone;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
        images.emplace_back(Fixture::PatternImage(c.width, c.height, c.depth, c.flat));
        QByteArray first;
        for (int workers : {1, 2, 3, 8}) {
            ScopedSetting<int> cap([](int n) { return WorkerPool::Instance().SetMaxWorkers(n); }, workers);
            QByteArray tiff;
            ASSERT_EQ(m_Loader.EncodeTiff(images.back().get(), tiff), 0) << workers << " workers";
            if (first.isEmpty())
                first = tiff;
            ASSERT_TRUE(tiff == first) << workers << " workers";
        }
        alone.push_back(first);
    }

    const int rounds = 3;
    std::vector<std::vector<QByteArray>> made(images.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < images.size(); i++)
        threads.emplace_back([&, i] {
            FileLoader loader(nullptr);
            for (int r = 0; r < rounds; r++) {
                QByteArray tiff;
                loader.EncodeTiff(images[i].get(), tiff);
                made[i].push_back(tiff);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < images.size(); i++)
        for (const QByteArray& tiff : made[i])
            EXPECT_TRUE(tiff == alone[i]) << "image " << i;
}

// zlib makes the same stream of the same data and settings: the first strip
// inflated and deflated again shows the strategy it was written with.
TEST_F(TiffEntryWorkers, AStripIsRunsUnlessTheSearchGains)
{
    const struct
    {
        const char* name;
        Image image;
        int strategy;
    } cases[] = {
        {"an enlarged photograph", Image(Fixture::EnlargedImage(600, 900)), Z_RLE},
        {"a drawing", Image(Fixture::PatternImage(600, 900, 32, true)), Z_DEFAULT_STRATEGY},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray tiff;
        ASSERT_EQ(m_Loader.EncodeTiff(c.image.get(), tiff), 0);
        const QString path = dir.filePath("entry.tif");
        ASSERT_TRUE(Fixture::WriteBytes(path, tiff));
        const QByteArray strip = Fixture::TiffRawStrip(path);
        const QByteArray rows = EntryInflated(strip, 1 << 24);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(EntryDeflated(rows, c.strategy) == strip);
        Image back(new PixelBuffer(600, 900, 32, false, false, false));
        ASSERT_EQ(m_Loader.LoadFileTiff(path, back.get()), 0);
        EXPECT_TRUE(back->CompareBuffer(c.image.get(), false));
    }
}
