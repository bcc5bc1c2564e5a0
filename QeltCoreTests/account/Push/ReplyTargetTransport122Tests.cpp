/*
 * Drives ReplyTargetTransport122::read against two kinds of local server: TestServer for ordinary
 * whole answers, and RawServer where the test must control when the bytes arrive and how they end.
 * A read gives the body's bytes or ends in a Failure for an answer it rejects, an APIError when no
 * answer comes, or a cancellation. The cancellation comes from the token or from the current
 * callback, which is asked at the start, at the response and again as the body arrives.
 */
#include "Push/ReplyTargetTransport122.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIError.h"
#include "Push/EndpointFixture.h"

#include <QtCore/QJsonObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace qelt::test {
namespace {

using Failure = ReplyTargetTransport122::Failure;

// A one-connection HTTP server that writes what the test hands it, when the test
// says so: for bodies without an announced length and answers that stop halfway.
class RawServer {
public:
    // Listening without a port lets the system pick a free one, which url() then reads, so tests
    // do not compete for a fixed number.
    RawServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            throw std::runtime_error("cannot listen");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] {
                m_request += m_socket->readAll();
                // A request may arrive in pieces, so it is gathered until the blank line that ends
                // its headers. m_answered keeps later reads from sending the first part twice.
                if (!m_answered && m_request.contains("\r\n\r\n")) {
                    m_answered = true;
                    m_socket->write(m_first);
                }
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/raw").arg(m_server.serverPort())); }
    // Written once the request has arrived.
    void answerWith(QByteArray first) { m_first = std::move(first); }
    // Bytes written before a client has connected are dropped, not kept for later.
    void write(const QByteArray& more)
    {
        if (m_socket)
            m_socket->write(more);
    }
    void close()
    {
        // disconnectFromHost lets pending data go out before it closes, so a large body is not cut
        // short.
        if (m_socket)
            m_socket->disconnectFromHost();
    }
    // True once the first part has been handed to the socket; the client may not have received it
    // yet.
    bool answered() const { return m_answered; }

private:
    QTcpServer m_server;
    // A child of m_server and deleted with it, so it is not freed here. Null until a client
    // connects.
    QTcpSocket* m_socket = nullptr;
    QByteArray m_request;
    QByteArray m_first;
    bool m_answered = false;
};

using Outcome = Settled<QByteArray>;

class ReplyTargetTransportTest : public ::testing::Test {
protected:
    static inline const QString path = QStringLiteral("/api/chats/c1/messages/m1");

    // An empty callback is replaced by one that always wants the answer. The bearer is fixed to
    // tok-1, which the header test looks for.
    QCoro::Task<QByteArray> read(QUrl url, ReplyTargetTransport122::Current current = {}, CancelToken cancel = {})
    {
        if (!current)
            current = [] { return true; };
        return ReplyTargetTransport122::read(std::move(url), QStringLiteral("tok-1"), {}, std::move(current),
                                             std::move(cancel));
    }
    QCoro::Task<QByteArray> read() { return read(server.url(path)); }

    static TestServer::Answer json(int status, QByteArray body, QString type = QStringLiteral("application/json"),
                                   QList<std::pair<QString, QString>> extra = {})
    {
        QList<std::pair<QString, QString>> headers;
        // A null type, not merely an empty one, leaves the Content-Type header out.
        if (!type.isNull())
            headers.append({QStringLiteral("Content-Type"), type});
        headers.append(extra);
        return TestServer::Answer(status, std::move(body), headers);
    }

    TestServer server;
};

TEST_F(ReplyTargetTransportTest, A200JSONAnswerGivesItsBytesAndTheRequestCarriesOnlyTheFixedHeaders)
{
    server.force(path, json(200, R"({"id":"m1"})", QStringLiteral("application/json; charset=utf-8")));
    EXPECT_EQ(runTask(read()), QByteArray(R"({"id":"m1"})"));
    const QJsonArray seen = server.requests(path);
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject headers = seen.last().toObject()[QStringLiteral("headers")].toObject();
    EXPECT_EQ(seen.last().toObject()[QStringLiteral("method")].toString(), "GET");
    EXPECT_EQ(headers[QStringLiteral("authorization")].toString(), "Bearer tok-1");
    EXPECT_EQ(headers[QStringLiteral("accept")].toString(), "application/json");
    EXPECT_EQ(headers[QStringLiteral("cache-control")].toString(), "no-store");
    EXPECT_FALSE(headers.contains(QStringLiteral("cookie")));
}

TEST_F(ReplyTargetTransportTest, AnswersAreJudgedByStatusMediaTypeRangeAndSize)
{
    struct Case {
        const char* name;
        TestServer::Answer answer;
        std::optional<Failure> failure; // none: the body comes back
    };
    const auto invalid = Failure(Failure::Case::invalidResponse);
    const auto oversized = Failure(Failure::Case::oversized);
    // The media type is compared without regard to case, outer blanks or parameters, and an empty
    // piece before a semicolon is skipped; text/json and problem+json do not pass. Status is
    // judged before type, so the text/plain 500 reports its status. The cap is inclusive:
    // maximumBytes passes and one byte more is oversized.
    const Case cases[] = {
        {"spaced upper-case type", json(200, "{}", QStringLiteral("  Application/JSON  ")), std::nullopt},
        {"type after an empty piece", json(200, "{}", QStringLiteral(";application/json")), std::nullopt},
        {"text/json", json(200, "{}", QStringLiteral("text/json")), invalid},
        {"problem+json", json(200, "{}", QStringLiteral("application/problem+json")), invalid},
        {"text/html", json(200, "<p>", QStringLiteral("text/html; charset=utf-8")), invalid},
        {"no type", json(200, "{}", QString()), invalid},
        {"404", json(404, R"({"message":"нет"})"), Failure::statusOf(404)},
        {"206", json(206, "{}"), Failure::statusOf(206)},
        {"500 not JSON", json(500, "oops", QStringLiteral("text/plain")), Failure::statusOf(500)},
        {"200 with Content-Range", json(200, "{}", QStringLiteral("application/json"),
                                        {{QStringLiteral("Content-Range"), QStringLiteral("bytes 0-1/2")}}),
         invalid},
        {"empty body", json(200, ""), invalid},
        {"exactly the cap", json(200, jsonOfSize(ReplyTargetTransport122::maximumBytes)), std::nullopt},
        {"one byte over the cap", json(200, jsonOfSize(ReplyTargetTransport122::maximumBytes + 1)), oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.force(path, c.answer);
        const Outcome outcome = runTask(settle(read()));
        if (!c.failure) {
            EXPECT_FALSE(outcome.error);
            continue;
        }
        const auto failure = outcome.errorAs<Failure>();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, *c.failure) << failure->description().toStdString();
    }
}

TEST_F(ReplyTargetTransportTest, ARedirectIsRefusedAndNotFollowed)
{
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.clearRequests();
        server.force(path, json(status, "{}", QStringLiteral("application/json"),
                                {{QStringLiteral("Location"), server.url(QStringLiteral("/api/elsewhere")).toString()}}));
        // The target holds a good answer, so a followed redirect would make the read succeed.
        server.force(QStringLiteral("/api/elsewhere"), json(200, "{}"));
        const auto failure = runTask(settle(read())).errorAs<Failure>();
        ASSERT_TRUE(failure.has_value());
        // A redirect is reported as invalidResponse and not by its status, unlike the 404 and 206
        // above.
        EXPECT_EQ(*failure, Failure(Failure::Case::invalidResponse));
        EXPECT_EQ(server.requests(QStringLiteral("/api/elsewhere")).size(), 0);
        server.reset();
    }
}

TEST_F(ReplyTargetTransportTest, AnUnwantedAnswerEndsWithCancellation)
{
    // Before the request: nothing is sent.
    EXPECT_TRUE(runTask(settle(read(server.url(path), [] { return false; }))).cancelled());
    EXPECT_EQ(server.requests(path).size(), 0);

    // When the response arrives: the first call allows the start, the second refuses.
    server.force(path, json(200, R"({"id":"m1"})"));
    int calls = 0;
    // ++calls < 2 is true for the first call and false for the second; the count of 2 shows that
    // the callback is not asked again once it has refused.
    const auto refusedAtResponse = runTask(settle(read(server.url(path), [&] { return ++calls < 2; })));
    EXPECT_TRUE(refusedAtResponse.cancelled());
    EXPECT_EQ(calls, 2);
}

TEST_F(ReplyTargetTransportTest, AnUnwantedAnswerStopsMidBody)
{
    RawServer raw;
    // 200 bytes are announced but at most 150 are written, 100 here and 50 later, so the body
    // never completes and the callback has to end the read.
    raw.answerWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n"
                   + QByteArray(100, ' '));
    // Calls: the start, the response, the first half (which asks for the rest), the second half.
    int calls = 0;
    auto current = [&] {
        ++calls;
        // The next bytes go out only once the first have been judged; sent together they could
        // arrive as one piece and cost a single call. The zero timer lets the callback return
        // before the socket is written to.
        if (calls == 3)
            QTimer::singleShot(0, [&] { raw.write(QByteArray(50, ' ')); });
        return calls < 4;
    };
    EXPECT_TRUE(runTask(settle(read(raw.url(), current)), std::chrono::seconds(8)).cancelled());
    EXPECT_EQ(calls, 4);
}

TEST_F(ReplyTargetTransportTest, ReceivedBytesAreCountedWithoutAnAnnouncedLength)
{
    struct Case {
        const char* name;
        qint64 size;
        bool accepted;
    };
    for (const Case& c : {Case{"at the cap", ReplyTargetTransport122::maximumBytes, true},
                          Case{"past the cap", ReplyTargetTransport122::maximumBytes + 1, false}}) {
        SCOPED_TRACE(c.name);
        RawServer raw;
        // Without a Content-Length the closing of the connection marks the end of the body, so the
        // transport cannot refuse by the header and has to count what it receives.
        raw.answerWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                       + jsonOfSize(c.size));
        auto reading = settle(read(raw.url()));
        // The close must come after the answer has been written, or the client would see a
        // connection that ends without a response.
        ASSERT_TRUE(waitUntil([&] { return raw.answered(); }));
        raw.close();
        const Outcome outcome = runTask(std::move(reading));
        if (c.accepted) {
            EXPECT_FALSE(outcome.error);
        } else {
            const auto failure = outcome.errorAs<Failure>();
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(*failure, Failure(Failure::Case::oversized));
        }
    }
}

TEST_F(ReplyTargetTransportTest, CancellingTheTaskStopsTheRead)
{
    CancelToken before;
    before.cancel();
    EXPECT_TRUE(runTask(settle(read(server.url(path), {}, before))).cancelled());
    EXPECT_EQ(server.requests(path).size(), 0);

    server.force(path, TestServer::Answer(200, "{}", {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                          8000));
    CancelToken during;
    auto reading = settle(read(server.url(path), {}, during));
    // Cancelling before the request has arrived would only repeat the case above; the wait makes
    // sure that it is in flight.
    ASSERT_TRUE(waitUntil([&] { return server.requests(path).size() == 1; }));
    during.cancel();
    EXPECT_TRUE(runTask(std::move(reading), std::chrono::seconds(4)).cancelled());
}

TEST_F(ReplyTargetTransportTest, NoAnswerIsATransportError)
{
    // Opened and closed again only to learn a port that was free a moment ago, so that connecting
    // to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();
    // With no response there is nothing to judge, so the error is the general transport case of
    // APIError and not a Failure.
    const auto error = runTask(settle(read(url))).errorAs<APIError>();
    ASSERT_TRUE(error.has_value());
    ASSERT_TRUE(error->as<APIError::Transport>());
    EXPECT_EQ(error->as<APIError::Transport>()->code, URLErrorCode::cannotConnectToHost);
}

} // namespace
} // namespace qelt::test
