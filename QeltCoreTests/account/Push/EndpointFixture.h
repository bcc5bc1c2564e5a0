#pragma once
// The client over the fake server, plus what the feature endpoints saw and a
// way to sign in a user the server does not know.

#include "Api/ClientFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qelt::test {

inline QString tokenSegment(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

inline QString jwt(const QByteArray& header, const QByteArray& payload, const QString& signature = "c2ln")
{
    return tokenSegment(header) + "." + tokenSegment(payload) + "." + signature;
}

// An access token naming the owner and the server-side sign-in session.
inline QString tokenFor(const QString& sub, const QString& sid)
{
    return jwt(R"({"alg":"HS256","typ":"JWT"})",
               QJsonDocument(QJsonObject{{"sub", sub}, {"sid", sid}}).toJson(QJsonDocument::Compact));
}

class EndpointTest : public ClientTest {
protected:
    // The feature endpoints' log, optionally of one kind ("stories", "upload", "match", ...).
    QJsonArray featureLog(const QString& kind = {})
    {
        const APIRequest request(HTTPMethod::Get, QStringLiteral("/__features/log"), {}, APIRequest::Body::none(),
                                 false);
        const APIResponse response = runTask(client->transport().send(request));
        const QJsonArray all = QJsonDocument::fromJson(response.data()).object()[QStringLiteral("entries")].toArray();
        if (kind.isEmpty())
            return all;
        QJsonArray out;
        for (const auto& entry : all) {
            if (entry.toObject()[QStringLiteral("kind")].toString() == kind)
                out.append(entry);
        }
        return out;
    }

    // A sign-in with a token of our own choosing for a cache user of our own choosing.
    void signInAs(const QString& user, const QString& access)
    {
        tokens.save(access, QStringLiteral("refresh-") + user);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(access)));
    }
};

// An answer with the headers every stories answer needs, then `extra` (which
// replaces a header of the same name; an empty value drops it).
inline TestServer::Answer storyAnswer(int status, QByteArray body,
                                      QList<std::pair<QString, QString>> extra = {}, int delayMs = 0)
{
    QList<std::pair<QString, QString>> headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                               {QStringLiteral("Cache-Control"), QStringLiteral("private, no-store")},
                                               {QStringLiteral("Vary"), QStringLiteral("Authorization")}};
    for (const auto& [name, value] : extra) {
        headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (!value.isEmpty())
            headers.append({name, value});
    }
    TestServer::Answer a(status, std::move(body), headers, delayMs);
    return a;
}

// A JSON document of exactly `size` bytes (at least 10).
inline QByteArray jsonOfSize(qsizetype size)
{
    return "{\"p\":\"" + QByteArray(size - 8, 'x') + "\"}";
}

} // namespace qelt::test
