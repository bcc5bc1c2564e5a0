/*
 * Puts one VoicePlayer behind two faces: the account-wide player the voice bar reads, and an
 * adapter for each chat pane's bubbles. An adapter adds its route and the room's messages to
 * toggle and seek, and hands the player fresh messages when the room changes. The player's changed
 * signal is passed on through both faces, so the bar and the bubbles follow the same playback.
 */
#include "Services/AppVoicePlayer.h"

#include "ChatFeed/FeedVoicePlayer.h"
#include "ChatFeed/MessageAttachments.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/VoiceListeningStore.h"
#include "Media/VoiceOutput.h"
#include "ChatAttachments/VoiceSource.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

namespace qelt {

namespace {

// One chat pane's bubbles over the one player: the pane's route and the room's
// messages go with every request, and the room's changes follow the playing chat.
class PaneVoicePlayer final : public FeedVoicePlayer {
public:
    // The room is the QObject parent, so the adapter ends with it. The player and the listening
    // store are held by reference and must outlive any use of the adapter.
    PaneVoicePlayer(VoicePlayer& player, VoiceListeningStore& listening, ChatRoute route, ChatPaneRoom& room)
        : FeedVoicePlayer(&room)
        , m_player(player)
        , m_listening(listening)
        , m_route(std::move(route))
        , m_room(room)
    {
        connect(&player, &VoicePlayer::changed, this, &FeedVoicePlayer::changed);
        connect(&room, &ChatPaneRoom::messagesChanged, this, [this] {
            // Without a known user there is no refresh; the next messagesChanged tries again.
            if (const auto me = m_room.myId())
                m_player.refresh(*me, m_route.chatId, m_room.messages());
        });
    }

    VoicePlaybackState state(const QString& key, std::optional<qint64> knownMs) const override
    {
        return m_player.state(key, knownMs);
    }
    bool startedHere(const VoiceIdentity& identity) const override { return m_listening.contains(identity); }
    void toggle(const ChatMessage& message, std::size_t attachment) override
    {
        if (const auto identity = playable(message, attachment))
            m_player.toggle(*identity, m_route, m_room.messages());
    }
    void seek(const ChatMessage& message, std::size_t attachment, double fraction) override
    {
        if (const auto identity = playable(message, attachment))
            m_player.seek(*identity, fraction, m_route, m_room.messages());
    }
    // The speed belongs to the shared player, so a change from one pane holds for the others and
    // the bar.
    void cycleSpeed() override { m_player.setSpeed(nextSpeed(m_player.speed())); }

private:
    // The message's identity when its address makes a source the player opens; none
    // makes a click do nothing.
    std::optional<VoiceIdentity> playable(const ChatMessage& message, std::size_t attachment) const
    {
        auto identity = AttachmentRules::voiceIdentity(message, attachment, m_room.myId());
        // Keeps the index below in range: with two attachments, index 2 returns here.
        if (!identity || attachment >= message.attachments.size())
            return std::nullopt;
        const Attachment& a = message.attachments[attachment];
        // The source is built only as a test and dropped; the caller gets the identity alone.
        if (!VoiceSource::make(a.url, a.durationMs, identity))
            return std::nullopt;
        return identity;
    }

    VoicePlayer& m_player;
    VoiceListeningStore& m_listening;
    ChatRoute m_route;
    ChatPaneRoom& m_room;
};

} // namespace

AppVoicePlayer::AppVoicePlayer(UserDefaults& defaults, std::unique_ptr<VoiceOutput> output, QObject* parent,
                               VoiceNowPlayingPorts069 nowPlaying)
    : GlobalVoicePlayer(parent)
    , m_settings(std::make_unique<LocalSettings>(defaults))
    , m_listening(std::make_unique<VoiceListeningStore>(defaults))
{
    if (!output)
        output = std::make_unique<SinkVoiceOutput>();
    // The saved speed goes in through the constructor, before the store is set below, so starting
    // up does not depend on the store callback.
    m_player = std::make_unique<VoicePlayer>(std::move(output), m_settings->voicePlaybackSpeed(), m_listening.get(),
                                             nullptr, std::move(nowPlaying));
    LocalSettings* settings = m_settings.get();
    m_player->setSpeedStore([settings](VoicePlaybackSpeed speed) { settings->setVoicePlaybackSpeed(speed); });
    connect(m_player.get(), &VoicePlayer::changed, this, &GlobalVoicePlayer::changed);
}

// Members end in reverse order of declaration, so the player goes first, while the settings and
// the listening store it points to still exist.
AppVoicePlayer::~AppVoicePlayer() = default;

void AppVoicePlayer::setAccount(std::optional<QString> userId) { m_player->setAccount(userId); }

QMetaObject::Connection AppVoicePlayer::subscribeListened(QObject* context,
                                                          std::function<void(const VoiceIdentity&)> handler)
{
    // The connection ends with the context object, or earlier if the caller disconnects the
    // returned handle.
    return connect(m_player.get(), &VoicePlayer::listened, context, std::move(handler));
}

FeedVoicePlayer* AppVoicePlayer::feedPlayer(const ChatRoute& route, ChatPaneRoom& room)
{
    // Each call makes a new adapter owned by the room, so the caller must not take ownership of
    // it.
    return new PaneVoicePlayer(*m_player, *m_listening, route, room);
}

} // namespace qelt
