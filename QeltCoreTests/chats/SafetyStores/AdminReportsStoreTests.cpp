// The administrator's complaint records read from the server's answers, and the queue
// that pages, resolves and reloads them.

#include "SafetyStores/AdminReportsStore.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

TEST(AdminReport, ReadsLenientlyWithItsDefaults)
{
    // No identifier, null, an empty string, a list and an object are all refused; a number, as
    // below, is accepted and becomes its digits.
    for (const char* bad : {R"({})", R"({"id":null})", R"({"id":""})", R"({"id":[]})", R"({"id":{}})"})
        EXPECT_FALSE(AdminReport::fromJSON(JSONValue::fromData(bad))) << bad;
    const auto numeric = AdminReport::fromJSON(JSONValue::fromData(R"({"id":42})"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->id, QStringLiteral("42"));
    EXPECT_EQ(numeric->targetLabel(), QStringLiteral("Содержимое"));
    EXPECT_EQ(numeric->reasonLabel, QStringLiteral("Без причины"));
    EXPECT_EQ(numeric->reporterName, QStringLiteral("Пользователь"));
    // Without a count from the server the target has one open complaint, not none. With neither
    // type nor owner known, dismissing is the only action left.
    EXPECT_EQ(numeric->openOnTarget, 1);
    EXPECT_EQ(numeric->actions(), std::vector<AdminReportAction>{AdminReportAction::dismiss});

    // Each case changes what the label, thumbnail and actions are derived from. " Spam " finds its
    // label despite spaces and case, a label from the server wins over the reason, and the unknown
    // "zzz" is shown as it is. "/a.PNG" gets a thumbnail by its ending. "/p.jpg?x=1" gets one only
    // when the kind says photo, as the last two cases show. Deleted content leaves only dismissal,
    // and a deleted owner cannot be banned.
    struct Case {
        const char* json;
        QString reason;
        std::optional<QString> thumb;
        bool exists;
        std::vector<AdminReportAction> actions;
    } cases[] = {
        {R"({"id":"1","targetType":"message","reason":" Spam ","owner":{"id":"u2"},"preview":{"text":"x"}})",
         "Спам или реклама", std::nullopt, true,
         {AdminReportAction::dismiss, AdminReportAction::deleteContent, AdminReportAction::banUser}},
        {R"({"id":"2","targetType":"Message","reason":"spam\n","reasonLabel":"Метка"})", "Метка", std::nullopt, true,
         {AdminReportAction::dismiss}},
        {R"({"id":"3","targetType":"post","reason":"zzz","preview":{"exists":null,"deleted":true,"mediaUrl":"/a.PNG"}})",
         "zzz", "/a.PNG", false, {AdminReportAction::dismiss}},
        {R"({"id":"4","targetType":"post","preview":{"mediaUrl":"/v.mp4","contentKind":"video"},"targetOwnerId":"u3"})",
         "Без причины", std::nullopt, true,
         {AdminReportAction::dismiss, AdminReportAction::deleteContent, AdminReportAction::banUser}},
        {R"({"id":"5","targetType":"user","preview":{"mediaUrl":"/p.jpg?x=1","kind":"Photo"},"owner":{"id":"u4","deleted":true}})",
         "Без причины", "/p.jpg?x=1", true, {AdminReportAction::dismiss}},
        {R"({"id":"6","targetType":"status","preview":{"mediaUrl":"/p.jpg?x=1","exists":false}})", "Без причины",
         std::nullopt, false, {AdminReportAction::dismiss}},
    };
    // The trace prints the JSON of the failing case, as the cases have no other name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = AdminReport::fromJSON(JSONValue::fromData(c.json));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reasonLabel, c.reason);
        EXPECT_EQ(r->previewThumb, c.thumb);
        EXPECT_EQ(r->contentExists, c.exists);
        EXPECT_EQ(r->actions(), c.actions);
    }
    // A comment of white space alone counts as none, and the count "3" is read from a string. With
    // no owner in the answer, the name is put together from the preview's author.
    const auto named = AdminReport::fromJSON(JSONValue::fromData(
        R"({"id":"7","comment":"  \n ","openReportsOnTarget":"3","preview":{"author":{"firstName":"Ольга","lastName":"Петрова"},"chat":"Семья"}})"));
    EXPECT_EQ(named->comment, std::nullopt);
    EXPECT_EQ(named->openOnTarget, 3);
    EXPECT_EQ(named->ownerName, QStringLiteral("Ольга Петрова"));
    EXPECT_EQ(named->chatTitle, QStringLiteral("Семья"));
    EXPECT_EQ(named->banMessage(), QStringLiteral("Ольга Петрова больше не сможет войти в VAMO."));
}

// Drives the queue through a fake exchange that notes each request in `sent` and then asks
// `answer`, which tests replace as they go. As the handler runs during the request, it can also
// reset the store before its own answer arrives.
class AdminReportsStoreTest : public ::testing::Test {
protected:
    AdminReportsStoreTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            QString line = rawValue(request.method) + u' ' + request.path;
            // The cursor is written only if the request carries one, so a first page and a later
            // page leave different lines.
            if (request.query.contains(QStringLiteral("before")))
                line += QStringLiteral("?before=") + request.query.value(QStringLiteral("before"));
            sent << line;
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        // The role is read through the lambda at the time of asking, so a test can change `admin`
        // after the store is made.
        store = std::make_unique<AdminReportsStore>(SafetyAPI(*client), nullptr, [this] { return admin; });
    }
    ~AdminReportsStoreTest() override
    {
        // Done by hand, store before client, since `answer` and `sent` are declared later and
        // member order would destroy them before the client whose exchange uses them.
        store.reset();
        client.reset();
    }
    // Makes the body of one page: page({"a", "b"}, "b") gives two complaints about target "t" and
    // "nextBefore":"b". Without `next` the field is left out, which marks the last page.
    static QByteArray page(const QStringList& ids, const QString& next = {}, const QString& target = "t")
    {
        QStringList items;
        // Both values go into one arg() call, which fills the places in a single pass, so a
        // percent sign in an identifier is not taken for a place.
        for (const QString& id : ids)
            items << QStringLiteral(R"({"id":"%1","targetType":"message","targetId":"%2","owner":{"id":"o"}})")
                         .arg(id, target);
        QString json = QStringLiteral(R"({"items":[%1])").arg(items.join(u','));
        if (!next.isEmpty())
            json += QStringLiteral(R"(,"nextBefore":"%1")").arg(next);
        // The closing brace comes last so that the cursor can be added inside the object.
        return (json + u'}').toUtf8();
    }
    QStringList ids() const
    {
        QStringList out;
        for (const AdminReport& r : store->items())
            out << r.id;
        return out;
    }
    // Matches part of a line, so later pages with their "?before=" are counted as well.
    int gets() const { return int(sent.filter(QStringLiteral("GET /admin/reports")).size()); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    bool admin = true;
    std::unique_ptr<AdminReportsStore> store;
    std::function<APIResponse(const APIRequest&)> answer;
    QStringList sent;
};

TEST_F(AdminReportsStoreTest, NobodyButAnAdministratorLoadsAndAFailedFirstLoadSaysWhy)
{
    // A good answer is ready, so a count of zero requests shows that the role stopped the load and
    // not a failure.
    admin = false;
    answer = [](const APIRequest&) { return APIResponse(200, page({"a"})); };
    store->refreshSoon();
    runTask(store->refresh());
    EXPECT_EQ(gets(), 0);
    admin = true;
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    runTask(store->refresh());
    // With nothing shown yet the error becomes the state, and the server's message stands without
    // a prefix.
    EXPECT_EQ(store->state().errorMessage(), QStringLiteral("Сервер недоступен"));
    answer = [](const APIRequest&) { return APIResponse(200, page({"a", "b"}, "b")); };
    runTask(store->refresh());
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    // A failed reload over a shown list changes nothing.
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    runTask(store->refresh());
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(store->nextBefore(), QStringLiteral("b"));
    // Still the two complaints loaded: the failed reload left the count alone, together with the
    // list and the cursor.
    EXPECT_EQ(store->openCount(), 2);
}

TEST_F(AdminReportsStoreTest, PagesAppendOnlyNewComplaintsAndAReloadShowsTheFirstPageAgain)
{
    // The second page repeats "b" on purpose. The cursors lead from the first page to "b", then to
    // "d", and the last page has none.
    answer = [](const APIRequest& r) {
        if (r.query.value(QStringLiteral("before")) == u"b")
            return APIResponse(200, page({"b", "c", "d"}, "d"));
        if (r.query.value(QStringLiteral("before")) == u"d")
            return APIResponse(200, page({"e"}));
        return APIResponse(200, page({"a", "b"}, "b"));
    };
    runTask(store->refresh());
    runTask(store->loadMore());
    // Of b, c and d only the last two are appended, as "b" is already in the list.
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "d"}));
    runTask(store->loadMore());
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(store->nextBefore(), std::nullopt);
    EXPECT_EQ(store->openCount(), 5);
    const int before = int(sent.size());
    // Without a cursor there is no next page, so the call must send nothing.
    runTask(store->loadMore());
    EXPECT_EQ(int(sent.size()), before);
    // A reload drops the pages appended earlier and puts the cursor back to "b", from where paging
    // can start again.
    runTask(store->refresh());
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(store->nextBefore(), QStringLiteral("b"));
}

TEST_F(AdminReportsStoreTest, AResolutionRemovesWhatTheServerClosedAndLowersTheCount)
{
    // Each case starts from four complaints: a, b and c about one target, x about another.
    // Deleting the content removes all three rows of the target, while dismissing removes only the
    // chosen row. The count follows the server in both: 4 - 3 = 1, even with three rows still
    // shown. An answer without a figure counts as one closed, 4 - 1 = 3.
    struct Case {
        const char* what;
        AdminReportAction action;
        QByteArray reply;
        int status;
        QStringList left;
        qint64 count;
        std::optional<QString> outcome;
    } cases[] = {
        {"delete with three closed", AdminReportAction::deleteContent, R"({"closedReports":3})", 200, {"x"}, 1,
         std::nullopt},
        {"dismiss with three closed", AdminReportAction::dismiss, R"({"closedReports":3})", 200, {"b", "c", "x"}, 1,
         std::nullopt},
        {"an empty answer", AdminReportAction::banUser, "", 200, {"b", "c", "x"}, 3, std::nullopt},
        {"a failure", AdminReportAction::deleteContent, R"({"message":"Нет прав"})", 403, {"a", "b", "c", "x"}, 4,
         QStringLiteral("Не получилось: Нет прав")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray first = page({"a", "b", "c"});
        first.replace(R"({"items":[)", "");
        answer = [](const APIRequest&) {
            return APIResponse(200, R"({"items":[{"id":"a","targetType":"message","targetId":"t"},)"
                                    R"({"id":"b","targetType":"message","targetId":"t"},)"
                                    R"({"id":"c","targetType":"message","targetId":"t"},)"
                                    R"({"id":"x","targetType":"message","targetId":"other"}]})");
        };
        runTask(store->refresh());
        ASSERT_EQ(store->openCount(), 4);
        // Copied, because resolving changes the list that the reference points into.
        const AdminReport target = store->items().front();
        // Any reload fails here, so the rows and count checked below come from the resolution
        // alone and not from a fresh page.
        answer = [&c](const APIRequest& r) {
            if (r.method == HTTPMethod::Get)
                return APIResponse(500, "{}");
            return APIResponse(c.status, c.reply);
        };
        EXPECT_EQ(runTask(store->resolve(target, c.action)), c.outcome);
        EXPECT_EQ(ids(), c.left);
        EXPECT_EQ(store->openCount(), c.count);
        EXPECT_TRUE(store->busy().isEmpty());
        // The cases share one store, so its list and count are cleared before the next one loads.
        store->reset();
    }
}

TEST_F(AdminReportsStoreTest, AResetDropsTheAnswersStillOnTheirWay)
{
    // The user changes while the first page and a resolution are on their way.
    answer = [this](const APIRequest& r) {
        // The reset happens inside the request, so the page with "a" belongs to the state before
        // it and must be dropped.
        if (r.method == HTTPMethod::Get) {
            store->reset();
            return APIResponse(200, page({"a"}));
        }
        return APIResponse(200, "{}");
    };
    runTask(store->refresh());
    EXPECT_TRUE(store->items().empty());
    // No value at all, which differs from a loaded but empty queue.
    EXPECT_FALSE(store->state().value());
    EXPECT_EQ(store->openCount(), 0);

    // Puts one complaint on show without a request, so that there is something to resolve after
    // the reset above.
    store->showPreview({*AdminReport::fromJSON(JSONValue::fromData(R"({"id":"p"})"))}, std::nullopt);
    const AdminReport shown = store->items().front();
    answer = [this](const APIRequest&) {
        store->reset();
        return APIResponse(200, R"({"closedReports":1})");
    };
    // The server did close the complaint, but the store was reset meanwhile: no message is
    // returned, no list comes back and nothing is left marked busy.
    EXPECT_EQ(runTask(store->resolve(shown, AdminReportAction::dismiss)), std::nullopt);
    EXPECT_FALSE(store->state().value());
    EXPECT_TRUE(store->busy().isEmpty());
}

TEST_F(AdminReportsStoreTest, TheCountIsThePagesLengthWhateverTheAnswerSaysAndPathsCarryTheIdentifierAsOneSegment)
{
    // The server claims 120 open complaints but sends one. The count follows what was loaded, and
    // the plus sign of the badge, "1+", comes from there being a further page.
    answer = [](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, R"({"items":[{"id":"a/b?c"}],"nextBefore":"a/b?c","openCount":120})");
        return APIResponse(200, R"({"closedReports":1})");
    };
    runTask(store->refresh());
    EXPECT_EQ(store->openCount(), 1);
    EXPECT_EQ(AdminReportsTexts::badge(store->openCount(), store->nextBefore().has_value()), QStringLiteral("1+"));
    runTask(store->resolve(store->items().front(), AdminReportAction::dismiss));
    // The slash becomes %2F and the question mark %3F. Unescaped, the slash would split the
    // identifier into two path segments and the question mark would begin a query.
    EXPECT_TRUE(sent.contains(QStringLiteral("POST /admin/reports/a%2Fb%3Fc/resolve")));
}

TEST_F(AdminReportsStoreTest, TheListRequestCarriesItsFilterAndAnEmptyCursorToo)
{
    // Whole queries are kept here because the lines in `sent` leave out the status and the limit.
    QList<QMap<QString, QString>> queries;
    answer = [&queries](const APIRequest& r) {
        queries << r.query;
        return APIResponse(200, "{}");
    };
    const SafetyAPI api(*client);
    // An absent cursor and an empty one are different: nullopt leaves "before" out, while an empty
    // string is still sent as an empty "before". The limit of 50 in each row is the value expected
    // of pageSize.
    const struct {
        AdminReportFilter filter;
        std::optional<QString> before;
        QMap<QString, QString> query;
    } cases[] = {
        {AdminReportFilter::open, std::nullopt, {{"status", "open"}, {"limit", "50"}}},
        {AdminReportFilter::resolved, QString(), {{"status", "resolved"}, {"limit", "50"}, {"before", ""}}},
        {AdminReportFilter::dismissed, QStringLiteral("c"), {{"status", "dismissed"}, {"limit", "50"}, {"before", "c"}}},
        {AdminReportFilter::all, std::nullopt, {{"status", "all"}, {"limit", "50"}}},
    };
    for (const auto& c : cases) {
        // Calls the API directly, without the store, which lets each filter and cursor be given
        // freely.
        runTask(api.adminReports(c.filter, c.before, AdminReportsStore::pageSize));
        // Stops the test before takeLast(), which must not be called on an empty list.
        ASSERT_FALSE(queries.isEmpty());
        EXPECT_EQ(queries.takeLast(), c.query) << rawValue(c.filter).toStdString();
    }
}

} // namespace
} // namespace qelt
