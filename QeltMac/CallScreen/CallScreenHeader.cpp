/*
 * Shows the call's title and status between hand-placed round buttons. read() takes a snapshot of
 * the controls and the call, refresh() compares it with the last one, and apply() carries a
 * difference to the buttons and asks for a repaint. Painting and measuring use only the stored
 * snapshot, so they agree with each other between refreshes. The controls are held by reference
 * and must outlive the widget.
 */
#include "CallScreen/CallScreenHeader.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallStageControls.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallViews/CallViewColors.h"
#include "ViewKit/ViewTheme.h"

#include <QCoro/QCoroTask>
#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

namespace {

const CallViewColors& colors() { return CallViewColors::shared(); }

CallSymbolButton::Look headerLook(const QString& symbol)
{
    return {symbol, 18, Qt::white, 40, colors().headerButton, 0, CallScreenHeader::buttonSide};
}

constexpr double titleTop = 6;
constexpr double columnSpacing = 2;

// The guarded pointer is taken by value, so the coroutine's frame owns its copy and does not
// depend on the header or the click handler. After the await nothing touches the controls, which
// may be gone by then.
QCoro::Task<void> invite(QPointer<CallStageControls> controls)
{
    if (!controls)
        co_return;
    auto adding = controls->addParticipant();
    co_await std::move(adding);
}

} // namespace

CallScreenHeader::CallScreenHeader(CallStageControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_values(read(controls))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_minimize = new CallSymbolButton(headerLook(QStringLiteral("arrow.down.right.and.arrow.up.left")),
                                      CallUI::Chrome::minimizeLabel, CallUI::Chrome::minimizeLabel, this);
    m_invite = new CallSymbolButton(headerLook(QStringLiteral("person.badge.plus")), CallUI::Chrome::addLabel,
                                    CallUI::Chrome::addLabel, this);
    m_message = new CallSymbolButton(headerLook(QStringLiteral("message.fill")), CallUI::Chrome::messageLabel,
                                     CallUI::Chrome::messageLabel, this);
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { m_controls.requestClose(); });
    connect(m_invite, &QAbstractButton::clicked, this,
            [this] { invite(QPointer<CallStageControls>(&m_controls)); });
    connect(m_message, &QAbstractButton::clicked, this, [this] { m_controls.openChat(); });
    // Queued, so the call is read after the emitting code has moved on and not in the middle of
    // its change. The controls' own signal below is handled directly.
    connect(&m_controls.call(), &CallScreenState::objectWillChange, this, &CallScreenHeader::refresh,
            Qt::QueuedConnection);
    connect(&m_controls, &CallStageControls::changed, this, &CallScreenHeader::refresh);
    // Comes last because apply() touches all three buttons. Passing true forces the first
    // placement, since there is no earlier snapshot to compare with.
    apply(true);
}

CallScreenHeader::Values CallScreenHeader::read(const CallStageControls& controls)
{
    CallScreenState& call = controls.call();
    Values values;
    values.oneToOne = controls.isDirectOneToOne();
    values.directVideo = controls.directShowsVideo();
    values.title = controls.screenTitle();
    values.error = call.lastError().has_value();
    // Read with the controller's clock, so that every tick brings the elapsed time.
    Q_UNUSED(controls.now());
    if (values.oneToOne) {
        values.status = call.statusText();
    } else {
        // The phase alone is not enough: until a start time is set, the group status is not
        // treated as talking.
        const bool talking = call.phase() == CallPhase::talking && call.talkStartedAt().has_value();
        values.status = CallUI::Chrome::groupStatus(call.statusText(), values.error, talking, int(call.peers().size()));
    }
    values.canOpenChat = controls.canOpenChat();
    return values;
}

// Chooses by length, without measuring the text: 24 UTF-16 units still get one line, 25 get two.
// An error gets two lines even when short. refresh() and statusBlock() both ask here, so the
// layout test and the painted block follow the same rule.
int CallScreenHeader::statusLines(const QString& status, bool error)
{
    if (error)
        return 2;
    return status.size() < 25 ? 1 : 2;
}

void CallScreenHeader::refresh()
{
    Values next = read(m_controls);
    // The clock can tick without altering any shown value; stopping here saves a repaint each
    // time.
    if (next == m_values)
        return;
    // Must be worked out before m_values is replaced. It covers what moves the layout: the chat
    // button, the mode and the status line count. A new title alone only repaints, as the title is
    // held to one line.
    const bool layoutChanged = next.oneToOne != m_values.oneToOne || next.canOpenChat != m_values.canOpenChat ||
                               statusLines(next.status, next.error) != statusLines(m_values.status, m_values.error);
    m_values = std::move(next);
    apply(layoutChanged);
}

void CallScreenHeader::apply(bool layoutChanged)
{
    m_invite->setSymbol(m_values.oneToOne ? QStringLiteral("person.badge.plus") : QStringLiteral("person.2.fill"));
    const QString label = m_values.oneToOne ? CallUI::Chrome::addLabel : CallUI::Chrome::peopleLabel;
    m_invite->setAccessibleName(label);
    m_invite->setToolTip(label);
    m_message->setVisible(m_values.canOpenChat);
    setAccessibleName(m_values.title);
    if (layoutChanged) {
        // The parent layout is told that the hint may differ. The buttons are also placed at once,
        // because no resize event follows when the size stays the same.
        updateGeometry();
        arrange();
    }
    update();
}

CallTextBlock CallScreenHeader::titleBlock() const
{
    return {m_values.title, ViewTheme::current().sizeFont(21, QFont::DemiBold), colors().text, 1, Qt::AlignHCenter, 0.7};
}

CallTextBlock CallScreenHeader::statusBlock() const
{
    const int lines = statusLines(m_values.status, m_values.error);
    return {m_values.status, ViewTheme::current().sizeFont(17, QFont::Medium),
            m_values.error ? colors().statusError : colors().textSecondary, lines, Qt::AlignHCenter,
            lines == 1 ? 0.75 : 1.0};
}

// Leaves the same margin on both sides, so centred text is centred in the whole header. The height
// is 0 on purpose: paintEvent() takes only left, top and width from here. A widget narrower than
// its margins gives width 0, not a negative one.
QRectF CallScreenHeader::titleColumn() const
{
    const double left = sidePadding + buttonSide;
    const double right = width() - sidePadding - buttonSide;
    return {left, topPadding + titleTop, std::max(0.0, right - left), 0};
}

int CallScreenHeader::heightForWidth(int width) const
{
    // The same width as in titleColumn(); if the two differed, text could wrap or scale
    // differently in measuring and in painting.
    const double columnWidth = std::max(0.0, width - 2.0 * (sidePadding + buttonSide));
    const double column = titleTop + titleBlock().height(columnWidth) + columnSpacing + statusBlock().height(columnWidth);
    const double buttons = buttonSide + (m_values.canOpenChat ? columnSpacing + buttonSide : 0);
    // The taller of the text column and the button stack decides. With chat the stack is two
    // buttons and a gap of 2, without it one button. Rounding up keeps a fractional text height
    // from being cut off.
    return int(std::ceil(topPadding + std::max(column, buttons)));
}

QSize CallScreenHeader::sizeHint() const { return {480, heightForWidth(480)}; }

void CallScreenHeader::resizeEvent(QResizeEvent*) { arrange(); }

void CallScreenHeader::arrange()
{
    m_minimize->move(sidePadding, topPadding);
    m_invite->move(width() - sidePadding - buttonSide, topPadding);
    // Placed even while hidden, so it is already in position when chat becomes available. The
    // offset matches the stack counted in heightForWidth().
    m_message->move(width() - sidePadding - buttonSide, topPadding + buttonSide + int(columnSpacing));
}

namespace {

// A soft dark shadow of radius 4 around the text, drawn as offset copies.
void paintShadowed(QPainter& painter, const CallTextBlock& block, const QRectF& area, bool shadow)
{
    if (shadow) {
        CallTextBlock dark = block;
        dark.color = QColor(0, 0, 0, 60);
        // Eight faint copies overlap, so the shadow is darkest close to the letters. The real text
        // is painted after them and stays on top.
        for (const QPointF offset : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5),
                                     QPointF(-1, -1), QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)})
            dark.paint(painter, area.translated(offset));
    }
    block.paint(painter, area);
}

} // namespace

void CallScreenHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF column = titleColumn();
    const CallTextBlock title = titleBlock();
    // Measured at the column's real width, because the status line starts right below this height.
    const double titleHeight = title.height(column.width());
    paintShadowed(painter, title, QRectF(column.left(), column.top(), column.width(), titleHeight), shadowed());
    const CallTextBlock status = statusBlock();
    paintShadowed(painter, status,
                  QRectF(column.left(), column.top() + titleHeight + columnSpacing, column.width(),
                         status.height(column.width())),
                  shadowed());
}

} // namespace qelt
