/*
 * Draws a scrolling row of sound levels and the controls of a running recording, and keeps both in
 * step with the recorder the media controller currently hands out. The recorder's level signals
 * feed the meter and the clock, and its state signals refresh the label, the pause button and the
 * dot. Clicks travel the other way, to the controller or the recorder. Both are held by QPointer,
 * so their existence is checked before use.
 */
#include "ChatMedia/VoiceRecordingBar.h"

#include "ChatMedia/ChatMediaController.h"
#include "Media/VoiceRecorder.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace qelt {

// The list starts full of zeros and keeps that length for good, because paintEvent indexes it
// without a bounds check.
VoiceLevelMeter::VoiceLevelMeter(QWidget* parent)
    : QWidget(parent)
    , m_levels(bars, 0)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Dropping the oldest level for each new one keeps the length fixed, and the clamp keeps a bar
// from growing taller than the widget.
void VoiceLevelMeter::push(double level)
{
    m_levels.erase(m_levels.begin());
    m_levels.push_back(std::clamp(level, 0.0, 1.0));
    update();
}

void VoiceLevelMeter::clear()
{
    std::fill(m_levels.begin(), m_levels.end(), 0);
    update();
}

void VoiceLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ViewTheme::current().colors().primary);
    // The last bar needs no gap after it, hence the added gap: a width of 160 gives 162 / 5, so 32
    // bars.
    const int shown = std::min(bars, int((width() + gap) / (barWidth + gap)));
    double x = width() - barWidth;
    for (int i = 0; i < shown; ++i, x -= barWidth + gap) {
        const double level = m_levels[std::size_t(bars - 1 - i)];
        // Silence still draws a dot 3 high; at a height of 26, a level of 0.5 gives a bar of 13.
        const double h = std::max(barWidth, level * height());
        p.drawRoundedRect(QRectF(x, (height() - h) / 2, barWidth, h), barWidth / 2, barWidth / 2);
    }
}

VoiceRecordingBar::VoiceRecordingBar(ChatMediaController& media, QWidget* parent)
    : QWidget(parent)
    , m_media(&media)
{
    // One group for a screen reader, its buttons still reached one by one.
    setAccessibleMaker("qelt::VoiceRecordingBar", [](QWidget* w) -> QAccessibleInterface* {
        return new QAccessibleWidget(w, QAccessible::Grouping);
    });
    setAccessibleName(QStringLiteral("Запись голосового сообщения"));
    setObjectName(QStringLiteral("voiceRecordingBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_cancel = new IconButton(QStringLiteral("xmark"), cancelTip, 14, std::nullopt, [this] {
        if (m_media)
            m_media->cancelRecording();
    }, this);
    m_time = new QLabel(timeText(0), this);
    m_time->setTextFormat(Qt::PlainText);
    // Room for the red dot.
    m_time->setContentsMargins(10, 0, 0, 0);
    m_meter = new VoiceLevelMeter(this);
    m_state = new QLabel(recordingText, this);
    m_state->setTextFormat(Qt::PlainText);
    QFont caption = m_state->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_state->setFont(caption);
    m_pause = new IconButton(QStringLiteral("pause.fill"), pauseTip, 14, std::nullopt, [this] { togglePause(); },
                             this);
    m_send = new IconButton(QStringLiteral("paperplane.fill"), sendTip, 16, std::nullopt, [this] {
        if (m_media)
            m_media->stopRecordingAndSend();
    }, this);
    row->addWidget(m_cancel);
    row->addWidget(m_time);
    row->addWidget(m_meter, 1);
    row->addWidget(m_state);
    row->addWidget(m_pause);
    row->addWidget(m_send);
    // Runs only after the labels and buttons exist, since it ends in showState, which writes to
    // them.
    followRecorder();
    connect(&media, &ChatMediaController::voiceRecorderChanged, this, &VoiceRecordingBar::followRecorder);
    // With this bar as the context object, the connection ends when the bar is destroyed. A hidden
    // bar leaves the recorder alone.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible() && m_recorder)
            m_recorder->pause();
    });
    showState();
}

void VoiceRecordingBar::showState()
{
    // Without a recorder the state counts as idle, which shows the recording text but disables the
    // pause button.
    const VoiceRecorder::State state = m_recorder ? m_recorder->state() : VoiceRecorder::State::idle;
    const bool paused = state == VoiceRecorder::State::paused;
    const KitColors& colors = ViewTheme::current().colors();
    m_state->setText(paused ? pausedText : recordingText);
    QPalette palette = m_state->palette();
    palette.setColor(QPalette::WindowText, paused ? colors.textSecondary : colors.danger);
    m_state->setPalette(palette);
    m_pause->setSystemImage(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setToolTip(paused ? resumeTip : pauseTip);
    m_pause->setAccessibleName(m_pause->toolTip());
    m_pause->setEnabled(paused || state == VoiceRecorder::State::recording);
    // The dot's colour depends on the state too, and paintEvent draws it.
    update();
}

void VoiceRecordingBar::togglePause()
{
    if (!m_recorder)
        return;
    // Any state but paused leads to pause(), though the button is enabled only while recording or
    // paused.
    if (m_recorder->state() != VoiceRecorder::State::paused) {
        m_recorder->pause();
        return;
    }
    if (!m_recorder->resume() && m_media)
        m_media->setToast(resumeFailedToast);
}

QString VoiceRecordingBar::timeText(qint64 ms)
{
    // Part seconds are dropped and negative times count as zero: 67900 ms becomes 67 seconds,
    // shown as "1:07".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void VoiceRecordingBar::followRecorder()
{
    // Unbinding first matters even when the same recorder comes back: a second connection would
    // push every level twice.
    if (m_recorder)
        disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder = m_media ? m_media->voiceRecorder() : nullptr;
    if (m_recorder) {
        connect(m_recorder, &VoiceRecorder::levelChanged, this, &VoiceRecordingBar::follow);
        connect(m_recorder, &VoiceRecorder::stateChanged, this, [this] {
            // Entering the starting state wipes the levels and time left on the bar by an earlier
            // recording.
            if (m_recorder && m_recorder->state() == VoiceRecorder::State::starting) {
                m_meter->clear();
                m_time->setText(timeText(0));
            }
            showState();
        });
    }
    showState();
}

// The clock has no timer of its own; it moves on only when a level arrives.
void VoiceRecordingBar::follow()
{
    if (!m_recorder)
        return;
    m_meter->push(m_recorder->level());
    m_time->setText(timeText(m_recorder->elapsedMs()));
}

void VoiceRecordingBar::paintEvent(QPaintEvent*)
{
    // The red dot says the microphone is on.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    p.fillRect(rect(), colors.surface);
    p.setPen(Qt::NoPen);
    p.setBrush(m_recorder && m_recorder->state() == VoiceRecorder::State::paused ? colors.textSecondary
                                                                                  : colors.danger);
    // The dot spans 0.5 to 7.5 pixels from the label's left edge, inside its 10-pixel margin, so
    // it stays clear of the digits.
    const QRect at = m_time->geometry();
    p.drawEllipse(QPointF(at.left() + 4, at.center().y() + 0.5), 3.5, 3.5);
}

} // namespace qelt
