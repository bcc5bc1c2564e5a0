#include "Runtime/RuntimePlatformNetworkManager.h"

#include "Api/HTTPTransport.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace qelt {

using test::runTask;

namespace {

class RuntimePlatformTest : public ::testing::Test {
protected:
    RuntimePlatformTest()
    {
        manager = std::make_unique<RuntimePlatformNetworkManager>(MacRuntimePlatform071(server.baseURL()));
        transport.baseURL = server.baseURL();
        transport.session = std::make_shared<HTTPSession>(manager.get(), HTTPSession::Configuration{});
        transport.uploadSession = transport.session;
    }

    APIResponse send(APIRequest request) { return runTask(transport.send(std::move(request), QStringLiteral("t"))); }
    static QJsonObject echo(const APIResponse& response) { return QJsonDocument::fromJson(response.data()).object(); }

    test::TestServer server;
    std::unique_ptr<RuntimePlatformNetworkManager> manager;
    HTTPTransport transport;
};

} // namespace

TEST_F(RuntimePlatformTest, RelabelsTheThreeReportsOnTheirWayOut)
{
    const QJsonObject features =
        echo(send(APIRequest(HTTPMethod::Get, QStringLiteral("/runtime/features"),
                             {{QStringLiteral("platform"), QStringLiteral("ios")}, {QStringLiteral("build"), QStringLiteral("7")}})));
    EXPECT_EQ(features.value("query").toString(), QStringLiteral("build=7&platform=macos"));

    const QJsonObject diagnostics = echo(send(APIRequest(
        HTTPMethod::Post, QStringLiteral("/runtime/diagnostics"), {},
        APIRequest::Body::json(JSONValue::object({{QStringLiteral("platform"), QStringLiteral("ios")},
                                                  {QStringLiteral("build"), qint64(7)}})))));
    const QByteArray sentBody = diagnostics.value("body").toString().toUtf8();
    EXPECT_EQ(QJsonDocument::fromJson(sentBody).object().value("platform").toString(), QStringLiteral("macos"));
    EXPECT_EQ(diagnostics.value("headers").toObject().value("content-length").toString(),
              QString::number(sentBody.size()));
    EXPECT_EQ(diagnostics.value("headers").toObject().value("authorization").toString(), QStringLiteral("Bearer t"));

    const QJsonObject upload = echo(send(APIRequest(HTTPMethod::Post, QStringLiteral("/runtime/uploads"), {},
                                                    APIRequest::Body::json(JSONValue::object({})), true, 12)));
    EXPECT_EQ(upload.value("headers").toObject().value("x-vamo-platform").toString(), QStringLiteral("macos"));
    EXPECT_EQ(upload.value("headers").toObject().value("x-vamo-build").toString(), QStringLiteral("12"));
}

TEST_F(RuntimePlatformTest, LeavesEverythingElseAlone)
{
    const QJsonObject chunk = echo(send(APIRequest(HTTPMethod::Put, QStringLiteral("/runtime/uploads/u1/0"), {},
                                                   APIRequest::Body::data("abc", QStringLiteral("application/octet-stream")))));
    EXPECT_EQ(chunk.value("body").toString(), QStringLiteral("abc"));
    EXPECT_FALSE(chunk.value("headers").toObject().contains("x-vamo-platform"));
    const QJsonObject other = echo(send(APIRequest(HTTPMethod::Get, QStringLiteral("/echo"),
                                                   {{QStringLiteral("platform"), QStringLiteral("ios")}})));
    EXPECT_EQ(other.value("query").toString(), QStringLiteral("platform=ios"));
}

TEST_F(RuntimePlatformTest, RefusesBeforeSending)
{
    server.clearRequests();
    EXPECT_THROW(send(APIRequest(HTTPMethod::Post, QStringLiteral("/runtime/uploads"), {},
                                 APIRequest::Body::json(JSONValue::object({})))),
                 APIError);
    const QByteArray big(70'000, 'x');
    EXPECT_THROW(send(APIRequest(HTTPMethod::Post, QStringLiteral("/runtime/diagnostics"), {},
                                 APIRequest::Body::data(big, QStringLiteral("application/json")))),
                 APIError);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(RuntimePlatformTest, ARedirectIsTheFinalAnswer)
{
    server.force(QStringLiteral("/api/runtime/features"),
                 test::TestServer::Answer(302, "moved", {{QStringLiteral("Location"), QStringLiteral("/api/echo")}}));
    const APIResponse response = send(APIRequest(HTTPMethod::Get, QStringLiteral("/runtime/features")));
    EXPECT_EQ(response.status(), 302);
    EXPECT_EQ(response.data(), QByteArray("moved"));
    EXPECT_EQ(server.requests(QStringLiteral("/api/echo")).size(), 0);
}

TEST_F(RuntimePlatformTest, AReportCarriesNoCookiesAndLeavesNone)
{
    server.force(QStringLiteral("/api/set"),
                 test::TestServer::Answer(200, "{}", {{QStringLiteral("Set-Cookie"), QStringLiteral("kept=1; Path=/")}}));
    send(APIRequest(HTTPMethod::Get, QStringLiteral("/set")));
    ASSERT_EQ(echo(send(APIRequest(HTTPMethod::Get, QStringLiteral("/echo")))).value("headers").toObject().value("cookie").toString(),
              QStringLiteral("kept=1"));

    const QJsonObject features = echo(send(APIRequest(HTTPMethod::Get, QStringLiteral("/runtime/features"))));
    EXPECT_FALSE(features.value("headers").toObject().contains("cookie"));

    server.force(QStringLiteral("/api/runtime/features"),
                 test::TestServer::Answer(200, "{}", {{QStringLiteral("Set-Cookie"), QStringLiteral("report=1; Path=/")}}));
    send(APIRequest(HTTPMethod::Get, QStringLiteral("/runtime/features")));
    EXPECT_EQ(echo(send(APIRequest(HTTPMethod::Get, QStringLiteral("/echo")))).value("headers").toObject().value("cookie").toString(),
              QStringLiteral("kept=1"));
}

TEST_F(RuntimePlatformTest, PassesAnswersUpToOneMebibyte)
{
    const QString path = QStringLiteral("/api/runtime/diagnostics");
    auto post = [this] {
        return send(APIRequest(HTTPMethod::Post, QStringLiteral("/runtime/diagnostics"), {},
                               APIRequest::Body::json(JSONValue::object({}))));
    };
    server.force(path, test::TestServer::Answer(200, QByteArray(1'048'576, 'a')));
    EXPECT_EQ(post().data().size(), 1'048'576);
    server.force(path, test::TestServer::Answer(200, QByteArray(1'048'577, 'a')));
    EXPECT_THROW(post(), APIError);
}

} // namespace qelt
