#pragma once
// The voice message that plays, as the desktop's media controls show it (MPRIS2 on the
// session bus), and their commands routed back to the player. The handlers belong to
// the message that played when they were installed: once the player moves on or clears,
// a late command of the earlier message is refused and never reaches it. Main thread.

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

struct VoiceRemoteAction069 {
    enum class Kind { seek, play, pause, toggle, stop };
    Kind kind = Kind::play;
    double seconds = 0; // seek only
    friend bool operator==(const VoiceRemoteAction069&, const VoiceRemoteAction069&) = default;
};

// What the controls show of the playing message.
struct VoiceNowPlayingInfo {
    static inline const QString voiceTitle = QStringLiteral("Голосовое сообщение");
    QString title = voiceTitle;
    QString album;
    std::optional<QString> artist;
    double elapsedSeconds = 0;
    // 0 while paused or buffering.
    double rate = 0;
    double defaultRate = 1;
    std::optional<double> durationSeconds;
    bool isLiveStream = false;
    friend bool operator==(const VoiceNowPlayingInfo&, const VoiceNowPlayingInfo&) = default;
};

struct VoiceNowPlayingPorts069 {
    using Handler = std::function<bool(const VoiceRemoteAction069&)>;
    // Replaces what the controls show; none removes it.
    std::function<void(const std::optional<VoiceNowPlayingInfo>&)> write;
    // Routes the controls' commands to the handler; the answer unroutes exactly those.
    std::function<std::function<void()>(Handler)> install;

    // The desktop's controls: the MPRIS2 player "org.mpris.MediaPlayer2.qelt".
    static VoiceNowPlayingPorts069 system();
    // Nothing shown, nothing routed.
    static VoiceNowPlayingPorts069 none();
};

class VoiceNowPlaying069 {
public:
    VoiceNowPlaying069(VoiceNowPlayingPorts069 ports, VoiceNowPlayingPorts069::Handler command);
    // Unroutes the handlers; what was shown stays until something writes again.
    ~VoiceNowPlaying069();
    VoiceNowPlaying069(const VoiceNowPlaying069&) = delete;
    VoiceNowPlaying069& operator=(const VoiceNowPlaying069&) = delete;

    // The handlers belong to `lease` (installed anew for another one), then the info is written.
    void publish(const QString& lease, const VoiceNowPlayingInfo& info);
    void clear();

    const std::optional<QString>& lease() const;
    qint64 generation() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace qelt
