#pragma once
// Stand-ins for the neighbours that are not built yet: each does nothing and
// answers "nothing known". The container uses them until the real one is given.

#include "Services/ServicePorts.h"

namespace qelt {

class PlaceholderChatList final : public ChatListPort {
public:
    void setMyIdSource(std::function<std::optional<QString>()> myId) override { m_myId = std::move(myId); }
    std::optional<QString> myId() const override { return m_myId ? m_myId() : std::nullopt; }
    void refreshSoon() override {}
    QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> warmInbox() override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    void reset() override {}
    const std::vector<ChatSummary>& chats() const override { return m_none; }
    std::optional<qint64> appBadgeCount() const override { return std::nullopt; }

private:
    std::function<std::optional<QString>()> m_myId;
    const std::vector<ChatSummary> m_none;
};

struct PlaceholderVoicePlayer final : VoicePlayerPort {
    void setAccount(std::optional<QString>) override {}
    QMetaObject::Connection subscribeListened(QObject*, std::function<void(const VoiceIdentity&)>) override
    {
        return {};
    }
};
// No push service reaches a Linux desktop: there is no device to register or remove.
struct PlaceholderNotifier final : DesktopNotifierPort {
    void attach(DesktopNotifierServices) override {}
    QCoro::Task<void> unregisterPushDevice() override { co_return; }
    void registerForRemoteNotifications() override {}
};
struct PlaceholderCallCenter final : CallCenterPort {
    bool hasActiveCall() const override { return false; }
    void leaveAll() override {}
    void closeAllWindows() override {}
};
struct PlaceholderMainState final : MainStatePort {
    void reset() override {}
};
struct PlaceholderMediaViewer final : MediaViewerPort {
    void close() override {}
};
struct PlaceholderBadge final : LauncherBadgePort {
    void setCount(qint64) override {}
};
struct PlaceholderMediaDownloads final : MediaDownloadsPort {
    void start() override {}
    void setForeground(bool) override {}
    void handleIncoming(const std::vector<ChatMessage>&, const APIRequestSession&) override {}
};

} // namespace qelt
