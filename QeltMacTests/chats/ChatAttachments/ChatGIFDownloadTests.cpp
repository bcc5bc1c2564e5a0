// The GIF cache's own download, against the fake server.

#include "ChatAttachments/ChatGIFMedia116.h"

#include "../../foundation/Media/GIFFixture.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtNetwork/QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using Failure = ChatGIFDecoder116::Failure;

namespace {
std::optional<Failure> downloadFailure(QNetworkAccessManager& network, const QUrl& url)
{
    try {
        runTask(ChatGIFMedia116::download(&network, url));
    } catch (const ChatGIFDecoder116::Error& error) {
        return error.failure;
    }
    return std::nullopt;
}
} // namespace

TEST(ChatGIFDownload, FetchesWithinTheCapAndCallsEveryFailureInvalid)
{
    TestServer server;
    QNetworkAccessManager network;
    const QByteArray bytes = gif(2, 2, {GIFFrame{2, 2, 10, 1}});
    server.force(QStringLiteral("/uploads/a.gif"), TestServer::Answer(200, bytes, {{QStringLiteral("Content-Type"), QStringLiteral("image/gif")}}));
    EXPECT_EQ(runTask(ChatGIFMedia116::download(&network, server.url(QStringLiteral("/uploads/a.gif")))), bytes);

    server.force(QStringLiteral("/uploads/big.gif"),
                 TestServer::Answer(200, paddedTo(bytes, ChatGIFDecoder116::maxInputBytes + 1)));
    EXPECT_EQ(downloadFailure(network, server.url(QStringLiteral("/uploads/big.gif"))), Failure::invalid);
    server.force(QStringLiteral("/uploads/exact.gif"),
                 TestServer::Answer(200, paddedTo(bytes, ChatGIFDecoder116::maxInputBytes)));
    EXPECT_EQ(downloadFailure(network, server.url(QStringLiteral("/uploads/exact.gif"))), std::nullopt);
    EXPECT_EQ(downloadFailure(network, server.url(QStringLiteral("/uploads/none.gif"))), Failure::invalid);
    EXPECT_EQ(downloadFailure(network, QUrl(QStringLiteral("http://127.0.0.1:1/uploads/a.gif"))), Failure::invalid);
}

TEST(ChatGIFDownload, AMissFetchesDecodesAndCachesThroughTheDefaultDownload)
{
    TestServer server;
    QNetworkAccessManager network;
    const QByteArray bytes = gif(3, 3, {GIFFrame{3, 3, 10, 1}, GIFFrame{3, 3, 20, 2}});
    server.force(QStringLiteral("/uploads/b.gif"), TestServer::Answer(200, bytes, {}, 0, {}, 1));
    ChatGIFMedia116 media([](const APIRequestSession&) { return true; }, {}, nullptr, &network);
    APIRequestSession session;
    session.scope.user = QStringLiteral("u1");
    const ChatGIFMedia116::Key key{session, server.url(QStringLiteral("/uploads/b.gif")), false};
    const auto decoded = runTask(media.media(key, QUuid::createUuid(), [] { return true; }));
    EXPECT_EQ(decoded.frames.size(), 2);
    EXPECT_EQ(decoded.delays, (QList<double>{0.1, 0.2}));
    EXPECT_TRUE(media.holds(key));
    // The second view is served from memory; the server would answer 404 now.
    EXPECT_EQ(runTask(media.media(key, QUuid::createUuid(), [] { return true; })).frames.size(), 2);
}
