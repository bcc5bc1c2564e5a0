/*
 * Shows the call from a snapshot: read() gathers a Values from the call and the controls,
 * refresh() compares it with the one held and stops when they are equal, and apply() hands a new
 * one to the child widgets. The title is painted by the header itself; the status, the strip and
 * the buttons are children that arrange() places by hand. heightForWidth() and arrange() work out
 * the same column separately, so a change to the spacing in one must be made in the other.
 */
#include "CallScreen/CallScreenHeader.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallStageControls.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/LinkStripView.h"
#include "CallViews/StatusWithStrip.h"
#include "Chats/ChatRecordText.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

namespace {

const CallViewColors& colors() { return CallViewColors::shared(); }

CallSymbolButton::Look headerLook(const QString& symbol)
{
    return {symbol, 18, Qt::white, 40, colors().headerButton, 0, CallScreenHeader::buttonSide, KitIcons::Weight::semibold};
}

constexpr double titleTop = 6;
constexpr double columnSpacing = 2;

// Over video the text carries a soft shadow of radius 4 in black at 0.7.
void paintShadowed(QPainter& painter, const CallTextBlock& block, const QRectF& area, bool shadow)
{
    // The shadow goes first so that the text lies on top of it. It is drawn from a copy of the
    // block, which takes the colour the shadow painter passes in and leaves the caller's block as
    // it was.
    if (shadow) {
        paintTextShadow(painter, area, 4, QColor::fromRgbF(0, 0, 0, 0.7f), {},
                        [&block](QPainter& inner, const QRectF& at, const QColor& color) {
                            CallTextBlock dark = block;
                            dark.color = color;
                            dark.paint(inner, at);
                        });
    }
    block.paint(painter, area);
}

// The status line: as wide as its text, wrapping within its line limit where it is narrower.
class StatusLine final : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent)
    {
        setAccessibleLeaf(this, QAccessible::StaticText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void set(CallTextBlock block, bool shadow)
    {
        if (block.text == m_block.text && block.color == m_block.color && block.maxLines == m_block.maxLines &&
            shadow == m_shadow)
            return;
        m_block = std::move(block);
        m_shadow = shadow;
        setAccessibleName(m_block.text);
        // The size hint and the height for a width both come from the text, so the parent has to
        // ask for them again.
        updateGeometry();
        update();
    }
    const CallTextBlock& block() const { return m_block; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(m_block.height(width))); }
    QSize sizeHint() const override
    {
        const int width = int(std::ceil(m_block.idealWidth()));
        // A block with no ideal width is still measured at a width of 1, never at 0.
        return {width, heightForWidth(std::max(width, 1))};
    }
    // Lets a layout squeeze the line below its ideal width, where it wraps.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadowed(painter, m_block, QRectF(rect()), m_shadow);
    }

private:
    CallTextBlock m_block;
    bool m_shadow = false;
};

} // namespace

// The snapshot is read before any child exists, and the children are filled from it by apply() at
// the end. Calling refresh() there instead would find equal values and leave them empty.
CallScreenHeader::CallScreenHeader(CallStageControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_values(read(controls))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The header paints its title; this empty element over it names it as a heading.
    m_titleMark = new QWidget(this);
    m_titleMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleLeaf(m_titleMark, QAccessible::Heading);
    m_minimize = new CallSymbolButton(headerLook(QStringLiteral("arrow.down.right.and.arrow.up.left")),
                                      CallUI::Chrome::minimizeLabel, CallUI::Chrome::minimizeLabel, this);
    m_invite = new CallSymbolButton(headerLook(QStringLiteral("person.badge.plus")), CallUI::Chrome::addLabel,
                                    CallUI::Chrome::addLabel, this);
    m_message = new CallSymbolButton(headerLook(QStringLiteral("message.fill")), CallUI::Chrome::messageLabel,
                                     CallUI::Chrome::messageLabel, this);
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { m_controls.requestClose(); });
    connect(m_invite, &QAbstractButton::clicked, this, [this] { m_controls.startAddingParticipant(); });
    connect(m_message, &QAbstractButton::clicked, this, [this] { m_controls.openChat(); });
    // With fewer than two link nodes the status and the strip stand one under the other in
    // the title column; with more, a pair of their own shares a row when it fits. Each
    // set is shown only in its case.
    m_status = new StatusLine(this);
    m_strip = new LinkStripView(this);
    m_pairStatus = new StatusLine(nullptr);
    m_pairStrip = new LinkStripView;
    m_statusWithStrip = new StatusWithStrip(m_pairStatus, m_pairStrip, this);
    for (LinkStripView* strip : {m_strip, m_pairStrip})
        connect(strip, &QAbstractButton::clicked, this, [this] { m_controls.toggleDiagram(); });
    // Queued, so refresh() runs from the event loop once the code that sent the signal has
    // returned, not in the middle of its change. Several signals in a row cost little: the later
    // refreshes find equal values and return.
    connect(&m_controls.call(), &CallScreenState::objectWillChange, this, &CallScreenHeader::refresh,
            Qt::QueuedConnection);
    connect(&m_controls, &CallStageControls::changed, this, &CallScreenHeader::refresh);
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
        // Being in the talking phase is not enough: the start time must be there too before a
        // group call's status counts as talking.
        const bool talking = call.phase() == CallPhase::talking && call.talkStartedAt().has_value();
        values.status = CallUI::Chrome::groupStatus(call.statusText(), values.error, talking, int(call.peers().size()));
    }
    values.canOpenChat = controls.canOpenChat();
    values.report = call.linkReport();
    values.diagramOpen = controls.diagramOpen();
    return values;
}

int CallScreenHeader::statusLines(const QString& status, bool error)
{
    // Tested first, so even a short error may take two lines.
    if (error)
        return 2;
    return ChatRecordText::characterCount(status) < 25 ? 1 : 2;
}

void CallScreenHeader::refresh()
{
    Values next = read(m_controls);
    if (next == m_values)
        return;
    // The title is painted here and not by a child, so a new text, or a shadow coming or going
    // with the video, needs a repaint of the header.
    const bool titleChanged = next.title != m_values.title || next.directVideo != m_values.directVideo;
    // Of the link report only the number of nodes counts, since it decides which status and strip
    // are shown; the rest reaches the strip through setReport(). Both flags must be worked out
    // before the move below overwrites the old values.
    const bool layoutChanged = next.oneToOne != m_values.oneToOne || next.canOpenChat != m_values.canOpenChat ||
                               next.status != m_values.status || next.error != m_values.error ||
                               next.directVideo != m_values.directVideo ||
                               next.report.nodes.size() != m_values.report.nodes.size();
    m_values = std::move(next);
    apply(layoutChanged);
    if (titleChanged)
        update();
}

void CallScreenHeader::apply(bool layoutChanged)
{
    m_invite->setSymbol(m_values.oneToOne ? QStringLiteral("person.badge.plus") : QStringLiteral("person.2.fill"));
    const QString label = m_values.oneToOne ? CallUI::Chrome::addLabel : CallUI::Chrome::peopleLabel;
    m_invite->setAccessibleName(label);
    m_invite->setToolTip(label);
    m_message->setVisible(m_values.canOpenChat);
    setAccessibleName(m_values.title);
    m_titleMark->setAccessibleName(m_values.title);
    // The cast is sound because both widgets statusLine() can return are made as StatusLine in the
    // constructor; the header file knows them only as QWidget, the class being local to this file.
    static_cast<StatusLine*>(statusLine())->set(statusBlock(), shadowed());
    strip()->setReport(m_values.report);
    strip()->setOpen(m_values.diagramOpen);
    const bool paired = sharesRow();
    // Catches a switch between the two sets. Going from one node to two, the single strip is not
    // hidden while paired is true, so the layout is redone. isHidden() gives the widget's own
    // flag, which holds before the window is shown, when isVisible() would be false.
    if (m_statusWithStrip->isHidden() == paired || m_strip->isHidden() != paired)
        layoutChanged = true;
    m_statusWithStrip->setVisible(paired);
    m_status->setVisible(!paired);
    m_strip->setVisible(!paired);
    if (layoutChanged) {
        updateGeometry();
        // Called directly because a resize event comes only when the header's size changes, and
        // the children may have to move within the same size.
        arrange();
        update();
    }
}

CallTextBlock CallScreenHeader::titleBlock() const
{
    return {m_values.title, ViewTheme::current().sizeFont(21, QFont::DemiBold), colors().text, 1, Qt::AlignHCenter, 0.7};
}

CallTextBlock CallScreenHeader::statusBlock() const
{
    const int lines = statusLines(m_values.status, m_values.error);
    return {m_values.status, ViewTheme::current().sizeFont(17, QFont::Medium),
            m_values.error ? colors().statusError : colors().textSecondary, lines, Qt::AlignHCenter, 0.75};
}

// Leaves room for a button on both sides, so the title stays centred in the window. At a width of
// 480 it runs from 56 to 424, 368 wide, with its top at 32. Below 112 the width is held at 0. The
// height is left 0 for the callers to work out from the text.
QRectF CallScreenHeader::titleColumn() const
{
    const double left = sidePadding + buttonSide;
    const double right = width() - sidePadding - buttonSide;
    return {left, topPadding + titleTop, std::max(0.0, right - left), 0};
}

int CallScreenHeader::statusAreaHeight(int columnWidth) const
{
    if (sharesRow())
        return m_statusWithStrip->heightForWidth(columnWidth);
    return int(std::ceil(statusBlock().height(columnWidth))) + int(columnSpacing) + m_strip->sizeHint().height();
}

int CallScreenHeader::heightForWidth(int width) const
{
    const double columnWidth = std::max(0.0, width - 2.0 * (sidePadding + buttonSide));
    const double column =
        titleTop + titleBlock().height(columnWidth) + columnSpacing + statusAreaHeight(int(columnWidth));
    // The taller of the column and the buttons wins. With the chat button the buttons need 48 + 2
    // + 48 = 98, so with the top padding the header is at least 124 high; without it, at least 74.
    const double buttons = buttonSide + (m_values.canOpenChat ? columnSpacing + buttonSide : 0);
    return int(std::ceil(topPadding + std::max(column, buttons)));
}

QSize CallScreenHeader::sizeHint() const { return {480, heightForWidth(480)}; }

void CallScreenHeader::resizeEvent(QResizeEvent*) { arrange(); }

void CallScreenHeader::arrange()
{
    const QRectF column = titleColumn();
    // Rounded outwards to whole pixels, so the heading element covers all of the painted title's
    // area.
    m_titleMark->setGeometry(QRectF(column.left(), column.top(), column.width(), titleBlock().height(column.width()))
                                 .toAlignedRect());
    const int top = int(std::ceil(column.top() + titleBlock().height(column.width()) + columnSpacing));
    const int columnWidth = int(column.width());
    if (sharesRow()) {
        m_statusWithStrip->setGeometry(int(column.left()), top, columnWidth, m_statusWithStrip->heightForWidth(columnWidth));
    } else {
        const int statusHeight = int(std::ceil(statusBlock().height(column.width())));
        m_status->setGeometry(int(column.left()), top, columnWidth, statusHeight);
        const QSize strip = m_strip->sizeHint();
        // Centred on the column at its own preferred size. With the header 480 wide the centre is
        // 240, so a strip 100 wide starts at 190.
        m_strip->setGeometry(int(column.center().x()) - strip.width() / 2, top + statusHeight + int(columnSpacing),
                             strip.width(), strip.height());
    }
    m_minimize->move(sidePadding, topPadding);
    m_invite->move(width() - sidePadding - buttonSide, topPadding);
    // Under the invite button, at 26 + 48 + 2 = 76; its lower edge at 124 is the least height
    // heightForWidth() gives when the chat can be opened.
    m_message->move(width() - sidePadding - buttonSide, topPadding + buttonSide + int(columnSpacing));
}


void CallScreenHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF column = titleColumn();
    const CallTextBlock title = titleBlock();
    // The same column and title height as in arrange(), which keeps the heading element over the
    // painted text.
    paintShadowed(painter, title, QRectF(column.left(), column.top(), column.width(), title.height(column.width())),
                  shadowed());
}

} // namespace qelt
