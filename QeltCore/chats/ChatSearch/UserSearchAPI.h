#pragma once
// The people search.

#include "Api/APIClient.h"
#include "Api/TaskContext.h"
#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <vector>

namespace qelt {

struct UserSearchAPI {
    APIClient& api;

    static APIRequest request(const QString& query);
    // GET "/users/search?q=<text>", 20 s; the people in the server's order. An answer
    // that is not an array finds nobody.
    QCoro::Task<std::vector<UserSearchResult>> search(QString query, TaskContext ctx = {}) const;
};

} // namespace qelt
