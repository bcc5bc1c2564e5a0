/*
 * Draws the layers that lie over the call: the two banners, the peer's notice, the small bar left
 * when the controls are hidden, and the waiting call's card. The widgets paint and measure their
 * own texts, so the width and gap sums in heightForWidth() and paintEvent() have to change
 * together. Their setters store the new data first, then renew the accessible name, size or
 * picture that depends on it. addOverlayLayers() registers makers for these layers, except the
 * waiting card, and for the link diagram, and connects the widgets to the controller and the call.
 */
#include "CallScreen/CallOverlays.h"
#include "ViewKit/KitAccessible.h"

#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/LinkDiagramCard.h"
#include "CallWindows/CallAnnouncer.h"
#include "Support/SharedTask.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

namespace {

using CallUI::ScreenModel::Banner;

const CallViewColors& colors() { return CallViewColors::shared(); }

// As wide as it is given, as high as its texts need at that width.
QSizePolicy wrapping()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(); without the flag they would go by the size hint, and a
    // text that wraps at a narrower width would be cut off.
    policy.setHeightForWidth(true);
    return policy;
}

QFont sized(double size, QFont::Weight weight) { return ViewTheme::current().sizeFont(size, weight); }

// The column is used for centring alone. The symbol keeps the size its points give it and is not
// scaled to fit.
void paintSymbol(QPainter& painter, const QString& symbol, double points, const QRectF& column, const QColor& color)
{
    const double box = KitIcons::boxFor(points);
    KitIcons::paint(painter, symbol,
                    QRectF(column.center().x() - box / 2, column.center().y() - box / 2, box, box), color,
                    KitIcons::Weight::semibold);
}

// Banner row: padding 14 across, 12 down; symbol column 28, spacing 10.
constexpr double bannerPadX = 14;
constexpr double bannerPadY = 12;
constexpr double bannerSymbol = 28;
constexpr double rowSpacing = 10;

double symbolHeight(double points) { return std::ceil(KitIcons::boxFor(points)); }

} // namespace

CallBannerView::CallBannerView(Banner banner, QWidget* parent) : QWidget(parent), m_banner(std::move(banner))
{
    // A text to read, not an empty filler a reader passes over.
    setAccessibleLeaf(this, QAccessible::StaticText);
    // The banner is for reading: clicks on it go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(wrapping());
    setAccessibleName(m_banner.text());
}

void CallBannerView::setBanner(Banner banner)
{
    // The controller's changed signal passes the banner in again whatever has changed, so an equal
    // one must not cause a new layout and repaint.
    if (m_banner == banner)
        return;
    m_banner = std::move(banner);
    setAccessibleName(m_banner.text());
    updateGeometry();
    update();
}

// A banner without trouble gets the check mark. Causes without a symbol of their own, noNetwork
// and unknown among them, leave the switch and share the crossed-out wifi symbol.
QString CallBannerView::symbolFor(const Banner& banner)
{
    const auto* trouble = std::get_if<Banner::Trouble>(&banner.value);
    if (!trouble)
        return QStringLiteral("checkmark.circle.fill");
    switch (trouble->cause) {
    case NetTroubleCause::switchingNetwork:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case NetTroubleCause::noServer:
        return QStringLiteral("icloud.slash");
    case NetTroubleCause::media:
        return QStringLiteral("link");
    case NetTroubleCause::noNetwork:
    case NetTroubleCause::unknown:
        break;
    }
    return QStringLiteral("wifi.slash");
}

// Built anew at each call, so that measuring and painting use the same text and the theme's
// current font size.
CallTextBlock CallBannerView::textBlock() const { return {m_banner.text(), sized(20, QFont::DemiBold), Qt::white}; }

// The height is that of the symbol or of the wrapped text, whichever is larger, plus 24 for the
// padding. At a width of 300 the text gets 300 - 28 - 28 - 10 = 234. A width too small for the
// symbol column gives 0, not a negative text width.
int CallBannerView::heightForWidth(int width) const
{
    const double textWidth = std::max(0.0, width - 2 * bannerPadX - bannerSymbol - rowSpacing);
    return int(std::ceil(std::max(symbolHeight(24), textBlock().height(textWidth)) + 2 * bannerPadY));
}

QSize CallBannerView::sizeHint() const
{
    const int width = int(2 * bannerPadX + bannerSymbol + rowSpacing + textBlock().idealWidth());
    return {width, heightForWidth(width)};
}

void CallBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_banner.isAlarm() ? colors().bannerAlarm : colors().bannerOk);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    const QRectF inner = QRectF(rect()).adjusted(bannerPadX, bannerPadY, -bannerPadX, -bannerPadY);
    paintSymbol(painter, symbolFor(m_banner), 24, QRectF(inner.left(), inner.top(), bannerSymbol, inner.height()),
                Qt::white);
    const CallTextBlock block = textBlock();
    // The same width as in heightForWidth(), reached from the padded rectangle; a different one
    // could wrap the text into more lines than the height allows for.
    const double textWidth = std::max(0.0, inner.width() - bannerSymbol - rowSpacing);
    const double textHeight = block.height(textWidth);
    block.paint(painter, QRectF(inner.left() + bannerSymbol + rowSpacing,
                                inner.center().y() - textHeight / 2, textWidth, textHeight));
}

namespace {
constexpr double holdPadX = 14;
constexpr double holdPadY = 10;
constexpr double holdSymbol = 26;
} // namespace

CallHoldBanner::CallHoldBanner(bool mine, bool group, QWidget* parent) : QWidget(parent), m_mine(mine), m_group(group)
{
    setAccessibleLeaf(this, QAccessible::StaticText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(wrapping());
    setAccessibleName(title() + QStringLiteral(". ") + hint());
}

void CallHoldBanner::setHold(bool mine, bool group)
{
    if (mine == m_mine && group == m_group)
        return;
    // The flags are stored before the name is built, since it is made from title() and hint(). The
    // two texts are painted, not labels, so the accessible name is where a screen reader finds
    // them.
    m_mine = mine;
    m_group = group;
    setAccessibleName(title() + QStringLiteral(". ") + hint());
    updateGeometry();
    update();
}

CallTextBlock CallHoldBanner::titleBlock() const { return {title(), sized(18, QFont::DemiBold), colors().holdText}; }

CallTextBlock CallHoldBanner::hintBlock() const { return {hint(), sized(15, QFont::Normal), withOpacity(Qt::white, 0.8)}; }

int CallHoldBanner::heightForWidth(int width) const
{
    const double textWidth = std::max(0.0, width - 2 * holdPadX - holdSymbol - rowSpacing);
    // The 2 is the gap between title and hint and has to equal the gap given to paintColumn() in
    // paintEvent(). At a width of 300 both texts wrap at 300 - 28 - 26 - 10 = 236.
    const double column = titleBlock().height(textWidth) + 2 + hintBlock().height(textWidth);
    return int(std::ceil(std::max(symbolHeight(22), column) + 2 * holdPadY));
}

QSize CallHoldBanner::sizeHint() const
{
    const int width =
        int(2 * holdPadX + holdSymbol + rowSpacing + std::max(titleBlock().idealWidth(), hintBlock().idealWidth()));
    return {width, heightForWidth(width)};
}

void CallHoldBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the 1-pixel border whole inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors().holdBannerBorder, 1));
    painter.setBrush(colors().holdBanner);
    painter.drawRoundedRect(frame, 14, 14);
    const QRectF inner = QRectF(rect()).adjusted(holdPadX, holdPadY, -holdPadX, -holdPadY);
    paintSymbol(painter, QStringLiteral("pause.fill"), 22, QRectF(inner.left(), inner.top(), holdSymbol, inner.height()),
                colors().holdText);
    const double textWidth = std::max(0.0, inner.width() - holdSymbol - rowSpacing);
    CallTextBlock::paintColumn(painter, titleBlock(), hintBlock(), 2, inner.left() + holdSymbol + rowSpacing,
                               textWidth, inner.center().y());
}

namespace {
constexpr int noticeAvatarRadius = 20;
constexpr int noticeClose = 48;
constexpr double noticeLead = 12;
constexpr double noticePadY = 4;
constexpr double noticeSpacing = 12;
} // namespace

PeerNoticeCard::PeerNoticeCard(CallUI::Chrome::PeerNotice notice, std::function<void()> onClose, Announce announce,
                               QWidget* parent)
    : QWidget(parent), m_notice(std::move(notice)), m_announce(std::move(announce))
{
    // Replacing an empty function here lets speak() call m_announce without a test.
    if (!m_announce)
        m_announce = [](const QString& text) { announceForAccessibility(text); };
    setSizePolicy(wrapping());
    m_avatar = new CallAvatarWidget(
        CallAvatar{m_notice.avatarUrl, m_notice.name, noticeAvatarRadius, colors().incomingAvatar, 2}, this);
    m_close = new CallSymbolButton({QStringLiteral("xmark"), 18, colors().textSecondary, 0, Qt::transparent, 0, noticeClose,
                                    KitIcons::Weight::semibold},
                                   CallUI::Chrome::sheetClose, {}, this);
    // The callback may be empty, in which case the close button does nothing. The card does not
    // hide itself; that is left to the callback.
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    setAccessibleName(m_notice.name + QStringLiteral(", ") + m_notice.text());
}

// Replaces the notice and the things derived from it. The avatar is a child widget with its own
// data and needs its own update, while the texts are painted straight from m_notice.
void PeerNoticeCard::setNotice(CallUI::Chrome::PeerNotice notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    m_avatar->setAvatar(CallAvatar{m_notice.avatarUrl, m_notice.name, noticeAvatarRadius, colors().incomingAvatar, 2});
    setAccessibleName(m_notice.name + QStringLiteral(", ") + m_notice.text());
    update();
    // A hidden card stays silent here, and showEvent() speaks the notice once the card appears.
    if (isVisible())
        speak();
}

QString PeerNoticeCard::spokenText() const { return m_notice.name + QStringLiteral(". ") + m_notice.text(); }

// Announces a notice once by remembering its id. Hiding and showing the card again, or changing
// the text under the same id, says nothing new; a notice with another id is spoken.
void PeerNoticeCard::speak()
{
    if (m_spokenId == m_notice.id)
        return;
    m_spokenId = m_notice.id;
    m_announce(spokenText());
}

namespace {

// What remains between the avatar and the close button, with a spacing on both sides of the text.
// A card 320 wide leaves 320 - 12 - 40 - 24 - 48 = 196.
double noticeTextWidth(int cardWidth)
{
    return std::max(0.0, cardWidth - noticeLead - 2 * noticeAvatarRadius - 2 * noticeSpacing - noticeClose);
}

// The name keeps to one line; the status word wraps where it does not fit.
CallTextBlock noticeName(const CallUI::Chrome::PeerNotice& notice)
{
    return {notice.name, sized(17, QFont::DemiBold), Qt::white, 1};
}

CallTextBlock noticeStatus(const CallUI::Chrome::PeerNotice& notice)
{
    return {notice.text(), sized(15, QFont::Normal), colors().textSecondary, 0};
}

} // namespace

int PeerNoticeCard::heightForWidth(int width) const
{
    const double textWidth = noticeTextWidth(width);
    // The name counts as one line however long it is, in keeping with noticeName(). The status
    // counts for at least one line, so an empty status does not make the card lower.
    const double column = QFontMetricsF(sized(17, QFont::DemiBold)).lineSpacing() + 1 +
                          std::max(QFontMetricsF(sized(15, QFont::Normal)).lineSpacing(),
                                   noticeStatus(m_notice).height(textWidth));
    // The close button is the tallest fixed part, so the card is at least 48 + 8 = 56 high.
    return int(std::ceil(std::max({double(noticeClose), 2.0 * noticeAvatarRadius, column}) + 2 * noticePadY));
}

QSize PeerNoticeCard::sizeHint() const
{
    const double text = std::max(QFontMetricsF(sized(17, QFont::DemiBold)).horizontalAdvance(m_notice.name),
                                 QFontMetricsF(sized(15, QFont::Normal)).horizontalAdvance(m_notice.text()));
    // The reverse of noticeTextWidth(): 124 for the fixed parts plus the wider of the two texts,
    // so at this width both fit on one line.
    const int width = int(std::ceil(noticeLead + 2 * noticeAvatarRadius + noticeSpacing + text + noticeSpacing + noticeClose));
    return {width, heightForWidth(width)};
}

void PeerNoticeCard::resizeEvent(QResizeEvent*) { arrange(); }

void PeerNoticeCard::showEvent(QShowEvent*)
{
    // Positions the children before the card is seen, then announces the notice if its id has not
    // been spoken yet.
    arrange();
    speak();
}

// There is no layout here, so both children are placed by hand and centred in height. The close
// button touches the right edge, where its 48-wide square matches the space that noticeTextWidth()
// leaves free.
void PeerNoticeCard::arrange()
{
    m_avatar->move(int(noticeLead), (height() - m_avatar->height()) / 2);
    m_close->move(width() - noticeClose, (height() - noticeClose) / 2);
}

void PeerNoticeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().sheet);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    // The text starts after lead, avatar and spacing, at 12 + 40 + 12 = 64. This has to follow the
    // avatar's place in arrange().
    const double x = noticeLead + 2 * noticeAvatarRadius + noticeSpacing;
    CallTextBlock::paintColumn(painter, noticeName(m_notice), noticeStatus(m_notice), 1, x, noticeTextWidth(width()),
                               height() / 2.0);
}

namespace {
constexpr int endSide = 60;
constexpr double capsulePadX = 14;
constexpr double capsulePadY = 8;
constexpr int barBottom = 14;
} // namespace

// The hint's capsule: drawn beside the bar's button, but as a sibling of the bar that takes
// no clicks, so that a click on it reaches what lies beneath (the layer that brings the
// controls back).
class HintCapsule final : public QWidget {
public:
    explicit HintCapsule(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors().labelScrim);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // Must be the font that capsuleSize() measures, or the text would no longer fit the
        // capsule.
        painter.setFont(sized(15, QFont::Normal));
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, HiddenChromeBar::hintText);
    }
};

HiddenChromeBar::HiddenChromeBar(bool hint, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent), m_hint(hint)
{
    m_end = new CallSymbolButton({QStringLiteral("phone.down.fill"), 24, Qt::white, endSide, colors().end, 0, endSide,
                                  KitIcons::Weight::semibold},
                                 CallUI::CallScreen::endLabel, {}, this);
    connect(m_end, &QAbstractButton::clicked, this, [onEnd = std::move(onEnd)] {
        if (onEnd)
            onEnd();
    });
    // Starts as a child of the bar; syncCapsule() moves it over to the bar's parent if there is
    // one.
    m_capsule = new HintCapsule(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Once the capsule has moved to the bar's parent, Qt no longer deletes it with the bar, so it is
// deleted here. While it is still a child, the normal clean-up of children takes care of it.
HiddenChromeBar::~HiddenChromeBar()
{
    if (m_capsule && m_capsule->parentWidget() != this)
        delete m_capsule;
}

void HiddenChromeBar::setHint(bool hint)
{
    if (m_hint == hint)
        return;
    // Stored first, because sizeHint() and the capsule's rectangle are computed from it.
    m_hint = hint;
    updateGeometry();
    adjustSize();
    // Called directly because adjustSize() need not bring a resize event: the size may stay the
    // same, and a hidden widget gets the event later.
    syncCapsule();
}

QSize HiddenChromeBar::capsuleSize() const
{
    if (!m_hint)
        return {};
    const QFontMetricsF metrics(sized(15, QFont::Normal));
    return {int(std::ceil(metrics.horizontalAdvance(hintText) + 2 * capsulePadX)),
            int(std::ceil(metrics.height() + 2 * capsulePadY))};
}

QSize HiddenChromeBar::sizeHint() const
{
    // Without a hint this is an invalid size with a height of -1, which the maximum below turns
    // into the button's height: the bar is then 60 by 74. A capsule of 200 by 34 makes it 60 + 10
    // + 200 = 270 wide and still 74 high.
    const QSize capsule = capsuleSize();
    const int width = endSide + (m_hint ? int(rowSpacing) + capsule.width() : 0);
    return {width, std::max(endSide, capsule.height()) + barBottom};
}

// In the bar's own coordinates. The capsule is centred in the row above the bottom margin: in a
// bar 74 high the row is 60, so a capsule 34 high sits at x 70, y 13.
QRect HiddenChromeBar::capsuleRect() const
{
    if (!m_hint)
        return {};
    const QSize capsule = capsuleSize();
    const int row = height() - barBottom;
    return {endSide + int(rowSpacing), (row - capsule.height()) / 2, capsule.width(), capsule.height()};
}

// Brings the capsule's parent, place and visibility in line with the bar. A sibling does not
// follow the bar by itself, so this runs after each resize, move, show, change of parent or change
// of hint.
void HiddenChromeBar::syncCapsule()
{
    // Beside the bar in its parent; inside the bar when it has none.
    QWidget* host = parentWidget() ? parentWidget() : this;
    // setParent() hides a widget, so the visibility has to be set after this step. The test avoids
    // that when the parent is already right.
    if (m_capsule->parentWidget() != host)
        m_capsule->setParent(host);
    const QRect rect = capsuleRect();
    // A sibling is placed in the parent's coordinates, hence the shift by the bar's position;
    // inside the bar none is needed.
    m_capsule->setGeometry(host == this ? rect : rect.translated(pos()));
    m_capsule->setVisible(m_hint && isVisible());
    // Other siblings may have been added or raised since the last call and would cover the
    // capsule.
    if (host != this)
        m_capsule->raise();
    // Only the button takes clicks; beside it they reach what lies beneath.
    setMask(QRegion(m_end->geometry()));
}

void HiddenChromeBar::resizeEvent(QResizeEvent*)
{
    // Centres the button in the same row as the capsule, above the bottom margin. It has to move
    // first, since syncCapsule() takes the mask from its geometry.
    m_end->move(0, (height() - barBottom - endSide) / 2);
    syncCapsule();
}

void HiddenChromeBar::moveEvent(QMoveEvent*) { syncCapsule(); }

void HiddenChromeBar::showEvent(QShowEvent*) { syncCapsule(); }

void HiddenChromeBar::hideEvent(QHideEvent*)
{
    // As a sibling the capsule would stay on screen after the bar is gone. As a child it
    // disappears with the bar.
    if (m_capsule->parentWidget() != this)
        m_capsule->hide();
}

bool HiddenChromeBar::event(QEvent* event)
{
    // The new parent is already set when this event arrives, so the capsule can move over to it,
    // or back into the bar when there is none.
    if (event->type() == QEvent::ParentChange)
        syncCapsule();
    return QWidget::event(event);
}

namespace {
constexpr double cardTop = 12;
constexpr double cardPad = 14;
constexpr double titleSymbol = 28;
constexpr double noteGap = 6;
constexpr double pillsGap = 12;
constexpr double mergeGap = 10;
constexpr int pillHeight = 56;
} // namespace

WaitingCallCard::WaitingCallCard(WaitingCall waiting, Actions actions, bool busy, QWidget* parent)
    : QWidget(parent), m_waiting(std::move(waiting)), m_actions(std::move(actions))
{
    setSizePolicy(wrapping());
    m_accept = new CallPillButton(QStringLiteral("phone.fill"), acceptTitle, colors().waitingAccept, this);
    m_decline = new CallPillButton(QStringLiteral("phone.down.fill"), CallUI::CallScreen::waitingDecline,
                                   colors().waitingDecline, this);
    m_merge = new CallTextButton(mergeTitle, sized(17, QFont::DemiBold), Qt::white, this);
    // The three handlers look up m_actions at the click, so setActions() can replace the callbacks
    // without connecting again. An empty callback is ignored.
    connect(m_accept, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onAccept)
            m_actions.onAccept();
    });
    connect(m_decline, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onDecline)
            m_actions.onDecline();
    });
    connect(m_merge, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onMerge)
            m_actions.onMerge();
    });
    // Merging is offered only when there is a callback for it. The same test in heightForWidth()
    // adds the button's room, so the two have to agree.
    m_merge->setVisible(bool(m_actions.onMerge));
    setBusy(busy);
    setAccessibleName(m_waiting.title());
}

void WaitingCallCard::setWaiting(WaitingCall waiting)
{
    m_waiting = std::move(waiting);
    setAccessibleName(m_waiting.title());
    updateGeometry();
    // A new title may wrap into another number of lines and shift the buttons even when the card's
    // size stays the same, and then no resize event would place them.
    arrange();
    update();
}

void WaitingCallCard::setActions(Actions actions)
{
    m_actions = std::move(actions);
    m_merge->setVisible(bool(m_actions.onMerge));
    updateGeometry();
    // Giving or taking away the merge action changes the height the card asks for; the buttons are
    // placed at once without waiting for a resize.
    arrange();
}

void WaitingCallCard::setBusy(bool busy)
{
    m_busy = busy;
    // Disabled children ignore clicks and keys.
    m_accept->setEnabled(!busy);
    m_decline->setEnabled(!busy);
    m_merge->setEnabled(!busy);
}

CallTextBlock WaitingCallCard::titleBlock() const { return {m_waiting.title(), sized(20, QFont::DemiBold), Qt::white}; }

CallTextBlock WaitingCallCard::noteBlock() const { return {noteText, sized(16, QFont::Normal), colors().textSecondary}; }

// Adds up the card from top to bottom, in the order arrange() and paintEvent() use. A card 420
// wide has 392 inside the padding, of which the title text gets 392 - 28 - 10 = 354. The merge
// button adds its gap and height only when it is offered.
int WaitingCallCard::heightForWidth(int width) const
{
    const double inner = std::max(0.0, width - 2 * cardPad);
    const double title = std::max(symbolHeight(24), titleBlock().height(std::max(0.0, inner - titleSymbol - rowSpacing)));
    double total = cardTop + title + noteGap + noteBlock().height(inner) + pillsGap + pillHeight;
    if (m_actions.onMerge)
        total += mergeGap + m_merge->sizeHint().height();
    return int(std::ceil(total + cardPad));
}

QSize WaitingCallCard::sizeHint() const { return {420, heightForWidth(420)}; }

void WaitingCallCard::resizeEvent(QResizeEvent*) { arrange(); }

// Repeats the sum of heightForWidth() as far as the top of the two pills, because title and note
// are painted and no layout knows their heights.
void WaitingCallCard::arrange()
{
    const double inner = std::max(0.0, width() - 2 * cardPad);
    const double title = std::max(symbolHeight(24), titleBlock().height(std::max(0.0, inner - titleSymbol - rowSpacing)));
    const double pillsTop = cardTop + title + noteGap + noteBlock().height(inner) + pillsGap;
    // With 392 inside, both pills are 190 wide and the second starts at 14 + 190 + 12 = 216. With
    // 391 the first is cut to 189 and the second takes the rest, 190, so the right edge stays in
    // line.
    const int pillWidth = int((inner - 12) / 2);
    m_accept->setGeometry(int(cardPad), int(pillsTop), pillWidth, pillHeight);
    m_decline->setGeometry(int(cardPad) + pillWidth + 12, int(pillsTop), int(inner) - pillWidth - 12, pillHeight);
    const QSize merge = m_merge->sizeHint();
    m_merge->setGeometry((width() - merge.width()) / 2, int(pillsTop + pillHeight + mergeGap), merge.width(),
                         merge.height());
}

void WaitingCallCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors().waitingBorder, 2));
    painter.setBrush(colors().waitingCard);
    // The 2-pixel border is centred on its path, so an inset of 1 keeps it wholly inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    const double inner = std::max(0.0, width() - 2 * cardPad);
    const CallTextBlock title = titleBlock();
    const double textWidth = std::max(0.0, inner - titleSymbol - rowSpacing);
    // A one-line title can be lower than the symbol. The row takes the larger height and the text
    // is centred in it, so the note below starts where arrange() expects it to end up.
    const double titleHeight = std::max(symbolHeight(24), title.height(textWidth));
    paintSymbol(painter, QStringLiteral("phone.arrow.down.left"), 24,
                QRectF(cardPad, cardTop, titleSymbol, titleHeight), colors().waitingIcon);
    const double textHeight = title.height(textWidth);
    title.paint(painter, QRectF(cardPad + titleSymbol + rowSpacing, cardTop + (titleHeight - textHeight) / 2, textWidth,
                                textHeight));
    const CallTextBlock note = noteBlock();
    note.paint(painter, QRectF(cardPad, cardTop + titleHeight + noteGap, inner, note.height(inner)));
}

// Stores functions that create the layers later. They hold the controller by reference, so it has
// to be alive whenever one of them runs. The widgets come back without a parent, and the caller
// takes them over.
void addOverlayLayers(CallScreenView::Makers& makers, CallScreenControls& controls)
{
    makers.hiddenChromeBar = [&controls](CallScreenView&) -> QWidget* {
        QPointer<CallScreenControls> owner(&controls);
        auto* bar = new HiddenChromeBar(controls.hintVisible(), [owner] {
            if (owner)
                SharedTask::run(owner->awaitPendingTask());
        });
        // The bar is the connection's context, so the handler ends with it. A controller that is
        // gone counts as no hint.
        QObject::connect(&controls, &CallScreenControls::changed, bar,
                         [bar, owner] { bar->setHint(owner && owner->hintVisible()); });
        return bar;
    };
    makers.stage.banner = [&controls](StageArea&) -> QWidget* {
        // The widget needs some banner from the start, so the restored one stands in when there is
        // none at the moment.
        auto* banner = new CallBannerView(controls.banner().value_or(CallUI::ScreenModel::Banner::restored()));
        QObject::connect(&controls, &CallScreenControls::changed, banner, [banner, &controls] {
            // When the controller no longer has a banner, the last text stays in place; hiding the
            // layer is not done here.
            if (const auto shown = controls.banner())
                banner->setBanner(*shown);
        });
        return banner;
    };
    makers.stage.holdBanner = [&controls](StageArea&) -> QWidget* {
        auto* hold = new CallHoldBanner(controls.call().onHold(), !controls.isDirectOneToOne());
        const auto follow = [hold, &controls] { hold->setHold(controls.call().onHold(), !controls.isDirectOneToOne()); };
        QObject::connect(&controls, &CallScreenControls::changed, hold, follow);
        // Queued, so follow() reads the call after control has returned to the event loop and not
        // in the middle of the change being signalled.
        QObject::connect(&controls.call(), &CallScreenState::objectWillChange, hold, follow, Qt::QueuedConnection);
        return hold;
    };
    makers.stage.diagram = [&controls](StageArea& area) -> QWidget* {
        auto* card = new LinkDiagramCard;
        // No wider than the control bar of a wide screen: lines across a whole window say no more.
        card->setMaximumWidth(int(CallControlsView::maxPanelWidth(1100)));
        card->setReport(controls.call().linkReport());
        QPointer<CallScreenControls> owner(&controls);
        QObject::connect(card, &LinkDiagramCard::closeRequested, card, [owner] {
            if (owner)
                owner->setDiagramOpen(false);
        });
        // The report changes with each second's statistics; the area places the card again
        // when its height changed.
        QPointer<StageArea> place(&area);
        const auto follow = [card, owner, place] {
            if (!owner)
                return;
            // The height is taken before the new report goes in, so that the two can be compared.
            // Most reports can then be shown without placing the whole area again, and a hidden
            // card does not cause it at all.
            const int before = card->sizeHint().height();
            card->setReport(owner->call().linkReport());
            if (place && card->isVisible() && card->sizeHint().height() != before)
                place->refresh();
        };
        QObject::connect(&controls.call(), &CallScreenState::objectWillChange, card, follow, Qt::QueuedConnection);
        QObject::connect(&controls, &CallScreenControls::changed, card, follow);
        return card;
    };
    makers.stage.peerNotice = [&controls](StageArea&) -> QWidget* {
        QPointer<CallScreenControls> owner(&controls);
        // An empty notice fills the card until there is a real one. The close button reports to
        // the controller, which dismisses the notice.
        auto* card = new PeerNoticeCard(controls.peerNotice().value_or(CallUI::Chrome::PeerNotice{}), [owner] {
            if (owner)
                owner->dismissNotice();
        });
        QObject::connect(&controls, &CallScreenControls::changed, card, [card, &controls] {
            // A dismissed notice leaves the last content on the card, so it is not blanked while
            // still on screen.
            if (const auto notice = controls.peerNotice())
                card->setNotice(*notice);
        });
        return card;
    };
}

} // namespace qelt
