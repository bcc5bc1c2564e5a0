/*
 * Runs the contacts store between a fake phone book and the test server. Numbers go from the book
 * through run() into a match request, and the answer comes back as the store's list, which the
 * tests compare by id. The server's log shows what was asked, and forced answers make a search
 * fail. A test awaits run() directly, but start() returns before its search is over, so
 * settleStart() must follow it before the outcome is checked. The last test leaves the search
 * aside and opens a chat with a match.
 */
#include "Api/ClientFixture.h"
#include "Harness/SignalWait.h"

#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/ChatsDirectOpener.h"
#include "ChatsApi/UploadProgress.h"
#include "Contacts/PhoneBook.h"
#include "ContactsDirectory/ContactsStore.h"
#include "ContactsDirectory/ContactsTexts.h"
#include "Support/SharedTask.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::runTask;
using Mode = ContactsStore::Mode;
using Phase = ContactsStore::Phase;

// The fields are read anew on each call, so a test can change them between runs of the same store.
struct FakePhoneBook final : PhoneBook {
    PhoneBookAccess access = PhoneBookAccess::granted;
    QStringList numbers;
    // Set: requestAccess() waits for it.
    std::optional<SharedTask> gate;
    // Raised before the wait, so a request still held at the gate is counted too.
    int asked = 0;

    QCoro::Task<PhoneBookAccess> requestAccess() override
    {
        ++asked;
        if (gate) {
            // The local copy keeps the awaited task alive in the coroutine even if `gate` is
            // cleared meanwhile. It shares its state with the original: finish() on `gate` is what
            // releases the wait.
            const SharedTask waiting = *gate;
            co_await waiting;
        }
        // Read after the wait, so the value at the time of release is the one returned.
        co_return access;
    }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(numbers); }
};

// "+7 999 000 NNNN" is a user "pNNNN" on the fake server.
QString known(int n)
{
    // Pads to four digits: known(7) is "+7 999 000 0007", which matches the user p0007.
    return QStringLiteral("+7 999 000 %1").arg(n, 4, 10, QLatin1Char('0'));
}

class ContactsStoreTest : public test::ClientTest {
protected:
    void SetUp() override { signIn(QStringLiteral("u1")); }

    // Each store shares the fixture's book, so a test may still change the numbers after the store
    // is built.
    std::unique_ptr<ContactsStore> make(Mode mode)
    {
        return std::make_unique<ContactsStore>(mode, book, ProfileAPI{*client}, opener, nullptr);
    }
    QStringList ids(const ContactsStore& store)
    {
        QStringList out;
        for (const ContactMatch& m : store.matches())
            out.push_back(m.id);
        return out;
    }
    // What the server was asked to match, one entry per request.
    QJsonArray matchRequests()
    {
        QJsonArray out;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__features/log"))["entries"].toArray())
            if (entry[QStringLiteral("kind")] == QStringLiteral("match"))
                out.push_back(entry);
        return out;
    }
    // Asks the server directly, without a store. The answer kept from this is what a tab store
    // shows as soon as it starts.
    void remember(const QStringList& numbers) { runTask(ProfileAPI{*client}.matchContactsJSON(numbers)); }
    // Both conditions are needed, since a store that has not started is not loading either. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    void settleStart(ContactsStore& store)
    {
        ASSERT_TRUE(test::waitUntil(&store, &ContactsStore::stateChanged,
                                    [&] { return store.started() && !store.isLoading(); }));
    }

    std::shared_ptr<FakePhoneBook> book = std::make_shared<FakePhoneBook>();
    UploadProgress progress;
    // Declaration order matters: `chats` takes `progress`, and `opener` takes `chats`. `*client`
    // is used while the fixture is being constructed, so the base class must have set it by then;
    // SetUp() would be too late.
    ChatsAPI chats{*client, progress};
    ChatsDirectOpener opener{chats};
};

TEST_F(ContactsStoreTest, PhasesFollowTheModeAndTheFlags)
{
    struct Case {
        const char* what;
        Mode mode;
        PhoneBookAccess access;
        Phase before;
        Phase after;
    };
    const Case cases[] = {
        {"tab, granted", Mode::tab, PhoneBookAccess::granted, Phase::loading, Phase::results},
        {"tab, limited searches as granted", Mode::tab, PhoneBookAccess::limited, Phase::loading, Phase::results},
        {"tab, denied", Mode::tab, PhoneBookAccess::denied, Phase::loading, Phase::denied},
        {"after registration, granted", Mode::afterRegistration, PhoneBookAccess::granted, Phase::intro, Phase::results},
        {"after registration, denied", Mode::afterRegistration, PhoneBookAccess::denied, Phase::intro, Phase::denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book->access = c.access;
        book->numbers = {known(1)};
        // A new store for each case, so that the phase before the run is not left over from the
        // previous one.
        auto store = make(c.mode);
        EXPECT_EQ(store->phase(), c.before);
        runTask(store->run());
        EXPECT_EQ(store->phase(), c.after);
        EXPECT_TRUE(store->loaded());
        EXPECT_FALSE(store->lastError());
        // A denied run still counts as loaded and without an error; only the phase and the empty
        // list tell it apart.
        EXPECT_EQ(ids(*store), c.access == PhoneBookAccess::denied ? QStringList() : QStringList{"p0001"});
    }
}

TEST_F(ContactsStoreTest, SendsEachTrimmedNumberOnceAndNothingForABlankBook)
{
    // A byte order mark and a no-break space are white space too, as the core trims.
    book->numbers = {QStringLiteral("  ") + known(1) + QStringLiteral("\t"), known(1), QStringLiteral("+79990000001"),
                     QString(), QStringLiteral("   "), QStringLiteral("\uFEFF") + known(1) + QStringLiteral("\u00A0"),
                     QStringLiteral("+7-999-000-0002")};
    // Of the seven texts, three trim to known(1) and two are blank, which leaves known(1),
    // "+79990000001" and "+7-999-000-0002".
    auto store = make(Mode::tab);
    runTask(store->run());
    const QJsonArray asked = matchRequests();
    ASSERT_EQ(asked.size(), 1);
    // Inner spaces and dashes are not normalised here: three texts, in first-seen order.
    EXPECT_EQ(asked[0][QStringLiteral("count")].toInt(), 3);
    EXPECT_EQ(asked[0][QStringLiteral("first")].toString(), known(1));
    EXPECT_EQ(asked[0][QStringLiteral("last")].toString(), QStringLiteral("+7-999-000-0002"));

    book->numbers = {QString(), QStringLiteral(" \n "), QStringLiteral("\uFEFF")};
    runTask(store->run());
    // The log keeps growing through the test, so a size still at 1 shows that the blank book sent
    // no request. The run still ends in the results phase, with an empty list.
    EXPECT_EQ(matchRequests().size(), 1);
    EXPECT_TRUE(store->matches().empty());
    EXPECT_EQ(store->phase(), Phase::results);
    EXPECT_EQ(store->header(), QStringLiteral("В VAMO из ваших контактов: 0"));
}

TEST_F(ContactsStoreTest, TheTabShowsTheRememberedAnswerUntilItsRunReplacesIt)
{
    remember({known(7)});
    // p0007 is not in the book, so the ids tell the remembered answer from the one the run brings.
    book->numbers = {known(1), known(2)};
    auto store = make(Mode::tab);
    store->start();
    // At once, before the run: the remembered list.
    EXPECT_EQ(ids(*store), QStringList{"p0007"});
    EXPECT_TRUE(store->loaded());
    EXPECT_EQ(store->phase(), Phase::results);
    settleStart(*store);
    EXPECT_EQ(ids(*store), (QStringList{"p0001", "p0002"}));
    EXPECT_EQ(store->header(), QStringLiteral("В VAMO из ваших контактов: 2"));

    // After registration nothing remembered is shown.
    auto later = make(Mode::afterRegistration);
    later->start();
    EXPECT_TRUE(later->matches().empty());
    EXPECT_EQ(later->phase(), Phase::intro);
    settleStart(*later);
    EXPECT_EQ(later->phase(), Phase::results);
}

TEST_F(ContactsStoreTest, AFailureKeepsTheListAndSpeaksOnlyWhenNoRememberedAnswerIsOnShow)
{
    const QString refusal = QStringLiteral(R"({"message": "Сервис занят"})");
    book->numbers = {known(1)};

    // A remembered answer on show: silent, through later failures too.
    remember({known(7)});
    auto store = make(Mode::tab);
    // The refusal has to last for two searches, the one from start() and the run() after it. The
    // third must get a real answer for the list to become p0001.
    server->force(QStringLiteral("/api/users/match-contacts"), test::answer(503, refusal.toUtf8(), 0, 2));
    store->start();
    settleStart(*store);
    EXPECT_EQ(ids(*store), QStringList{"p0007"});
    EXPECT_FALSE(store->lastError());
    runTask(store->run());
    EXPECT_FALSE(store->lastError());

    // After a run that worked, a failure keeps that list and says why.
    runTask(store->run());
    EXPECT_EQ(ids(*store), QStringList{"p0001"});
    // The list on show now comes from a run and not from memory, so this failure is reported, with
    // the text taken from the "message" field of the body.
    server->force(QStringLiteral("/api/users/match-contacts"), test::answer(503, refusal.toUtf8()));
    runTask(store->run());
    EXPECT_EQ(ids(*store), QStringList{"p0001"});
    EXPECT_EQ(store->lastError(), QStringLiteral("Сервис занят"));
    EXPECT_TRUE(store->loaded());
    EXPECT_FALSE(store->isLoading());
}

TEST_F(ContactsStoreTest, OneRunAtATimeAndAResetForgetsTheRunUnderWay)
{
    book->numbers = {known(1)};
    book->gate = SharedTask();
    auto store = make(Mode::tab);
    // Not awaited: the coroutine runs as far as the gate and stops there, which leaves the store
    // loading. The task is kept so that it can be finished after the reset.
    auto first = store->run();
    EXPECT_TRUE(store->isLoading());
    // A second run while the first waits returns at once and changes nothing.
    runTask(store->run());
    // Still 1: the second run returned before it reached the phone book.
    EXPECT_EQ(book->asked, 1);
    EXPECT_TRUE(store->isLoading());

    // The reset clears the flags at once, although the first run still waits at the gate. When
    // released, that run goes on to its end, and its result must be dropped.
    store->reset();
    EXPECT_FALSE(store->isLoading());
    EXPECT_FALSE(store->started());
    book->gate->finish();
    runTask(std::move(first));
    // The run of before the reset published nothing.
    EXPECT_TRUE(store->matches().empty());
    EXPECT_FALSE(store->loaded());

    // A reset with the remembered list on show: the next start shows it again.
    book->gate.reset();
    remember({known(7)});
    store->start();
    EXPECT_EQ(ids(*store), QStringList{"p0007"});
    store->reset();
    EXPECT_TRUE(store->matches().empty());
    store->start();
    EXPECT_EQ(ids(*store), QStringList{"p0007"});
    settleStart(*store);
}

TEST_F(ContactsStoreTest, OpensTheChatWithAMatchOrSaysWhyNot)
{
    const ContactMatch boris{QStringLiteral("u2"), QStringLiteral("boris"), QStringLiteral("Борис"),
                             QStringLiteral("Петров"), {}, {}, {}, {}};
    auto store = make(Mode::tab);
    // Gives an empty string for an opened chat, so an unexpected success fails the comparisons
    // with an error text below.
    const auto message = [](const ContactChatOutcome& outcome) -> QString {
        const auto* error = std::get_if<UserFacingError>(&outcome);
        return error ? error->message() : QString();
    };

    const ContactChatOutcome opened = runTask(store->openChat(boris));
    // Points into `opened`, which therefore has to be a named variable that outlives it; null if
    // the outcome holds an error.
    const auto* target = std::get_if<DirectChatTarget>(&opened);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->chatId.isEmpty());
    EXPECT_EQ(target->title, boris.name());
    EXPECT_EQ(target->peerId, QStringLiteral("u2"));

    // An answer without a usable id is the server's fault: the 500 text.
    const QString serverFault = APIError::http(500, JSONValue::object({})).userMessage();
    for (const char* answer : {"without-id", "empty-id"}) {
        SCOPED_TRACE(answer);
        server->control("POST", QStringLiteral("/api/__chats/direct"), {{QStringLiteral("answer"), answer}});
        EXPECT_EQ(message(runTask(store->openChat(boris))), ContactsTexts::error(serverFault));
    }
    // The chosen answer stays in force until changed, so the normal one is put back; the failure
    // below then comes from the session and not from a bad answer.
    server->control("POST", QStringLiteral("/api/__chats/direct"), {{QStringLiteral("answer"), "normal"}});

    // A session that went stale: no request, the network text.
    const APIRequestSession stale = store->creationSession084();
    // The same user signs in again, yet the old session is no longer current: it is tied to the
    // sign-in, not to the user id.
    signOut();
    signIn(QStringLiteral("u1"));
    EXPECT_FALSE(store->isCreationCurrent084(stale));
    // The openings above have already been counted, so the check is that the number does not grow.
    const int before = requestCount(QStringLiteral("/api/chats/direct"));
    EXPECT_EQ(message(runTask(store->openChat(boris, stale))),
              QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение."));
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/direct")), before);
    // The same store works on after the stale attempt: a session taken now is current.
    EXPECT_TRUE(store->isCreationCurrent084(store->creationSession084()));
}

} // namespace
} // namespace qelt
