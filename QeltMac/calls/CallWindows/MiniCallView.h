#pragma once
// What keeps a minimised call within reach: the mini call panel's content (the remote
// video when there is one, the title and state, back / microphone / hang up) and the
// strip across the top of the main window (shown while the call is minimised and the
// return style is the banner). Main thread only.

#include "CallMedia/CallScreenState.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace qelt {

class CallAvatarWidget;
struct CallReturnBarState;
struct FloatingCallActions;

class CallReturnState;
class LocalSettingsPort;
class CallVideoView;

// A round control of 34 points: the tint when given, else light while active.
class CallRoundButton final : public QAbstractButton {
public:
    CallRoundButton(QString symbol, std::optional<QColor> tint, const QString& text, QWidget* parent = nullptr);
    void setActive(bool active);
    bool active() const { return m_active; }
    QColor fillColor() const;
    QColor symbolColor() const;
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QString m_symbol;
    const std::optional<QColor> m_tint;
    bool m_active = false;
};

class MiniCallView final : public QWidget {
    Q_OBJECT
public:
    // `videoViews` makes the video view; without them the video shows a placeholder.
    MiniCallView(CallScreenState& call, std::optional<QString> avatarUrl,
                 std::function<std::optional<QString>()> videoPeer, std::function<void()> onReturn,
                 std::function<void()> onEnd, CallVideoViews* videoViews = nullptr, QWidget* parent = nullptr);

    static inline const QString returnHelp = QStringLiteral("Вернуться к звонку");
    static constexpr QSize videoSize{300, 170};

    bool held() const;
    // What the panel's buttons may do now.
    FloatingCallActions actions() const;
    QString titleText() const;
    QString stateText() const;
    bool showsVideo() const;
    QWidget* videoSurface() const { return m_video; }
    QWidget* dragArea() const { return m_drag; }
    CallRoundButton* micButton() const { return m_mic; }
    CallRoundButton* endButton() const { return m_end; }
    QAbstractButton* returnButton() const { return m_return; }
    // The call's avatar: its picture, else the initials of the call's title.
    CallAvatarWidget* avatar() const { return m_avatar; }
    QColor backgroundColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshState();

    CallScreenState& m_call;
    const std::optional<QString> m_avatarUrl;
    const std::function<std::optional<QString>()> m_videoPeer;
    const std::function<void()> m_onReturn;
    CallVideoViews* const m_videoViews;
    QWidget* m_drag = nullptr;
    QWidget* m_video = nullptr;
    CallVideoView* m_trackView = nullptr;
    CallAvatarWidget* m_avatar = nullptr;
    QAbstractButton* m_return = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    CallRoundButton* m_mic = nullptr;
    CallRoundButton* m_end = nullptr;
    QTimer m_tick;
};

class CallReturnBar final : public QWidget {
    Q_OBJECT
public:
    // `now` reads the clock the elapsed time is counted on.
    CallReturnBar(CallReturnState& state, LocalSettingsPort& settings, std::function<Date()> now,
                  QWidget* parent = nullptr);

    static inline const QString returnText = QStringLiteral("Идёт звонок — вернуться");
    static inline const QString heldReturnText = QStringLiteral("Звонок на удержании — вернуться");
    static inline const QString endHelp = QStringLiteral("Завершить текущий звонок");

    // What the bar tells of the running call now.
    CallReturnBarState content() const;
    // Shown only while the call is minimised under the banner style.
    bool shown() const;
    QString returnLabel() const;
    QString titleLabel() const;
    // Empty before the talk starts.
    QString elapsedLabel() const;
    QAbstractButton* micButton() const { return m_mic; }
    QAbstractButton* returnButton() const { return m_return; }
    QAbstractButton* endButton() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshElapsed();

    CallReturnState& m_state;
    LocalSettingsPort& m_settings;
    const std::function<Date()> m_now;
    QAbstractButton* m_mic = nullptr;
    QAbstractButton* m_return = nullptr;
    QAbstractButton* m_end = nullptr;
    QWidget* m_symbol = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_elapsed = nullptr;
    QTimer m_tick;
};

} // namespace qelt
