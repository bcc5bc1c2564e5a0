#pragma once
// What the fake server's installation registrations saw: its log entries of a kind
// ("register", "retire") and the registrations it holds.

#include "Api/APIClient.h"
#include "Harness/TestTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qelt::test {

inline QJsonObject installationsLog(APIClient& client)
{
    const APIRequest request(HTTPMethod::Get, QStringLiteral("/__installations/log"), {}, APIRequest::Body::none(),
                             false);
    return QJsonDocument::fromJson(runTask(client.transport().send(request)).data()).object();
}

inline QJsonArray installationEntries(APIClient& client, const QString& kind)
{
    QJsonArray out;
    for (const QJsonValue& e : installationsLog(client)[QStringLiteral("log")].toArray())
        if (e[QStringLiteral("kind")].toString() == kind)
            out.append(e);
    return out;
}

} // namespace qelt::test
