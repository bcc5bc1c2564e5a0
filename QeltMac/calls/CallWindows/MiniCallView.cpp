#include "CallWindows/MiniCallView.h"

#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PressDimStyle.h"

#include "Account/LocalSettingsPort.h"
#include "CallEngine/CallCoordinator.h"
#include "CallMedia/CallVideoView.h"
#include "CallPorts/CallLinkReport.h"
#include "CallPorts/CallTexts.h"
#include "CallScreen/CallColors.h"
#include "CallScreen/CallReturnBarState.h"
#include "CallScreen/FloatingCallControls.h"
#include "CallWindows/CallReturnState.h"
#include "CallWindows/CallWindow.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

namespace Colors = CallUI::CallColors;

const QColor kHeldBackground(90, 51, 16);

// A button drawn by its children, or by the bar behind it. One whose label is its children
// dims them while it is held down, as the call buttons do; the effect exists only then.
class PlainButton final : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent = nullptr, bool dimsWhenPressed = false) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        if (!dimsWhenPressed)
            return;
        connect(this, &QAbstractButton::pressed, this, [this] {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(PressDimStyle::pressedOpacity);
            setGraphicsEffect(dim);
        });
        connect(this, &QAbstractButton::released, this, [this] { setGraphicsEffect(nullptr); });
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(10, 10); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// One line, cut with "…" where it does not fit.
class LineLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setLine(const QString& text)
    {
        m_full = text;
        // A tip renders whatever looks like markup: a title that does goes in escaped.
        setToolTip(plainToolTip(text));
        fit();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // As wide as the whole line: cut only where the row leaves less.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(m_full) + 1, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    // A new text size cuts the line anew.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }
    QString m_full;
};

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

LineLabel* passiveLabel(QWidget* parent)
{
    auto* label = new LineLabel(parent);
    // The line is a call's title: a name as written.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The video's frame: a click there returns to the call.
class VideoFrame final : public QWidget {
public:
    VideoFrame(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setFixedSize(MiniCallView::videoSize);
        setToolTip(MiniCallView::returnHelp);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        // The placeholder until a picture covers it.
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0x2A, 0x27, 0x38));
        gradient.setColorAt(1, QColor(0x12, 0x11, 0x18));
        painter.fillRect(rect(), gradient);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

CallRoundButton::CallRoundButton(QString symbol, std::optional<QColor> tint, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_tint(tint)
{
    setToolTip(text);
    setAccessibleName(text);
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
}

void CallRoundButton::setActive(bool active)
{
    if (std::exchange(m_active, active) != active)
        update();
}

QColor CallRoundButton::fillColor() const
{
    if (m_tint)
        return *m_tint;
    return kitColor(m_active ? Colors::controlActive : Colors::controlInactive);
}

QColor CallRoundButton::symbolColor() const
{
    return !m_tint && m_active ? kitColor(Colors::controlIconOnActive) : QColor(Qt::white);
}

void CallRoundButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.6 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(rect());
    // A 14-point symbol at any text scale.
    const double box = KitIcons::boxFor(14);
    KitIcons::paint(painter, m_symbol, QRectF((width() - box) / 2, (height() - box) / 2, box, box), symbolColor(),
                    KitIcons::Weight::semibold);
}

MiniCallView::MiniCallView(CallScreenState& call, std::optional<QString> avatarUrl,
                           std::function<std::optional<QString>()> videoPeer, std::function<void()> onReturn,
                           std::function<void()> onEnd, CallVideoViews* videoViews, QWidget* parent)
    : QWidget(parent), m_call(call), m_avatarUrl(std::move(avatarUrl)), m_videoPeer(std::move(videoPeer)),
      m_onReturn(std::move(onReturn)), m_videoViews(videoViews)
{
    setFixedWidth(300);
    setAccessibleName(CallUI::CallScreen::returnButtonLabel);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Behind everything: dragging the background moves the panel.
    m_drag = new WindowDragArea(this);
    m_drag->lower();

    m_video = new VideoFrame(m_onReturn, this);
    if (m_videoViews) {
        m_trackView = m_videoViews->makeView(m_video);
        m_video->layout()->addWidget(m_trackView);
    }
    stack->addWidget(m_video);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_return = new PlainButton(this, true);
    m_return->setToolTip(returnHelp);
    // It has no text of its own: without a name a screen reader reads an empty button.
    m_return->setAccessibleName(returnHelp);
    connect(m_return, &QAbstractButton::clicked, this, [this] {
        if (m_onReturn)
            m_onReturn();
    });
    auto* label = new QHBoxLayout(m_return);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(10);
    m_avatar = new CallAvatarWidget({m_avatarUrl, call.roomTitle().value_or(QString()), 20,
                                     CallViewColors::shared().incomingAvatar, 2},
                                    m_return);
    label->addWidget(m_avatar);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = passiveLabel(m_return);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    // The title follows the text scale while the panel shows, not only at the next change of the call.
    followTextSize(m_title, 14, QFont::DemiBold);
    m_state = passiveLabel(m_return);
    column->addWidget(m_title);
    column->addWidget(m_state);
    label->addLayout(column, 1);
    row->addWidget(m_return, 1);

    m_mic = new CallRoundButton(QStringLiteral("mic.slash.fill"), std::nullopt, CallUI::CallScreen::muteSpoken, this);
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_call.toggleMute(); });
    row->addWidget(m_mic);
    m_end = new CallRoundButton(QStringLiteral("phone.down.fill"), kitColor(Colors::end), CallUI::CallScreen::endLabel,
                                this);
    connect(m_end, &QAbstractButton::clicked, this, [onEnd = std::move(onEnd)] {
        if (onEnd)
            onEnd();
    });
    row->addWidget(m_end);
    stack->addLayout(row);

    connect(&call, &CallScreenState::objectWillChange, this, &MiniCallView::refresh);
    // The panel takes the height its texts need at the new scale.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        adjustSize();
        m_drag->setGeometry(rect());
    });
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &MiniCallView::refreshState);
    m_tick.start();
    refresh();
}

bool MiniCallView::held() const { return m_call.onHold() || m_call.heldByPeer(); }

FloatingCallActions MiniCallView::actions() const
{
    const auto* coordinated = dynamic_cast<const CoordinatorCallState*>(&m_call);
    const bool busy = coordinated && coordinated->coordinator()->waitingTransition().has_value();
    return FloatingCallActions::make(true, m_call.onHold(), m_call.heldByPeer(), m_call.muted(), busy,
                                     !m_call.active(), m_call.phase() == CallPhase::talking);
}

QString MiniCallView::titleText() const { return m_call.roomTitle().value_or(CallTexts::defaultTitle); }

QString MiniCallView::stateText() const
{
    return held() ? CallUI::CallScreen::holdingLabel : m_call.statusText();
}

bool MiniCallView::showsVideo() const { return !m_video->isHidden(); }

QColor MiniCallView::backgroundColor() const { return held() ? kHeldBackground : kitColor(Colors::background()); }

QColor MiniCallView::borderColor() const { return kitColor(held() ? Colors::holdBannerBorder : Colors::pipBorder); }

void MiniCallView::refresh()
{
    const std::optional<QString> peer = m_videoPeer ? m_videoPeer() : std::nullopt;
    m_video->setHidden(!peer);
    m_avatar->setHidden(peer.has_value());
    CallAvatar avatar = m_avatar->avatar();
    avatar.name = m_call.roomTitle().value_or(QString());
    m_avatar->setAvatar(avatar);
    if (m_trackView)
        m_trackView->setTrack(peer ? m_call.remoteVideoTrack(*peer) : CallVideoTrack());
    static_cast<LineLabel*>(m_title)->setLine(titleText());
    m_mic->setActive(m_call.muted());
    refreshState();
    adjustSize();
    m_drag->setGeometry(rect());
    update();
}

void MiniCallView::refreshState()
{
    // The microphone waits while the user holds the call or the calls are being switched.
    const FloatingCallActions usable = actions();
    m_mic->setEnabled(usable.enabled(FloatingCallActions::Action::microphone));
    m_end->setEnabled(usable.enabled(FloatingCallActions::Action::end));
    followTextSize(m_state, 12);
    static_cast<LineLabel*>(m_state)->setLine(stateText());
    m_state->setStyleSheet(QStringLiteral("color: %1;").arg(
        kitColor(held() ? Colors::holdText : Colors::textSecondary).name(QColor::HexArgb)));
}

void MiniCallView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(rect());
    // The video and the background end at the rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void MiniCallView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(borderColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(shape);
}

CallReturnBar::CallReturnBar(CallReturnState& state, LocalSettingsPort& settings, std::function<Date()> now,
                             QWidget* parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_now(std::move(now))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto command = [this](void (CallMenuTarget::*operation)()) {
        return [this, operation] {
            if (CallMenuTarget* target = m_state.target())
                (target->*operation)();
        };
    };
    m_mic = new PlainButton(this);
    m_mic->setFixedSize(36, 32);
    connect(m_mic, &QAbstractButton::clicked, this, command(&CallMenuTarget::toggleMicrophone));
    row->addWidget(m_mic);

    m_return = new PlainButton(this);
    m_return->setToolTip(CallUI::CallScreen::returnButtonLabel);
    // The bar's buttons have no text of their own: a screen reader reads their names.
    m_return->setAccessibleName(CallUI::CallScreen::returnButtonLabel);
    m_return->setFixedHeight(30);
    // The symbol, the texts and the clock in one line in the middle of the plate.
    auto* label = new QHBoxLayout(m_return);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(8);
    m_symbol = new QWidget(m_return);
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A 12-point symbol at any text scale, while the texts beside it follow the scale.
    const int box = int(std::ceil(KitIcons::boxFor(12)));
    m_symbol->setFixedSize(box, box);
    m_label = plainLabel(m_return);
    m_titleLabel = passiveLabel(m_return);
    m_titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_elapsed = plainLabel(m_return);
    label->addStretch(1);
    label->addWidget(m_symbol);
    label->addWidget(m_label);
    label->addWidget(m_titleLabel);
    label->addWidget(m_elapsed);
    label->addStretch(1);
    connect(m_return, &QAbstractButton::clicked, this, command(&CallMenuTarget::returnToCall));
    row->addWidget(m_return, 1);

    m_end = new PlainButton(this);
    m_end->setFixedSize(36, 32);
    m_end->setToolTip(endHelp);
    m_end->setAccessibleName(endHelp);
    connect(m_end, &QAbstractButton::clicked, this, command(&CallMenuTarget::endCall));
    row->addWidget(m_end);

    for (auto signal : {&CallReturnState::activeChanged, &CallReturnState::minimizedChanged,
                        &CallReturnState::titleChanged, &CallReturnState::onHoldChanged,
                        &CallReturnState::ownHoldChanged, &CallReturnState::roomIdChanged,
                        &CallReturnState::talkStartedAtChanged, &CallReturnState::mutedChanged})
        connect(&state, signal, this, &CallReturnBar::refresh);
    connect(&settings, &LocalSettingsPort::callReturnStyleChanged, this, &CallReturnBar::refresh);
    // The system colours have a variant for each theme; the clock's face follows the text scale.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        if (!isHidden())
            refreshElapsed();
        update();
    });
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &CallReturnBar::refreshElapsed);
    refresh();
}

CallReturnBarState CallReturnBar::content() const
{
    CallReturnBarState::Input input;
    input.active = m_state.active();
    // The screen is in front exactly while the running call is not minimised.
    input.screenOpen = !m_state.minimized();
    input.roomId = m_state.roomId();
    input.title = m_state.title();
    input.startedAt = m_state.talkStartedAt();
    input.held = m_state.onHold();
    input.ownHold = m_state.ownHold();
    input.muted = m_state.muted();
    input.now = m_now();
    return CallReturnBarState::make(input);
}

bool CallReturnBar::shown() const
{
    return content().visible && m_settings.callReturnStyle() == CallReturnStyle::banner;
}

QString CallReturnBar::returnLabel() const { return m_state.onHold() ? heldReturnText : returnText; }
QString CallReturnBar::titleLabel() const { return QStringLiteral("· ") + content().title; }

QString CallReturnBar::elapsedLabel() const
{
    const std::optional<Date>& start = m_state.talkStartedAt();
    if (!start)
        return {};
    return CallTexts::clock(double(m_now().microsecondsSinceEpoch - start->microsecondsSinceEpoch) / 1e6);
}

void CallReturnBar::refresh()
{
    const bool show = shown();
    setVisible(show);
    const QString micHelp = m_state.muted() ? QStringLiteral("Включить микрофон") : QStringLiteral("Выключить микрофон");
    m_mic->setToolTip(micHelp);
    m_mic->setAccessibleName(micHelp);
    // The engine keeps the microphone as it is while the user holds the call.
    m_mic->setEnabled(content().microphoneEnabled);
    if (show && m_state.talkStartedAt())
        m_tick.start();
    else
        m_tick.stop();
    // The texts are laid out only for a bar on screen: every change that shows it comes
    // here, and the hidden bar at start reads no fonts.
    if (!show)
        return;
    followTextStyle(m_label, KitTextStyle::subheadline, QFont::DemiBold);
    m_label->setText(returnLabel());
    followTextStyle(m_titleLabel, KitTextStyle::subheadline);
    static_cast<LineLabel*>(m_titleLabel)->setLine(titleLabel());
    for (QLabel* l : {m_label, m_titleLabel, m_elapsed})
        l->setStyleSheet(QStringLiteral("color: white;"));
    refreshElapsed();
    update();
}

void CallReturnBar::refreshElapsed()
{
    // Digits of one width, so the clock does not jitter as it counts; at the text scale in force.
    QFont digits = ViewTheme::current().styleFont(KitTextStyle::subheadline);
    digits.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    digits.setStyleHint(QFont::Monospace);
    if (m_elapsed->font() != digits)
        m_elapsed->setFont(digits);
    m_elapsed->setText(elapsedLabel());
    m_elapsed->setHidden(elapsedLabel().isEmpty());
}

void CallReturnBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool held = m_state.onHold();
    // The system orange, or its green at 80 %.
    painter.fillRect(rect(), held ? systemColor(SystemColor::orange)
                                  : withOpacity(systemColor(SystemColor::green), 0.8));
    painter.fillRect(m_return->geometry(), held ? QColor(194, 94, 12) : kitColor(CallUI::CallColors::returnButton));
    // The microphone and hang-up symbols have no size of their own: body text's plain size.
    const double box = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
    auto icon = [&](QAbstractButton* button, const QString& symbol, const QColor& color) {
        const QRectF at = button->geometry();
        KitIcons::paint(painter, symbol,
                        QRectF(at.center().x() - box / 2, at.center().y() - box / 2, box, box), color);
    };
    icon(m_mic, m_state.muted() ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"),
         m_mic->isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 110));
    icon(m_end, QStringLiteral("phone.down.fill"), systemColor(SystemColor::red));
    KitIcons::paint(painter, held ? QStringLiteral("pause.fill") : QStringLiteral("phone.fill"),
                    QRectF(m_symbol->geometry().translated(m_return->pos())), Qt::white,
                    KitIcons::Weight::semibold);
}

} // namespace qelt
