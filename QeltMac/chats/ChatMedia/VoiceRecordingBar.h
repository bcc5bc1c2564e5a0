#pragma once
// Shown instead of the composer's input while the chat records a voice message: the
// elapsed time, the live wave of the newest levels and the state over discard, pause
// or resume and send. Escape discards and Return sends while the chat's pane has the
// focus; leaving the application pauses the recording and coming back resumes nothing.
// Built from the chat's media controller alone; it follows the recorder itself.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QShortcut;

namespace qelt {

class ChatMediaController;
class IconButton;
class VoiceRecorder;

// The newest levels as bars, one every 4 points, the newest ending at the right edge.
class LiveWave final : public QWidget {
    Q_OBJECT
public:
    static constexpr double slot = 4, barWidth = 2.8, inset = 0.6, radius = 1.2;
    explicit LiveWave(QWidget* parent = nullptr);
    void setLevels(std::vector<double> levels);
    const std::vector<double>& levels() const { return m_levels; }
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }
    // The bars of `levels` in a canvas of `size`, left to right.
    static std::vector<QRectF> bars(const std::vector<double>& levels, QSizeF size);
    QSize sizeHint() const override { return {160, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_levels;
    QColor m_color;
};

class VoiceRecordingBar final : public QWidget {
    Q_OBJECT
public:
    // What a screen reader calls the discard and send buttons, which show no tip.
    static inline const QString cancelName = QStringLiteral("Отменить запись");
    static inline const QString sendName = QStringLiteral("Отправить");
    static inline const QString pauseTip = QStringLiteral("Приостановить запись");
    static inline const QString resumeTip = QStringLiteral("Продолжить запись");
    static inline const QString recordingText = QStringLiteral("Запись");
    static inline const QString pausedText = QStringLiteral("Пауза");
    static inline const QString resumeFailedToast = QStringLiteral("Не удалось продолжить запись");

    explicit VoiceRecordingBar(ChatMediaController& media, QWidget* parent = nullptr);

    // Escape and Return act while the focus is inside `scope` (the chat's pane), so keys
    // typed elsewhere in the window keep their own meaning; the bar itself by default.
    void setShortcutScope(QWidget* scope);

    IconButton* cancelButton() const { return m_cancel; }
    IconButton* sendButton() const { return m_send; }
    IconButton* pauseButton() const { return m_pause; }
    QLabel* stateLabel() const { return m_state; }
    QLabel* timeLabel() const { return m_time; }
    LiveWave* wave() const { return m_wave; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void enableKeys(bool enabled);
    // The recorder the media record with now; rebound whenever they are given another.
    void followRecorder();
    void follow();
    void showState();
    // The wave and the discard symbol in the colours of the theme in force.
    void restyle();
    void togglePause();

    QPointer<ChatMediaController> m_media;
    QPointer<VoiceRecorder> m_recorder;
    IconButton* m_cancel = nullptr;
    IconButton* m_send = nullptr;
    IconButton* m_pause = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_time = nullptr;
    LiveWave* m_wave = nullptr;
    QShortcut* m_discardKey = nullptr;
    QShortcut* m_sendKey = nullptr;
    QShortcut* m_sendEnterKey = nullptr;
};

} // namespace qelt
