/*
 * The bar sits between the media controller and its current recorder. `followRecorder` binds to
 * whichever recorder the controller has; from then on the recorder's level signal refreshes wave
 * and time through `follow`, and its state signal refreshes label and pause button through
 * `showState`. Discard and send go to the controller, from the buttons or the keys, while pause
 * and resume go straight to the recorder. Both objects are held by guarded pointers and checked
 * before use, and the keys are enabled only while the bar is visible.
 */
#include "ChatMedia/VoiceRecordingBar.h"

#include "ChatMedia/ChatMediaController.h"
#include "Chats/VoicePlayback.h"
#include "Media/VoiceRecorder.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

LiveWave::LiveWave(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(28);
    // Only the bars are painted, so the widget must not claim to cover every pixel: the parent
    // shows between them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LiveWave::setLevels(std::vector<double> levels)
{
    m_levels = std::move(levels);
    update();
}

void LiveWave::setColor(const QColor& color)
{
    m_color = color;
    update();
}

std::vector<QRectF> LiveWave::bars(const std::vector<double>& levels, QSizeF size)
{
    const double w = size.width(), h = size.height();
    // Only whole slots count: a width of 10 holds two bars, and a negative width holds none.
    const auto capacity = std::size_t(std::max(0.0, std::trunc(w / slot)));
    const std::size_t n = std::min(capacity, levels.size());
    std::vector<QRectF> out;
    out.reserve(n);
    // Fewer levels than slots leave the free space on the left. Ten levels in a width of 160 start
    // at 160 - 40 = 120, and the first bar runs from 120.6 to 123.4, with 0.6 free on either side
    // in its slot.
    const double x0 = w - slot * double(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Reads the last n levels: of 50 with room for 40, it starts at index 10.
        const double v = levels[levels.size() - n + i];
        // On a scale of 26 units, level 0 gives 4, 0.5 gives 14 and 1 gives the top of 24; the
        // floor of 3 keeps a bar visible for values below zero. NaN is handled apart because
        // `std::clamp` would let it through. In a height of 28, the 14 units become about 15.1
        // points, centred vertically.
        const double unit = std::isnan(v) ? 3.0 : std::clamp(20 * v + 4, 3.0, 24.0);
        const double bh = unit * h / 26;
        out.emplace_back(x0 + slot * double(i) + inset, (h - bh) / 2, barWidth, bh);
    }
    return out;
}

void LiveWave::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    for (const QRectF& bar : bars(m_levels, size()))
        p.drawRoundedRect(bar, radius, radius);
}

namespace {

// The bar's buttons are bordered: a neutral plate under the symbol, as the kit's
// secondary buttons have, darker under the pointer and when pressed.
class BorderedIconButton final : public IconButton {
public:
    using IconButton::IconButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block destroys this painter before the base class paints the symbol: a
            // widget takes one active painter at a time.
            const KitColors& colors = ViewTheme::current().colors();
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            if (!isEnabled())
                p.setOpacity(0.45);
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(plate, withOpacity(colors.text, 0.08));
            // Laid over the neutral plate, not in place of it. Pressed wins over hovered, and a
            // disabled button shows neither.
            if (isEnabled() && (isDown() || underMouse()))
                p.fillPath(plate, withOpacity(colors.text, isDown() ? 0.16 : 0.06));
        }
        IconButton::paintEvent(event);
    }
};

IconButton* barButton(const QString& symbol, const QString& tip, std::function<void()> action, QWidget* parent)
{
    // The symbol carries no font of its own: body text's size, growing with the text scale.
    auto* button = new BorderedIconButton(symbol, tip, KitFonts::baseSize(KitTextStyle::body), std::nullopt,
                                          std::move(action), parent);
    button->setFollowsTextScale(true);
    // The plate keeps its size while the symbol grows with the text scale.
    button->setFixedSize(40, 36);
    return button;
}

} // namespace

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

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    m_time = new QLabel(durationText(0), this);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setAlignment(Qt::AlignCenter);
    // Keeps the wave from shifting as the digits change, as long as the text fits in 44 points.
    m_time->setMinimumWidth(44);
    // 16 semibold at the text scale in force, as every text of the pane.
    followTextSize(m_time, 16, QFont::DemiBold);
    m_wave = new LiveWave(this);
    m_state = new QLabel(recordingText, this);
    m_state->setTextFormat(Qt::PlainText);
    followTextStyle(m_state, KitTextStyle::caption);
    top->addWidget(m_time);
    // The stretch gives the wave all the width that the time and the state leave.
    top->addWidget(m_wave, 1);
    top->addWidget(m_state);
    column->addLayout(top);

    auto* buttons = new QHBoxLayout;
    m_cancel = barButton(QStringLiteral("trash"), cancelName, [this] {
        if (m_media)
            m_media->cancelRecording();
    }, this);
    m_pause = barButton(QStringLiteral("pause.fill"), pauseTip, [this] { togglePause(); }, this);
    m_send = barButton(QStringLiteral("paperplane.fill"), sendName, [this] {
        if (m_media)
            m_media->stopRecordingAndSend();
    }, this);
    // Only the pause button shows a tip on hover; the other two are named for screen readers alone.
    m_cancel->setToolTip(QString());
    m_send->setToolTip(QString());
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_pause);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    setShortcutScope(this);
    // Binds to a recorder that already exists; the connection below covers later replacements.
    followRecorder();
    connect(&media, &ChatMediaController::voiceRecorderChanged, this, &VoiceRecordingBar::followRecorder);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Any state but active counts, and there is no branch for coming back, so the user has to
        // resume by hand.
        if (state != Qt::ApplicationActive && isVisible() && m_recorder)
            m_recorder->pause();
    });
    // Both calls are needed: `restyle` colours the wave and the discard symbol, while the state
    // label's colour depends on the recording state and is set in `showState`.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        restyle();
        showState();
    });
    restyle();
    showState();
}

void VoiceRecordingBar::restyle()
{
    const KitColors& colors = ViewTheme::current().colors();
    m_wave->setColor(colors.textSecondary);
    m_cancel->setSymbolColor(colors.danger);
}

void VoiceRecordingBar::setShortcutScope(QWidget* scope)
{
    // The old shortcuts go first, or the keys would still act in the former scope, and two live
    // shortcuts for one key are ambiguous to Qt. On the first call the pointers are null and
    // deleting them does nothing.
    delete m_discardKey;
    delete m_sendKey;
    delete m_sendEnterKey;
    if (!scope)
        scope = this;
    const auto make = [this, scope](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, scope);
        // The key acts when the focus is on the scope widget or on any of its descendants.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Only while the bar is shown: the pane keeps its keys otherwise.
        shortcut->setEnabled(isVisible());
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (isVisible() && m_media)
                action(*m_media);
        });
        // The shortcut is a child of the scope, not of the bar, so it would otherwise outlive a
        // bar destroyed before its pane.
        connect(this, &QObject::destroyed, shortcut, &QObject::deleteLater);
        return shortcut;
    };
    m_discardKey = make(QKeySequence(Qt::Key_Escape), [](ChatMediaController& m) { m.cancelRecording(); });
    m_sendKey = make(QKeySequence(Qt::Key_Return), [](ChatMediaController& m) { m.stopRecordingAndSend(); });
    // Qt tells the main Return key from the keypad's Enter, so sending needs a shortcut for each.
    m_sendEnterKey =
        make(QKeySequence(Qt::Key_Enter), [](ChatMediaController& m) { m.stopRecordingAndSend(); });
}

void VoiceRecordingBar::enableKeys(bool enabled)
{
    // The null check lets this run before any shortcut has been made.
    for (QShortcut* key : {m_discardKey, m_sendKey, m_sendEnterKey})
        if (key)
            key->setEnabled(enabled);
}

void VoiceRecordingBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    enableKeys(true);
}

void VoiceRecordingBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    enableKeys(false);
}

void VoiceRecordingBar::showState()
{
    // With no recorder the bar reads as idle: the label keeps the recording text, but the pause
    // button is disabled below.
    const VoiceRecorder::State state = m_recorder ? m_recorder->state() : VoiceRecorder::State::idle;
    const bool paused = state == VoiceRecorder::State::paused;
    const KitColors& colors = ViewTheme::current().colors();
    m_state->setText(paused ? pausedText : recordingText);
    QPalette palette = m_state->palette();
    palette.setColor(QPalette::WindowText, paused ? colors.textSecondary : colors.danger);
    m_state->setPalette(palette);
    // The button shows what a press will do, not the present state: play while paused, pause
    // otherwise.
    m_pause->setSystemImage(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setToolTip(paused ? resumeTip : pauseTip);
    m_pause->setAccessibleName(m_pause->toolTip());
    // Only a running or a paused recording can be toggled; in other states the button is greyed.
    m_pause->setEnabled(paused || state == VoiceRecorder::State::recording);
    update();
}

void VoiceRecordingBar::togglePause()
{
    if (!m_recorder)
        return;
    if (m_recorder->state() != VoiceRecorder::State::paused) {
        m_recorder->pause();
        return;
    }
    // Resuming can fail, and then the recorder's state need not change, so the toast is what tells
    // the user.
    if (!m_recorder->resume() && m_media)
        m_media->setToast(resumeFailedToast);
}

void VoiceRecordingBar::followRecorder()
{
    // Without this a replaced recorder would go on updating the bar, and a repeated call with the
    // same one would connect it twice.
    if (m_recorder)
        disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder = m_media ? m_media->voiceRecorder() : nullptr;
    if (m_recorder) {
        connect(m_recorder, &VoiceRecorder::levelsChanged, this, &VoiceRecordingBar::follow);
        connect(m_recorder, &VoiceRecorder::stateChanged, this, &VoiceRecordingBar::showState);
    }
    // The signals report only later changes, so the present levels, time and state are read at
    // once. Without a recorder this empties the wave and sets the time to zero.
    follow();
    showState();
}

void VoiceRecordingBar::follow()
{
    m_wave->setLevels(m_recorder ? m_recorder->levels() : std::vector<double>{});
    m_time->setText(durationText(m_recorder ? m_recorder->elapsedMs() : 0));
}

void VoiceRecordingBar::paintEvent(QPaintEvent*)
{
    // The desktop has no blurred backdrop: the surface, slightly translucent.
    QPainter p(this);
    // A copy of the theme's colour, so the alpha set here stays local to this fill.
    QColor fill = ViewTheme::current().colors().surface;
    fill.setAlphaF(0.92);
    p.fillRect(rect(), fill);
}

} // namespace qelt
