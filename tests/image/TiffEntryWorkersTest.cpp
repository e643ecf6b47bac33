// A document's picture entries are compressed in strips on all workers, in
// buffers kept from one save to the next: the entry is the same for any
// number of workers, and two saves at once (an autosave on its thread beside
// the window's save) each get their own entry whole.
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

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
