// The administrator console's accounts: their records and labels, the search that
// shows only its latest answer, and toggles that show their new state.

#include "SafetyStores/AdminConsole.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Account/ServerSettingsStore.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// The parsing is lenient about types but not about the id: without one, or with an empty one,
// there is no account.
TEST(AdminUser, ReadsAnAccountAndWordsItsRow)
{
    EXPECT_FALSE(AdminUser::fromJSON(JSONValue::fromData("{}")));
    EXPECT_FALSE(AdminUser::fromJSON(JSONValue::fromData(R"({"id":""})")));
    // The id comes as a number and isAdmin as the text "1"; both are accepted, and the id is kept
    // as text. The initial is taken from the last name, "П" and not "О". The action titles name
    // what a press would do, so they are the opposite of the current state.
    const auto olya = AdminUser::fromJSON(JSONValue::fromData(
        R"({"id":5,"firstName":"Ольга","lastName":"Петрова","login":"olya","isAdmin":"1","isActive":false})"));
    ASSERT_TRUE(olya);
    EXPECT_EQ(olya->id, QStringLiteral("5"));
    EXPECT_EQ(olya->initial(), QStringLiteral("П"));
    EXPECT_EQ(olya->subtitle(), QStringLiteral("@olya · заблокирован"));
    EXPECT_EQ(olya->adminActionTitle(), QStringLiteral("Снять админа"));
    EXPECT_EQ(olya->activeActionTitle(), QStringLiteral("Разблокировать"));
    // With no names and no login the row still has something to show: a bare "@" and a question
    // mark.
    const auto bare = AdminUser::fromJSON(JSONValue::fromData(R"({"id":"x","isActive":true})"));
    EXPECT_EQ(bare->subtitle(), QStringLiteral("@"));
    EXPECT_EQ(bare->initial(), QStringLiteral("?"));
    // A count that cannot be read, here the chats, does not spoil the others.
    EXPECT_EQ(AdminStats::fromJSON(JSONValue::fromData(R"({"users":5,"chats":"x"})")).tiles().front(),
              (std::pair<QString, qint64>{QStringLiteral("Пользователи"), 5}));
}

// A store over a real client, cache and token store, with only the network exchange faked. The
// order of the members matters: defaults, settings, keychain and tokens are each built from those
// above them, and the cache is declared before the client that uses it, so it is destroyed after
// it.
class AdminStoreTest : public ::testing::Test {
protected:
    AdminStoreTest()
    {
        // Notes each request as method, path, "?" and the search text, then asks answer. The "?"
        // is there even without a search, which is why the expected entries below end in it.
        // answer is looked up at each request, so a test may replace it halfway; it must be set
        // before a request is made, since calling an empty std::function throws.
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path + u'?' + request.query.value(QStringLiteral("q"));
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        // The client is told of the same access token that was saved two lines above. An EXPECT,
        // because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        store = std::make_unique<AdminStore>(AdminAPI(*client));
    }
    // The store works through the client, so it goes first. Left to the members' own order, answer
    // and sent would be destroyed before the client whose exchange calls into them.
    ~AdminStoreTest() override
    {
        store.reset();
        client.reset();
    }
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<AdminStore> store;
    std::function<APIResponse(const APIRequest&)> answer;
    QStringList sent;
};

// The second search runs inside the answer to the first: by the time the first gets its two rows,
// the list of the second is already in place. The late answer has to be dropped.
TEST_F(AdminStoreTest, OnlyTheLatestSearchIsShown)
{
    // "ив" is answered after "иван" was asked.
    answer = [this](const APIRequest& r) {
        if (r.query.value(QStringLiteral("q")) == u"ив") {
            // The blanks are there to be trimmed: the request noted at the end of the test carries
            // "иван" alone.
            store->setQuery(QStringLiteral(" иван "));
            runTask(store->loadUsers());
            return APIResponse(200, R"([{"id":"a"},{"id":"b"}])");
        }
        return APIResponse(200, R"([{"id":"b"}])");
    };
    store->setQuery(QStringLiteral("ив"));
    runTask(store->loadUsers());
    ASSERT_TRUE(store->users().value());
    // Both answers contain "b", so it is the count that tells them apart: one row from the latest
    // search, two from the overtaken one.
    ASSERT_EQ(store->users().value()->size(), 1u);
    EXPECT_EQ(store->users().value()->front().id, QStringLiteral("b"));
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /admin/users?иван")));
}

// After a successful change the list is loaded again. Here that load fails, so the new state can
// only come from the store's own update of the row.
TEST_F(AdminStoreTest, AToggleShowsItsNewStateEvenWhenTheReloadFailsAndARefusalChangesNothing)
{
    answer = [](const APIRequest&) { return APIResponse(200, R"([{"id":"o","isAdmin":false,"isActive":true}])"); };
    runTask(store->loadUsers());
    // A copy, so it stays as it was, not an admin, while the store replaces its list.
    const AdminUser olya = store->users().value()->front();
    // Only the reload is a GET; the change itself is accepted.
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(500, R"({"message":"Сервер недоступен"})")
                                           : APIResponse(200, "{}");
    };
    // No text means success: the failed reload is not reported as a failure of the toggle, and the
    // account must not stay marked as busy after it.
    EXPECT_EQ(runTask(store->toggleAdmin(olya)), std::nullopt);
    EXPECT_TRUE(store->users().value()->front().isAdmin);
    EXPECT_TRUE(store->busyUsers().isEmpty());
    EXPECT_TRUE(sent.contains(QStringLiteral("POST /admin/users/o/admin?")));

    answer = [](const APIRequest&) { return APIResponse(403, R"({"message":"Нет прав"})"); };
    // A refused change comes back as a text with the server's message in it, and the row keeps the
    // state it had.
    EXPECT_EQ(runTask(store->toggleActive(store->users().value()->front())), QStringLiteral("Ошибка: Нет прав"));
    EXPECT_TRUE(store->users().value()->front().isActive);
}

TEST_F(AdminStoreTest, TheHeritagePhotoGoesUpOnceAtATimeAndSaysHowItWent)
{
    // Declared before the console, which holds a pointer to it, and so destroyed after it.
    ServerSettingsStore server(*client, RoutedEvents());
    AdminStore console(AdminAPI(*client), &server);
    EXPECT_EQ(console.heritageButtonTitle(), QStringLiteral("Загрузить фото"));
    const QString path = folder.filePath(QStringLiteral("heritage.jpg"));
    {
        // The block ends the file's life here, which closes it and writes out its buffer before
        // the upload reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE0 jpeg", 10));
    }
    // The outer optional says whether the second press was made at all, the inner one is its
    // answer. A single optional could not tell "never ran" from "ran and had nothing to say".
    std::optional<std::optional<QString>> second;
    // Runs while the first upload waits for its response, the one moment at which a second press
    // can overlap it.
    answer = [&](const APIRequest&) {
        EXPECT_TRUE(console.isUploadingHeritage());
        // A second press while the first runs sends nothing.
        second = runTask(console.uploadHeritage(path));
        return APIResponse(200, R"({"url": "https://cdn.example/heritage.jpg"})");
    };
    int changes = 0;
    QObject::connect(&console, &AdminStore::heritageChanged, [&changes] { ++changes; });
    EXPECT_EQ(runTask(console.uploadHeritage(path)), std::optional<QString>(QStringLiteral("Фото наследия обновлено для всех")));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, std::nullopt);
    // One request for two presses: the second ended before it reached the exchange.
    EXPECT_EQ(sent.count(QStringLiteral("POST /settings/heritage?")), 1);
    EXPECT_FALSE(console.isUploadingHeritage());
    EXPECT_EQ(console.heritageImageURL(), std::optional<QString>(QStringLiteral("https://cdn.example/heritage.jpg")));
    EXPECT_EQ(console.heritageButtonTitle(), QStringLiteral("Заменить фото"));
    // A lower bound only, so further signals do not fail the test.
    EXPECT_GE(changes, 3);

    answer = [](const APIRequest&) { return APIResponse(413, R"({"message": "Файл слишком большой"})"); };
    // A failed upload gives back an error text, clears the uploading state so that the button can
    // be used again, and leaves the earlier picture in place.
    const std::optional<QString> failed = runTask(console.uploadHeritage(path));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(console.isUploadingHeritage());
    EXPECT_EQ(console.heritageImageURL(), std::optional<QString>(QStringLiteral("https://cdn.example/heritage.jpg")));
    // Without the settings there is nothing to upload to.
    EXPECT_EQ(runTask(store->uploadHeritage(path)), std::nullopt);
}

} // namespace
} // namespace qelt
