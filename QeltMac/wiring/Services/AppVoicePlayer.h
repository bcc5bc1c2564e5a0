#pragma once
// One account's voice player as the container and the views reach it: made at the
// sign-in, ended with the account, the listened marks going to the server, the voice bar
// and each chat pane's voice bubbles reading it and driving it. The speed is kept in the
// local settings.

#include "MainView/GlobalVoiceBar.h"
#include "Media/VoiceOutput.h"
#include "ChatAttachments/VoicePlayer.h"
#include "Services/ServicePorts.h"

#include <QtCore/QPointer>

#include <memory>

namespace qelt {

class ChatPaneRoom;
class FeedVoicePlayer;
class LocalSettings;
class UserDefaults;
class VoiceListeningStore;

class AppVoicePlayer final : public GlobalVoicePlayer, public VoicePlayerPort {
    Q_OBJECT
public:
    // The output is the system's sound, and the media controls the desktop's, unless a
    // test gives others.
    AppVoicePlayer(UserDefaults& defaults, std::unique_ptr<VoiceOutput> output = {}, QObject* parent = nullptr,
                   VoiceNowPlayingPorts069 nowPlaying = VoiceNowPlayingPorts069::system());
    ~AppVoicePlayer() override;

    VoicePlayer& player() { return *m_player; }

    // VoicePlayerPort
    void setAccount(std::optional<QString> userId) override;
    QMetaObject::Connection subscribeListened(QObject* context, std::function<void(const VoiceIdentity&)> handler) override;
    GlobalVoicePlayer* bar() override { return this; }
    FeedVoicePlayer* feedPlayer(const ChatRoute& route, ChatPaneRoom& room) override;
    void setMediaFiles(MediaFiles* files) override { m_player->setMediaFiles(files); }
    void setCallActive(std::function<bool()> active) override { m_player->setCallActive(std::move(active)); }
    void stop() override { m_player->stop(); }

    // GlobalVoicePlayer
    std::optional<VoiceNowPlaying> nowPlaying() const override { return m_player->nowPlaying(); }
    std::optional<VoicePlaybackOrigin069> origin() const override { return m_player->origin(); }
    VoicePlaybackSpeed speed() const override { return m_player->speed(); }
    bool hasSource() const override { return m_player->hasSource(); }
    void pause() override { m_player->pause(); }
    void resume() override { m_player->resume(); }
    void setSpeed(VoicePlaybackSpeed speed) override { m_player->setSpeed(speed); }

private:
    std::unique_ptr<LocalSettings> m_settings;
    std::unique_ptr<VoiceListeningStore> m_listening;
    std::unique_ptr<VoicePlayer> m_player;
};

} // namespace qelt
