/*
 * Builds the row of quick-action buttons and keeps their visibility and dimming in step with the
 * chat. The constructor makes the tiles in the order of the Tile enum, because tile() finds them
 * by position. Signals of the port and changes told by the safety flows all end in refresh(),
 * which reads the port's menu anew and sets the whole row from it. Clicks on call and video go
 * through startCall(), search goes straight to the pane's panels, and the add tile only emits a
 * signal.
 */
#include "ChatInfo/ChatInfoTiles.h"

#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>

namespace qelt {

namespace {

// One quick action: a rounded plate with a symbol in primary, the title below, at most 80
// wide inside an equal share of the row. Dimming only fades it; it still takes clicks.
class QuickTile : public QAbstractButton {
public:
    QuickTile(QString systemImage, const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_systemImage(std::move(systemImage))
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        // refresh() passes only 0.4 or 1, so the exact comparison holds and a refresh that changes
        // nothing costs no repaint.
        if (m_opacity == opacity)
            return;
        m_opacity = opacity;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::footnote));
        // Plate, gap and one footnote line: the same 44 and 5 that paintEvent() lays out. The
        // height depends on the theme's font, which is why a theme change calls updateGeometry()
        // and not just update().
        return {60, 44 + 5 + metrics.height()};
    }
    QSize minimumSizeHint() const override { return {44, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        // A share of 155 gives a plate of 80 that starts at 37.5; a share of 73 is under the cap,
        // so the plate fills it.
        const double w = std::min(80.0, double(width()));
        const QRectF plate((width() - w) / 2, 0.5, w, 44);
        QPainterPath shape;
        shape.addRoundedRect(plate.adjusted(0.5, 0, -0.5, 0), 10, 10);
        p.fillPath(shape, colors.card);
        // Reached by Tab: the plate's edge in the accent.
        p.setPen(RowKeys::showsFocus(*this) ? QPen(colors.primary, 2) : QPen(colors.divider, 1));
        p.drawPath(shape);
        // A 17-point symbol: it follows the text scale on the fixed 44-point plate.
        const double g = KitIcons::boxFor(17 * ViewTheme::current().textScale());
        KitIcons::paint(p, m_systemImage, QRectF(plate.center().x() - g / 2, plate.center().y() - g / 2, g, g),
                        colors.primary);
        const QFont font = ViewTheme::current().styleFont(KitTextStyle::footnote);
        p.setFont(font);
        p.setPen(colors.text);
        const QFontMetrics metrics(font);
        const QRectF line(plate.left(), plate.bottom() + 5, w, metrics.height());
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, int(w)));
    }

private:
    QString m_systemImage;
    double m_opacity = 1;
};

} // namespace

ChatInfoTiles::ChatInfoTiles(ChatInfoPort* info, ChatPanels* panels, ChatPaneRoom* room, QWidget* parent)
    : QWidget(parent)
    , m_info(info)
    , m_panels(panels)
    , m_room(room)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(8);
    const auto add = [&](const QString& symbol, const QString& title, std::function<void()> action) {
        auto* tile = new QuickTile(symbol, title, this);
        connect(tile, &QAbstractButton::clicked, this, std::move(action));
        // Equal stretch divides the width, and a hidden tile drops out of the layout, so the
        // others widen. In a 350-wide row, with margins of 16 and gaps of 8, four tiles get about
        // 73 each and two get 155.
        row->addWidget(tile, 1, Qt::AlignTop);
        m_tiles << tile;
    };
    // The order of these four calls has to stay that of the enum; a tile put in between would make
    // tile() and refresh() act on the wrong button.
    add(QStringLiteral("phone"), QStringLiteral("Звонок"), [this] { startCall(false); });
    add(QStringLiteral("video"), QStringLiteral("Видео"), [this] { startCall(true); });
    add(QStringLiteral("person.badge.plus"), QStringLiteral("Добавить"), [this] { Q_EMIT addRequested(); });
    add(QStringLiteral("magnifyingglass"), QStringLiteral("Поиск"), [this] {
        if (m_panels && m_info)
            m_panels->searchModel(m_info->route(), m_room);
    });
    if (m_info) {
        // The card's block mark dims the calls; the members' role decides the add tile.
        for (auto changed : {&ChatInfoPort::cardChanged, &ChatInfoPort::membersChanged, &ChatInfoPort::summaryChanged})
            connect(m_info, changed, this, &ChatInfoTiles::refresh);
    }
    // The signals tell only later changes, so the first state is read here.
    refresh();
}

void ChatInfoTiles::setSafety(ChatSafetyFlows* safety)
{
    // The first flows given are kept; a later call returns here, so the row does not subscribe
    // twice.
    if (m_safety || !safety)
        return;
    m_safety = safety;
    safety->subscribeChanges(this, [this] { refresh(); });
    refresh();
}

bool ChatInfoTiles::peerBlocked() const
{
    if (!m_info || !m_info->route().peerId)
        return false;
    if (m_safety)
        return m_safety->isBlocked(*m_info->route().peerId);
    // No card yet, or a card without a block mark, counts as not blocked.
    const std::optional<PublicProfile>& card = m_info->card();
    return card && card->blockedByMe.value_or(false);
}

QAbstractButton* ChatInfoTiles::tile(Tile tile) const
{
    // QList::value() gives null for a position outside the list, which tileOpacity() turns into
    // full opacity.
    return m_tiles.value(int(tile));
}

double ChatInfoTiles::tileOpacity(Tile which) const
{
    // The list holds nothing but the QuickTile objects the constructor made, which is what makes
    // this static cast valid.
    auto* t = static_cast<QuickTile*>(tile(which));
    return t ? t->opacity() : 1;
}

void ChatInfoTiles::refresh()
{
    // Once the port is gone the row stays as the last refresh left it.
    if (!m_info)
        return;
    const InfoMenu menu = m_info->menu();
    const double dim = peerBlocked() ? 0.4 : 1;
    tile(Tile::call)->setVisible(menu.call);
    tile(Tile::video)->setVisible(menu.video);
    tile(Tile::add)->setVisible(menu.addMembers);
    static_cast<QuickTile*>(tile(Tile::call))->setOpacity(dim);
    static_cast<QuickTile*>(tile(Tile::video))->setOpacity(dim);
    tile(Tile::search)->setVisible(m_panels && m_panels->searchAvailable());
}

void ChatInfoTiles::startCall(bool video)
{
    if (!m_info)
        return;
    // Dimmed tiles still answer: the dimming only tells that the person is blocked.
    if (!m_startCall) {
        toast(callsLaterText);
        return;
    }
    const ChatRoute route = m_info->route();
    // A route without a peer is treated as a group call, and the room has to hear of it before the
    // starter runs.
    if (!route.peerId && m_room)
        m_room->willStartGroupCall();
    m_startCall(route, video);
}

void ChatInfoTiles::toast(const QString& text)
{
    if (m_panels)
        m_panels->setToast(text);
}

} // namespace qelt
