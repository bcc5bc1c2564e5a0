// The disk bytes of public pictures: what is stored is read back, capped one past the
// loader's limit so an oversized file fails to decode instead of being read whole, and
// nothing is answered once the cache is cleared.

#include "Runtime/PictureDataCache.h"
#include "Runtime/PublicImageLoader.h"

#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;

TEST(PictureDataCache, KeepsCapsAndForgetsWhatItStores)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PictureDataCache cache(folder.path());
    const QUrl small(QStringLiteral("https://example.org/a.jpg"));
    const QUrl large(QStringLiteral("https://example.org/b.jpg"));
    EXPECT_EQ(runTask(cache.bytes(small)), std::nullopt);

    const QByteArray picture("\xff\xd8 picture bytes");
    cache.store(small, picture);
    cache.store(large, QByteArray(PublicImageLoader::byteLimit + 5, 'x'));
    cache.drain();
    EXPECT_EQ(runTask(cache.bytes(small)), std::optional<QByteArray>(picture));
    const std::optional<QByteArray> capped = runTask(cache.bytes(large));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->size(), PublicImageLoader::byteLimit + 1);

    cache.clear();
    cache.drain();
    EXPECT_EQ(runTask(cache.bytes(small)), std::nullopt);
    EXPECT_EQ(runTask(cache.bytes(large)), std::nullopt);
}
