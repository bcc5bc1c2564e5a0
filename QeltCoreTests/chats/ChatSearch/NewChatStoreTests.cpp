/*
 * Drives NewChatStore from user search through selection to the creation of a chat, in two setups.
 * The NewChatStoreHeld tests use HeldNewChatStore, which parks searches and creations in promises,
 * so a test decides when and in what order answers arrive. The NewChatStoreTest tests run the
 * store over the clients of SearchFixture, where the answer handler sees the request and may sign
 * out before replying. Both use waitUntil or runTask, since an answer reaches the store only once
 * its coroutine has been resumed.
 */
#include "ChatSearch/NewChatStore.h"

#include "SearchFixture.h"

#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <gtest/gtest.h>

#include <deque>

using namespace qelt;
using namespace qelt::test;

namespace {

UserSearchResult someone(const QString& id, std::optional<QString> first = std::nullopt)
{
    UserSearchResult user;
    user.id = id;
    user.firstName = std::move(first);
    return user;
}

// GoogleTest does not let TEST and TEST_F share a suite name, which is why the tests without this
// fixture are named NewChatStoreHeld.
class NewChatStoreTest : public SearchFixture {};

// A store over functions whose answers the test gives, in any order.
class HeldNewChatStore {
public:
    using People = std::optional<std::vector<UserSearchResult>>; // none: the search fails
    struct Search {
        QString query;
        // QPromise can be moved but not copied. The shared pointer keeps it alive in this record
        // after the handler that made it has returned.
        std::shared_ptr<QPromise<People>> answer;
    };
    struct Creation {
        bool isGroup;
        QString title;
        QStringList memberIds;
        TaskContext ctx;
        std::shared_ptr<QPromise<JSONValue>> answer;
    };

    explicit HeldNewChatStore(std::optional<APIRequestSession> session, bool group = true)
        : store(group, functions(std::move(session)))
    {
    }

    // The index is the order in which the store asked, and at() throws if that search was never
    // started. The result has to be added before finish(), because a finished promise accepts no
    // more results.
    void answerSearch(std::size_t index, People people)
    {
        searches.at(index).answer->addResult(std::move(people));
        searches.at(index).answer->finish();
    }
    void answerCreation(std::size_t index, JSONValue body)
    {
        creations.at(index).answer->addResult(std::move(body));
        creations.at(index).answer->finish();
    }

    std::deque<Search> searches;
    std::deque<Creation> creations;
    // The reply of creationCurrent084 for any session; setting it to false plays a sign-out.
    bool current = true;
    int settledSearches = 0; // answers handed back to the store
    // Declared last, so it is built after the queues, the flag and the counter that its functions
    // use, and destroyed before them.
    NewChatStore store;

private:
    // The lambdas capture this, so a HeldNewChatStore must stay at the address where it was built.
    NewChatStore::Functions functions(std::optional<APIRequestSession> session)
    {
        NewChatStore::Functions f;
        f.searchUsers = [this](QString query, TaskContext) {
            auto promise = std::make_shared<QPromise<People>>();
            promise->start();
            searches.push_back({query, promise});
            return heldPeople(promise->future(), &settledSearches);
        };
        f.createChat = [this](bool isGroup, QString title, QStringList ids, TaskContext ctx) {
            auto promise = std::make_shared<QPromise<JSONValue>>();
            promise->start();
            creations.push_back({isGroup, title, ids, ctx, promise});
            return heldAnswer(promise->future());
        };
        f.creationSession084 = std::move(session);
        f.creationCurrent084 = [this](const APIRequestSession&) { return current; };
        return f;
    }
    // The future is taken by value because parameters are kept in the coroutine frame, which
    // outlives the call that started it. The counter is reached by pointer, so its owner must
    // still exist when the answer comes.
    static QCoro::Task<std::vector<UserSearchResult>> heldPeople(QFuture<People> future, int* settled)
    {
        const People people = co_await future;
        // Counted before the failure is thrown, so a test can also wait for an answer that changes
        // nothing visible in the store.
        ++*settled;
        if (!people)
            throw std::runtime_error("failed");
        co_return *people;
    }
    static QCoro::Task<JSONValue> heldAnswer(QFuture<JSONValue> future) { co_return co_await future; }
};

// The revision tells apart two sign-ins of the same user, which the session checks below depend
// on.
APIRequestSession sessionOf(const QString& user, quint64 revision)
{
    APIRequestSession session;
    session.scope.user = user;
    session.authenticationRevision = revision;
    return session;
}

TEST(NewChatStoreHeld, OnlyTheLatestSearchChangesTheResultsWhateverOrderTheAnswersComeIn)
{
    HeldNewChatStore held(sessionOf(u"u1"_qs, 1));
    NewChatStore& store = held.store;
    store.queryChanged(u"ан"_qs);
    store.queryChanged(u" анна "_qs);
    // Both searches have been asked by the time queryChanged returns, so there is no typing delay
    // to wait for, and a new query does not hold back for the one still running.
    ASSERT_EQ(held.searches.size(), 2u);
    EXPECT_EQ(held.searches[1].query, u"анна"_qs);
    EXPECT_TRUE(store.searching());

    held.answerSearch(1, std::vector{someone(u"u3"_qs, u"Анна"_qs)});
    // The spinner follows the latest search alone: it stops here although search 0 is still
    // unanswered.
    ASSERT_TRUE(waitUntil([&] { return !store.searching(); }));
    held.answerSearch(0, std::vector{someone(u"u2"_qs, u"Анатолий"_qs)});
    // searching() is already false, so it cannot show that the stale answer has arrived; the
    // counter can.
    ASSERT_TRUE(waitUntil([&] { return held.settledSearches == 2; }));
    ASSERT_EQ(store.results().size(), 1u);
    EXPECT_EQ(store.results()[0].id, u"u3"_qs);

    // A failed latest search ends the spinner and keeps what is shown.
    store.queryChanged(u"анн"_qs);
    held.answerSearch(2, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !store.searching(); }));
    ASSERT_EQ(store.results().size(), 1u);
    EXPECT_EQ(store.results()[0].id, u"u3"_qs);
}

TEST(NewChatStoreHeld, PreselectOnlyAddsSomeoneOneCanWriteTo)
{
    HeldNewChatStore held(std::nullopt, false);
    NewChatStore& store = held.store;
    UserSearchResult locked = someone(u"u9"_qs);
    locked.readOnly = true;
    store.preselect(someone(u"u2"_qs, u"Анна"_qs));
    // Unlike toggle(), a repeated preselect neither removes the person nor replaces the record, so
    // the first name given stays.
    store.preselect(someone(u"u2"_qs, u"Другая"_qs));
    store.preselect(locked);
    store.preselect(*UserSearchResult::fromJSON(JSONValue::fromData(R"({"id": "vamo-system"})")));
    ASSERT_EQ(store.selected().size(), 1u);
    EXPECT_EQ(store.selected()[0].firstName, u"Анна"_qs);
    EXPECT_EQ(store.screenTitle(), u"Новый чат"_qs);
    EXPECT_EQ(store.titleLabel(), u"Название (необязательно)"_qs);
    // The constructor's group argument defaults to true, so these are the group wordings of the
    // same two labels.
    EXPECT_EQ(HeldNewChatStore(std::nullopt).store.screenTitle(), u"Новая группа"_qs);
    EXPECT_EQ(HeldNewChatStore(std::nullopt).store.titleLabel(), u"Название группы"_qs);
}

TEST(NewChatStoreHeld, TheCreationSessionMustMatchAndStillBeCurrent)
{
    const APIRequestSession mine = sessionOf(u"u1"_qs, 1);
    const APIRequestSession later = sessionOf(u"u1"_qs, 2);
    struct Case {
        std::optional<APIRequestSession> creation;
        std::optional<APIRequestSession> checked;
        bool current;
        bool expected;
    };
    // With no creation session, a checked session just has to be current, and with neither there
    // is nothing to compare, so even current = false passes. With a creation session, a checked
    // one must equal it as well: "later" is the same user at revision 2 and is refused although
    // current is true.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, true}, // nothing to hold to
        {std::nullopt, mine, true, true},
        {std::nullopt, mine, false, false},
        {mine, std::nullopt, true, true},
        {mine, mine, false, false},
        {mine, later, true, false},
    };
    for (const Case& c : cases) {
        HeldNewChatStore held(c.creation);
        held.current = c.current;
        EXPECT_EQ(held.store.isCreationCurrent084(c.checked), c.expected)
            << c.creation.has_value() << c.checked.has_value() << c.current;
    }
    HeldNewChatStore held(mine);
    // The sessions match and current is still true, so the cancelled token alone turns the answer
    // to false.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(held.store.isCreationCurrent084(mine, TaskContext(mine, cancelled)));
}

TEST(NewChatStoreHeld, CreatesOnceUnderItsSessionAndALateAnswerAfterTheSignOutGivesNothing)
{
    const APIRequestSession mine = sessionOf(u"u1"_qs, 1);
    HeldNewChatStore held(mine);
    NewChatStore& store = held.store;
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    store.toggle(someone(u"u3"_qs, u"Борис"_qs));

    // create() runs up to its first wait at once, so the request is recorded before anything is
    // awaited. The task is kept in order to collect its result after the answer.
    auto first = store.create();
    ASSERT_EQ(held.creations.size(), 1u);
    EXPECT_TRUE(held.creations[0].isGroup);
    EXPECT_EQ(held.creations[0].memberIds, (QStringList{u"u2"_qs, u"u3"_qs}));
    EXPECT_EQ(held.creations[0].ctx.session, mine);
    EXPECT_TRUE(store.creating());
    // A second creation while the first runs asks nothing.
    EXPECT_FALSE(runTask(store.create()));
    EXPECT_EQ(held.creations.size(), 1u);

    // The session is lost before the answer is given, so the store finds out when it resumes. The
    // result is empty, neither Created nor Failed, and creating() stays true, which keeps this
    // store from starting another chat.
    held.current = false;
    held.answerCreation(0, JSONValue::fromData(R"({"id": "g1"})"));
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_TRUE(store.creating());
}

TEST_F(NewChatStoreTest, SearchesFromTwoCharactersAndKeepsOnlyWritablePeople)
{
    answer = [](const APIRequest&) {
        return json(200, R"([{"id": "u2", "firstName": "Борис"}, {"id": "u3", "readOnly": true},
                            {"id": "vamo-system"}, {"id": "u4", "isSystemAccount": true}])");
    };
    NewChatStore store(false, *client, *chats);
    // The length is counted after trimming: " б " is one character and sends nothing, while "  бо
    // " is two and is sent as "бо".
    store.queryChanged(u" б "_qs);
    EXPECT_FALSE(store.searching());
    EXPECT_TRUE(requests.empty());

    store.queryChanged(u"  бо "_qs);
    ASSERT_TRUE(waitUntil([&] { return !store.searching(); }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.value(u"q"_qs), u"бо"_qs);
    // A record flagged as the system account under another id is not the system account.
    ASSERT_EQ(store.results().size(), 2u);
    EXPECT_EQ(store.results()[0].id, u"u2"_qs);
    EXPECT_EQ(store.results()[1].id, u"u4"_qs);

    // A query that is too short also clears the earlier results at once, without a request.
    store.queryChanged(u"x"_qs);
    EXPECT_TRUE(store.results().empty());
}

TEST_F(NewChatStoreTest, ToggleAndRemoveKeepTheChosenOrderAndRefuseUnwritablePeople)
{
    NewChatStore store(true, *client, *chats);
    UserSearchResult locked = someone(u"u9"_qs);
    locked.readOnly = true;
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    store.toggle(someone(u"u3"_qs, u"Борис"_qs));
    store.toggle(locked);
    store.toggle(someone(u"vamo-system"_qs));
    EXPECT_EQ(store.createTitle(), u"Создать (2)"_qs);
    EXPECT_TRUE(store.isSelected(u"u3"_qs));
    // People are matched by id, so this record without a name still takes "Анна" out of the
    // selection.
    store.toggle(someone(u"u2"_qs));
    ASSERT_EQ(store.selected().size(), 1u);
    EXPECT_EQ(store.selected()[0].id, u"u3"_qs);
    store.remove(u"u3"_qs);
    EXPECT_EQ(store.createTitle(), u"Создать (0)"_qs);
}

TEST_F(NewChatStoreTest, CreatesWithTheChosenPeopleAndAnswersTheRoute)
{
    answer = [](const APIRequest&) { return json(200, R"({"id": "g7"})"); };
    NewChatStore store(true, *client, *chats);
    // An empty selection is answered before any request and does not use up the store: the next
    // create() goes through.
    EXPECT_EQ(runTask(store.create()), NewChatStore::CreateResult{NewChatStore::CreateResult::NeedsMembers{}});
    EXPECT_TRUE(requests.empty());

    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    store.toggle(someone(u"u3"_qs, u"Борис"_qs));
    const auto result = runTask(store.create());
    ASSERT_TRUE(result && result->as<NewChatStore::CreateResult::Created>());
    const ChatRoute& route = result->as<NewChatStore::CreateResult::Created>()->route;
    EXPECT_EQ(route.chatId, u"g7"_qs);
    EXPECT_EQ(route.type, u"group"_qs);
    // No title was typed, so it is put together from the chosen names in the order they were
    // picked.
    EXPECT_EQ(route.title, u"Анна, Борис"_qs);
    // Success leaves the store busy on purpose of the rule checked below: one store creates one
    // chat.
    EXPECT_TRUE(store.creating());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, u"/chats/group"_qs);
    const auto* body = requests[0].body.as<APIRequest::Body::JSON>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->value[u"memberIds"], JSONValue::array({u"u2"_qs, u"u3"_qs}));
    // A second creation while the first one holds the store answers nothing.
    EXPECT_FALSE(runTask(store.create()));
}

TEST_F(NewChatStoreTest, AnAnswerWithoutAnIdFailsAndFreesTheButton)
{
    // The status is 200, but without an id there is no chat to open, so the store reports a
    // failure with the message from the body.
    answer = [](const APIRequest&) { return json(200, R"({"ok": true, "message": "Нет чата"})"); };
    NewChatStore store(false, *client, *chats);
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    const auto result = runTask(store.create());
    ASSERT_TRUE(result && result->as<NewChatStore::CreateResult::Failed>());
    EXPECT_EQ(result->as<NewChatStore::CreateResult::Failed>()->message, u"Ошибка: Нет чата"_qs);
    // After a failure the flag is released, so the user can try again; after a success or a
    // sign-out it is not.
    EXPECT_FALSE(store.creating());
    EXPECT_EQ(requests[0].path, u"/chats/private"_qs);
}

TEST_F(NewChatStoreTest, ASignOutBetweenTheRequestAndItsAnswerGivesNoAnswer)
{
    // The fixture records the request before calling this handler, so the sign-out falls between
    // sending and answering.
    answer = [this](const APIRequest&) {
        signOut();
        return json(200, R"({"id": "p1"})");
    };
    NewChatStore store(false, *client, *chats);
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    EXPECT_FALSE(runTask(store.create()));
    EXPECT_EQ(requests.size(), 1u);
    // The store stays spent: nothing more is created from it.
    EXPECT_TRUE(store.creating());
}

TEST_F(NewChatStoreTest, OpensTheDirectAndTheOwnChatUnderTheSessionItIsGiven)
{
    answer = [](const APIRequest& request) {
        if (request.path == u"/chats/self"_qs)
            return json(200, R"({"id": "s1", "type": "direct", "isSelf": true, "peerId": null, "canCall": false})");
        return json(200, R"({"id": "d1"})");
    };
    NewChatStore store(false, *client, *chats);
    // Taken while signed in and passed to each call, so the store can tell that the session has
    // ended since.
    const APIRequestSession session = store.currentSession();
    EXPECT_TRUE(store.isCurrent(session));
    const ChatRoute direct = runTask(store.openDirectChat(u"u2"_qs, u"Анна"_qs, session));
    // The answer holds just an id; the title comes from the name passed in.
    EXPECT_EQ(direct.chatId, u"d1"_qs);
    EXPECT_EQ(direct.title, u"Анна"_qs);
    EXPECT_EQ(runTask(store.openSelfChat(session)).chatId, u"s1"_qs);

    const std::size_t sent = requests.size();
    signOut();
    EXPECT_FALSE(store.isCurrent(session));
    EXPECT_THROW(runTask(store.openDirectChat(u"u2"_qs, u"Анна"_qs, session)), CancellationError);
    EXPECT_THROW(runTask(store.openSelfChat(session)), CancellationError);
    // The unchanged count shows that both calls were cancelled before anything was sent, not after
    // an answer.
    EXPECT_EQ(requests.size(), sent);
}

TEST_F(NewChatStoreTest, ASearchAnsweredAfterASignOutLeavesTheResults)
{
    NewChatStore store(false, *client, *chats);
    // Seeding a result makes the outcome visible: "u5" remains only if the late answer neither
    // replaces nor clears the list.
    store.setResults({someone(u"u5"_qs)});
    answer = [this](const APIRequest&) {
        signOut();
        return json(200, R"([{"id": "u2"}])");
    };
    store.queryChanged(u"бо"_qs);
    ASSERT_TRUE(waitUntil([&] { return !store.searching(); }));
    ASSERT_EQ(store.results().size(), 1u);
    EXPECT_EQ(store.results()[0].id, u"u5"_qs);
}

TEST_F(NewChatStoreTest, AGeneratedTitleNeverHasABlankPart)
{
    NewChatStore store(false, *client, *chats);
    UserSearchResult loginOnly = someone(u"u4"_qs);
    loginOnly.login = u"vera"_qs;
    UserSearchResult surnameOnly = someone(u"u3"_qs);
    surnameOnly.lastName = u"Петров"_qs;
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    // Someone without a first name is shown by surname, and someone with neither by login, so no
    // comma is left with nothing beside it.
    store.toggle(surnameOnly);
    store.toggle(loginOnly);
    EXPECT_EQ(store.creationTitle(), u"Анна, Петров, vera"_qs);
    // A typed title of blanks alone, a byte-order mark among them, is no title.
    store.setTitle(u"\uFEFF  "_qs);
    // Qt does not count U+FEFF as a space, so a plain trimmed() would leave the mark behind as a
    // title of one invisible character.
    EXPECT_EQ(store.creationTitle(), u"Анна, Петров, vera"_qs);
    store.setTitle(u"  Дача  "_qs);
    EXPECT_EQ(store.creationTitle(), u"Дача"_qs);
}

} // namespace
