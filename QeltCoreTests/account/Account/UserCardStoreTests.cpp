/*
 * Drives a user card's store against a test server, following its state from idle through loading
 * to a value or an error message, and its chat and call requests to a target or a user-facing
 * error. The cards come from a single ProfileStore, which passes a loaded profile on to later
 * cards for the same id. Chats and calls both end in one FakeChatOpener, whose list of calls tells
 * a refusal made by the card from a failure that came out of the opener.
 */
#include "ProfileFixture.h"

#include "Account/ProfileStore.h"
#include "Account/UserCardStore.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class UserCardStoreTest : public UserCardTest {
protected:
    // Has to stay above profile: members are built in declaration order, and the store is given
    // this object's address.
    FakeChatOpener chats{*client};
    ProfileStore profile{*client, &chats, session};
};

TEST_F(UserCardStoreTest, StartsIdleLoadsAndIsRememberedForTheNextCard)
{
    auto card = profile.makeUserCard(QStringLiteral("u2"));
    EXPECT_EQ(card->state(), FetchState<PublicProfile>::idle());
    EXPECT_FALSE(card->isMe());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2")), 0);

    int changes = 0;
    QObject::connect(card.get(), &UserCardStore::stateChanged, [&] { ++changes; });
    // Kept unrun for a moment, because load() switches to loading as soon as it is called, before
    // the task is waited for.
    auto load = card->load();
    EXPECT_TRUE(card->state().isLoading());
    runTask(std::move(load));
    ASSERT_TRUE(card->state().value());
    EXPECT_EQ(card->state().value()->name(), QStringLiteral("Борис Петров"));
    // One signal for idle to loading, one for loading to the value.
    EXPECT_EQ(changes, 2);

    // No load here: the value comes from what the first card fetched.
    auto again = profile.makeUserCard(QStringLiteral("u2"));
    ASSERT_TRUE(again->state().value());
    EXPECT_EQ(again->state().value()->lastName, QStringLiteral("Петров"));
    EXPECT_TRUE(profile.makeUserCard(QStringLiteral("u1"))->isMe());
}

TEST_F(UserCardStoreTest, AFailureKeepsACardOnShowAndOtherwiseSaysWhy)
{
    auto card = profile.makeUserCard(QStringLiteral("u2"));
    runTask(card->load());
    // The card already has a value, so this failed reload must leave it in place; a card without
    // one, as below, shows the error instead.
    server->force(QStringLiteral("/api/users/u2"), answer(500, messageBody("oops")));
    runTask(card->load());
    EXPECT_TRUE(card->state().value());

    auto missing = profile.makeUserCard(QStringLiteral("nobody"));
    runTask(missing->load());
    EXPECT_EQ(missing->state().errorMessage(), QStringLiteral("Ошибка: Пользователь не найден"));

    // An answer that is no card.
    server->force(QStringLiteral("/api/users/u3"), answer(200, "[1, 2]"));
    // The answer is valid JSON with status 200, so the failure comes from decoding an array as a
    // profile.
    auto odd = profile.makeUserCard(QStringLiteral("u3"));
    runTask(odd->load());
    ASSERT_TRUE(odd->state().errorMessage());
    EXPECT_TRUE(odd->state().errorMessage()->startsWith(QStringLiteral("Ошибка: ")));
}

TEST_F(UserCardStoreTest, TheSystemAccountHasItsOwnCardAndNoChat)
{
    auto card = profile.makeUserCard(QStringLiteral("vamo-system"));
    // There is a value without any load, as this id gets a built-in card.
    const auto shown = card->state().value();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->readOnly);
    EXPECT_TRUE(shown->isSystemAccount);
    EXPECT_EQ(shown->firstName, QStringLiteral("Система"));
    EXPECT_EQ(shown->lastName, QString());
    EXPECT_EQ(shown->login, std::nullopt);
    EXPECT_EQ(shown->avatarUrl, QStringLiteral("/uploads/avatars/vamo-system-v1.png"));

    const DirectChatOutcome outcome = runTask(card->openChat());
    ASSERT_TRUE(std::holds_alternative<UserFacingError>(outcome));
    EXPECT_EQ(std::get<UserFacingError>(outcome).message(), QStringLiteral("Нет доступа к этому чату."));
    // The card refused by itself; the opener was not asked.
    EXPECT_TRUE(chats.calls.empty());
}

TEST_F(UserCardStoreTest, OpensTheChatAndTheCallUnderTheCurrentSession)
{
    auto card = profile.makeUserCard(QStringLiteral("u2"));
    // Before the card is loaded the title is empty.
    DirectChatOutcome outcome = runTask(card->openChat());
    ASSERT_TRUE(std::holds_alternative<DirectChatTarget>(outcome));
    EXPECT_EQ(std::get<DirectChatTarget>(outcome).title, QString());

    runTask(card->load());
    outcome = runTask(card->openChat());
    // The chat title puts the first name first, while the call below puts the surname first:
    // "Борис Петров" against "Петров Борис".
    EXPECT_EQ(std::get<DirectChatTarget>(outcome),
              (DirectChatTarget{QStringLiteral("chat-u2"), QStringLiteral("Борис Петров"), QStringLiteral("u2")}));
    outcome = runTask(card->openCall());
    EXPECT_EQ(std::get<DirectChatTarget>(outcome).title, QStringLiteral("Петров Борис"));
    // Two chats and one call, all through the same opener.
    ASSERT_EQ(chats.calls.size(), 3u);
    EXPECT_EQ(chats.calls.back().session, client->requestSession());
}

TEST_F(UserCardStoreTest, RefusesReadOnlyCardsStaleSessionsAndReportsFailures)
{
    updateUser(QStringLiteral("u2"), {{QStringLiteral("readOnly"), true}});
    // The flag reaches the card with load(), so the user has to be changed on the server before
    // it.
    auto card = profile.makeUserCard(QStringLiteral("u2"));
    runTask(card->load());
    EXPECT_EQ(std::get<UserFacingError>(runTask(card->openChat())).message(), QStringLiteral("Нет доступа к этому чату."));

    updateUser(QStringLiteral("u2"), {{QStringLiteral("readOnly"), false}});
    runTask(card->load());
    // Signing out and back in as the same u1 still starts a new session, so a task bound to the
    // old one must fail before it gets to the opener.
    const APIRequestSession old = client->requestSession();
    signOut();
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(std::get<UserFacingError>(runTask(card->openChat(TaskContext().binding(old)))).message(),
              QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение."));
    EXPECT_TRUE(chats.calls.empty());

    // The session is current this time, so the request reaches the opener, and the message in its
    // 403 is shown after the prefix.
    chats.failWith = APIError::http(403, JSONValue::fromData(R"({"message": "Пользователь ограничил сообщения"})"));
    EXPECT_EQ(std::get<UserFacingError>(runTask(card->openCall())).message(),
              QStringLiteral("Ошибка: Пользователь ограничил сообщения"));
}

} // namespace
