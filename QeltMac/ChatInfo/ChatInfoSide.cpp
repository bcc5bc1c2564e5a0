/*
 * Lays a side column over the right part of a host widget, with two mode buttons and a close
 * button above a media panel. Whether it is open is told by m_store being non-null, not by
 * visibility, so setOpen creates and releases the store and the panel together. While it is open,
 * an event filter and signals keep its geometry, messages and starred marks current; while it is
 * closed, those handlers leave it alone. The chosen mode outlives closing and is used by the next
 * opening.
 */
#include "ChatInfo/ChatInfoSide.h"

#include "ChatInfo/MediaFavorites.h"
#include "ChatRoom/ChatRoomModel.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

ChatInfoSide::ChatInfoSide(ChatRoute route, MakeDependencies dependencies, ChatPaneRoom* room,
                           ChatMediaPanel::ShowInChat showInChat, QWidget* host, QWidget* below)
    : QWidget(host)
    , m_route(std::move(route))
    , m_dependencies(std::move(dependencies))
    , m_room(room)
    , m_showInChat(std::move(showInChat))
    , m_host(host)
    , m_below(below)
{
    setObjectName(QStringLiteral("chatInfoSide"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    // Room on the leading edge for the hairline.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 8, 0);
    row->setSpacing(0);
    auto* modes = new QButtonGroup(bar);
    // The button ids carry the mode, 0 for media and 1 for favourites, and the idClicked handler
    // below maps them back with id == 1, so both places must change together. m_favorites starts
    // as false, so the media button begins checked.
    for (const bool favorites : {false, true}) {
        auto* button = new QPushButton(favorites ? favoritesTitle : mediaTitle, bar);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setChecked(favorites == m_favorites);
        modes->addButton(button, favorites ? 1 : 0);
        row->addWidget(button, favorites ? 0 : 1);
        (favorites ? m_favoritesButton : m_mediaButton) = button;
    }
    auto* close = new QPushButton(QStringLiteral("✕"), bar);
    close->setToolTip(closeText);
    close->setAccessibleName(closeText);
    close->setFlat(true);
    close->setAutoDefault(false);
    row->addSpacing(6);
    row->addWidget(close);
    column->addWidget(bar);
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) { setFavorites(id == 1); });
    connect(close, &QPushButton::clicked, this, [this] { setOpen(false); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));

    // The column sets its own geometry, so it has to watch both widgets it is measured from.
    if (m_host)
        m_host->installEventFilter(this);
    if (m_below)
        m_below->installEventFilter(this);
    if (m_room)
        connect(m_room, &ChatPaneRoom::messagesChanged, this, &ChatInfoSide::scheduleReload);
    connect(&MediaFavoritesNotifier::shared(), &MediaFavoritesNotifier::mediaFavoritesChanged, this, [this] {
        if (m_store)
            m_store->reloadStarred();
    });
    hide();
}

ChatMediaPanel::ShowInChat ChatInfoSide::seekInRoom(ChatRoomModel* room)
{
    QPointer<ChatRoomModel> model(room);
    return [model](const ChatGalleryItem& item) {
        if (!model || model->isClosed())
            return;
        // The item is the caller's reference, so its id and date are copied for a task that may
        // outlast this call.
        const QString id = item.message.id;
        const Date at = item.message.createdAt;
        model->track([model, id, at]() -> QCoro::Task<void> {
            // The room can go away before the task body runs, so the guarded pointer is tested
            // again.
            if (!model)
                co_return;
            auto seeking = model->seek(id, at, messageGoneText);
            co_await std::move(seeking);
        });
    };
}

ChatInfoSide::~ChatInfoSide()
{
    // A column destroyed while open never went through setOpen(false), so its store is closed
    // here.
    if (m_store)
        m_store->close();
}

QAbstractButton* ChatInfoSide::modeButton(bool favorites) const
{
    return favorites ? m_favoritesButton : m_mediaButton;
}

void ChatInfoSide::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (open) {
        m_store = new ChatInfoStore(m_route, m_dependencies ? m_dependencies() : ChatInfoDependencies{}, std::nullopt, this);
        // The store is asked for its data before the panel is built on it. A room that is already
        // gone counts as one without messages.
        m_store->reloadMessages(m_room ? m_room->messages() : std::vector<ChatMessage>{});
        m_store->reloadStarred();
        rebuildPanel();
        // Needed on each opening, because eventFilter ignores geometry changes while the column is
        // closed.
        place();
        show();
        raise();
    } else {
        hide();
        // The panel was built on the store, so it goes first. The store itself lives until the
        // event loop deletes it, but clearing m_store makes isOpen() false before openChanged is
        // sent.
        delete std::exchange(m_panel, nullptr);
        m_store->close();
        m_store->deleteLater();
        m_store = nullptr;
    }
    Q_EMIT openChanged(open);
}

void ChatInfoSide::setFavorites(bool favorites)
{
    // Done before the early return, so the button is right even when the mode stays the same.
    // setChecked does not emit clicked, so this does not come back through idClicked.
    if (QAbstractButton* button = modeButton(favorites))
        button->setChecked(true);
    if (m_favorites == favorites)
        return;
    m_favorites = favorites;
    if (isOpen())
        rebuildPanel();
}

void ChatInfoSide::rebuildPanel()
{
    // A new panel for every mode, so that each opening starts on its first tab.
    delete std::exchange(m_panel, nullptr);
    m_panel = new ChatMediaPanel(m_store, m_favorites, m_showInChat, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_panel, 1);
    // A child added to a visible parent stays hidden until shown, which matters when the mode
    // changes while open.
    m_panel->show();
}

void ChatInfoSide::scheduleReload()
{
    if (!m_store || m_reloadPending)
        return;
    // One read of the database for a burst of changes of the room.
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change arriving during the reload can schedule another. The
        // column may have closed since the signal, hence the second test of m_store.
        m_reloadPending = false;
        if (m_store)
            m_store->reloadMessages(m_room ? m_room->messages() : std::vector<ChatMessage>{});
    });
}

void ChatInfoSide::place()
{
    if (!m_host)
        return;
    // QRect::bottom() is y + height - 1, hence the + 1. With a header at y 0 of height 52 in a
    // host of 900 by 700, top is 52 and the column gets x 550, width 350, height 648. A host 300
    // wide is covered from x 0. The header's geometry is in its parent's coordinates, so they must
    // match the host's.
    const int top = m_below ? m_below->geometry().bottom() + 1 : 0;
    const int width = std::min(columnWidth, m_host->width());
    setGeometry(m_host->width() - width, top, width, std::max(0, m_host->height() - top));
}

bool ChatInfoSide::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_host || watched == m_below) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        if (isOpen())
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatInfoSide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const KitColors& colors = ViewTheme::current().colors();
    painter.fillRect(rect(), colors.background);
    // Half a unit wide, so it fits in the left margin of 1 that the layout keeps free of children.
    painter.fillRect(QRectF(0, 0, 0.5, height()), colors.divider);
}

} // namespace qelt
