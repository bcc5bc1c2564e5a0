#pragma once
// Plays voice messages one at a time and moves on to the next voice message of the same
// chat. It owns no sound: the application's player loads what it is told, reports what
// happened with the token of its attempt, and reports carrying an older token change
// nothing. Main thread; callbacks run synchronously and may call back in.

#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Chats/VoiceChain.h"
#include "Chats/VoicePlayback.h"
#include "Media/VoicePlaybackSpeed.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qelt {

class VoiceListeningStore;

struct VoicePlaybackItem069 {
    VoiceIdentity identity;
    Attachment attachment;
    ChatRoute route;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatarURL;
    // Someone else's message already on the server: its listened mark may be sent.
    bool canReportListening = false;
    friend bool operator==(const VoicePlaybackItem069&, const VoicePlaybackItem069&) = default;
};

struct VoicePlaybackSnapshot069 {
    enum class Phase { buffering, playing, paused };
    VoicePlaybackItem069 item;
    qint64 token = 0;
    Phase phase = Phase::buffering;
    qint64 positionMs = 0;
    std::optional<qint64> durationMs;
    VoicePlaybackSpeed speed = VoicePlaybackSpeed::normal;
    // 0...1; 0 without a positive duration.
    double progress() const;
    friend bool operator==(const VoicePlaybackSnapshot069&, const VoicePlaybackSnapshot069&) = default;
};

struct VoicePlaybackRules {
    // Clamped to 0...1; not finite gives 0.
    static double fraction(double value);
    static qint64 seekPositionMs(double fraction, qint64 durationMs);
    // The playing message shows its position, the others their length.
    static qint64 shownMs(bool isActive, qint64 positionMs, qint64 durationMs);
};

class VoicePlaybackCoordinator069 {
public:
    using Snapshot = VoicePlaybackSnapshot069;
    using Item = VoicePlaybackItem069;

    explicit VoicePlaybackCoordinator069(VoicePlaybackSpeed speed, VoiceListeningStore* listeningStore = nullptr);

    const std::optional<QString>& accountId() const { return m_accountId; }
    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    VoicePlaybackSpeed speed() const { return m_speed; }

    std::function<void(const std::optional<Snapshot>&)> onChange;
    std::function<void(const Item&)> onActualStart;

    // Empty counts as none; another account ends the playback.
    void setAccount(const std::optional<QString>& accountId);
    void close();
    // The item the player loads, or none when the message cannot play here.
    std::optional<Item> begin(const VoiceIdentity& identity, const ChatRoute& route,
                              std::span<const ChatMessage> messages);
    void refresh(const QString& accountId, const QString& chatId, std::span<const ChatMessage> messages);
    // The item on its first sound only.
    std::optional<Item> didStart(qint64 token);
    void pause();
    std::optional<Item> resume();
    // The caller stores the preference.
    void setSpeed(VoicePlaybackSpeed speed);
    void updateProgress(qint64 token, qint64 positionMs, std::optional<qint64> durationMs);
    void seek(double fraction);
    VoiceChain::Advance naturalEnd(qint64 token);
    void fail(qint64 token);

private:
    void publish(std::optional<Snapshot> snapshot);
    Item itemOf(const VoiceIdentity& identity, const Attachment& attachment, const ChatRoute& route,
                const ChatMessage& message) const;
    bool accountIs(const QString& accountId) const { return m_accountId && *m_accountId == accountId; }

    VoicePlaybackSpeed m_speed;
    VoiceListeningStore* m_listeningStore;
    std::optional<QString> m_accountId;
    std::optional<Snapshot> m_snapshot;
    VoiceChain m_chain;
    std::vector<ChatMessage> m_rows;
    std::optional<ChatRoute> m_sourceRoute;
    bool m_hasChain = false;
    bool m_currentStarted = false;
    bool m_allowAdvance = true;
};

} // namespace qelt
