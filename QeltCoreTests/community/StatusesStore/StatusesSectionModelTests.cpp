// The statuses section's port over the store and the fake server: a person's statuses
// asked for by a ring arrive once, only for the last ask, and say nothing once cancelled
// or once the account's store is gone.

#include "StatusesStore/StatusesFixture.h"

#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusTexts.h"
#include "StatusesStore/StatusesSectionModel.h"

#include <QtCore/QDateTime>

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusesSectionModelTest : public StatusesTest {
protected:
    void SetUp() override
    {
        StatusesTest::SetUp();
        now = Date::now();
        makeStore();
        section = std::make_unique<StatusesSectionModel>(*store, nullptr, nullptr);
        QObject::connect(section.get(), &StatusesSection::notice, [this](const QString& text) { notices << text; });
        QObject::connect(section.get(), &StatusesSection::authorFetched,
                         [this](const QString& author, const std::vector<StatusItem>& items) {
                             fetched.push_back({author, int(items.size())});
                         });
    }
    void TearDown() override { section.reset(); }
    // The author's answer waits a while, so that what the test does meanwhile counts.
    void slowAuthor(const QString& author, QByteArray body)
    {
        server->force("/api/statuses/by/" + author, TestServer::Answer(200, std::move(body), {}, 300));
    }
    static QByteArray oneStatus(const char* id, const char* author)
    {
        return QByteArray(R"([{"id":")") + id + R"(","kind":"photo","videoUrl":"/uploads/)" + id
            + R"(.jpg","author":{"id":")" + author + R"("},"createdAt":")"
            + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + R"("}])";
    }
    void settleWaits()
    {
        QDeadlineTimer deadline(800);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    std::unique_ptr<StatusesSectionModel> section;
    QStringList notices;
    std::vector<std::pair<QString, int>> fetched;
};

TEST_F(StatusesSectionModelTest, OnlyTheLastAskForAPersonIsAnsweredAndACancelledOneSaysNothing)
{
    slowAuthor("u2", oneStatus("a", "u2"));
    section->fetchAuthor("u2");
    section->cancelAuthor();
    settleWaits();
    EXPECT_TRUE(fetched.empty());
    EXPECT_TRUE(notices.isEmpty());

    slowAuthor("u2", oneStatus("a", "u2"));
    slowAuthor("u3", oneStatus("b", "u3"));
    section->fetchAuthor("u2");
    section->fetchAuthor("u3");
    ASSERT_TRUE(eventually([&] { return !fetched.empty(); }));
    settleWaits();
    EXPECT_EQ(fetched, (std::vector<std::pair<QString, int>>{{"u3", 1}}));

    // Nobody's statuses left: told so.
    server->force("/api/statuses/by/u4", TestServer::Answer(200, "[]"));
    section->fetchAuthor("u4");
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{StatusTexts::storiesGone});
}

TEST_F(StatusesSectionModelTest, NothingIsToldOnceTheAccountsStoreIsGone)
{
    slowAuthor("u2", oneStatus("a", "u2"));
    server->force("/api/statuses", TestServer::Answer(500, R"({"message":"сбой"})", {}, 300));
    section->fetchAuthor("u2");
    section->refresh();
    store.reset();
    settleWaits();
    EXPECT_TRUE(fetched.empty());
    EXPECT_TRUE(notices.isEmpty());
    // What the views read answers as for nobody.
    EXPECT_TRUE(section->items().empty());
    EXPECT_EQ(section->makePlaybackGate(status("a", "u2")), nullptr);
    EXPECT_EQ(section->thread(status("a", "u2")), nullptr);
}

} // namespace
