// The administrator console's accounts: their records and labels, the search that
// shows only its latest answer, and toggles that show their new state; the storage's
// figures and its cleanup.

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

TEST(AdminUser, ReadsAnAccountAndWordsItsRow)
{
    // An account needs an identifier: a missing one and an empty one are both refused, while the
    // number 5 below becomes the string "5".
    EXPECT_FALSE(AdminUser::fromJSON(JSONValue::fromData("{}")));
    EXPECT_FALSE(AdminUser::fromJSON(JSONValue::fromData(R"({"id":""})")));
    // The flags come in mixed forms on purpose: "1" as a string must read as true, next to a plain
    // false.
    const auto olya = AdminUser::fromJSON(JSONValue::fromData(
        R"({"id":5,"firstName":"Ольга","lastName":"Петрова","login":"olya","isAdmin":"1","isActive":false})"));
    ASSERT_TRUE(olya);
    EXPECT_EQ(olya->id, QStringLiteral("5"));
    // The initial is taken from the last name, not the first: Петрова gives П. The action titles
    // further down name what a press would do, so an administrator gets the removal and a blocked
    // account the unblocking.
    EXPECT_EQ(olya->initial(), QStringLiteral("П"));
    EXPECT_EQ(olya->subtitle(), QStringLiteral("@olya · заблокирован"));
    EXPECT_EQ(olya->adminActionTitle(), QStringLiteral("Снять админа"));
    EXPECT_EQ(olya->activeActionTitle(), QStringLiteral("Разблокировать"));
    // With no login the subtitle is the bare "@", and with no name at all the initial falls back
    // to "?".
    const auto bare = AdminUser::fromJSON(JSONValue::fromData(R"({"id":"x","isActive":true})"));
    EXPECT_EQ(bare->subtitle(), QStringLiteral("@"));
    EXPECT_EQ(bare->initial(), QStringLiteral("?"));
    // The initial is a whole visible character in upper case, not one UTF-16 unit. The combining
    // pair must stay together, and the tree is a surrogate pair that taking a single unit would
    // cut in half.
    const struct {
        const char16_t* lastName;
        const char16_t* initial;
    } initials[] = {
        {u"иванова", u"И"},
        {u"е\u0308лкина", u"Е\u0308"}, // ё typed as е and a combining diaeresis
        {u"\U0001F333Дубов", u"\U0001F333"},
    };
    for (const auto& c : initials) {
        AdminUser u;
        u.id = QStringLiteral("1");
        u.lastName = QString::fromUtf16(c.lastName);
        EXPECT_EQ(u.initial(), QString::fromUtf16(c.initial)) << QString::fromUtf16(c.lastName).toStdString();
    }
    // An unreadable figure ("chats" is a word here) does not spoil the others: the first tile
    // still shows 5 users.
    EXPECT_EQ(AdminStats::fromJSON(JSONValue::fromData(R"({"users":5,"chats":"x"})")).tiles().front(),
              (std::pair<QString, qint64>{QStringLiteral("Пользователи"), 5}));
}

TEST(AdminUser, ASignUpTimeWithoutAZoneIsTheDevicesLocalTime)
{
    const auto local = AdminUser::fromJSON(JSONValue::fromData(R"({"id":"1","createdAt":"2024-01-05 09:07:00"})"));
    ASSERT_TRUE(local && local->createdAt);
    // Built in the system's own zone, so the test holds whatever zone the machine is set to. The
    // zoned time below is compared with UTC instead.
    const QDateTime expected(QDate(2024, 1, 5), QTime(9, 7), QTimeZone::systemTimeZone());
    EXPECT_EQ(local->createdAt->milliseconds(), expected.toMSecsSinceEpoch());
    const auto zoned = AdminUser::fromJSON(JSONValue::fromData(R"({"id":"1","createdAt":"2024-01-05T09:07:00Z"})"));
    ASSERT_TRUE(zoned && zoned->createdAt);
    EXPECT_EQ(zoned->createdAt->milliseconds(), QDateTime(QDate(2024, 1, 5), QTime(9, 7), Qt::UTC).toMSecsSinceEpoch());
    // A time that cannot be read costs only the time: the account itself is still made, which the
    // arrow relies on.
    EXPECT_FALSE(AdminUser::fromJSON(JSONValue::fromData(R"({"id":"1","createdAt":"вчера"})"))->createdAt);
}

// Runs the store over an APIClient whose exchange is fake. Each request is noted in `sent` and
// then handed to `answer`, which a test swaps between steps. The handler runs while the request is
// under way, so a test can look at the store, or start another operation, in the middle of a load.
class AdminStoreTest : public ::testing::Test {
protected:
    AdminStoreTest()
    {
        // Only the "q" parameter is noted, and the question mark is always written. A request
        // without a search therefore ends in a bare "?", as in "POST /admin/users/o/admin?".
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path + u'?' + request.query.value(QStringLiteral("q"));
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        // The session is set up before the store exists: the tokens are saved, the cache gets its
        // user, and only then is the client told of the access token.
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        store = std::make_unique<AdminStore>(AdminAPI(*client));
    }
    ~AdminStoreTest() override
    {
        // The store goes before the client it was built on. Both are reset here and not left to
        // member order, because `answer` and `sent`, declared after them, would otherwise be
        // destroyed first while the exchange's lambda still refers to them.
        store.reset();
        client.reset();
    }
    QTemporaryDir folder;
    // The declarations from here to `tokens` follow their dependencies: settings are built on the
    // defaults, and the tokens on the keychain and the settings. Reordering them would pass on
    // objects not yet constructed.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<AdminStore> store;
    // Must be set before a test's first request: calling an empty std::function throws
    // std::bad_function_call.
    std::function<APIResponse(const APIRequest&)> answer;
    QStringList sent;
};

TEST_F(AdminStoreTest, OnlyTheLatestSearchIsShown)
{
    // "ив" is answered after "иван" was asked.
    answer = [this](const APIRequest& r) {
        // The handler of the first search changes the query and runs the second search to its end
        // before giving its own answer, so the older answer, with two accounts, arrives last.
        if (r.query.value(QStringLiteral("q")) == u"ив") {
            // The spaces are deliberate: the request checked at the end carries "иван" without
            // them.
            store->setQuery(QStringLiteral(" иван "));
            runTask(store->loadUsers());
            return APIResponse(200, R"([{"id":"a"},{"id":"b"}])");
        }
        return APIResponse(200, R"([{"id":"b"}])");
    };
    store->setQuery(QStringLiteral("ив"));
    runTask(store->loadUsers());
    ASSERT_TRUE(store->users().value());
    // One account, "b", is the answer to "иван"; two would mean that the late answer had replaced
    // it.
    ASSERT_EQ(store->users().value()->size(), 1u);
    EXPECT_EQ(store->users().value()->front().id, QStringLiteral("b"));
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /admin/users?иван")));
}

TEST_F(AdminStoreTest, AToggleShowsItsNewStateEvenWhenTheReloadFailsAndARefusalChangesNothing)
{
    answer = [](const APIRequest&) { return APIResponse(200, R"([{"id":"o","isAdmin":false,"isActive":true}])"); };
    runTask(store->loadUsers());
    // A copy, so it still holds the state from before the toggle once the store's list has
    // changed.
    const AdminUser olya = store->users().value()->front();
    // The change succeeds but a reload fails, so the new state seen below can only come from the
    // toggle itself.
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(500, R"({"message":"Сервер недоступен"})")
                                           : APIResponse(200, "{}");
    };
    // No message means success; a refusal, as further down, returns the text to show.
    EXPECT_EQ(runTask(store->toggleAdmin(olya)), std::nullopt);
    EXPECT_TRUE(store->users().value()->front().isAdmin);
    EXPECT_TRUE(store->busyUsers().isEmpty());
    EXPECT_TRUE(sent.contains(QStringLiteral("POST /admin/users/o/admin?")));

    // Refuses every request. The account was active before, so isActive must still be true
    // afterwards.
    answer = [](const APIRequest&) { return APIResponse(403, R"({"message":"Нет прав"})"); };
    EXPECT_EQ(runTask(store->toggleActive(store->users().value()->front())), QStringLiteral("Ошибка: Нет прав"));
    EXPECT_TRUE(store->users().value()->front().isActive);
}

TEST_F(AdminStoreTest, TheHeritagePhotoGoesUpOnceAtATimeAndSaysHowItWent)
{
    ServerSettingsStore server(*client, RoutedEvents());
    // Declared after the settings store it points to, and so destroyed before it. The fixture's
    // own `store` has no settings, which the last check uses.
    AdminStore console(AdminAPI(*client), &server);
    EXPECT_EQ(console.heritageButtonTitle(), QStringLiteral("Загрузить фото"));
    const QString path = folder.filePath(QStringLiteral("heritage.jpg"));
    {
        // The inner scope closes the file, so its bytes are written out before the first upload.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE0 jpeg", 10));
    }
    // The outer optional tells whether the second press returned at all, the inner one holds its
    // message. With a single optional, a press that never ran would look the same as one that said
    // nothing.
    std::optional<std::optional<QString>> second;
    // Runs in the middle of the first upload. If the second press did send a request, it would
    // enter this handler again and the count of requests below would exceed one.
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
    EXPECT_EQ(sent.count(QStringLiteral("POST /settings/heritage?")), 1);
    EXPECT_FALSE(console.isUploadingHeritage());
    EXPECT_EQ(console.heritageImageURL(), std::optional<QString>(QStringLiteral("https://cdn.example/heritage.jpg")));
    EXPECT_EQ(console.heritageButtonTitle(), QStringLiteral("Заменить фото"));
    // A lower bound: the console may signal more often than this during one upload.
    EXPECT_GE(changes, 3);

    // After a failure the upload must be over and the picture from the earlier success still in
    // place. Only the start of the message is checked here.
    answer = [](const APIRequest&) { return APIResponse(413, R"({"message": "Файл слишком большой"})"); };
    const std::optional<QString> failed = runTask(console.uploadHeritage(path));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(console.isUploadingHeritage());
    EXPECT_EQ(console.heritageImageURL(), std::optional<QString>(QStringLiteral("https://cdn.example/heritage.jpg")));
    // Without the settings there is nothing to upload to.
    EXPECT_EQ(runTask(store->uploadHeritage(path)), std::nullopt);
}

TEST(DiskUsageReport, ReadsWhatThereIsAndDefaultsTheRest)
{
    // The values mix types to show how they are read: "2048" as a string becomes 2048, and a
    // protected flag of "1" is true while 2.5 is not. The free and total disk figures come from
    // the nested "disk" object.
    const DiskUsageReport full = DiskUsageReport::fromJSON(JSONValue::fromData(
        R"({"uploadDir":"/srv/u","totalFiles":3,"totalBytes":"2048","dirs":[{"dir":"chat","files":2,"bytes":1024,"isProtected":"1"},5,
            {"dir":"heritage","isProtected":2.5}],"disk":{"freeBytes":10,"totalBytes":40}})"));
    EXPECT_EQ(full.uploadDir, QStringLiteral("/srv/u"));
    EXPECT_EQ(full.totalFiles, 3);
    EXPECT_EQ(full.totalBytes, 2048);
    ASSERT_EQ(full.dirs.size(), 3u);
    EXPECT_EQ(full.dirs[0], (DirUsage{QStringLiteral("chat"), 2, 1024, true}));
    // A number in the list still takes its place, empty.
    EXPECT_EQ(full.dirs[1], DirUsage{});
    EXPECT_FALSE(full.dirs[2].isProtected);
    EXPECT_EQ(full.diskFreeBytes, 10);
    EXPECT_EQ(full.diskTotalBytes, 40);

    // An object where a list belongs gives no directories. The free space is unreadable and the
    // total absent, and both end as nullopt, so an unknown figure is not taken for zero bytes.
    const DiskUsageReport bare = DiskUsageReport::fromJSON(JSONValue::fromData(R"({"dirs":{"chat":1},"disk":{"freeBytes":"x"}})"));
    EXPECT_TRUE(bare.dirs.empty());
    EXPECT_EQ(bare.diskFreeBytes, std::nullopt);
    EXPECT_EQ(bare.diskTotalBytes, std::nullopt);
    // A JSONValue with nothing in it equals a report of defaults.
    EXPECT_EQ(DiskUsageReport::fromJSON(JSONValue()), DiskUsageReport{});
}

TEST(CleanupReport, WithoutItsFlagAReportIsADryRunAndTheSampleReadsLeniently)
{
    // The default is true, so an answer that lacks the flag is not presented as a real deletion,
    // not even the next one, which claims four deleted files.
    EXPECT_TRUE(CleanupReport::fromJSON(JSONValue()).dryRun);
    EXPECT_TRUE(CleanupReport::fromJSON(JSONValue::fromData(R"({"deleted":4})")).dryRun);
    EXPECT_FALSE(CleanupReport::fromJSON(JSONValue::fromData(R"({"dryRun":false})")).dryRun);
    // The word is read whatever its case. In the larger report below, the number 0 reads as false.
    EXPECT_TRUE(CleanupReport::fromJSON(JSONValue::fromData(R"({"dryRun":"TRUE"})")).dryRun);

    // The sample holds four entries of falling quality: readable after conversion, partly filled,
    // with a useless age, and not an object at all.
    const CleanupReport r = CleanupReport::fromJSON(JSONValue::fromData(
        R"({"dryRun":0,"scheduleEnabled":"1","limitReached":true,"candidates":3,"candidateBytes":4096,"deleted":"2","skippedFresh":1,
            "sample":[{"rel":123,"size":10,"ageHours":"12.5","reason":null},{"rel":"b","ageHours":3},{"ageHours":true},"x"]})"));
    EXPECT_FALSE(r.dryRun);
    EXPECT_TRUE(r.scheduleEnabled);
    EXPECT_TRUE(r.limitReached);
    EXPECT_FALSE(r.skipped);
    EXPECT_EQ(r.candidates, 3);
    EXPECT_EQ(r.deleted, 2);
    ASSERT_EQ(r.sample.size(), 4u);
    // The number 123 becomes the name "123", the string "12.5" an age of 12.5 hours, and the null
    // reason an empty string.
    EXPECT_EQ(r.sample[0], (CleanupCandidate{QStringLiteral("123"), 10, 12.5, QString()}));
    EXPECT_EQ(r.sample[1].ageHours, 3.0);
    // A boolean is not an age, so `true` gives 0 hours and not 1.
    EXPECT_EQ(r.sample[2].ageHours, 0.0);
    // The bare "x" keeps its place as an empty candidate, which is why the sample has four
    // entries.
    EXPECT_EQ(r.sample[3], CleanupCandidate{});
}

TEST(AdminTexts, SizesAndTheCleanupsFiguresAreWorded)
{
    // Units step at 1024, so 1023 stays in bytes. The fraction has one digit after a comma and is
    // dropped when zero: 1536 / 1024 gives 1,5 while 1024 gives 1. For the megabytes, 5 + 400 /
    // 1024 = 5.39 is rounded to 5,4.
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 Б"}, {1023, "1023 Б"}, {1024, "1 КБ"}, {1536, "1,5 КБ"},
                 {5 * 1024 * 1024 + 400 * 1024, "5,4 МБ"}, {qint64(2.1 * 1024 * 1024 * 1024), "2,1 ГБ"}};
    for (const auto& c : sizes)
        EXPECT_EQ(AdminTexts::bytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    // Thousands are split by a narrow no-break space (U+202F); an ordinary space in the text would
    // fail the comparison.
    EXPECT_EQ(AdminTexts::files(1204, 1024), QStringLiteral("Файлов: 1\u202F204 · 1 КБ"));

    // dryRun is not set, so the expected "Можно удалить" line rests on a new report being a dry
    // run.
    CleanupReport preview;
    preview.candidates = 2;
    preview.candidateBytes = 2048;
    preview.skippedFresh = 1;
    const QStringList lines = AdminTexts::cleanupLines(preview);
    EXPECT_TRUE(lines.contains(QStringLiteral("Можно удалить: 2 · 2 КБ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Оставлены как свежие: 1")));
    // Copied with its two candidates. The missing "Можно удалить" line at the end is therefore due
    // to the dryRun flag and not to a lack of candidates.
    CleanupReport run = preview;
    run.dryRun = false;
    run.deleted = 2;
    run.deletedBytes = 2048;
    run.limitReached = true;
    EXPECT_TRUE(AdminTexts::cleanupLines(run).contains(QStringLiteral("Удалено: 2 · 2 КБ")));
    EXPECT_TRUE(AdminTexts::cleanupLines(run).contains(AdminTexts::cleanupLimit));
    // Joined into one text because contains() on a list matches whole lines only; this way the
    // phrase is looked for whatever figures follow it.
    EXPECT_FALSE(AdminTexts::cleanupLines(run).join(u'\n').contains(QStringLiteral("Можно удалить")));
}

TEST_F(AdminStoreTest, TheStorageFiguresReloadThroughLoadingAndAFailureReplacesThem)
{
    std::vector<bool> loadingSeen;
    answer = [&](const APIRequest& r) {
        // Sampled inside the request, the one moment at which the loading state can be seen from
        // here.
        loadingSeen.push_back(store->disk().isLoading());
        EXPECT_EQ(r.path, QStringLiteral("/maintenance/disk"));
        return APIResponse(200, R"({"totalFiles":7,"dirs":[{"dir":"chat"}]})");
    };
    runTask(store->loadDiskUsage());
    ASSERT_TRUE(store->disk().value());
    EXPECT_EQ(store->disk().value()->totalFiles, 7);
    runTask(store->loadDiskUsage());
    // The second entry is the telling one: a reload over figures already shown goes back to
    // loading too.
    EXPECT_EQ(loadingSeen, (std::vector<bool>{true, true}));

    answer = [](const APIRequest&) { return APIResponse(503, R"({"message":"Сервер недоступен"})"); };
    runTask(store->loadDiskUsage());
    // The earlier seven files are gone: a failed reload leaves the error and no old figures beside
    // it.
    EXPECT_FALSE(store->disk().value());
    EXPECT_EQ(store->disk().errorMessage(), QStringLiteral("Ошибка: Сервер недоступен"));

    // A body that is not JSON is a report of defaults, not a failure.
    answer = [](const APIRequest&) { return APIResponse(200, "<html>"); };
    runTask(store->loadDiskUsage());
    EXPECT_EQ(store->disk().value(), DiskUsageReport{});
}

TEST_F(AdminStoreTest, ACleanupSaysWhetherItDeletesAndOnlyTheLatestReportIsShown)
{
    std::vector<JSONValue> bodies;
    answer = [&](const APIRequest& r) {
        // Only requests with a JSON body are kept, so a preview, sent as GET, adds nothing to the
        // list.
        if (const auto* json = r.body.as<APIRequest::Body::JSON>())
            bodies.push_back(json->value);
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, R"({"candidates":3})");
        return APIResponse(200, R"({"dryRun":false,"deleted":3})");
    };
    // The argument goes out as dryRun in the body: true asks for a trial, false deletes. The order
    // of the two calls is the order expected in `bodies`.
    runTask(store->runCleanup(true));
    runTask(store->runCleanup(false));
    EXPECT_TRUE(sent.contains(QStringLiteral("POST /maintenance/cleanup?")));
    EXPECT_EQ(bodies, (std::vector<JSONValue>{JSONValue::fromData(R"({"dryRun":true})"),
                                              JSONValue::fromData(R"({"dryRun":false})")}));
    ASSERT_TRUE(store->cleanup().value());
    EXPECT_EQ(store->cleanup().value()->deleted, 3);

    // A preview asked first but answered after the run is not shown over the run's report.
    bool ranInBetween = false;
    answer = [&](const APIRequest& r) {
        // The preview's handler first runs a whole cleanup, whose POST takes the other branch, and
        // only then returns the preview's nine candidates. The flag keeps this to the first GET.
        if (r.method == HTTPMethod::Get && !ranInBetween) {
            ranInBetween = true;
            runTask(store->runCleanup(false));
            return APIResponse(200, R"({"candidates":9})");
        }
        return APIResponse(200, R"({"dryRun":false,"deleted":1})");
    };
    runTask(store->previewCleanup());
    ASSERT_TRUE(ranInBetween);
    ASSERT_TRUE(store->cleanup().value());
    // A real run with one deletion is the cleanup's report; the preview's answer would have read
    // as a dry run.
    EXPECT_FALSE(store->cleanup().value()->dryRun);
    EXPECT_EQ(store->cleanup().value()->deleted, 1);

    answer = [](const APIRequest&) { return APIResponse(403, R"({"message":"Нужны права администратора"})"); };
    // A failed preview that is the latest request does show its error.
    runTask(store->previewCleanup());
    EXPECT_EQ(store->cleanup().errorMessage(), QStringLiteral("Ошибка: Нужны права администратора"));
}

} // namespace
} // namespace qelt
