/*
 * Runs ThemeAPIClient against a test server to check that only a list replaces the remembered
 * themes, and that a theme id travels as a single path segment. Tests may force an answer, run the
 * request to its end with runTask, and then look at the saved list. For applied themes they ask
 * the server's control routes which paths arrived and which theme the user now has.
 */
#include "Themes/ThemeAPIClient.h"

#include "Api/ClientFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ThemeAPIClientTest : public ClientTest {
protected:
    // The same id is built into the path in storedThemeId(), so the two must change together.
    void SetUp() override { signIn(QStringLiteral("u1")); }

    QStringList applied()
    {
        QStringList paths;
        for (const QJsonValue& path : server->control("GET", QStringLiteral("/api/__themes/applied"))[u"applied"].toArray())
            paths.append(path.toString());
        return paths;
    }

    std::optional<QString> storedThemeId()
    {
        const QJsonValue id = server->control("GET", QStringLiteral("/api/__profile/users/u1"))[u"themeId"];
        return id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
    }

    // Built with the fixture object, before SetUp() runs, so the base class must have created
    // `client` by then.
    ThemeAPIClient themes{*client};
};

} // namespace

TEST_F(ThemeAPIClientTest, FetchesAndRemembersTheList)
{
    EXPECT_EQ(themes.savedThemes(), std::nullopt);
    const QList<ServerTheme> list = runTask(themes.fetchThemes());
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].id, QStringLiteral("emerald"));
    EXPECT_TRUE(list[0].isDefault);
    EXPECT_EQ(list[1].family(), QStringLiteral("emerald"));
    EXPECT_EQ(themes.savedThemes(), list);

    // The tolerant list: only elements without a string id drop out.
    server->force(QStringLiteral("/api/themes"),
                  TestServer::Answer(200, R"([{"id":"a"},null,{"name":"x"},7,{"id":"b","palette":3}])"));
    // Of five elements, "a" and "b" remain. The palette of 3 does not cost "b" its place, while
    // null, 7 and the object without an id drop out.
    const QList<ServerTheme> tolerant = runTask(themes.fetchThemes());
    ASSERT_EQ(tolerant.size(), 2);
    EXPECT_EQ(themes.savedThemes(), tolerant);
}

TEST_F(ThemeAPIClientTest, OnlyAListReplacesTheRememberedOne)
{
    const QList<ServerTheme> list = runTask(themes.fetchThemes());
    // Each body is valid JSON but not an array at the top level, even the object that has a list
    // inside. The request must throw and leave the earlier list saved.
    for (const QByteArray& body : {QByteArray(R"({"themes":[]})"), QByteArray("null"), QByteArray("\"oops\"")}) {
        server->force(QStringLiteral("/api/themes"), TestServer::Answer(200, body));
        EXPECT_THROW(runTask(themes.fetchThemes()), std::exception) << body.constData();
        EXPECT_EQ(themes.savedThemes(), list) << body.constData();
    }
    server->force(QStringLiteral("/api/themes"), TestServer::Answer(500, R"({"message":"сбой"})"));
    EXPECT_THROW(runTask(themes.fetchThemes()), APIError);
    EXPECT_EQ(themes.savedThemes(), list);
}

TEST_F(ThemeAPIClientTest, AppliesAnIdAsOneEscapedSegment)
{
    runTask(themes.applyTheme(ServerTheme::applyDefaultId));
    runTask(themes.applyTheme(QStringLiteral("sky")));
    EXPECT_EQ(storedThemeId(), QStringLiteral("sky"));
    // The request is sent and the server answers with an error. Each "/" becomes %2F, "?" becomes
    // %3F and "#" becomes %23, so the id can't reach another route or start a query.
    EXPECT_THROW(runTask(themes.applyTheme(QStringLiteral("../../users/me?x#y"))), APIError);
    EXPECT_EQ(applied(), (QStringList{"/api/themes/apply/default", "/api/themes/apply/sky",
                                      "/api/themes/apply/..%2F..%2Fusers%2Fme%3Fx%23y"}));
    // Escaping would not change these: dots stay dots, and "." or ".." as a whole segment moves
    // within the path. They are refused before anything is sent, so the count below stays at 3.
    for (const QString& refused : {QString(), QStringLiteral("."), QStringLiteral("..")})
        EXPECT_THROW(runTask(themes.applyTheme(refused)), ValidationError) << refused.toStdString();
    EXPECT_EQ(applied().size(), 3);
    EXPECT_EQ(storedThemeId(), QStringLiteral("sky"));
}
