/*
 * Drives a NewChatStore over the fixture's answered requests, from searching and choosing people
 * to creating a chat or opening an existing one. Tests set answer, call the store, then compare
 * its result, its state and the recorded requests. The constructor's first argument picks the
 * creation path: true goes to /chats/group, false to /chats/private. A search finishes later, so
 * those tests poll searching() before reading results, while the coroutine calls run to their end
 * under runTask. Two handlers call signOut() themselves, which puts the end of the session between
 * a request and its answer.
 */
#include "ChatSearch/NewChatStore.h"

#include "SearchFixture.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Fields other than the id and first name keep their defaults, and such a person can be chosen
// unless the id itself rules it out, as vamo-system does.
UserSearchResult someone(const QString& id, std::optional<QString> first = std::nullopt)
{
    UserSearchResult user;
    user.id = id;
    user.firstName = std::move(first);
    return user;
}

class NewChatStoreTest : public SearchFixture {};

TEST_F(NewChatStoreTest, SearchesFromTwoCharactersAndKeepsOnlyWritablePeople)
{
    answer = [](const APIRequest&) {
        // Three of the four people must drop out, for different reasons: u3 by the readOnly flag,
        // vamo-system by its id alone, and u4 by the system account flag.
        return json(200, R"([{"id": "u2", "firstName": "Борис"}, {"id": "u3", "readOnly": true},
                            {"id": "vamo-system"}, {"id": "u4", "isSystemAccount": true}])");
    };
    NewChatStore store(false, *client, *chats);
    // The length is counted after trimming: three characters here, but one letter, so no request
    // starts and searching() stays false.
    store.queryChanged(u" б "_qs);
    EXPECT_FALSE(store.searching());
    EXPECT_TRUE(requests.empty());

    store.queryChanged(u"  бо "_qs);
    ASSERT_TRUE(waitUntil([&] { return !store.searching(); }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.value(u"q"_qs), u"бо"_qs);
    ASSERT_EQ(store.results().size(), 1u);
    EXPECT_EQ(store.results()[0].id, u"u2"_qs);

    // Falling back below two characters empties the list at once; there is no wait here because no
    // answer is involved.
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
    // Refused by id, as no flag is set on this person. Four toggles therefore leave two chosen,
    // the number in the title below.
    store.toggle(someone(u"vamo-system"_qs));
    EXPECT_EQ(store.createTitle(), u"Создать (2)"_qs);
    EXPECT_TRUE(store.isSelected(u"u3"_qs));
    // People are matched by id, not by their whole record: this u2 has no first name, yet it takes
    // Анна out of the selection.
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
    // With nobody chosen the store answers NeedsMembers before it sends anything, and it stays
    // free for the next attempt.
    EXPECT_EQ(runTask(store.create()), NewChatStore::CreateResult{NewChatStore::CreateResult::NeedsMembers{}});
    EXPECT_TRUE(requests.empty());

    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    store.toggle(someone(u"u3"_qs, u"Борис"_qs));
    const auto result = runTask(store.create());
    ASSERT_TRUE(result && result->as<NewChatStore::CreateResult::Created>());
    // A reference into result, so result has to outlive the checks on the route.
    const ChatRoute& route = result->as<NewChatStore::CreateResult::Created>()->route;
    EXPECT_EQ(route.chatId, u"g7"_qs);
    EXPECT_EQ(route.type, u"group"_qs);
    // The server answered nothing but an id; the title comes from the first names of the chosen
    // people, in the order they were toggled.
    EXPECT_EQ(route.title, u"Анна, Борис"_qs);
    // Success keeps the store marked as creating, which is what makes the second create() below
    // come back empty. A failed creation clears the mark.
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
    // The status is 200, so the failure rests on the missing id alone; the server's message is
    // then shown behind the "Ошибка: " prefix.
    answer = [](const APIRequest&) { return json(200, R"({"ok": true, "message": "Нет чата"})"); };
    NewChatStore store(false, *client, *chats);
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    const auto result = runTask(store.create());
    ASSERT_TRUE(result && result->as<NewChatStore::CreateResult::Failed>());
    EXPECT_EQ(result->as<NewChatStore::CreateResult::Failed>()->message, u"Ошибка: Нет чата"_qs);
    EXPECT_FALSE(store.creating());
    EXPECT_EQ(requests[0].path, u"/chats/private"_qs);
}

TEST_F(NewChatStoreTest, ASignOutBetweenTheRequestAndItsAnswerGivesNoAnswer)
{
    answer = [this](const APIRequest&) {
        // Runs while the request is being answered: it is already in requests, so one request is
        // counted although create() gives no result.
        signOut();
        return json(200, R"({"id": "p1"})");
    };
    NewChatStore store(false, *client, *chats);
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    EXPECT_FALSE(runTask(store.create()));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(store.creating());
}

TEST_F(NewChatStoreTest, OpensTheDirectAndTheOwnChatUnderTheSessionItIsGiven)
{
    answer = [](const APIRequest& request) {
        if (request.path == u"/chats/self"_qs)
            return json(200, R"({"id": "s1", "type": "direct", "isSelf": true, "peerId": null, "canCall": false})");
        return json(200, R"({"id": "d1"})");
    };
    NewChatStore store(false, *client, *chats);
    // Taken once while signed in and handed to the later calls, so that the same value can be
    // tried again after the sign-out.
    const APIRequestSession session = store.currentSession();
    EXPECT_TRUE(store.isCurrent(session));
    const ChatRoute direct = runTask(store.openDirectChat(u"u2"_qs, u"Анна"_qs, session));
    EXPECT_EQ(direct.chatId, u"d1"_qs);
    EXPECT_EQ(direct.title, u"Анна"_qs);
    EXPECT_EQ(runTask(store.openSelfChat(session)).chatId, u"s1"_qs);

    const std::size_t sent = requests.size();
    signOut();
    EXPECT_FALSE(store.isCurrent(session));
    // The session is no longer current, so both calls throw instead of returning an empty route,
    // and the unchanged request count shows that they stop before sending.
    EXPECT_THROW(runTask(store.openDirectChat(u"u2"_qs, u"Анна"_qs, session)), CancellationError);
    EXPECT_THROW(runTask(store.openSelfChat(session)), CancellationError);
    EXPECT_EQ(requests.size(), sent);
}

TEST_F(NewChatStoreTest, ASearchAnsweredAfterASignOutLeavesTheResults)
{
    NewChatStore store(false, *client, *chats);
    // A known earlier result, so that an untouched list (u5) can be told from one replaced by the
    // late answer (u2).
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
    // A title part falls back from the first name to the last name and then to the login, which
    // gives "Анна, Петров, vera" for the three people below.
    UserSearchResult loginOnly = someone(u"u4"_qs);
    loginOnly.login = u"vera"_qs;
    UserSearchResult surnameOnly = someone(u"u3"_qs);
    surnameOnly.lastName = u"Петров"_qs;
    store.toggle(someone(u"u2"_qs, u"Анна"_qs));
    store.toggle(surnameOnly);
    store.toggle(loginOnly);
    EXPECT_EQ(store.creationTitle(), u"Анна, Петров, vera"_qs);
    // A title that was set replaces the generated one, and its outer spaces are trimmed.
    store.setTitle(u"  Дача  "_qs);
    EXPECT_EQ(store.creationTitle(), u"Дача"_qs);
}

} // namespace
