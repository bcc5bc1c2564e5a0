#pragma once
// The stories protocol's reads of the versioned contract, each checked against
// the session it was asked for before it goes to the API client.

#include "Api/APIClient.h"
#include "Stories/StoryMediaTransport114.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class StoriesAPI114 {
public:
    explicit StoriesAPI114(APIClient& api) : api(&api), configuration(StoryMediaTransport114::ephemeral()) {}

    APIClient* api;
    // A fresh network manager for every call.
    StoryMediaTransport114::Configuration configuration;

    // Each throws CancellationError when the task is cancelled, the session is not
    // current or its user is not an identifier of [A-Za-z0-9_-]{1,191}; otherwise
    // what the read throws.
    QCoro::Task<JSONValue> capabilities(APIRequestSession expectedSession, TaskContext ctx = {});
    QCoro::Task<JSONValue> contactSource(APIRequestSession expectedSession, TaskContext ctx = {});
    QCoro::Task<JSONValue> stories(QString authorID, APIRequestSession expectedSession, TaskContext ctx = {});
    QCoro::Task<JSONValue> feed(std::optional<QString> scope, std::optional<QString> cursor, std::optional<int> limit,
                                APIRequestSession expectedSession, TaskContext ctx = {});

private:
    QCoro::Task<JSONValue> read(QString path, QMap<QString, QString> query, APIRequestSession expectedSession,
                                TaskContext ctx);
};

} // namespace qelt
