#include "ChatInfo/ChatInfoSide.h"

#include "ChatInfo/MediaFavorites.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPanels.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace qelt {

ChatInfoSide::ChatInfoSide(ChatRoute route, MakePort makePort, ChatPaneRoom* room, ChatPanels* panels,
                           ChatMediaPanel::ShowInChat showInChat, QWidget* parent)
    : QWidget(parent)
    , m_route(std::move(route))
    , m_makePort(std::move(makePort))
    , m_room(room)
    , m_panels(panels)
    , m_showInChat(std::move(showInChat))
{
    setObjectName(QStringLiteral("chatInfoSide"));
    auto* row = new QHBoxLayout(this);
    // Room on the leading edge for the hairline.
    row->setContentsMargins(1, 0, 0, 0);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    if (m_room)
        connect(m_room, &ChatPaneRoom::messagesChanged, this, &ChatInfoSide::scheduleReload);
    // The pane's panels are the one truth of whether the column is open.
    if (m_panels) {
        connect(m_panels, &ChatPanels::infoOpenChanged, this, &ChatInfoSide::setOpen);
        connect(this, &ChatInfoSide::openChanged, m_panels, &ChatPanels::setInfoOpen);
    }
    hide();
}

ChatMediaPanel::ShowInChat ChatInfoSide::seekInRoom(ChatPaneRoom* room)
{
    QPointer<ChatPaneRoom> target(room);
    return [target](const ChatGalleryItem& item) {
        if (target && !target->isClosed())
            target->requestSeek(item.message.id, item.message.createdAt, messageGoneText);
    };
}

ChatInfoSide::~ChatInfoSide()
{
    if (m_store)
        m_store->close();
}

void ChatInfoSide::setMedia(const ChatMediaContext* media)
{
    if (m_media && m_media->favorites)
        disconnect(m_media->favorites, nullptr, this, nullptr);
    m_media = media;
    if (m_media && m_media->favorites) {
        connect(m_media->favorites, &MediaFavoritesNotifier::mediaFavoritesChanged, this, [this] {
            if (m_store)
                m_store->rereadStarred();
        });
    }
    if (m_panel)
        m_panel->setMedia(m_media);
}

void ChatInfoSide::setPanelSetup(std::function<void(ChatInfoPanel&)> setup)
{
    m_setup = std::move(setup);
    if (m_panel && m_setup)
        m_setup(*m_panel);
}

void ChatInfoSide::setOpen(bool open)
{
    if (open == m_open)
        return;
    // A reopening while the column slides out keeps its panel and port.
    if (open && !m_store && !build()) {
        // Nothing to show: the panels hear that the column stays closed.
        Q_EMIT openChanged(false);
        return;
    }
    m_open = open;
    slideTo(open ? openWidth() : 0);
    if (open)
        fit();
    Q_EMIT openChanged(open);
}

bool ChatInfoSide::build()
{
    const std::optional<PeerPresence> presence = m_room ? m_room->peerPresence() : std::nullopt;
    m_store = m_makePort ? m_makePort(presence, this) : nullptr;
    if (!m_store)
        return false;
    const std::span<const ChatMessage> shown = m_room ? m_room->messages() : std::span<const ChatMessage>{};
    m_store->showMessages({shown.begin(), shown.end()});
    m_store->rereadStarred();
    m_loaded = false;
    m_loads = 0;
    // The card the session remembers is no news of the server's.
    m_blockedSeen = m_store->card() ? m_store->card()->blockedByMe : std::nullopt;
    connect(m_store, &ChatInfoPort::cardChanged, this, &ChatInfoSide::followCard);
    m_panel = new ChatInfoPanel(m_store, m_panels, m_room, m_showInChat, this);
    m_panel->setMedia(m_media);
    if (m_setup)
        m_setup(*m_panel);
    m_panel->installEventFilter(this);
    connect(m_panel, &ChatInfoPanel::closeRequested, this, [this] { setOpen(false); });
    layout()->addWidget(m_panel);
    if (m_panels) {
        m_panels->setInfoBack([panel = QPointer<ChatInfoPanel>(m_panel)] {
            if (!panel || !panel->page().media)
                return false;
            panel->setPage(ChatInfoPanel::Page::main());
            return true;
        });
    }
    // In from nothing.
    setMinimumWidth(0);
    setMaximumWidth(0);
    show();
    // The pane's width decides whether the column stands beside the conversation.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    return true;
}

void ChatInfoSide::tearDown()
{
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (auto* pane = qobject_cast<ChatPane*>(parentWidget())) {
        // The keys go back to the title that opened the column. A conversation back in
        // its place first hands them to its composer, once the show has run its course.
        QPointer<QWidget> title = pane->header()->titleButton();
        if (!pane->conversation()->isVisibleTo(pane)) {
            pane->conversation()->show();
            if (hadFocus)
                QTimer::singleShot(0, title, [title] { title->setFocus(Qt::OtherFocusReason); });
        } else if (hadFocus) {
            title->setFocus(Qt::OtherFocusReason);
        }
    }
    if (m_panels)
        m_panels->setInfoBack({});
    delete std::exchange(m_panel, nullptr);
    m_store->close();
    m_store->deleteLater();
    m_store = nullptr;
}

void ChatInfoSide::slideTo(int width)
{
    // A turn on the way starts from where the column is.
    const int from = sliding() ? m_slide->currentValue().toInt() : (m_open ? 0 : maximumWidth());
    if (m_slide)
        m_slide->stop();
    if (SparkleClock::shared().reduceMotion() || from == width) {
        slideEnded();
        return;
    }
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setEasingCurve(QEasingCurve::InOutQuad);
        // The column narrows or widens; the conversation gives or takes the room as it goes.
        connect(m_slide, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setMaximumWidth(value.toInt()); });
        connect(m_slide, &QVariantAnimation::finished, this, &ChatInfoSide::slideEnded);
    }
    setMinimumWidth(0);
    setMaximumWidth(from);
    // A part of the way takes its part of the time.
    const int full = std::max({openWidth(), from, width, 1});
    {
        // A stopped slide tells the values of its old time as it is set anew: not the width.
        const QSignalBlocker quiet(m_slide);
        m_slide->setDuration(std::max(1, slideMilliseconds * std::abs(width - from) / full));
        m_slide->setStartValue(from);
        m_slide->setEndValue(width);
    }
    m_slide->start();
}

void ChatInfoSide::slideEnded()
{
    if (m_open)
        fit();
    else if (m_store)
        tearDown();
}

int ChatInfoSide::openWidth() const
{
    auto* pane = qobject_cast<ChatPane*>(parentWidget());
    if (pane && pane->width() < columnWidth + 1 + leastConversationWidth)
        return pane->width();
    return columnWidth + 1;
}

void ChatInfoSide::fit()
{
    if (!m_open)
        return;
    const int width = openWidth();
    m_panel->setFixedWidth(width - 1);
    // An opening on its way heads for the new width.
    if (sliding())
        m_slide->setEndValue(width);
    else
        setFixedWidth(width);
    auto* pane = qobject_cast<ChatPane*>(parentWidget());
    if (!pane)
        return;
    const bool alone = pane->width() < columnWidth + 1 + leastConversationWidth;
    QWidget* conversation = pane->conversation();
    if (conversation->isVisibleTo(pane) != alone)
        return;
    const bool focusInConversation = conversation->isAncestorOf(QApplication::focusWidget());
    conversation->setVisible(!alone);
    if (!alone || !focusInConversation)
        return;
    // The keys follow into the column that took the conversation's place.
    RowKeys::focusFirst(m_panel);
}

bool ChatInfoSide::sliding() const
{
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

bool ChatInfoSide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fit();
    // Loaded once per opening, when the panel is first really shown.
    if (watched == m_panel && event->type() == QEvent::Show && !event->spontaneous() && !m_loaded && m_store) {
        m_loaded = true;
        ++m_loads;
        m_store->fetch();
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<bool> ChatInfoSide::blockNews(std::optional<bool> before, std::optional<bool> now, bool hasPeer)
{
    // A card that goes says nothing.
    if (!hasPeer || !now || now == before)
        return std::nullopt;
    return now;
}

void ChatInfoSide::followCard()
{
    if (!m_store)
        return;
    const std::optional<bool> blocked = m_store->card() ? m_store->card()->blockedByMe : std::nullopt;
    const std::optional<bool> before = std::exchange(m_blockedSeen, blocked);
    const std::optional<bool> news = blockNews(before, blocked, m_route.peerId.has_value());
    if (news && m_noteBlocked)
        m_noteBlocked(*m_route.peerId, *news, m_route.title);
}

void ChatInfoSide::scheduleReload()
{
    if (!m_store || m_reloadPending)
        return;
    // One read of the database for a burst of changes of the room.
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadPending = false;
        if (m_store) {
            const std::span<const ChatMessage> shown = m_room ? m_room->messages() : std::span<const ChatMessage>{};
            m_store->showMessages({shown.begin(), shown.end()});
        }
    });
}

void ChatInfoSide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const KitColors& colors = ViewTheme::current().colors();
    painter.fillRect(rect(), colors.background);
    painter.fillRect(QRect(0, 0, 1, height()), colors.divider);
}

} // namespace qelt
