#pragma once
// The thin bar across the top of the main window while a voice message plays whose
// chat is not the one open in the chats: pause or resume it, change its speed, close
// the player, or go to the chat it came from. It keeps nothing of its own: it follows
// the voice player, the window's state and the contacts' names.

#include "Chats/VoicePlayback.h"
#include "MainState/MainState.h"
#include "Media/VoicePlaybackSpeed.h"

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class ElidedLabel;
class IconButton;
class UserAvatar;

// The application's one voice player as the bar sees it.
class GlobalVoicePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<VoiceNowPlaying> nowPlaying() const = 0;
    virtual std::optional<VoicePlaybackOrigin069> origin() const = 0;
    virtual VoicePlaybackSpeed speed() const = 0;
    // Whether an item was started that `resume` can go on with.
    virtual bool hasSource() const = 0;
    virtual void pause() = 0;
    // Plays the current item on from where it is.
    virtual void resume() = 0;
    // Stored for later messages too.
    virtual void setSpeed(VoicePlaybackSpeed speed) = 0;
    // Ends playback: no item and no origin any more.
    virtual void stop() = 0;

Q_SIGNALS:
    // Any published value changed.
    void changed();
};

class GlobalVoiceBar : public QWidget {
    Q_OBJECT
public:
    // Play and close stand in frames of this side.
    static constexpr int kButtonSide = 32;
    // The progress line under the row.
    static constexpr int kProgressLine = 2;

    // A saved contact's name for a user, or the fallback.
    using NameLookup = std::function<QString(const std::optional<QString>& userId, const QString& fallback)>;

    GlobalVoiceBar(GlobalVoicePlayer& player, MainState& state, QWidget* parent = nullptr);

    // Shown only with an origin and an item, and not while that chat is open in the chats.
    static bool shows(const std::optional<VoicePlaybackOrigin069>& origin,
                      const std::optional<VoiceNowPlaying>& nowPlaying, const std::optional<ChatRoute>& openChat,
                      MainState::Section section);
    // "1×", "1,5×", "2×".
    static QString speedTitle(VoicePlaybackSpeed speed);
    // normal → 1.5 → 2 → normal.
    static VoicePlaybackSpeed nextSpeed(VoicePlaybackSpeed speed);
    // The total of the progress: the duration, at least 1, or 1 without one.
    static qint64 progressTotal(const std::optional<qint64>& durationMs);

    void setNames(NameLookup names);
    // Redraws from the player, the state and the names as they are now.
    void refresh();

    void togglePlayback();
    void openChat();
    void close();

    IconButton* playButton() const { return m_play; }
    QPushButton* senderButton() const { return m_sender; }
    ElidedLabel* senderName() const { return m_name; }
    QLabel* timeLabel() const { return m_time; }
    QPushButton* speedButton() const { return m_speed; }
    IconButton* closeButton() const { return m_close; }
    // The fraction the progress line shows.
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void fitHeight();

    GlobalVoicePlayer& m_player;
    MainState& m_state;
    NameLookup m_names;
    IconButton* m_play = nullptr;
    QPushButton* m_sender = nullptr;
    UserAvatar* m_avatar = nullptr;
    ElidedLabel* m_name = nullptr;
    QLabel* m_mic = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_speed = nullptr;
    IconButton* m_close = nullptr;
    double m_progress = 0;
    std::optional<QString> m_avatarFor;
    QFont m_digits;
    bool m_shown = false;
};

} // namespace qelt
