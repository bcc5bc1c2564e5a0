/*
 * Checks the rules that make runtime reports name macos as their platform. handles() judges a URL
 * alone, while rewrite() also looks at the method, headers and body and returns either the changed
 * request or a Failure. The platform sits in a different place for each report: the query for
 * features, the JSON body for diagnostics, a header for uploads. Nothing here goes over the
 * network; each test compares the returned value.
 */
#include "Runtime/MacRuntimePlatform071.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <gtest/gtest.h>

namespace qelt {


namespace {

using Failure = MacRuntimePlatform071::Failure;

// Rules made without an argument claim this origin, so it has to match the built-in host exactly.
const QString service = QStringLiteral("https://qelt.soluvan.ru");

// A body left out stays nullopt, which is not the same as an empty one. Headers start empty and
// are set by the tests that need them.
RuntimeRequest071 request(QByteArray method, QString url, std::optional<QByteArray> body = std::nullopt)
{
    return RuntimeRequest071{std::move(method), QUrl(url), {}, std::move(body)};
}

// Gives nullopt when the rewrite succeeded. Tests assert that before std::get, which throws if the
// variant holds a Failure.
std::optional<Failure> failureOf(const MacRuntimePlatform071::Rewritten& result)
{
    if (const auto* f = std::get_if<Failure>(&result))
        return *f;
    return std::nullopt;
}

} // namespace

TEST(MacRuntimePlatform071, ClaimsOnlyTheThreeReportsToTheService)
{
    const MacRuntimePlatform071 rules;
    // Paths match whole, so a chunk below uploads or a trailing slash is not claimed. The origin
    // is as strict: an explicit :443 is refused although it is the https default, and so is a host
    // that merely begins with the right name.
    const std::vector<std::pair<QString, bool>> cases{
        {service + "/api/runtime/features?build=7", true},
        {service + "/api/runtime/diagnostics", true},
        {service + "/api/runtime/uploads", true},
        {service + "/api/runtime/uploads/abc/chunks/0", false},
        {service + "/api/runtime/features/", false},
        {service + "/api/runtime/feature", false},
        {"http://qelt.soluvan.ru/api/runtime/features", false},
        {"https://qelt.soluvan.ru:443/api/runtime/features", false},
        {"https://user:pw@qelt.soluvan.ru/api/runtime/features", false},
        {"https://QELT.soluvan.ru.example/api/runtime/features", false},
        {"https://other.example/api/runtime/features", false},
        {service + "/api/chats", false},
    };
    for (const auto& [url, claimed] : cases)
        EXPECT_EQ(rules.handles(QUrl(url)), claimed) << url.toStdString();
}

// A configured server is not the built-in host: its reports are relabelled too.
TEST(MacRuntimePlatform071, ClaimsTheReportsOfTheConfiguredServer)
{
    // The configured address includes the /api path, so the scheme, the port and that prefix must
    // all match for a report to be claimed.
    const MacRuntimePlatform071 rules(QUrl(QStringLiteral("http://127.0.0.1:8123/api")));
    EXPECT_TRUE(rules.handles(QUrl(QStringLiteral("http://127.0.0.1:8123/api/runtime/features?build=1"))));
    EXPECT_TRUE(rules.handles(QUrl(QStringLiteral("http://127.0.0.1:8123/api/runtime/diagnostics"))));
    EXPECT_FALSE(rules.handles(QUrl(QStringLiteral("http://127.0.0.1:8124/api/runtime/features"))));
    EXPECT_FALSE(rules.handles(QUrl(QStringLiteral("https://127.0.0.1:8123/api/runtime/features"))));
    EXPECT_FALSE(rules.handles(QUrl(QStringLiteral("http://127.0.0.1:8123/runtime/features"))));
    // The built-in host stays claimed.
    EXPECT_TRUE(rules.handles(QUrl(service + "/api/runtime/uploads")));

    const auto rewritten = rules.rewrite(
        request("GET", QStringLiteral("http://127.0.0.1:8123/api/runtime/features?platform=ios&build=7")));
    ASSERT_FALSE(failureOf(rewritten));
    EXPECT_EQ(std::get<RuntimeRequest071>(rewritten).url.query(), QStringLiteral("build=7&platform=macos"));
}

TEST(MacRuntimePlatform071, FeatureQueriesEndWithOneDesktopPlatform)
{
    const MacRuntimePlatform071 rules;
    // Each platform already in the query is removed, the other items stay, and one platform is
    // added last. An empty query must not leave a stray "&" in front.
    const std::vector<std::pair<QString, QString>> cases{
        {"platform=ios&build=7", "build=7&platform=macos"},
        {"platform=ios&build=7&platform=android", "build=7&platform=macos"},
        {"build=7", "build=7&platform=macos"},
        {"", "platform=macos"},
    };
    for (const auto& [query, expected] : cases) {
        const auto result = rules.rewrite(request("GET", service + "/api/runtime/features?" + query));
        ASSERT_FALSE(failureOf(result)) << query.toStdString();
        EXPECT_EQ(std::get<RuntimeRequest071>(result).url.query(), expected);
    }
    // The address is a claimed one; the method alone makes this fail.
    EXPECT_EQ(failureOf(rules.rewrite(request("POST", service + "/api/runtime/features"))), Failure::badURL);
}

TEST(MacRuntimePlatform071, DiagnosticsBodiesAreRelabelledWithinTheirLimit)
{
    const MacRuntimePlatform071 rules;
    const QString url = service + "/api/runtime/diagnostics";

    RuntimeRequest071 plain = request("POST", url, QByteArray(R"({"build":7,"samples":[]})"));
    // 24 is the true length of the body above. Adding the platform makes the body longer, so the
    // old header must not survive the rewrite, while unrelated headers do.
    plain.setHeader("Content-Length", "24");
    plain.setHeader("Accept", "application/json");
    const auto rewritten = rules.rewrite(plain);
    ASSERT_FALSE(failureOf(rewritten));
    const RuntimeRequest071& sent = std::get<RuntimeRequest071>(rewritten);
    const QJsonObject body = QJsonDocument::fromJson(*sent.body).object();
    EXPECT_EQ(body.value("platform").toString(), QStringLiteral("macos"));
    EXPECT_EQ(body.value("build").toInt(), 7);
    EXPECT_FALSE(sent.header("content-length"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));

    // A body padded to the byte: exactly the limit passes, one more is refused.
    auto padded = [](qsizetype size) {
        // The head is 25 bytes and the closing quote and brace are 2, so a size of 65,536 takes
        // 65,509 x's. Turning "ios" into "macos" adds two bytes, so the limit has to be measured
        // on the body as it came in.
        const QByteArray head = R"({"platform":"ios","pad":")";
        return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
    };
    EXPECT_FALSE(failureOf(rules.rewrite(request("POST", url, padded(65'536)))));
    EXPECT_EQ(failureOf(rules.rewrite(request("POST", url, padded(65'537)))), Failure::cannotDecodeContentData);

    // Valid JSON that is not an object fails differently from text that does not parse. A wrong
    // method here counts as a content failure, not as badURL as it does for features and uploads.
    EXPECT_EQ(failureOf(rules.rewrite(request("POST", url, QByteArray("[1,2]")))), Failure::cannotDecodeContentData);
    EXPECT_EQ(failureOf(rules.rewrite(request("POST", url, QByteArray("not json")))), Failure::jsonError);
    EXPECT_EQ(failureOf(rules.rewrite(request("POST", url))), Failure::cannotDecodeContentData);
    EXPECT_EQ(failureOf(rules.rewrite(request("PUT", url, QByteArray("{}")))), Failure::cannotDecodeContentData);
}

TEST(MacRuntimePlatform071, UploadCreationsNeedAPositiveBuild)
{
    const MacRuntimePlatform071 rules;
    const QString url = service + "/api/runtime/uploads";
    // An explicit plus sign is accepted. An empty header and a missing one are separate cases, and
    // both are refused.
    const std::vector<std::pair<std::optional<QByteArray>, bool>> cases{
        {QByteArray("12"), true}, {QByteArray("+12"), true}, {QByteArray("0"), false},
        {QByteArray("-3"), false}, {QByteArray("7a"), false}, {QByteArray(""), false}, {std::nullopt, false},
    };
    for (const auto& [build, accepted] : cases) {
        RuntimeRequest071 upload = request("POST", url, QByteArray(R"({"name":"log"})"));
        upload.setHeader("X-VAMO-Platform", "ios");
        if (build)
            upload.setHeader("X-VAMO-Build", *build);
        const auto result = rules.rewrite(upload);
        SCOPED_TRACE(build.value_or("(none)").toStdString());
        if (!accepted) {
            EXPECT_EQ(failureOf(result), Failure::badURL);
            continue;
        }
        ASSERT_FALSE(failureOf(result));
        const RuntimeRequest071& sent = std::get<RuntimeRequest071>(result);
        EXPECT_EQ(sent.header("X-VAMO-Platform"), QByteArray("macos"));
        // The upload's JSON passes through untouched; only the header names the platform.
        EXPECT_EQ(sent.body, upload.body);
    }
    EXPECT_EQ(failureOf(rules.rewrite(request("GET", url))), Failure::badURL);
    // rewrite() refuses an address outside the three reports itself, with its own failure, so it
    // does not depend on handles() having been asked first.
    EXPECT_EQ(failureOf(rules.rewrite(request("GET", service + "/api/chats"))), Failure::unsupportedURL);
}

} // namespace qelt
