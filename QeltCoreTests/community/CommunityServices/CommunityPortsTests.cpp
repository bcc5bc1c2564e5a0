// The ports the community pages see: an operation's outcome arrives worded (the form's end, else the page's notice; a cancellation says nothing), a port gone
// before its request ends hears nothing of it, and the pages' port makes nothing without
// the account's container.

#include "Events/CommunityFixture.h"

#include "Account/CurrentUserSource.h"
#include "CommunityServices/CommunityPorts.h"
#include "CommunityServices/CommunityServices.h"
#include "CommunityServices/FamiliesPorts.h"

#include <QtCore/QFile>

namespace qelt::test {
namespace {

// Holds the user in a plain optional, so a test can put an account in place by assigning current
// directly. While it is empty, user() returns nullopt.
class Me final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override { current = user; }
    std::optional<User> current;
};

// Sets the account's container on top of the base fixture. The page ports are given a raw pointer
// to it, so a test can end the container under a living port by resetting services.
class CommunityPortsTest : public CommunityTest {
protected:
    void SetUp() override
    {
        CommunityTest::SetUp();
        services = std::make_unique<CommunityServices>(*client, router.get());
    }
    void TearDown() override
    {
        // The container was given the client by reference and the router as a raw pointer, so it
        // has to go before the base TearDown destroys both. After a test that already reset it,
        // this does nothing.
        services.reset();
        CommunityTest::TearDown();
    }
    std::unique_ptr<CommunityServices> services;
    Me me;
};

TEST_F(CommunityPortsTest, AnOperationsOutcomeArrivesWordedOnceItEnds)
{
    CommunityPagesPort pages(services.get(), &me);
    std::shared_ptr<EventsPort> events = pages.events(QStringLiteral("f1"));
    ASSERT_TRUE(events);
    // Each end is kept as a pair of success flag and text, so a missing signal, a repeated one and
    // a wrong wording all fail the checks below.
    std::vector<std::pair<bool, QString>> ends;
    QStringList notices;
    QObject::connect(events.get(), &EventsPort::createEnded, [&](bool created, const QString& error) {
        ends.emplace_back(created, error);
    });
    QObject::connect(events.get(), &CommunityListPort::notice, [&](const QString& text) { notices << text; });
    EventDraft draft = EventDraft::make(QStringLiteral("Пикник"), QStringLiteral("f1"), Date::now());

    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::pair<bool, QString> end;
    } cases[] = {
        {"refused", 500, R"({"message": "Нет прав"})", {false, QStringLiteral("Нет прав")}},
        {"made", 201, R"({"id": "e9", "title": "Пикник"})", {true, QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        // Bound to POST, so a read of the list on the same path would not receive the creation's
        // answer.
        answer(HTTPMethod::Post, "/events", c.status, c.body);
        events->create(draft);
        // No task is awaited for create(), so the event loop has to run for the answer to come
        // back and the signal to be delivered.
        spin(20);
        ASSERT_EQ(ends.size(), 1u);
        // In the first case the message of the 500 becomes the error text, giving {false, "Нет
        // прав"}. A 201 gives {true, empty text}.
        EXPECT_EQ(ends[0], c.end);
    }
    // An operation without an end of its own tells its failure as the page's notice.
    answer(HTTPMethod::Post, "/events/e1/archive", 403, R"({"message": "Только администратор"})");
    events->archive(QStringLiteral("e1"));
    spin(20);
    // The whole list is compared, so this also shows that the refused creation above put out no
    // notice: its failure went through createEnded alone.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Только администратор")});
}

TEST_F(CommunityPortsTest, APortGoneBeforeItsRequestEndsHearsNothingAndTheRequestStillGoesOut)
{
    CommunityPagesPort pages(services.get(), &me);
    std::shared_ptr<PollsPort> polls = pages.polls(QStringLiteral("f1"));
    ASSERT_TRUE(polls);
    int ended = 0;
    QObject::connect(polls.get(), &PollsPort::createEnded, [&] { ++ended; });
    PollDraft draft = PollDraft::make(QStringLiteral("Куда едем?"));
    draft.options = {QStringLiteral("Дача"), QStringLiteral("Море")};
    answer(HTTPMethod::Post, "/polls", 204, "");
    // The page, and with it the port, goes while the request is on its way.
    during["/polls"] = [&] { polls.reset(); };
    // With a valid draft, the zero ends counted below come from the port's going and not from a
    // draft turned down before sending.
    ASSERT_FALSE(draft.error());
    // By the time the hook resets polls, the fixture has already recorded this request, and its
    // 204 is still to be returned.
    polls->create(draft);
    spin(20);
    // Empty only if the hook ran, so this proves that the port did go in the middle of the
    // request.
    EXPECT_FALSE(polls);
    EXPECT_EQ(sentTo("/polls", HTTPMethod::Post), 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(CommunityPortsTest, ThePreparedCrestGoesAfterAFailedUploadAndTheFailureIsTold)
{
    answer("/families/f1", 200,
           R"({"id": "f1", "name": "Петровы", "myMembership": {"role": "moderator", "status": "approved"}})");
    FamiliesPagesPort families(services.get());
    std::shared_ptr<FamilyDetailPort> detail = families.familyDetail(QStringLiteral("f1"));
    ASSERT_TRUE(detail);
    detail->load();
    spin(10);
    // The upload starts from a port that already holds the family's details, so a failure to load
    // cannot pass for a failure to upload.
    ASSERT_TRUE(detail->detail());
    QStringList messages;
    QObject::connect(detail.get(), &FamilyDetailPort::crestEnded, [&](const QString& text) { messages << text; });
    // The copy lies in the fixture's temporary directory, which is removed with its contents even
    // if the port leaves the file there.
    const QString copy = folder.filePath(QStringLiteral("crest-copy.jpg"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    // Closing writes the buffered bytes out before the port reads the file by its path.
    file.close();
    answer("/families/f1/avatar", 413, R"({"message": "Слишком большой файл"})");
    detail->uploadCrest(copy);
    // The file is read on a worker.
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(sentTo("/families/f1/avatar"), 1);
    // Checked once the message has arrived: the copy has to be removed after a refused upload too,
    // not just after a successful one.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Слишком большой файл")});
}

TEST_F(CommunityPortsTest, WithoutTheAccountsContainerThePagesPortsMakeNothing)
{
    User admin;
    admin.id = QStringLiteral("u1");
    admin.isAdmin = true;
    me.current = admin;
    CommunityPagesPort pages(services.get(), &me);
    EXPECT_TRUE(pages.isLive());
    EXPECT_TRUE(pages.isAdmin());
    // Nothing tells pages about this. The same port object has to turn from live to not live by
    // itself, and its makers then return empty pointers instead of reaching into the destroyed
    // container.
    services.reset();
    EXPECT_FALSE(pages.isLive());
    EXPECT_FALSE(pages.events(std::nullopt));
    EXPECT_FALSE(pages.pollArchive());
    EXPECT_FALSE(pages.eventDetails(QStringLiteral("e1")));
    EXPECT_TRUE(pages.approvedFamilies().isEmpty());
    // A container that is null from the start is treated like one that has ended.
    FamiliesPagesPort families(nullptr);
    EXPECT_FALSE(families.findFamily());
    // Unlike findFamily(), myFamilies() has to return an object even without a container, since it
    // is dereferenced here. That object reports itself unavailable and has no list.
    EXPECT_FALSE(families.myFamilies()->isAvailable());
    EXPECT_FALSE(families.myFamilies()->items());
}

} // namespace
} // namespace qelt::test
