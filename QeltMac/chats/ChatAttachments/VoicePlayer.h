#pragma once
// The application's one voice-message player: the playback coordinator decides what
// plays, this loads it (the file through the media files, decoded on the
// "voice-decode" worker), sends it to the output at the chosen speed and reports back
// what the output did. Voice bubbles and the voice bar read what it publishes.
// Main thread.

#include "Chats/VoicePlaybackCoordinator069.h"
#include "Chats/VoicePlayback.h"
#include "Media/VoiceDecoder.h"
#include "Media/VoiceNowPlaying069.h"
#include "Media/VoicePlaybackSpeed.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace qelt {

class MediaFiles;
class VoiceListeningStore;
class VoiceOutput;

class VoicePlayer final : public QObject {
    Q_OBJECT
public:
    // The local file of a message's address (downloaded first when needed).
    using FileSource = std::function<QCoro::Task<QString>(QString address)>;
    // Decodes on a worker; tests hand in their own.
    using Decode = std::function<QCoro::Task<DecodedVoice>(QString path)>;

    using State = VoicePlaybackState;

    // The desktop's media controls show the playing message through `nowPlaying`.
    VoicePlayer(std::unique_ptr<VoiceOutput> output, VoicePlaybackSpeed speed, VoiceListeningStore* listening,
                QObject* parent = nullptr, VoiceNowPlayingPorts069 nowPlaying = VoiceNowPlayingPorts069::none());
    ~VoicePlayer() override;

    void setFileSource(FileSource files) { m_files = std::move(files); }
    // Reads voice files through the media files and shows their downloads; none: no files.
    void setMediaFiles(MediaFiles* files);
    void setDecode(Decode decode) { m_decode = std::move(decode); }
    // Called with the chosen speed to keep it for later messages.
    void setSpeedStore(std::function<void(VoicePlaybackSpeed)> store) { m_storeSpeed = std::move(store); }
    // Whether a call holds the sound now: a message asked to play meanwhile pauses, and
    // is never marked failed for it.
    void setCallActive(std::function<bool()> active) { m_callActive = std::move(active); }

    void setAccount(const std::optional<QString>& accountId);
    // Plays the message's voice attachment, or pauses it when it is the one playing.
    void toggle(const VoiceIdentity& identity, const ChatRoute& route, std::span<const ChatMessage> messages);
    // Moves the playing message; another message starts at that fraction.
    void seek(const VoiceIdentity& identity, double fraction, const ChatRoute& route,
              std::span<const ChatMessage> messages);
    void refresh(const QString& accountId, const QString& chatId, std::span<const ChatMessage> messages);
    void pause();
    void resume();
    void setSpeed(VoicePlaybackSpeed speed);
    void stop();

    std::optional<VoiceNowPlaying> nowPlaying() const;
    std::optional<VoicePlaybackOrigin069> origin() const;
    VoicePlaybackSpeed speed() const { return m_coordinator.speed(); }
    bool hasSource() const { return m_coordinator.snapshot().has_value(); }
    const std::optional<QString>& failedKey() const { return m_failedKey; }
    // What a bubble of that key shows; `knownMs` is its attachment's duration.
    State state(const QString& key, std::optional<qint64> knownMs) const;
    // A command of the media controls for the loaded message; false without one, or for a
    // position it cannot apply.
    bool handleRemoteAction(const VoiceRemoteAction069& action);
    // What the media controls show now; none without a loaded message.
    std::optional<VoiceNowPlayingInfo> nowPlayingInfo() const;

Q_SIGNALS:
    void changed();
    // Someone else's sent message sounded for the first time here.
    void listened(const VoiceIdentity& identity);

private:
    void load(const VoicePlaybackItem069& item);
    QCoro::Task<void> loadTask(VoicePlaybackItem069 item, qint64 token);
    void failCurrent(qint64 token, const QString& key);
    void started();
    void progressed(qint64 positionMs);
    void finished();
    void updateNowPlayingInfo();
    void setFailedKey(std::optional<QString> key);

    std::unique_ptr<VoiceOutput> m_output;
    VoicePlaybackCoordinator069 m_coordinator;
    FileSource m_files;
    Decode m_decode;
    std::function<void(VoicePlaybackSpeed)> m_storeSpeed;
    std::function<bool()> m_callActive;
    bool callHoldsSound() const { return m_callActive && m_callActive(); }
    // The output plays the attempt of this token.
    std::optional<qint64> m_outputToken;
    // The last decoded message, so that a resume or a seek does not decode again.
    QString m_decodedURL;
    std::shared_ptr<const std::vector<float>> m_decoded;
    std::optional<QString> m_failedKey;
    std::optional<double> m_pendingSeek;
    QMetaObject::Connection m_filesProgress;
    // The address being downloaded for the current attempt, and how far it has got.
    std::function<std::optional<QUrl>(const QString&)> m_loadingAddress;
    std::optional<QUrl> m_loading;
    std::optional<double> m_loadFraction;
    std::unique_ptr<VoiceNowPlaying069> m_remote;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qelt
