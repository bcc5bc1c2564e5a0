#pragma once
// Members, common groups and group avatars.

#include "ChatsApi/ChatsFrame.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatMembersAPI {
public:
    using Progress = ChatsFrame::Progress;

    explicit ChatMembersAPI(ChatsFrame& frame) : m_frame(frame) {}

    QCoro::Task<ChatMembers> members(QString chatId, TaskContext ctx = {});
    std::optional<ChatMembers> rememberedMembers(const QString& chatId, const TaskContext& ctx = {});
    QCoro::Task<std::vector<CommonGroup>> commonGroups(QString userId, TaskContext ctx = {});
    std::optional<std::vector<CommonGroup>> rememberedCommonGroups(const QString& userId, const TaskContext& ctx = {});
    std::optional<ChatAvatarUpdate> rememberedAvatar(const QString& chatId, const TaskContext& ctx = {});
    // Kept beside the cache's limit: every list load remembers each chat's avatar, and a
    // list longer than the limit would otherwise evict every other answer at each start.
    void rememberAvatar(const ChatAvatarUpdate& update);
    // An avatar entry's file as a build before the cache's markers wrote it: the key is made
    // again from the chat id the name shows, and only the very same name counts.
    static bool isEarlierAvatarFile(QStringView fileName);
    // The new avatar address.
    QCoro::Task<QString> uploadGroupAvatar(QString chatId, QString path, Progress progress = {},
                                           TaskContext ctx = {});
    QCoro::Task<void> addMembers(QString chatId, QStringList userIds, TaskContext ctx = {});

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
