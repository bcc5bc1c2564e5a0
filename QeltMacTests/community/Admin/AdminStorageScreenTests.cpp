// The server's storage page over a console whose server the test answers: the figures,
// the cleanup checked and run after a confirmation, and its way in from the admin panel.

#include "Admin/AdminPanelScreen.h"
#include "Admin/AdminStorageScreen.h"
#include "AdminStorePorts/AdminStorePorts.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "PaneNavigation/PaneNavigator.h"
#include "SafetyStores/AdminConsole.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/IconButton.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// The named folders add up to the totals (1200 + 4 = 1204 files, 1024 + 1024 = 2048 bytes), while
// backups comes on top of them. A page that summed the folders itself would show 1205 files and
// 2560 bytes, and the check of its first line would fail.
const QByteArray disk = R"({"uploadDir":"/srv/u","totalFiles":1204,"totalBytes":2048,
    "dirs":[{"dir":"chat","files":1200,"bytes":1024},{"dir":"heritage","files":4,"bytes":1024,"isProtected":true},
            {"dir":"backups","files":1,"bytes":512}],
    "disk":{"freeBytes":1024,"totalBytes":4096}})";

// Only the exchange is fake here: client, store and console are the real ones, stacked in that
// order, so a click on the page ends as an entry in sent and its answer travels back up the same
// way. Tests steer the server by replacing answer, and may reach past the page to the store it
// reads.
class AdminStorageScreenTest : public ::testing::Test {
protected:
    AdminStorageScreenTest()
    {
        // The member answer is looked up anew at each request, so a test can swap it halfway and
        // the next request gets the new reply. The request is noted before it is answered, so a
        // failed one counts in sent too.
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            // Requests without a JSON body add nothing to bodies, so its last entry can still be
            // the cleanup's after the figures have been read again.
            if (const auto* json = request.body.as<APIRequest::Body::JSON>())
                bodies.push_back(json->value);
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        // The tokens and the cache's user are in place before the client is told of the tokens.
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        store = std::make_shared<AdminStore>(AdminAPI(*client));
        console = std::make_shared<StoreAdminConsole>(store);
    }
    ~AdminStorageScreenTest() override
    {
        // Left to themselves, the members would go in reverse order, and answer, bodies and sent
        // would die while the client still held an exchange that uses them. Here the users go
        // first, from the console down to the client.
        console.reset();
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
    std::shared_ptr<AdminStore> store;
    std::shared_ptr<StoreAdminConsole> console;
    QStringList sent;
    std::vector<JSONValue> bodies;
    // Whatever is neither the figures nor the preview is answered as a finished cleanup, with the
    // preview's own numbers: 2 files, 2048 bytes.
    std::function<APIResponse(const APIRequest&)> answer = [](const APIRequest& r) {
        if (r.path == u"/maintenance/disk")
            return APIResponse(200, disk);
        if (r.path == u"/maintenance/cleanup/preview")
            return APIResponse(200, R"({"candidates":2,"candidateBytes":2048,"scannedFiles":1204,
                "sample":[{"rel":"chat/a.jpg","size":1024,"ageHours":30,"reason":"unreferenced"}]})");
        return APIResponse(200, R"({"dryRun":false,"deleted":2,"deletedBytes":2048})");
    };
};

TEST_F(AdminStorageScreenTest, ShowsTheFiguresFolderByFolderAndAFailureInTheirPlace)
{
    AdminStorageScreen screen(console, nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.diskState() == 2; }, 10000));
    // The whole list is compared: showing the page reads the figures once and asks for nothing
    // else, so no cleanup is checked unasked.
    EXPECT_EQ(sent, QStringList{QStringLiteral("GET /maintenance/disk")});
    const QStringList lines = screen.diskLines();
    EXPECT_EQ(lines.value(0), AdminTexts::files(1204, 2048));
    EXPECT_TRUE(lines.contains(QStringLiteral("Свободно 1 КБ из 4 КБ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Файлы чатов · ") + AdminTexts::files(1200, 1024)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Фоновые картинки · ") + AdminTexts::files(4, 1024) + QStringLiteral(" · ")
                               + AdminTexts::storageProtected));
    // A folder the interface has no word for keeps the server's name.
    EXPECT_TRUE(lines.contains(QStringLiteral("backups · ") + AdminTexts::files(1, 512)));
    EXPECT_EQ(screen.cleanupState(), 0);

    answer = [](const APIRequest&) { return APIResponse(503, R"({"message":"Сервер недоступен"})"); };
    // The load is started on the store, not through the page, so this also shows that the page
    // follows a store that changes under it. The failure replaces figures that were already there:
    // state 2 becomes 1.
    runTask(store->loadDiskUsage());
    EXPECT_EQ(screen.diskState(), 1);
    EXPECT_EQ(screen.diskFailure()->text(), QStringLiteral("Ошибка: Сервер недоступен"));
}

TEST_F(AdminStorageScreenTest, TheCleanupIsCheckedAtOnceAndRunOnlyAfterAConfirmation)
{
    AdminStorageScreen screen(console, nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.diskState() == 2; }, 10000));

    screen.previewButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.cleanupState() == 3; }, 10000));
    EXPECT_TRUE(screen.cleanupLines().contains(QStringLiteral("Можно удалить: 2 · 2 КБ")));
    EXPECT_TRUE(screen.cleanupLines().contains(QStringLiteral("chat/a.jpg · 1 КБ · 30 ч · нигде не используется")));
    // The list is searched for a whole entry, so the preview's path, which begins with the same
    // text, does not count as a run.
    EXPECT_FALSE(sent.contains(QStringLiteral("POST /maintenance/cleanup")));

    // Cancelled, nothing is deleted.
    screen.runButton()->click();
    // The dialog is there as soon as the click returns, so it must be opened without blocking; a
    // nested event loop would hold the test at the click.
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), AdminTexts::cleanupConfirm);
    // While the question is open the button is off, so a second click cannot ask again. It has to
    // come back once the dialog is gone.
    EXPECT_FALSE(screen.runButton()->isEnabled());
    screen.dialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.dialog() == nullptr; }, 10000));
    EXPECT_FALSE(sent.contains(QStringLiteral("POST /maintenance/cleanup")));
    EXPECT_TRUE(screen.runButton()->isEnabled());

    // Confirmed, it runs for real and the figures are read again.
    sent.clear();
    // With sent emptied just before, the reading of the figures awaited below can only be the one
    // that follows the cleanup, not the page's first.
    screen.runButton()->click();
    ASSERT_NE(screen.dialog(), nullptr);
    screen.dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.contains(QStringLiteral("GET /maintenance/disk")); }, 10000));
    // The deletion must go out before the figures are read, or the page would show the sizes from
    // before it.
    EXPECT_EQ(sent.value(0), QStringLiteral("POST /maintenance/cleanup"));
    ASSERT_FALSE(bodies.empty());
    // Parsed values are compared, not text. The last body is taken because the preview may have
    // left one of its own.
    EXPECT_EQ(bodies.back(), JSONValue::fromData(R"({"dryRun":false})"));
    // State 3 stands for the preview's result as well as the run's, so the wait alone proves
    // little; the wording of the line below tells them apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.cleanupState() == 3; }, 10000));
    EXPECT_TRUE(screen.cleanupLines().contains(QStringLiteral("Удалено: 2 · 2 КБ")));
}

TEST_F(AdminStorageScreenTest, TheAdminPanelOpensThePageOverItsOwnConsole)
{
    // Requests of the panel itself get an empty list; only the figures matter here.
    answer = [](const APIRequest& r) {
        if (r.path == u"/maintenance/disk")
            return APIResponse(200, disk);
        return APIResponse(200, "[]");
    };
    PaneNavigator navigator([](PaneNavigator&) { return new QWidget; }, AdminTexts::title);
    AdminPanelScreen panel(console, &navigator);
    auto* open = panel.findChild<IconButton*>(QStringLiteral("openStorage"));
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_EQ(navigator.stack().size(), 2u);
    EXPECT_EQ(navigator.current().title, AdminTexts::storageTitle);
    // The stack holds a function that builds the page, not the page. The test calls it and owns
    // the widget, which goes before the panel and the navigator declared above it.
    std::unique_ptr<QWidget> page(navigator.current().view(navigator));
    auto* storage = qobject_cast<AdminStorageScreen*>(page.get());
    ASSERT_NE(storage, nullptr);
    storage->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->diskState() == 2; }, 10000));
    // The figures turned up in the fixture's store, so the page was given the panel's console and
    // did not make one.
    EXPECT_TRUE(store->disk().value().has_value());

    // Without a pane to push onto there is no way in.
    AdminPanelScreen alone(console, nullptr);
    EXPECT_EQ(alone.findChild<IconButton*>(QStringLiteral("openStorage")), nullptr);
}

} // namespace
} // namespace qelt
