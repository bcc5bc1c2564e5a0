/*
 * Turns presses on two views, a header's call buttons and a group-call banner, into calls of the
 * `place` link. Each view has a refresh() that works out afresh what it shows from the route, the
 * links and the room or block list; the setters and change notices run it. The buttons stay hidden
 * until setLinks() hands over a `place` function. The banner follows the room's running group call
 * and joins it with that call's medium.
 */
#include "ChatPane/ChatCallViews.h"

#include "ChatPane/ChatSafetyFlows.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/SystemAccount066.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace qelt {

namespace {

// The banner's symbol in the banner's ink.
class BannerSymbol final : public QWidget {
public:
    explicit BannerSymbol(QWidget* parent) : QWidget(parent)
    {
        // The line beside it says what the symbol shows.
        setAccessibleHidden(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set in the 14-point size font of the text scale in force.
    void setTextScale(double scale)
    {
        // Rounded up so that a fractional box isn't cut at the edge: a box of 20.3 gives a side of
        // 21.
        const int side = int(std::ceil(KitIcons::boxFor(14 * scale)));
        setFixedSize(side, side);
        update();
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, m_symbol, QRectF(rect()), ViewTheme::current().colors().onPrimary, KitIcons::Weight::semibold);
    }

private:
    QString m_symbol;
};

// A canCall link replaces the built-in rule instead of adding to it: SystemAccount066 is asked
// only while the link is empty. Calling an empty std::function would throw, hence the test first.
bool routeCallable(const ChatCallLinks& links, const ChatRoute& route)
{
    return links.canCall ? links.canCall(route) : SystemAccount066::canCall(route);
}

} // namespace

ChatCallButtons::ChatCallButtons(ChatRoute route, QWidget* parent) : QWidget(parent), m_route(std::move(route))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const bool group = !m_route.peerId;
    m_video = new IconButton(QStringLiteral("video"), videoHelp, group ? 16 : 17, std::nullopt,
                             [this, group] { placeCall(true, group); }, this);
    m_audio = new IconButton(group ? QStringLiteral("phone.fill") : QStringLiteral("phone"), audioHelp, 16,
                             std::nullopt, [this, group] { placeCall(false, group); }, this);
    row->addWidget(m_video);
    row->addWidget(m_audio);
    // Runs last because it touches both buttons. No links are set yet, so it hides the widget
    // explicitly, and showing the parent won't bring it up.
    refresh();
}

void ChatCallButtons::setLinks(ChatCallLinks links)
{
    m_links = std::move(links);
    refresh();
}

void ChatCallButtons::setSafety(ChatSafetyFlows* safety)
{
    // Drops the subscription to the former flows first; otherwise a change there would still
    // refresh these buttons. On the first call the handle is empty and this does nothing.
    QObject::disconnect(m_blocks);
    m_safety = safety;
    if (m_safety)
        m_blocks = m_safety->subscribeChanges(this, [this] { refresh(); });
    refresh();
}

void ChatCallButtons::refresh()
{
    bool shown = m_links.place && routeCallable(m_links, m_route);
    if (!m_route.peerId)
        shown = shown && m_route.canGroupCall();
    // Kept apart from isVisible(), which is also false while a parent is hidden.
    m_shown = shown;
    setVisible(shown);
    // A group has no single person to be blocked, so its opacities are fixed, and the return keeps
    // the dereference of peerId below to private chats.
    if (!m_route.peerId) {
        m_video->setOpacity(groupVideoOpacity);
        m_audio->setOpacity(1);
        return;
    }
    const bool blocked = m_safety && m_safety->isBlocked(*m_route.peerId);
    m_video->setOpacity(blocked ? blockedOpacity : 1);
    m_audio->setOpacity(blocked ? blockedOpacity : 1);
}

void ChatCallButtons::placeCall(bool video, bool group)
{
    // The road tests the chat again and refuses a blocked person with its notice.
    if (m_links.place)
        m_links.place(video, group);
}

ChatCallBanner::ChatCallBanner(ChatRoute route, ChatPaneRoom* room, QWidget* parent)
    : QWidget(parent), m_route(std::move(route)), m_room(room)
{
    setObjectName(QStringLiteral("chatCallBanner"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto* icon = new BannerSymbol(this);
    m_icon = icon;
    row->addWidget(icon);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    row->addStretch(1);
    m_join = new QPushButton(joinText, this);
    m_join->setFlat(true);
    m_join->setCursor(Qt::PointingHandCursor);
    m_join->setToolTip(text);
    connect(m_join, &QPushButton::clicked, this, &ChatCallBanner::join);
    row->addWidget(m_join);
    if (m_room)
        connect(m_room, &ChatPaneRoom::callOngoingChanged, this, &ChatCallBanner::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatCallBanner::restyle);
    restyle();
    refresh();
}

void ChatCallBanner::setLinks(ChatCallLinks links)
{
    m_links = std::move(links);
    refresh();
}

bool ChatCallBanner::wanted() const { return m_room && m_room->callOngoing() && m_route.canGroupCall(); }

void ChatCallBanner::refresh()
{
    // The header types m_icon as a plain QWidget, since BannerSymbol is local to this file; the
    // cast holds because the constructor assigns nothing else to it.
    static_cast<BannerSymbol*>(m_icon)->setSymbol(m_room && m_room->callOngoingVideo() ? QStringLiteral("video.fill")
                                                                                        : QStringLiteral("phone.fill"));
    setVisible(wanted());
}

void ChatCallBanner::join()
{
    // Asked again at the press: the room may be gone by then, which leaves the QPointer null, or
    // the chat may no longer be callable.
    if (!m_room || !m_links.place || !routeCallable(m_links, m_route))
        return;
    m_links.place(m_room->callOngoingVideo(), true);
}

void ChatCallBanner::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const QColor ink = theme.colors().onPrimary;
    m_label->setFont(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
    setTextColor(m_label, ink);
    static_cast<BannerSymbol*>(m_icon)->setTextScale(theme.textScale());
    m_join->setFont(theme.sizeFont(14, QFont::DemiBold));
    // The sheet holds the colour as text, so a theme change needs a new sheet. HexArgb keeps the
    // ink's alpha, which the #RRGGBB form would lose.
    m_join->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                              .arg(ink.name(QColor::HexArgb)));
    update();
}

void ChatCallBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ViewTheme::current().colors().primary);
}

} // namespace qelt
