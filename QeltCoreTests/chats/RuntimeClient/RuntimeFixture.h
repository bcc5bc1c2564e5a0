/*
 * Each test gets a runtime bound to account u1, whose requests go to the fake server through the
 * signed-in client. Tests steer that server with control requests, act on the runtime, then
 * compare its results with the server's log and recorded requests. The control requests bypass the
 * runtime, so they leave its own state alone. Time is a plain field that a test advances by hand.
 */
#pragma once
// The runtime client over the fake server (its live ports on a signed-in client)
// with a private spool, and files of chosen sizes with known content.

#include "Api/ClientFixture.h"
#include "RuntimeClient/RuntimeClient071.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qelt::test {

// `size` bytes of a repeating pattern that differs per file.
inline QByteArray patternBytes(qint64 size, char seed = 'a')
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The step of 7 modulo 23 repeats every 23 bytes, and i / 4099 shifts the pattern by one every
    // 4099 bytes, so misplaced chunks tend to change the hash. With seed 'a', byte 1 is 'h' and
    // byte 4 is 'f' (28 % 23 = 5).
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7 + i / 4099) % 23);
    return bytes;
}

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    // A failed open marks the test failed but still returns the path. The destructor closes the
    // file, so its content is flushed before the caller reads it.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class RuntimeServerTest : public ClientTest {
protected:
    explicit RuntimeServerTest(std::optional<TestServer::TLS> tls = std::nullopt) : ClientTest(std::move(tls)) {}

    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        spool = folder.filePath(QStringLiteral("cache_json/mac-runtime071"));
        runtime = std::make_unique<RuntimeClient071>(RuntimeClient071::livePorts(*client), spool, 7,
                                                     [this] { return clock; });
        runtime->setAccount(QStringLiteral("u1"));
    }
    void TearDown() override { runtime.reset(); }

    void control(const QString& name, const QJsonObject& body)
    {
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__runtime/") + name, {},
                                 APIRequest::Body::json(JSONValue::fromData(QJsonDocument(body).toJson())), false);
        runTask(client->transport().send(request));
    }
    QJsonObject runtimeLog()
    {
        const APIRequest request(HTTPMethod::Get, QStringLiteral("/__runtime/log"), {}, APIRequest::Body::none(),
                                 false);
        return QJsonDocument::fromJson(runTask(client->transport().send(request)).data()).object();
    }
    // Changes only what the server will answer; runtime->flags() stays as it was until the runtime
    // asks again.
    void features(bool uploads, bool diagnostics)
    {
        control(QStringLiteral("features"),
                QJsonObject{{"schema", 1},
                            {"flags", QJsonObject{{"resumable_upload_v1", uploads}, {"diagnostics_v1", diagnostics}}}});
    }
    // `after` lets that many matching requests through first: refuseChunk with 1 and 30 accepts 30
    // chunks and refuses the next.
    void fault(const QString& kind, int times = 1, int after = 0)
    {
        control(QStringLiteral("fault"), QJsonObject{{"kind", kind}, {"times", times}, {"after", after}});
    }
    QCoro::Task<JSONValue> upload(const QString& file, CancelToken cancel = CancelToken(),
                                  APIRequest::Progress progress = {})
    {
        return runtime->upload(QStringLiteral("/chats/upload"), file, std::nullopt, std::nullopt, std::move(progress),
                               TaskContext(std::nullopt, std::move(cancel)));
    }
    // Hidden and system entries are listed too, so an empty result really means no file was left
    // behind.
    QStringList spoolFiles() const { return QDir(spool).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    int count(const QString& path, const QString& method)
    {
        int n = 0;
        for (const QJsonValue& r : server->requests(QStringLiteral("/api") + path))
            n += r[QStringLiteral("method")].toString() == method;
        return n;
    }

    // The runtime's clock callback reads this on every call, so adding 60 moves its time on by a
    // minute.
    double clock = 100;
    QString spool;
    std::unique_ptr<RuntimeClient071> runtime;
};

} // namespace qelt::test
