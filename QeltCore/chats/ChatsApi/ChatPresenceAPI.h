#pragma once
// A peer's presence and its remembered copy.

#include "ChatsApi/ChatsFrame.h"
#include "ChatsApi/PeerPresence.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatPresenceAPI {
public:

    explicit ChatPresenceAPI(ChatsFrame& frame) : m_frame(frame) {}

    QCoro::Task<std::optional<PeerPresence>> presence(QString userId, TaskContext ctx = {});
    // Strictly validated, never remembered.
    QCoro::Task<std::optional<PeerPresence>> freshPresence(QString userId, TaskContext ctx = {});
    // Neither fails: an id that makes no path reads nothing and stores nothing.
    std::optional<PeerPresence> rememberedPresence(const QString& userId, const TaskContext& ctx = {});
    void rememberPresence(const QString& userId, const PeerPresence& presence, const TaskContext& ctx = {});

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
