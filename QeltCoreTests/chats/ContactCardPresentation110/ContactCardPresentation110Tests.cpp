#include "ContactCardPresentation110/ContactCardPresentation110.h"

#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"
#include "Support/OneShot.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QCoro/QCoroFuture>

#include <memory>

namespace qelt {

using test::runTask;

namespace {

ContactCard110 person(int i) { return ContactCard110{u"Человек %1"_qs.arg(i), {}}; }

// A reader that counts its calls and answers `answer`.
struct CountingReader {
    int calls = 0;
    std::optional<ContactCard110> answer;

    ContactCardPresentation110::Reader reader()
    {
        return [this]() -> QCoro::Task<std::optional<ContactCard110>> {
            ++calls;
            co_return answer;
        };
    }
};

// A reader that waits until the test lets it answer.
ContactCardPresentation110::Reader heldReader(std::shared_ptr<OneShot<bool>> hold, ContactCard110 answer)
{
    return [hold, answer]() -> QCoro::Task<std::optional<ContactCard110>> {
        co_await hold->future();
        co_return answer;
    };
}

const ContactCardPresentation110::Check yes = [] { return true; };

} // namespace

TEST(ContactCardPresentation110, ServesOnlyWhileItsOwnerHoldsAndWipesOnceNot)
{
    bool current = true;
    ContactCardPresentation110 cache(u"u1"_qs, [&] { return current; });
    CountingReader read{0, person(1)};
    EXPECT_EQ(runTask(cache.resolve(u"/uploads/a.vcf"_qs, yes, read.reader())), person(1));
    EXPECT_EQ(cache.card(u"/uploads/a.vcf"_qs, yes), person(1));
    // A refused admission answers none but keeps what is stored.
    EXPECT_FALSE(cache.card(u"/uploads/a.vcf"_qs, [] { return false; }));
    EXPECT_FALSE(runTask(cache.resolve(u"/uploads/a.vcf"_qs, [] { return false; }, read.reader())));
    EXPECT_EQ(cache.cards().size(), 1);
    EXPECT_EQ(read.calls, 1);

    current = false;
    EXPECT_FALSE(cache.card(u"/uploads/a.vcf"_qs, yes));
    EXPECT_TRUE(cache.cards().isEmpty());
    EXPECT_TRUE(cache.order().isEmpty());
    current = true;
    EXPECT_FALSE(cache.card(u"/uploads/a.vcf"_qs, yes));

    // An empty owner never serves and never reads.
    ContactCardPresentation110 nobody(QString(), yes);
    EXPECT_FALSE(runTask(nobody.resolve(u"/uploads/a.vcf"_qs, yes, read.reader())));
    EXPECT_EQ(read.calls, 1);
    EXPECT_TRUE(nobody.cards().isEmpty());
}

TEST(ContactCardPresentation110, FailuresAreNotKeptAndTheOldestStoredIsEvicted)
{
    ContactCardPresentation110 cache(u"u1"_qs, yes);
    CountingReader none;
    EXPECT_FALSE(runTask(cache.resolve(u"k"_qs, yes, none.reader())));
    EXPECT_FALSE(runTask(cache.resolve(u"k"_qs, yes, none.reader())));
    EXPECT_EQ(none.calls, 2);
    EXPECT_TRUE(cache.cards().isEmpty());

    for (int i = 0; i < ContactCardPresentation110::maxCards; ++i) {
        CountingReader read{0, person(i)};
        runTask(cache.resolve(QString::number(i), yes, read.reader()));
    }
    // Served from the cache, the first key keeps its place: eviction follows storing, not use.
    CountingReader unused{0, person(-1)};
    EXPECT_EQ(runTask(cache.resolve(u"0"_qs, yes, unused.reader())), person(0));
    EXPECT_EQ(unused.calls, 0);
    CountingReader last{0, person(256)};
    runTask(cache.resolve(u"256"_qs, yes, last.reader()));
    EXPECT_EQ(cache.cards().size(), ContactCardPresentation110::maxCards);
    EXPECT_FALSE(cache.cards().contains(u"0"_qs));
    EXPECT_EQ(cache.order().first(), u"1"_qs);
    EXPECT_EQ(cache.order().last(), u"256"_qs);
}

TEST(ContactCardPresentation110, ACardReadWhileTheChatMovedOnIsNotStored)
{
    bool current = true;
    bool admitted = true;
    ContactCardPresentation110 cache(u"u1"_qs, [&] { return current; });
    auto admission = [&] { return admitted; };

    auto hold = std::make_shared<OneShot<bool>>();
    auto reading = cache.resolve(u"a"_qs, admission, heldReader(hold, person(1)));
    admitted = false; // the message was edited meanwhile
    hold->settle(true);
    EXPECT_FALSE(runTask(std::move(reading)));
    EXPECT_TRUE(cache.cards().isEmpty());

    admitted = true;
    hold = std::make_shared<OneShot<bool>>();
    auto again = cache.resolve(u"a"_qs, admission, heldReader(hold, person(1)));
    current = false; // signed out meanwhile
    hold->settle(true);
    EXPECT_FALSE(runTask(std::move(again)));
    EXPECT_TRUE(cache.cards().isEmpty());

    // The chat closed and took the cache with it.
    current = true;
    auto closing = std::make_unique<ContactCardPresentation110>(u"u1"_qs, yes);
    hold = std::make_shared<OneShot<bool>>();
    auto orphaned = closing->resolve(u"a"_qs, admission, heldReader(hold, person(1)));
    closing.reset();
    hold->settle(true);
    EXPECT_FALSE(runTask(std::move(orphaned)));
}

TEST(ContactCardPresentation110, ReadsTheCardOfAFileOnTheServerOnce)
{
    test::TempHome home;
    test::TestServer server;
    QNetworkAccessManager network;
    auto files = std::make_unique<MediaFileService>(
        network, std::make_shared<MediaFileCache>(home.cacheHome() + u"/media"_qs, 1024 * 1024),
        []() -> QCoro::Task<std::optional<QString>> { co_return u"token"_qs; },
        MediaFileService::Options{server.url(u"/"_qs), {}});
    const QByteArray vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Петрова;Анна;;;\r\nTEL;TYPE=CELL:+7 900 000-00-01\r\n"
                             "END:VCARD\r\n";
    server.control("POST", u"/api/__media/files"_qs,
                   QJsonObject{{"path", "/uploads/chat/anna.vcf"}, {"base64", QString::fromLatin1(vcard.toBase64())},
                               {"contentType", "text/vcard"}});
    ContactCardPresentation110 cache(u"u1"_qs, yes);
    const QString folder = home.path() + u"/cards"_qs;
    auto reader = [&](const QString& url) { return ContactCardPresentation110::mediaFileReader(*files, url, folder); };

    const QString url = u"/uploads/chat/anna.vcf"_qs;
    const ContactCard110 anna{u"Анна Петрова"_qs, {u"+7 900 000-00-01"_qs}};
    EXPECT_EQ(runTask(cache.resolve(url, yes, reader(url))), anna);
    EXPECT_EQ(runTask(cache.resolve(url, yes, reader(url))), anna);
    EXPECT_EQ(server.control("GET", u"/api/__media/hits"_qs).value(url).toInt(), 1);

    // A file that is gone, or an address off the server, gives no card and is asked again later.
    const QString gone = u"/uploads/chat/gone.vcf"_qs;
    EXPECT_FALSE(runTask(cache.resolve(gone, yes, reader(gone))));
    const QString foreign = u"https://evil.example/a.vcf"_qs;
    EXPECT_FALSE(runTask(cache.resolve(foreign, yes, reader(foreign))));
    EXPECT_EQ(cache.order(), QStringList{url});
}

// A card is read from its own download, never from the media files' cache nor into it, and
// the download is gone once read; a card over its size is not downloaded whole.
TEST(ContactCardPresentation110, ACardFromTheServerIsDownloadedWithinItsSizeAndKeptNowhere)
{
    test::TempHome home;
    test::TestServer server;
    QNetworkAccessManager network;
    const QString media = home.cacheHome() + u"/media"_qs;
    auto files = std::make_unique<MediaFileService>(
        network, std::make_shared<MediaFileCache>(media, 1024 * 1024),
        []() -> QCoro::Task<std::optional<QString>> { co_return u"token"_qs; },
        MediaFileService::Options{server.url(u"/"_qs), {}});
    const QString folder = home.path() + u"/cards"_qs;
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Анна Петрова\r\nTEL:+7 900 000-00-01\r\nEND:VCARD\r\n";
    // Valid all the same, only larger than a card may be.
    const QByteArray large = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Анна Петрова\r\nTEL:+7 900 000-00-01\r\nNOTE:"
                             + QByteArray(ContactCard110::maxBytes, 'x') + "\r\nEND:VCARD\r\n";
    const auto place = [&](const char* path, const QByteArray& bytes, bool declared) {
        server.control("POST", u"/api/__media/files"_qs,
                       QJsonObject{{"path", path}, {"base64", QString::fromLatin1(bytes.toBase64())},
                                   {"noLength", !declared}, {"chunkBytes", declared ? 0 : 16'384}});
    };
    place("/uploads/chat/anna.vcf", card, true);
    place("/uploads/chat/large.vcf", large, true);
    place("/uploads/chat/streamed.vcf", large, false);

    struct Row {
        const char* url;
        std::optional<ContactCard110> card;
    };
    const ContactCard110 anna{u"Анна Петрова"_qs, {u"+7 900 000-00-01"_qs}};
    const Row rows[] = {
        {"/uploads/chat/anna.vcf", anna},
        {"/uploads/chat/large.vcf", std::nullopt},
        {"/uploads/chat/streamed.vcf", std::nullopt},
        {"/uploads/chat/missing.vcf", std::nullopt},
    };
    for (const Row& row : rows) {
        const QString url = QString::fromUtf8(row.url);
        const auto read = ContactCardPresentation110::mediaFileReader(*files, url, folder);
        EXPECT_EQ(runTask(read()), row.card) << row.url;
        EXPECT_TRUE(QDir(folder).isEmpty()) << row.url;
        EXPECT_TRUE(QDir(media).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) << row.url;
        EXPECT_FALSE(files->holds(server.url(url))) << row.url;
    }
    // Read again, it is downloaded again: nothing was kept.
    EXPECT_EQ(runTask(ContactCardPresentation110::mediaFileReader(*files, u"/uploads/chat/anna.vcf"_qs, folder)()),
              anna);
    EXPECT_EQ(server.control("GET", u"/api/__media/hits"_qs).value(u"/uploads/chat/anna.vcf"_qs).toInt(), 2);
    EXPECT_EQ(ContactCardPresentation110::downloadFolder(), QDir::tempPath() + u"/mac-contact110"_qs);
}

} // namespace qelt
