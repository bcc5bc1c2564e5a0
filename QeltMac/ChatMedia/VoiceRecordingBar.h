#pragma once
// Shown instead of the composer's input while the chat records a voice message: cancel,
// the running time, a level meter that follows the microphone, the state, pause or
// resume, and send. Leaving the application pauses the recording; coming back resumes
// nothing. Built from the
// chat's media controller alone; it follows the shared recorder itself.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;

namespace qelt {

class ChatMediaController;
class IconButton;
class VoiceRecorder;

class VoiceLevelMeter final : public QWidget {
    Q_OBJECT
public:
    // The newest levels kept; as many as fit are drawn, newest on the right.
    static constexpr int bars = 120;
    static constexpr double barWidth = 3;
    static constexpr double gap = 2;
    explicit VoiceLevelMeter(QWidget* parent = nullptr);
    // The newest level goes in on the right; older ones move left.
    void push(double level);
    void clear();
    const std::vector<double>& levels() const { return m_levels; }
    QSize sizeHint() const override { return {160, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_levels;
};

class VoiceRecordingBar final : public QWidget {
    Q_OBJECT
public:
    static inline const QString cancelTip = QStringLiteral("Отменить запись");
    static inline const QString sendTip = QStringLiteral("Отправить");
    static inline const QString pauseTip = QStringLiteral("Приостановить запись");
    static inline const QString resumeTip = QStringLiteral("Продолжить запись");
    static inline const QString recordingText = QStringLiteral("Запись");
    static inline const QString pausedText = QStringLiteral("Пауза");
    static inline const QString resumeFailedToast = QStringLiteral("Не удалось продолжить запись");

    explicit VoiceRecordingBar(ChatMediaController& media, QWidget* parent = nullptr);

    // "0:07", minutes unbounded.
    static QString timeText(qint64 ms);

    IconButton* cancelButton() const { return m_cancel; }
    IconButton* sendButton() const { return m_send; }
    IconButton* pauseButton() const { return m_pause; }
    QLabel* stateLabel() const { return m_state; }
    QLabel* timeLabel() const { return m_time; }
    VoiceLevelMeter* meter() const { return m_meter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The recorder the media record with now; rebound whenever they are given another.
    void followRecorder();
    void follow();
    void showState();
    void togglePause();

    QPointer<ChatMediaController> m_media;
    QPointer<VoiceRecorder> m_recorder;
    IconButton* m_cancel = nullptr;
    IconButton* m_send = nullptr;
    IconButton* m_pause = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_time = nullptr;
    VoiceLevelMeter* m_meter = nullptr;
};

} // namespace qelt
