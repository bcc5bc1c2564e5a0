#pragma once
// The pinned messages of a chat and their remembered list.

#include "ChatsApi/ChatsFrame.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatPinsAPI {
public:

    explicit ChatPinsAPI(ChatsFrame& frame) : m_frame(frame) {}

    QCoro::Task<JSONValue> pinnedMessages(QString chatId, TaskContext ctx = {});
    std::optional<JSONValue> rememberedPins(const QString& chatId, const TaskContext& ctx = {});
    void rememberPins(const QString& chatId, const JSONValue& pins, const TaskContext& ctx = {});
    void invalidatePinsAfterClear121(const QString& chatId, const APIRequestSession& session,
                                     const TaskContext& ctx = {});
    QCoro::Task<std::optional<JSONValue>> pinMessage(QString chatId, QString messageId, qint64 hours,
                                                     TaskContext ctx = {});
    QCoro::Task<std::optional<JSONValue>> unpinMessage(QString chatId, QString messageId,
                                                       TaskContext ctx = {});

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
