#pragma once
// Pages of the call history from GET "/calls/history", the remembered first page, and
// the missed count.

#include "Api/AccountLifetime.h"
#include "CallHistory/CallLogEntry.h"
#include "Values/JSONValue.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

class APIClient;

struct CallsLogRepository {
    using Query = QMap<QString, QString>;
    static inline const QString historyPath = QStringLiteral("/calls/history");
    static inline const QString missedPath = QStringLiteral("/calls/missed");

    std::function<QCoro::Task<JSONValue>(QString path, Query query)> get;
    std::function<std::optional<JSONValue>()> savedFirstPage;
    // The account's scope the pages are for: an answer that comes after its end is dropped.
    AccountLifetime account = AccountLifetime::unended();

    // An empty query is remembered as the first page; the requests carry the account's
    // scope, so the client's checkpoint ends them with it.
    static CallsLogRepository fromAPI(APIClient& api, AccountLifetime account);

    std::optional<CallsLogPage> saved() const;
    QCoro::Task<CallsLogPage> history(std::optional<QString> before = std::nullopt,
                                      std::optional<int> limit = std::nullopt) const;
    QCoro::Task<qint64> missed() const;

    static Query historyQuery(const std::optional<QString>& before, const std::optional<int>& limit);
};

} // namespace qelt
