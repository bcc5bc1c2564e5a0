#include "ChatListPane/ChatRowDelegate.h"

#include "ChatListPane/ChatListAccessible.h"
#include "ChatListPane/ChatListModel.h"
#include "ChatListSync/ChatRowColors.h"
#include "ChatListSync/ChatsTabLayout.h"
#include "Dates/HumanDate.h"
#include "MainState/MainState.h"
#include "ViewKit/ChannelRow.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/RowKeys.h"

#include "Chats/ChatAvatarDecoration.h"
#include "ViewKit/TicksShape.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtCore/QTimerEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>
#include <QtGui/QStyleHints>
#include <QtGui/QTextLayout>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <cmath>
#include <cstring>
#include <optional>

namespace qelt {

QSizeF ChatRowMetrics::tickFrame(LastTicks ticks, double scale)
{
    return {(ticks == LastTicks::sent ? 11.0 : 15.0) * scale, 8.5 * scale};
}

int ChatRowMetrics::rowHeight(double scale)
{
    const ViewTheme& theme = ViewTheme::current();
    Q_UNUSED(scale);
    const QFontMetricsF name(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
    const QFontMetricsF line(theme.styleFont(KitTextStyle::callout));
    const double text = name.height() + 3 + line.height();
    return int(std::ceil(std::max<double>(kAvatarFrame, text))) + 2 * kPadY;
}

int ChatRowMetrics::archiveRowHeight()
{
    const ViewTheme& theme = ViewTheme::current();
    const double name = QFontMetricsF(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height();
    const double count = QFontMetricsF(theme.styleFont(KitTextStyle::subheadline, QFont::Bold)).height();
    const double symbol = KitIcons::boxFor(kArchiveSymbol);
    return int(std::ceil(std::max({symbol, name, count}))) + 2 * kArchivePadY;
}

QString ChatRowMetrics::iconSymbol(PreviewIcon icon)
{
    switch (icon) {
    case PreviewIcon::photo: return QStringLiteral("camera.fill");
    case PreviewIcon::video: return QStringLiteral("video.fill");
    case PreviewIcon::voice: return QStringLiteral("mic.fill");
    case PreviewIcon::file: return QStringLiteral("doc.fill");
    case PreviewIcon::call: return QStringLiteral("phone.fill");
    case PreviewIcon::videoCall: return QStringLiteral("video.fill");
    case PreviewIcon::callMissed: return QStringLiteral("phone.arrow.down.left");
    case PreviewIcon::callNoAnswer: return QStringLiteral("phone.arrow.up.right");
    }
    return {};
}

void ChatRowList::paintEvent(QPaintEvent* event)
{
    m_paintedDpr = viewport()->devicePixelRatioF();
    QListView::paintEvent(event);
}

void ChatRowList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    // Not QListView's own, which only schedules that layout.
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    m_changedFrom = m_changedFrom < 0 ? topLeft.row() : std::min(m_changedFrom, topLeft.row());
    m_changedTo = std::max(m_changedTo, bottomRight.row());
    if (!m_changed.isActive())
        m_changed.start(0, this);
}

void ChatRowList::mousePressEvent(QMouseEvent* event)
{
    m_held = false;
    m_hold.stop();
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        m_holdAt = event->position().toPoint();
        m_hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval(), this);
    }
    m_pressedRow = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                     : QPersistentModelIndex();
    m_pressedAt = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void ChatRowList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_hold.isActive()
        && (event->position().toPoint() - m_holdAt).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
        m_hold.stop();
    QListView::mouseMoveEvent(event);
}

void ChatRowList::mouseReleaseEvent(QMouseEvent* event)
{
    m_hold.stop();
    const QPersistentModelIndex pressed = m_pressedRow;
    m_pressedRow = QPersistentModelIndex();
    // A held press opened the row's menu: its release opens nothing.
    if (m_held && event->button() == Qt::LeftButton) {
        m_held = false;
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
    // The pressed row, wherever the list moved it meanwhile.
    if (event->button() == Qt::LeftButton && pressed.isValid()
        && (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        Q_EMIT rowClicked(pressed);
}

void ChatRowList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hold.timerId()) {
        m_hold.stop();
        if (contextMenuPolicy() == Qt::CustomContextMenu && indexAt(m_holdAt).isValid()) {
            m_held = true;
            Q_EMIT customContextMenuRequested(m_holdAt);
        }
        return;
    }
    if (event->timerId() != m_changed.timerId()) {
        QListView::timerEvent(event);
        return;
    }
    m_changed.stop();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int from = m_changedFrom;
    const int to = std::min(m_changedTo, rows - 1);
    m_changedFrom = m_changedTo = -1;
    // Rows inserted, moved or removed meanwhile laid the list out again, which repainted it.
    if (from < 0 || from > to)
        return;
    const auto [first, last] = rowsToRepaint(from, to);
    if (first > last)
        return;
    QAbstractItemView::dataChanged(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
}

std::pair<int, int> ChatRowList::rowsToRepaint(int from, int to) const
{
    // Qt measures every changed row to repaint their union, a walk of the whole list when its
    // first and last rows change together (a start's thousand rows: about a millisecond before
    // the first frame). Rows off screen are not painted, so only those on it are handed on. A
    // screen reader hears of the whole range, and a list that fits its size to its rows sees all.
    if (QAccessible::isActive() || sizeAdjustPolicy() != QAbstractScrollArea::AdjustIgnored || !isVisible())
        return {from, to};
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return {from, to};
    const int first = std::max(from, top.row());
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    // Below the last row, or between rows: the range's own end.
    const int last = bottom.isValid() ? std::min(to, bottom.row()) : to;
    return {first, last};
}

ChatRowDelegate::ChatRowDelegate(const ChatListContext& context, QObject* parent)
    : QStyledItemDelegate(parent), m_context(context)
{
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatRowDelegate::invalidate);
    connect(&m_pictures, &RowPictures::photoArrived, this, &ChatRowDelegate::photoArrived);
}

ChatRowDelegate::~ChatRowDelegate()
{
    // The worker's rows hold its fonts' engines: they go on the worker, after its last job.
    m_drawing.run([rows = std::move(m_workerRows)]() mutable { rows.reset(); });
}

void ChatRowDelegate::prepareView(QListView* view)
{
    makeChatListAccessible(view);
    RowKeys::install(view);
    view->setFrameShape(QFrame::NoFrame);
    // Not uniform: the archive row is lower than the chats' rows.
    view->setUniformItemSizes(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setMouseTracking(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

std::optional<QString> ChatRowDelegate::avatarPerson(const ChatListRow& row)
{
    if (row.kind != ChatListRow::Kind::chat)
        return std::nullopt;
    return chatAvatarInput({std::nullopt, std::nullopt, std::nullopt, row.chat->isDirect(),
                            ChatRowMetrics::kAvatarRadius, row.chat->peerId})
        .userID;
}

AvatarDecorationLook ChatRowDelegate::avatarLook(const ChatSummary& chat, AvatarDecorationLook personLook)
{
    const QSet<QString> online = personLook.glow && chat.peerId ? QSet<QString>{*chat.peerId} : QSet<QString>{};
    personLook.glow = ChatAvatarDecoration::of(chat, online).showsOnlineHalo;
    return personLook;
}

namespace {
// The row's box, inside the list's side margins.
QRectF rowBox(const QRectF& rect)
{
    return rect.adjusted(ChatRowMetrics::kMarginX, 0, -ChatRowMetrics::kMarginX, 0);
}
// The avatar's frame in a row's box.
QRectF avatarFrameIn(const QRectF& box)
{
    const QRectF inner = box.adjusted(ChatRowMetrics::kPadX, ChatRowMetrics::kPadY, -ChatRowMetrics::kPadX,
                                      -ChatRowMetrics::kPadY);
    return {inner.left(), inner.center().y() - ChatRowMetrics::kAvatarFrame / 2.0, double(ChatRowMetrics::kAvatarFrame),
            double(ChatRowMetrics::kAvatarFrame)};
}
} // namespace

QRectF ChatRowDelegate::avatarCircle(const QRect& row)
{
    const QPointF centre = avatarFrameIn(rowBox(QRectF(row))).center();
    const double r = ChatRowMetrics::kAvatarRadius;
    return {centre.x() - r, centre.y() - r, 2 * r, 2 * r};
}

RowAvatarDecorations* ChatRowDelegate::decorations(QListView& view)
{
    return RowAvatarDecorations::forView(
        view,
        [&view](const QModelIndex& index) -> std::optional<QString> {
            const auto* model = qobject_cast<const ChatListModel*>(view.model());
            const ChatListRow* row = model ? model->row(index.row()) : nullptr;
            return row ? avatarPerson(*row) : std::nullopt;
        },
        &ChatRowDelegate::avatarCircle);
}

void ChatRowDelegate::invalidate()
{
    m_plates.clear();
    m_opaquePlates.clear();
    m_badges.clear();
    m_capsules.clear();
    m_badgeSizes.clear();
    m_looks.reset();
    m_workerLooks.reset();
    ++m_looksMade;
    m_texts.clear();
    m_drawnRows.clear();
    m_backdrops.clear();
    m_prepared.reset();
    m_drawing.drop();
    m_drawingFor.reset();
    m_pictures.invalidate();
    m_channelRow.invalidate();
    m_stamps.clear();
    m_stampsUntil = 0;
}

const ChatRowDelegate::Looks& ChatRowDelegate::looks() const
{
    if (m_looks)
        return *m_looks;
    const ViewTheme& theme = ViewTheme::current();
    Looks l;
    l.rowColors = ChatRowColors::of(theme.colors().palette);
    l.meta = kitColor(l.rowColors.meta);
    l.accent = kitColor(l.rowColors.accent);
    l.name = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    l.line = theme.styleFont(KitTextStyle::callout);
    l.lineBold = theme.styleFont(KitTextStyle::callout, QFont::Bold);
    l.typing = theme.styleFont(KitTextStyle::callout, QFont::DemiBold);
    l.stamp = theme.styleFont(KitTextStyle::caption);
    l.stampUnread = theme.styleFont(KitTextStyle::caption, QFont::DemiBold);
    l.badge = CountBadge::fontFor(11);
    l.countRegular = theme.styleFont(KitTextStyle::subheadline);
    l.countBold = theme.styleFont(KitTextStyle::subheadline, QFont::Bold);
    const QFontMetricsF name(l.name);
    const QFontMetricsF line(l.line);
    l.nameHeight = name.height();
    l.nameAscent = name.ascent();
    l.lineHeight = line.height();
    l.lineAscent = line.ascent();
    l.rowHeight = ChatRowMetrics::rowHeight(theme.textScale());
    l.archiveRowHeight = ChatRowMetrics::archiveRowHeight();
    m_looks = l;
    return *m_looks;
}

std::shared_ptr<const ChatRowDelegate::WorkerLooks> ChatRowDelegate::workerLooks() const
{
    if (m_workerLooks)
        return m_workerLooks;
    auto w = std::make_shared<WorkerLooks>();
    w->looks = looks();
    Looks& l = w->looks;
    for (QFont* font : {&l.name, &l.line, &l.lineBold, &l.typing, &l.stamp, &l.stampUnread, &l.badge, &l.countRegular,
                        &l.countBold})
        *font = fontOfItsOwn(*font);
    const ViewTheme& theme = ViewTheme::current();
    w->scale = theme.textScale();
    w->text = theme.colors().text;
    w->primary = theme.colors().primary;
    w->onPrimary = theme.colors().onPrimary;
    m_workerLooks = std::move(w);
    return m_workerLooks;
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Asked for every row at each layout of the list: the heights are the looks'.
    switch (ChatListRow::Kind(index.data(ChatListModel::kindRole).toInt())) {
    case ChatListRow::Kind::archive: return {option.rect.width(), looks().archiveRowHeight};
    // Measured only once a channel row is laid out: its name's font is no chat row's, and
    // loading it cost a list without channels its first layout.
    case ChatListRow::Kind::channel: return {option.rect.width(), m_channelRow.height()};
    case ChatListRow::Kind::chat: break;
    }
    return {option.rect.width(), looks().rowHeight};
}

QString ChatRowDelegate::stampText(const std::optional<Date>& at) const
{
    if (!at)
        return {};
    // A stamp depends on the day of "now" only: kept until the next local midnight.
    const Date now = m_context.now();
    // A clock set back may leave the day too.
    if (now.milliseconds() >= m_stampsUntil || now.milliseconds() < m_stampsFrom) {
        m_stamps.clear();
        m_texts.clear();
        m_drawnRows.clear();
        m_stampsFrom = now.milliseconds();
        m_stampsUntil = now.milliseconds() + ChatListRules::msUntilNextMidnight(now, m_context.zone);
        m_today = HumanDate::today(now, m_context.zone);
    }
    const qint64 key = at->microsecondsSinceEpoch;
    auto found = m_stamps.constFind(key);
    if (found == m_stamps.constEnd())
        found = m_stamps.insert(key, HumanDate::chatListStamp(*at, m_today, m_context.zone));
    return *found;
}

bool ChatRowDelegate::isSelected(const ChatListRow& row) const
{
    if (!m_context.state)
        return false;
    if (row.kind == ChatListRow::Kind::chat)
        return m_context.state->openChat() && m_context.state->openChat()->chatId == row.chat->id;
    if (row.kind == ChatListRow::Kind::channel)
        return m_context.state->openChannelID() == row.channel->id;
    return false;
}

QString ChatRowDelegate::accessibleText(const ChatListRow& row) const
{
    switch (row.kind) {
    case ChatListRow::Kind::archive: return ChatListRules::archiveAccessibleText(row.archivedCount, row.archivedUnread);
    case ChatListRow::Kind::channel: {
        const QString stamp = stampText(row.channel->activity());
        return row.channel->name + QStringLiteral(", ") + row.channel->preview()
            + (stamp.isEmpty() ? QString() : QStringLiteral(", ") + stamp);
    }
    case ChatListRow::Kind::chat: break;
    }
    const ChatSummary& chat = row.chat;
    const QString name = ChatListRules::shownName(chat, m_context.contactName);
    const std::optional<QString> typing =
        m_context.list ? ChatListRules::typingText(chat, m_context.list->typing()) : std::nullopt;
    const ChatPreview preview =
        ChatPreview::of(chat, m_context.list ? m_context.list->myId() : std::nullopt, std::nullopt);
    return ChatListRules::chatAccessibleText(name, typing, preview);
}

namespace {

// Draws text elided to `width`; answers the width used.
double drawElided(QPainter& p, const QFont& font, const QColor& color, const QString& text, double x, double baseline,
                  double width)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, baseline), shown);
    return metrics.horizontalAdvance(shown);
}

} // namespace

void ChatRowDelegate::fillBackground(QPainter& p, const QRectF& box, bool selected, bool hover,
                                     const RowPlace& place) const
{
    m_plateCopied = false;
    const KitColors& colors = ViewTheme::current().colors();
    if (!selected && !hover)
        return;
    // From kept corners: the antialiased fill of a whole row is handed to the painting
    // threads and waited for, which cost more than the rest of the row. The whole plate
    // is kept per row size: one blit instead of its nine pieces.
    const QColor fill = selected ? colors.selection : colors.hover;
    // Over the one colour the rows lie on, the plate is also kept blended over it: a copy
    // of that has the blend's pixels, and the whole row is not blended on every paint.
    if (place.copies && m_backdrop && m_backdrop->alpha() == 255 && p.transform().type() <= QTransform::TxTranslate
        && p.opacity() == 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver) {
        const QPointF at = PaintCache::placed(box.topLeft(), place.dpr).origin;
        const QPointF device = p.deviceTransform().map(at);
        if (device.x() == std::round(device.x()) && device.y() == std::round(device.y())) {
            p.drawImage(at, opaquePlate(box.topLeft(), box.size(), place.dpr, fill));
            m_plateCopied = true;
            return;
        }
    }
    m_plates.draw(p, box.topLeft(), box.size(), PlateLook{ChatRowMetrics::kCorner, fill.rgba()}, [&](QPainter& plate) {
        plate.setRenderHint(QPainter::Antialiasing);
        PaintCache::drawRoundedBox(plate, QRectF(QPointF(0, 0), box.size()), ChatRowMetrics::kCorner, fill, Qt::NoPen);
    });
}

const QImage& ChatRowDelegate::opaquePlate(const QPointF& at, const QSizeF& size, qreal dpr, const QColor& fill) const
{
    const QImage& plate = m_plates.keep(at, size, dpr, PlateLook{ChatRowMetrics::kCorner, fill.rgba()}, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        PaintCache::drawRoundedBox(q, QRectF(QPointF(0, 0), size), ChatRowMetrics::kCorner, fill, Qt::NoPen);
    });
    const std::pair<qint64, QRgb> key(plate.cacheKey(), m_backdrop->rgba());
    auto found = m_opaquePlates.constFind(key);
    if (found == m_opaquePlates.constEnd()) {
        if (m_opaquePlates.size() >= 8)
            m_opaquePlates.clear();
        found = m_opaquePlates.insert(key, PaintCache::over(plate, *m_backdrop));
    }
    return *found;
}

void ChatRowDelegate::paintIcon(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color) const
{
    m_pictures.paintIcon(p, symbol, box, color);
}

void ChatRowDelegate::paintAvatar(QPainter& p, const QRectF& frame, const UserAvatarInput& input,
                                  const QString& key, const AvatarDecorationLook& decoration) const
{
    m_pictures.paintAvatar(p, frame, input, key, decoration);
}

void ChatRowDelegate::paintCapsule(QPainter& face, const QSizeF& size, const QColor& fill,
                                   QHash<CapsuleLook, QImage>& kept)
{
    const auto draw = [&](QPainter& p) {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(QPointF(0, 0), size), size.height() / 2, size.height() / 2);
        p.fillPath(capsule, fill);
    };
    // Drawn straight on a painter that scales or turns (the kept face is not an image then).
    if (face.transform().type() > QTransform::TxTranslate) {
        draw(face);
        return;
    }
    // The face's image starts transparent and is placed within a pixel by its
    // translation: the capsule kept for that place has the pixels drawing it there has.
    const QPointF offset = face.transform().map(QPointF(0, 0));
    const qreal dpr = face.device()->devicePixelRatio();
    const CapsuleLook key{size.width(), size.height(), offset.x(), offset.y(), dpr, fill.rgba()};
    auto found = kept.constFind(key);
    if (found == kept.constEnd()) {
        if (kept.size() >= 16)
            kept.clear();
        found = kept.insert(key, PaintCache::render(size + QSizeF(offset.x(), offset.y()), dpr, [&](QPainter& p) {
                                p.translate(offset);
                                p.setRenderHint(QPainter::Antialiasing);
                                draw(p);
                            }));
    }
    face.save();
    face.resetTransform();
    face.drawImage(QPointF(0, 0), *found);
    face.restore();
}

QRectF ChatRowDelegate::badgeBox(double right, double centerY, const QSizeF& size)
{
    return {right - size.width(), centerY - size.height() / 2, size.width(), size.height()};
}

ChatRowDelegate::BadgeLook ChatRowDelegate::badgeLook(const Badge& badge) const
{
    const KitColors& colors = ViewTheme::current().colors();
    return BadgeLook{badge.text, looks().badge, colors.primary.rgba(), colors.onPrimary.rgba()};
}

void ChatRowDelegate::paintBadgeFace(QPainter& face, const Badge& badge, const QFont& font, const QColor& fill,
                                     const QColor& ink, QHash<CapsuleLook, QImage>& kept)
{
    face.setRenderHint(QPainter::Antialiasing);
    face.setRenderHint(QPainter::TextAntialiasing);
    paintCapsule(face, badge.size, fill, kept);
    face.setFont(font);
    face.setPen(ink);
    face.drawText(QRectF(QPointF(0, 0), badge.size), Qt::AlignCenter, badge.text);
}

// The marks and the counter from the right edge leftwards; answers their left edge.
double ChatRowDelegate::paintMarks(QPainter& p, double right, double centerY, bool favorite, bool muted, bool pinned,
                                   const std::optional<Badge>& badge, bool dot, bool badgeDrawn) const
{
    const Looks& l = looks();
    double x = right;
    if (badge) {
        const QRectF box = badgeBox(x, centerY, badge->size);
        if (!badgeDrawn) {
            const KitColors& colors = ViewTheme::current().colors();
            m_badges.draw(p, box.topLeft(), box.size(), badgeLook(*badge), [&](QPainter& face) {
                paintBadgeFace(face, *badge, l.badge, colors.primary, colors.onPrimary, m_capsules);
            });
        }
        x = box.left() - 5;
    } else if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(l.accent);
        p.drawEllipse(QRectF(x - 10, centerY - 5, 10, 10));
        x -= 15;
    }
    const double side = KitIcons::boxFor(ChatRowMetrics::markSize(ViewTheme::current().textScale()));
    for (const auto& [on, symbol] : {std::pair{pinned, "pin.fill"}, std::pair{muted, "bell.slash.fill"},
                                      std::pair{favorite, "heart.fill"}}) {
        if (!on)
            continue;
        paintIcon(p, QString::fromLatin1(symbol), QRectF(x - side, centerY - side / 2, side, side), l.meta);
        x -= side + 5;
    }
    return x;
}

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatListModel*>(index.model());
    const ChatListRow* row = model ? model->row(index.row()) : nullptr;
    if (!row)
        return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = rowBox(QRectF(option.rect));
    const bool selected = isSelected(*row);
    if (row->kind == ChatListRow::Kind::channel) {
        // The channel row lies on its own ground: the selection's, else none, hovered or not.
        m_plateCopied = false;
        paintChannel(p, box.toRect(), *row->channel, selected);
        if (RowKeys::showsFocus(option))
            RowKeys::paintFocus(p, box, ChannelRowPainter::kCorner);
        p.restore();
        return;
    }
    const bool hover = option.state & QStyle::State_MouseOver;
    // Only a row with a plate, or one the worker draws or drew, asks where it stands.
    const bool drawn = row->kind == ChatListRow::Kind::chat
                       && ((m_drawingFor && m_drawingFor->id == row->chat->id) || m_drawnRows.contains(row->chat->id));
    const RowPlace place = selected || hover || drawn ? rowPlace(p, option.rect, selected, hover) : RowPlace{};
    if (row->kind == ChatListRow::Kind::archive) {
        fillBackground(p, box, selected, hover, place);
        paintArchive(p, box, *row);
    } else {
        const RowPlace textPlace = drawn ? place : RowPlace{};
        const ChatTexts& t = chatTexts(row->chat, box.width(), textPlace);
        // A live row's first paint: the worker drew all of it but the marks.
        const bool whole = drawn && paintWhole(p, option.rect, row->chat, t, place, selected, hover);
        if (!whole)
            fillBackground(p, box, selected, hover, place);
        paintChat(p, box, row->chat, t, textPlace, whole);
    }
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(p, box, ChatRowMetrics::kCorner);
    p.restore();
}

namespace {

QStaticText staticText(const QString& text)
{
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    return st;
}

// About how wide a character is, in line heights: a letter about 0.4 of one, a wide
// character (CJK, Hangul) or an emoji about one.
double widthGuess(QChar c)
{
    return c.isSurrogate() ? 0.5 : c.unicode() >= 0x1100 ? 0.9 : 0.4;
}

// A character the elision takes as part of one plain line: no line break or control.
bool plainChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && !(u >= 0x7f && u <= 0x9f) && c != QChar::LineSeparator && c != QChar::ParagraphSeparator;
}

// The width a line looks to take, in line heights. None for a text that is not one line
// as the elision leaves a text that fits: a line break or control character, or something
// trailing that the layout's width leaves out.
std::optional<double> plainLineGuess(const QString& text)
{
    if (text.isEmpty() || text.back().isSpace())
        return std::nullopt;
    double guess = 0;
    for (const QChar c : text) {
        if (!plainChar(c))
            return std::nullopt;
        guess += widthGuess(c);
    }
    return guess;
}

// Neither written right to left nor a direction's control: the text before it keeps its
// direction whatever follows.
bool keepsLeftToRight(QChar c)
{
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI: return false;
    default: return true;
    }
}

// Of a line far too long for `width`, a beginning that looks twice as long as the width,
// ending before a space: the elision's cut lies well inside it, and shaping the rest of a
// long message only to find that cut would be wasted. None when there is no such
// beginning, or the text before it is not plain left-to-right text.
std::optional<QString> elisionSpan(const QString& text, double lineHeight, double width)
{
    double guess = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!plainChar(c) || !keepsLeftToRight(c))
            return std::nullopt;
        if (c == u' ' && i > 0 && guess * lineHeight >= 2 * width)
            return text.left(i);
        guess += widthGuess(c);
    }
    return std::nullopt;
}

// A text the cut below takes: plain left-to-right characters, none of them a format
// character (a joiner, a direction mark), which the elision keeps or counts apart.
bool cutsInOneLayout(const QString& text)
{
    for (const QChar c : text) {
        if (!plainChar(c) || !keepsLeftToRight(c) || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

// In 64ths of a pixel, as the layout and the elision measure.
int fixed(double value)
{
    return qRound(value * 64);
}

// A line laid out as QStaticText lays out plain text.
void layOutLine(QTextLayout& layout)
{
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(8388607); // the layout's widest
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

// A letter and the ellipsis after it, laid out as a cut text ends: their glyphs, with
// each one's place from the letter's first glyph (the ellipsis last, from the first font,
// which has one). Kept per font and letter: a row's lines end in few of them.
struct Ending {
    QList<quint32> glyphs;
    QList<qreal> xs;
};

const Ending& endingOf(const QFont& font, const QString& letter)
{
    // By the font's description: a font kept past the application would let its engines go
    // after the font system has ended.
    thread_local QHash<QString, Ending> kept;
    const QString key = font.key() + u'|' + letter;
    auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    if (kept.size() >= 256)
        kept.clear();
    QTextLayout end(letter + QChar(0x2026), font);
    layOutLine(end);
    Ending ending;
    QList<QPointF> positions;
    for (const QGlyphRun& run : end.lineAt(0).glyphRuns()) {
        ending.glyphs += run.glyphIndexes();
        positions += run.positions();
    }
    for (const QPointF& at : positions)
        ending.xs << at.x() - positions.front().x();
    return *kept.insert(key, std::move(ending));
}

// `text`, a line that does not fit `width`, cut where QFontMetricsF::elidedText cuts it,
// from one layout of the whole: its glyphs up to the cut, then the ellipsis placed as the
// layout of the cut text places it (after its last letter as laid out with the ellipsis,
// for a kerning pair between them). None where the layout cannot tell that cut or those
// glyphs (the font has no ellipsis of its own, a ligature spans the cut, the letter's
// glyphs change before the ellipsis). When it fits after all, none; or, when `text` is
// the whole line, its glyphs, which the elision leaves whole.
std::optional<RowLine> cutOnce(const QString& text, const QFont& font, double width, bool whole)
{
    QTextLayout layout(text, font);
    layOutLine(layout);
    const QTextLine line = layout.lineAt(0);
    const int n = int(text.size());
    if (layout.lineCount() != 1)
        return std::nullopt;
    // The elision measures the advances, not the ink the line's width covers.
    if (fixed(line.cursorToX(n)) <= fixed(width))
        return whole ? std::optional<RowLine>(RowLine(text, line.glyphRuns())) : std::nullopt;
    // The elision's ellipsis is the first font's, measured alone.
    const QRawFont first = QRawFont::fromFont(font);
    const QChar ellipsis(0x2026);
    if (!first.supportsCharacter(ellipsis))
        return std::nullopt;
    const QList<quint32> ellipsisGlyph = first.glyphIndexesForString(QString(ellipsis));
    const QList<QPointF> ellipsisAdvance = first.advancesForGlyphIndexes(ellipsisGlyph);
    if (ellipsisAdvance.size() != 1)
        return std::nullopt;
    const int available = fixed(width) - fixed(ellipsisAdvance[0].x());
    if (available < 0)
        return std::nullopt;
    // The elision keeps whole letters while their sum stays under the width left.
    const auto x = [&](int at) { return fixed(line.cursorToX(at)); };
    int pos = line.xToCursor(available / 64.0, QTextLine::CursorOnCharacter);
    if (pos >= n || !layout.isValidCursorPosition(pos))
        pos = layout.previousCursorPosition(std::min(pos, n));
    while (pos > 0 && x(pos) >= available)
        pos = layout.previousCursorPosition(pos);
    for (int next = layout.nextCursorPosition(pos); next < n && x(next) < available;
         next = layout.nextCursorPosition(pos))
        pos = next;

    QList<QGlyphRun> kept = pos > 0 ? line.glyphRuns(0, pos) : QList<QGlyphRun>();
    if (pos > 0) {
        // A glyph of both sides is a ligature across the cut: the letter after the cut
        // tells, not the rest of a long line.
        const QList<QGlyphRun> rest = line.glyphRuns(pos, 1);
        if (kept.isEmpty() || rest.isEmpty() || rest.front().glyphIndexes().isEmpty())
            return std::nullopt;
        const QGlyphRun& last = kept.back();
        const QGlyphRun& after = rest.front();
        if (last.glyphIndexes().back() == after.glyphIndexes().front()
            && last.positions().back() == after.positions().front())
            return std::nullopt;
    }
    // The last letter before the ellipsis, as the cut text ends.
    const int letter = pos > 0 ? layout.previousCursorPosition(pos) : 0;
    const Ending& ending = endingOf(font, text.mid(letter, pos - letter));
    // The ellipsis drawn is the first font's own.
    if (ending.glyphs.isEmpty() || ending.glyphs.back() != ellipsisGlyph.front())
        return std::nullopt;
    const qsizetype letterGlyphs = ending.glyphs.size() - 1;
    // The letter's glyphs at the end of the kept glyphs, the same as before the ellipsis.
    QList<quint32> keptGlyphs;
    QList<QPointF> keptPositions;
    for (const QGlyphRun& run : kept) {
        keptGlyphs += run.glyphIndexes();
        keptPositions += run.positions();
    }
    if (keptGlyphs.size() < letterGlyphs)
        return std::nullopt;
    const qsizetype from = keptGlyphs.size() - letterGlyphs;
    for (qsizetype i = 0; i < letterGlyphs; ++i) {
        if (keptGlyphs[from + i] != ending.glyphs[i] || keptPositions[from + i].x() - keptPositions[from].x() != ending.xs[i])
            return std::nullopt;
    }
    // The cut text's baseline: its line is as tall as the fonts of what it keeps.
    double ascent = first.ascent();
    for (const QGlyphRun& run : kept)
        ascent = std::max(ascent, run.rawFont().ascent());
    const double drop = ascent - line.ascent();
    for (QGlyphRun& run : kept) {
        QList<QPointF> positions = run.positions();
        for (QPointF& point : positions)
            point.ry() += drop;
        run.setPositions(positions);
    }
    const QPointF ellipsisAt((letterGlyphs > 0 ? keptPositions[from].x() : 0.0) + ending.xs.back(), ascent);
    if (!kept.isEmpty() && kept.back().rawFont() == first) {
        QGlyphRun& last = kept.back();
        last.setGlyphIndexes(last.glyphIndexes() << ending.glyphs.back());
        last.setPositions(last.positions() << ellipsisAt);
    } else {
        QGlyphRun run;
        run.setRawFont(first);
        run.setGlyphIndexes({ending.glyphs.back()});
        run.setPositions({ellipsisAt});
        kept << run;
    }
    return RowLine(text.left(pos) + ellipsis, std::move(kept));
}

} // namespace

void RowLine::draw(QPainter& p, const QPointF& topLeft) const
{
    if (m_glyphs.isEmpty()) {
        p.drawStaticText(topLeft, m_whole);
        return;
    }
    for (const QGlyphRun& run : m_glyphs)
        p.drawGlyphRun(topLeft, run);
}

RowLine ChatRowDelegate::cutLine(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    // A text that looks as if it fits (the font's own average width is dearer to ask than
    // the layout) is laid out first: when it does fit, that layout is the one drawn. One
    // that looks too long is cut at once, since laying it out first would be wasted.
    if (const std::optional<double> guess = plainLineGuess(text); guess && *guess * metrics.height() <= width) {
        QStaticText whole = staticText(text);
        whole.prepare(QTransform(), font);
        // As the elision compares, in 64ths of a pixel.
        if (qRound(whole.size().width() * 64) <= qRound(width * 64))
            return RowLine(whole);
    }
    // A long message's beginning is cut where the whole would be, once it proves too long
    // itself (a beginning that fits is left as the elision leaves it, whole).
    if (const std::optional<QString> span = elisionSpan(text, metrics.height(), width)) {
        if (cutsInOneLayout(*span)) {
            if (std::optional<RowLine> cut = cutOnce(*span, font, width, false))
                return std::move(*cut);
        } else if (QString cut = metrics.elidedText(*span, Qt::ElideRight, width); cut != *span) {
            return RowLine(staticText(cut));
        }
    } else if (!text.isEmpty() && !text.back().isSpace() && cutsInOneLayout(text)) {
        // A line that looked too long and fits after all is drawn from that layout too.
        if (std::optional<RowLine> cut = cutOnce(text, font, width, true))
            return std::move(*cut);
    }
    return RowLine(staticText(metrics.elidedText(text, Qt::ElideRight, width)));
}

ChatRowDelegate::TextInputs ChatRowDelegate::textInputs(const ChatSummary& chat) const
{
    TextInputs in;
    in.typing = m_context.list ? ChatListRules::typingText(chat, m_context.list->typing()) : std::nullopt;
    in.favorite = m_context.list && m_context.list->favorites().contains(chat.id);
    in.stamp = stampText(chat);
    // The name is asked each time: a contact renamed changes it while the chat stays.
    in.name = ChatListRules::shownName(chat, m_context.contactName);
    return in;
}

bool ChatRowDelegate::holds(const ChatTexts& t, const ChatSummary& chat, double width, const TextInputs& in)
{
    return t.width == width && t.favorite == in.favorite && t.typing == in.typing && t.stamp == in.stamp
           && t.name == in.name && t.chat == chat;
}

const ChatRowDelegate::ChatTexts& ChatRowDelegate::chatTexts(const ChatSummary& chat, double width,
                                                              const RowPlace& place) const
{
    TextInputs in = textInputs(chat);
    auto found = m_texts.find(chat.id);
    if (found != m_texts.end() && holds(*found, chat, width, in)) {
        // Shown already as the worker draws it: its drawing is not wanted.
        if (m_drawingFor && m_drawingFor->id == chat.id && found->chat == *m_drawingFor) {
            m_drawing.drop();
            m_drawingFor.reset();
        }
        // Drawn by the worker for another backdrop or device: laid out now for this one.
        if (!found->laidOut && !found->drawnFor(place)) {
            std::optional<ChatTexts::Drawn> drawn = std::move(found->drawn);
            *found = layOutTexts(chat, width, std::move(in), nullptr);
            found->drawn = std::move(drawn);
        }
        return *found;
    }
    const ChatTexts* shown = found != m_texts.end() && found->laidOut ? &*found : nullptr;
    std::optional<ChatTexts> t;
    // Drawn by the worker for this row: taken when done and made for exactly what it shows
    // now; otherwise laid out here, and a late one dropped. The row still showing an older
    // message (the new one not published yet) leaves it be.
    if (m_drawingFor && m_drawingFor->id == chat.id && !(chat.lastAt < m_drawingFor->lastAt)) {
        std::optional<DrawnRow> drawn = m_drawing.take();
        if (!drawn)
            m_drawing.drop();
        m_drawingFor.reset();
        if (drawn && drawn->looksMade == m_looksMade && holds(drawn->texts, chat, width, in))
            t = std::move(drawn->texts);
    }
    // Laid out before the row showed it, for exactly what it shows now.
    if (!t && m_prepared && m_prepared->chat.id == chat.id) {
        if (holds(*m_prepared, chat, width, in))
            t = std::move(*m_prepared);
        m_prepared.reset();
    }
    if (t && !t->laidOut && !t->drawnFor(place)) {
        std::optional<ChatTexts::Drawn> drawn = std::move(t->drawn);
        t = layOutTexts(chat, width, in, shown);
        t->drawn = std::move(drawn);
    }
    if (!t)
        t = layOutTexts(chat, width, std::move(in), shown);
    // Bounded: the rows on screen and those just scrolled past.
    if (m_texts.size() > 400) {
        m_texts.clear();
        m_drawnRows.clear();
    }
    const bool drawn = t->drawn.has_value();
    // Moved in: insert() would copy its lines and images.
    ChatTexts& kept = *m_texts.emplace(chat.id, std::move(*t));
    if (drawn)
        keepDrawn(chat.id);
    return kept;
}

void ChatRowDelegate::keepDrawn(const QString& chatId) const
{
    m_drawnRows.removeAll(chatId);
    m_drawnRows.append(chatId);
    // The oldest images go; their rows lay their texts out when next painted.
    while (m_drawnRows.size() > kDrawnLimit) {
        const auto found = m_texts.find(m_drawnRows.takeFirst());
        if (found != m_texts.end()) {
            found->drawn.reset();
            found->whole.reset();
        }
    }
}

bool ChatRowDelegate::drawsFromImage(const QString& chatId) const
{
    const auto found = m_texts.constFind(chatId);
    return found != m_texts.constEnd() && found->copied;
}

bool ChatRowDelegate::paintedWhole(const QString& chatId) const
{
    const auto found = m_texts.constFind(chatId);
    return found != m_texts.constEnd() && found->wholePainted;
}

void ChatRowDelegate::prepareRow(const ChatSummary& chat, const QRect& rect, qreal dpr)
{
    m_prepared.reset();
    const QRectF box = rowBox(QRectF(rect));
    // Painted as the open chat's row when it is, and not under the pointer.
    const bool selected =
        m_context.state && m_context.state->openChat() && m_context.state->openChat()->chatId == chat.id;
    if (const std::optional<QRgb> under = backdropUnder(QSizeF(rect.size()), dpr, selected, false)) {
        m_drawingFor = chat;
        TextInputs in = textInputs(chat);
        std::optional<RowGround> ground = rowGround(chat, in.name, QSizeF(rect.size()), dpr, selected);
        m_drawing.start([looks = workerLooks(), rows = m_workerRows, me = m_context.list ? m_context.list->myId() : std::nullopt,
                         chat, size = QSizeF(rect.size()), in = std::move(in), dpr, under = *under, made = m_looksMade,
                         ground = std::move(ground)] {
            return DrawnRow{drawTexts(*looks, *rows, made, me, chat, size, in, dpr, under, ground), made};
        });
        // Once the row is handed over, not before.
        m_drawing.run([looks = workerLooks(), rows = m_workerRows, chat, size = QSizeF(rect.size()), dpr,
                       made = m_looksMade] { drawNextBadge(*looks, *rows, made, chat, size, dpr); });
        return;
    }
    m_drawing.drop();
    m_drawingFor.reset();
    const auto found = m_texts.constFind(chat.id);
    m_prepared = layOutTexts(chat, box.width(), textInputs(chat),
                             found != m_texts.constEnd() && found->laidOut ? &*found : nullptr);
    // The counter's face where the row will draw it: a count not drawn before.
    if (const std::optional<Badge>& badge = m_prepared->badge) {
        const ChatLines lines = chatLines(box);
        const QRectF at = badgeBox(lines.right, lines.lineCenter, badge->size);
        const KitColors& colors = ViewTheme::current().colors();
        m_badges.keep(at.topLeft(), at.size(), dpr, badgeLook(*badge), [&](QPainter& face) {
            paintBadgeFace(face, *badge, looks().badge, colors.primary, colors.onPrimary, m_capsules);
        });
    }
}

std::optional<ChatRowDelegate::RowGround> ChatRowDelegate::rowGround(const ChatSummary& chat, const QString& name,
                                                                      const QSizeF& rect, qreal dpr, bool selected) const
{
    if (!m_backdrop || m_backdrop->alpha() != 255)
        return std::nullopt;
    const UserAvatarInput avatar = avatarInput(chat, name);
    if (!avatarLook(chat, m_decorations ? m_decorations->look(avatar.userID) : AvatarDecorationLook{}).isBare())
        return std::nullopt;
    RowGround ground;
    ground.pane = m_backdrop->rgba();
    ground.selected = selected;
    const QRectF box = rowBox(QRectF(QPointF(0, 0), rect));
    if (selected) {
        // Where fillBackground copies it, on a whole device pixel: the row's own top left
        // is one where the row is copied.
        ground.plateAt = PaintCache::placed(box.topLeft(), dpr).origin;
        const QPointF device = ground.plateAt * dpr;
        if (device.x() != std::round(device.x()) || device.y() != std::round(device.y()))
            return std::nullopt;
        ground.plate = opaquePlate(box.topLeft(), box.size(), dpr, ViewTheme::current().colors().selection);
    }
    const QPointF centre = avatarFrameIn(box).center();
    const double r = avatar.radius;
    ground.circle = QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    ground.avatar = m_pictures.plainAvatar(avatar, avatarKey(chat, name), dpr);
    return ground;
}

bool ChatRowDelegate::paintWhole(QPainter& p, const QRect& rect, const ChatSummary& chat, const ChatTexts& t,
                                 const RowPlace& place, bool selected, bool hover) const
{
    if (!t.whole)
        return false;
    // Shown once: the row paints as it always does after.
    const ChatTexts::Whole whole = *std::exchange(t.whole, std::nullopt);
    // Copied only where fillBackground would copy the plate and the texts' image.
    if (hover || selected != whole.selected || !t.drawnFor(place) || !m_backdrop || m_backdrop->rgba() != whole.pane
        || p.transform().type() > QTransform::TxTranslate || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const UserAvatarInput avatar = avatarInput(chat, t.name);
    if (!avatarLook(chat, m_decorations ? m_decorations->look(avatar.userID) : AvatarDecorationLook{}).isBare())
        return false;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (dpr != t.drawn->dpr || m_pictures.plainAvatar(avatar, t.avatarKey, dpr).image.cacheKey() != whole.avatar)
        return false;
    p.drawImage(QPointF(rect.topLeft()), whole.image);
    m_plateCopied = selected;
    t.wholePainted = true;
    return true;
}

ChatRowDelegate::RowPlace ChatRowDelegate::rowPlace(QPainter& p, const QRect& rect, bool selected, bool hover) const
{
    RowPlace place;
    place.dpr = PaintCache::pixelRatio(p);
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster || !device || device->depth() != 32)
        return place;
    // Text blends alike on these two; another format blends otherwise.
    if (device->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
            return place;
    }
    const QTransform t = p.deviceTransform();
    const QPointF at = t.map(QPointF(rect.topLeft()));
    place.copies = t.type() <= QTransform::TxScale && t.m11() == place.dpr && t.m22() == place.dpr
                   && at.x() == std::round(at.x()) && at.y() == std::round(at.y());
    if (place.copies)
        place.backdrop = backdropUnder(QSizeF(rect.size()), place.dpr, selected, hover);
    return place;
}

std::optional<QRgb> ChatRowDelegate::backdropUnder(const QSizeF& rect, qreal dpr, bool selected, bool hover) const
{
    if (!m_backdrop || m_backdrop->alpha() != 255)
        return std::nullopt;
    if (!selected && !hover)
        return m_backdrop->rgba();
    const KitColors& colors = ViewTheme::current().colors();
    const QRgb fill = (selected ? colors.selection : colors.hover).rgba();
    const BackdropKey key{rect.width(), rect.height(), dpr, m_backdrop->rgba(), fill};
    auto found = m_backdrops.constFind(key);
    if (found != m_backdrops.constEnd())
        return *found;
    if (m_backdrops.size() >= 8)
        m_backdrops.clear();
    // The plate drawn over the backdrop as the row draws it, read where the texts go.
    QImage probe(QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(dpr);
    probe.fill(*m_backdrop);
    {
        QPainter q(&probe);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        fillBackground(q, rowBox(QRectF(QPointF(0, 0), rect)), selected, hover, RowPlace{});
    }
    const QRect under = imageRect(looks(), rect, dpr).intersected(probe.rect());
    std::optional<QRgb> plain;
    if (!under.isEmpty()) {
        plain = probe.pixel(under.topLeft());
        for (int y = under.top(); y <= under.bottom() && plain; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
            for (int x = under.left(); x <= under.right(); ++x) {
                if (line[x] != *plain) {
                    plain.reset();
                    break;
                }
            }
        }
    }
    return *m_backdrops.insert(key, plain);
}

QRect ChatRowDelegate::imageRect(const Looks& l, const QSizeF& rect, qreal dpr)
{
    const QRectF box = rowBox(QRectF(QPointF(0, 0), rect));
    const ChatLines lines = chatLines(l, box);
    // A little past the lines for ink beyond the advances: clear of the avatar, the plate's
    // edge and its corners.
    const double left = lines.left - 2;
    const double right = lines.right + 1;
    const double top = std::max(box.top() + 1, lines.top - 3);
    const double bottom = std::min(box.bottom() - 1, lines.lineTop + l.lineHeight + 3);
    return QRect(QPoint(int(std::floor(left * dpr)), int(std::floor(top * dpr))),
                 QPoint(int(std::ceil(right * dpr)) - 1, int(std::ceil(bottom * dpr)) - 1));
}

ChatRowDelegate::ChatTexts ChatRowDelegate::drawTexts(const WorkerLooks& w, WorkerRows& shown, quint64 made,
                                                      const std::optional<QString>& me, const ChatSummary& chat,
                                                      const QSizeF& rect, TextInputs in, qreal dpr, QRgb backdrop,
                                                      const std::optional<RowGround>& ground)
{
    const Looks& l = w.looks;
    const QRectF box = rowBox(QRectF(QPointF(0, 0), rect));
    // A chat's next message takes the name and time from its row laid out last, as the main
    // thread takes them from a row shown.
    shown.holdLooks(made);
    if (shown.rows.size() > 16)
        shown.rows.clear();
    const auto before = shown.rows.constFind(chat.id);
    ChatTexts t = layOutTexts(l, w.scale, me, chat, box.width(), std::move(in),
                              before != shown.rows.constEnd() ? &*before : nullptr,
                              [&](const QString& badge) { return shown.badgeSize(badge, l.badge); });
    const ChatLines lines = chatLines(l, box);
    // The whole row over the backdrop, as the row draws its texts and counter.
    QImage row(QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    row.setDevicePixelRatio(dpr);
    row.fill(QColor::fromRgba(backdrop));
    {
        QPainter q(&row);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        drawLaidOut(q, l, w.text, w.scale, t, lines, chat.hasUnread());
        if (t.badge) {
            // As the kept faces are drawn: into an image placed within a device pixel.
            const PaintCache::Placed at =
                PaintCache::placed(badgeBox(lines.right, lines.lineCenter, t.badge->size).topLeft(), dpr);
            const Badge& badge = *t.badge;
            const WorkerRows::Face* ahead = shown.face && shown.face->text == badge.text
                                                    && shown.face->within == at.within && shown.face->dpr == dpr
                                                ? &*shown.face
                                                : nullptr;
            q.drawImage(at.origin, ahead ? ahead->image : badgeFaceImage(w, shown, badge, at.within, dpr));
        }
    }
    shown.rows.insert(chat.id, t);
    // The layouts hold the worker's fonts: the main thread makes its own when it needs them.
    t.stampText = QStaticText();
    t.prefixText = QStaticText();
    t.nameText = RowLine();
    t.lineText = RowLine();
    t.laidOut = false;
    // Ink past the image's rect (a mark stacked high, a line running long) would be lost.
    const QRect kept = imageRect(l, rect, dpr).intersected(row.rect());
    const std::vector<QRgb> plain(size_t(row.width()), backdrop);
    const auto clear = [&](const QRgb* from, int pixels) {
        return pixels <= 0 || std::memcmp(from, plain.data(), size_t(pixels) * sizeof(QRgb)) == 0;
    };
    for (int y = 0; y < row.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(row.constScanLine(y));
        const bool clean = y < kept.top() || y > kept.bottom()
                               ? clear(line, row.width())
                               : clear(line, kept.left()) && clear(line + kept.right() + 1, row.width() - kept.right() - 1);
        if (!clean)
            return t;
    }
    QImage image = row.copy(kept);
    image.setDevicePixelRatio(dpr);
    // Drawn over an opaque colour, every pixel is opaque: told so, the paint copies its lines
    // instead of blending each pixel over the row.
    if (qAlpha(backdrop) == 255)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    if (ground) {
        // As the row paints itself: the plate, the avatar, then the texts' image copied.
        QImage whole(row.size(), QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(dpr);
        whole.fill(QColor::fromRgba(ground->pane));
        {
            QPainter q(&whole);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            if (ground->selected)
                q.drawImage(ground->plateAt, ground->plate);
            RowPictures::drawPlain(q, ground->circle, ground->avatar);
            q.drawImage(QPointF(kept.topLeft()) / dpr, image);
        }
        whole.reinterpretAsFormat(QImage::Format_RGB32);
        t.whole = ChatTexts::Whole{std::move(whole), ground->pane, ground->selected, ground->avatar.image.cacheKey()};
    }
    t.drawn = ChatTexts::Drawn{std::move(image), kept.topLeft(), dpr, backdrop};
    return t;
}

void ChatRowDelegate::WorkerRows::holdLooks(quint64 looksMade)
{
    if (made == looksMade)
        return;
    rows.clear();
    capsules.clear();
    badgeSizes.clear();
    face.reset();
    made = looksMade;
}

QSizeF ChatRowDelegate::WorkerRows::badgeSize(const QString& text, const QFont& font)
{
    auto found = badgeSizes.constFind(text);
    if (found == badgeSizes.constEnd()) {
        if (badgeSizes.size() >= 128)
            badgeSizes.clear();
        found = badgeSizes.insert(text, CountBadge::sizeFor(text, font));
    }
    return *found;
}

QImage ChatRowDelegate::badgeFaceImage(const WorkerLooks& w, WorkerRows& shown, const Badge& badge,
                                       const QPointF& within, qreal dpr)
{
    return PaintCache::render(badge.size + QSizeF(within.x(), within.y()), dpr, [&](QPainter& face) {
        face.translate(within);
        paintBadgeFace(face, badge, w.looks.badge, w.primary, w.onPrimary, shown.capsules);
    });
}

void ChatRowDelegate::drawNextBadge(const WorkerLooks& w, WorkerRows& shown, quint64 made, const ChatSummary& chat,
                                    const QSizeF& rect, qreal dpr)
{
    shown.holdLooks(made);
    const QString text = ChatListRules::badgeText(std::max<qint64>(chat.unread, 0) + 1);
    if (shown.face && shown.face->text == text && shown.face->dpr == dpr)
        return;
    const Badge badge{text, shown.badgeSize(text, w.looks.badge)};
    const ChatLines lines = chatLines(w.looks, rowBox(QRectF(QPointF(0, 0), rect)));
    const QPointF within = PaintCache::placed(badgeBox(lines.right, lines.lineCenter, badge.size).topLeft(), dpr).within;
    shown.face = WorkerRows::Face{text, within, dpr, badgeFaceImage(w, shown, badge, within, dpr)};
}

ChatRowDelegate::ChatTexts ChatRowDelegate::layOutTexts(const ChatSummary& chat, double width, TextInputs in,
                                                        const ChatTexts* shown) const
{
    return layOutTexts(looks(), ViewTheme::current().textScale(), m_context.list ? m_context.list->myId() : std::nullopt,
                       chat, width, std::move(in), shown, [this](const QString& badge) {
                           auto size = m_badgeSizes.constFind(badge);
                           if (size == m_badgeSizes.constEnd()) {
                               if (m_badgeSizes.size() >= 128)
                                   m_badgeSizes.clear();
                               size = m_badgeSizes.insert(badge, CountBadge::sizeFor(badge, looks().badge));
                           }
                           return *size;
                       });
}

ChatRowDelegate::ChatTexts ChatRowDelegate::layOutTexts(const Looks& l, double scale, const std::optional<QString>& me,
                                                        const ChatSummary& chat, double width, TextInputs in,
                                                        const ChatTexts* shown,
                                                        const std::function<QSizeF(const QString&)>& badgeSize)
{
    // The row's name and time as cut before, when only what follows them changed (a new
    // message of the same minute changes the preview and the count alone).
    const ChatTexts* before = shown && shown->width == width && shown->stamp == in.stamp
                                      && shown->chat.hasUnread() == chat.hasUnread()
                                  ? shown
                                  : nullptr;
    const std::optional<QString>& typing = in.typing;
    const bool favorite = in.favorite;
    const QString& stamp = in.stamp;
    const QString& name = in.name;

    const bool unread = chat.hasUnread();
    ChatTexts t;
    t.chat = chat;
    t.typing = typing;
    t.favorite = favorite;
    t.stamp = stamp;
    t.width = width;
    t.name = name;
    t.avatarKey = avatarKey(chat, name);

    const double left = ChatRowMetrics::kPadX + ChatRowMetrics::kAvatarFrame + ChatRowMetrics::kSpacing;
    const double right = width - ChatRowMetrics::kPadX;
    if (before && before->name == t.name) {
        t.stampWidth = before->stampWidth;
        t.stampText = before->stampText;
        t.nameText = before->nameText;
    } else {
        // The name, a space of at least 4 and the time stand 6 apart.
        double nameRight = right - 4 - 6;
        if (!stamp.isEmpty()) {
            t.stampWidth = QFontMetricsF(unread ? l.stampUnread : l.stamp).horizontalAdvance(stamp);
            t.stampText = staticText(stamp);
            nameRight -= t.stampWidth + 6;
        }
        t.nameText = cutLine(t.name, l.name, std::max(0.0, nameRight - left));
    }

    // The second line's text; its width is known only once the marks are placed, so
    // it is cut against the width that the marks of this content leave.
    if (chat.unread >= 1) {
        const QString badge = ChatListRules::badgeText(chat.unread);
        t.badge = Badge{badge, badgeSize(badge)};
    }
    double marks = 0;
    if (t.badge)
        marks += t.badge->size.width() + 5;
    else if (chat.markedUnread)
        marks += 15;
    const double side = KitIcons::boxFor(ChatRowMetrics::markSize(scale));
    marks += (int(favorite) + int(chat.muted) + int(chat.pinned())) * (side + 5);
    const double end = std::max(left, right - marks);
    const QFont& lineFont = unread ? l.lineBold : l.line;
    if (typing) {
        t.lineText = cutLine(*typing, l.typing, end - left);
        return t;
    }
    t.preview = ChatPreview::of(chat, me, std::nullopt);
    double x = left;
    if (t.preview->ticks)
        x += ChatRowMetrics::tickFrame(*t.preview->ticks, scale).width() + 2 + 3;
    if (t.preview->prefix) {
        const QFontMetricsF metrics(lineFont);
        const QString prefix = metrics.elidedText(t.preview->prefix->trimmed(), Qt::ElideRight, std::max(0.0, end - x));
        t.prefixWidth = metrics.horizontalAdvance(prefix);
        t.prefixText = staticText(prefix);
        x += t.prefixWidth + 3;
    }
    if (t.preview->icon)
        x += KitIcons::boxFor(11 * scale) + 3;
    if (x < end)
        t.lineText = cutLine(t.preview->text, lineFont, end - x);
    return t;
}

ChatRowDelegate::ChatLines ChatRowDelegate::chatLines(const Looks& l, const QRectF& box)
{
    const QRectF inner = box.adjusted(ChatRowMetrics::kPadX, ChatRowMetrics::kPadY, -ChatRowMetrics::kPadX,
                                      -ChatRowMetrics::kPadY);
    ChatLines lines;
    lines.left = avatarFrameIn(box).right() + ChatRowMetrics::kSpacing;
    lines.right = inner.right();
    lines.top = inner.center().y() - (l.nameHeight + 3 + l.lineHeight) / 2;
    lines.lineTop = lines.top + l.nameHeight + 3;
    lines.lineCenter = lines.lineTop + l.lineHeight / 2;
    return lines;
}

namespace {

// Where the second line's pieces start: the ticks, the prefix, the icon and the text.
struct PreviewColumns {
    double ticks = 0, prefix = 0, icon = 0, text = 0;
};

PreviewColumns previewColumns(const ChatPreview& preview, double left, double prefixWidth, double scale)
{
    PreviewColumns c;
    double x = c.ticks = left;
    if (preview.ticks)
        x += ChatRowMetrics::tickFrame(*preview.ticks, scale).width() + 2 + 3;
    c.prefix = x;
    if (preview.prefix)
        x += prefixWidth + 3;
    c.icon = x;
    if (preview.icon)
        x += KitIcons::boxFor(11 * scale) + 3;
    c.text = x;
    return c;
}

} // namespace

void ChatRowDelegate::drawLaidOut(QPainter& p, const Looks& l, const QColor& text, double scale, const ChatTexts& t,
                                  const ChatLines& lines, bool unread)
{
    // Top line: the stamp keeps its full width, the name gives way.
    if (!t.stamp.isEmpty()) {
        p.setFont(unread ? l.stampUnread : l.stamp);
        p.setPen(unread ? l.accent : l.meta);
        const double stampAscent = QFontMetricsF(unread ? l.stampUnread : l.stamp).ascent();
        p.drawStaticText(QPointF(lines.right - t.stampWidth, lines.top + l.nameAscent - stampAscent), t.stampText);
    }
    p.setFont(l.name);
    p.setPen(text);
    t.nameText.draw(p, QPointF(lines.left, lines.top));

    // Second line: the preview or typing, left of the marks.
    if (t.typing) {
        p.setFont(l.typing);
        p.setPen(kitColor(l.rowColors.typing));
        t.lineText.draw(p, QPointF(lines.left, lines.lineTop));
        return;
    }
    const ChatPreview& preview = *t.preview;
    const PreviewColumns at = previewColumns(preview, lines.left, t.prefixWidth, scale);
    p.setFont(unread ? l.lineBold : l.line);
    if (preview.prefix) {
        p.setPen(l.meta);
        p.drawStaticText(QPointF(at.prefix, lines.lineTop), t.prefixText);
    }
    p.setPen(preview.alert ? kitColor(l.rowColors.alert) : unread ? text : l.meta);
    t.lineText.draw(p, QPointF(at.text, lines.lineTop));
}

UserAvatarInput ChatRowDelegate::avatarInput(const ChatSummary& chat, const QString& name) const
{
    const AvatarNames names = AvatarNames::from(name);
    return chatAvatarInput({names.lastName, names.firstName, chat.avatarURL, chat.isDirect(),
                            ChatRowMetrics::kAvatarRadius, chat.peerId});
}

QString ChatRowDelegate::avatarKey(const ChatSummary& chat, const QString& name)
{
    return name + u'|' + chat.peerId.value_or(QString()) + (chat.isDirect() ? u'd' : u'g');
}

void ChatRowDelegate::paintChat(QPainter& p, const QRectF& box, const ChatSummary& chat, const ChatTexts& t,
                                const RowPlace& place, bool whole) const
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const double scale = theme.textScale();
    const Looks& l = looks();
    const bool unread = chat.hasUnread();

    if (!whole) {
        const UserAvatarInput avatar = avatarInput(chat, t.name);
        paintAvatar(p, avatarFrameIn(box), avatar, t.avatarKey,
                    avatarLook(chat, m_decorations ? m_decorations->look(avatar.userID) : AvatarDecorationLook{}));
    }

    const ChatLines lines = chatLines(box);
    // The texts and the counter, copied from the worker's drawing of them over this very
    // backdrop, or drawn here; the marks, ticks and icon, clear of their ink, over them.
    const bool fromImage = whole || t.drawnFor(place);
    t.copied = fromImage;
    if (whole) {
        // In the row already.
    } else if (fromImage) {
        const QPointF row(box.left() - ChatRowMetrics::kMarginX, box.top());
        p.drawImage(row + QPointF(t.drawn->at) / t.drawn->dpr, t.drawn->image);
    } else {
        drawLaidOut(p, l, colors.text, scale, t, lines, unread);
    }
    paintMarks(p, lines.right, lines.lineCenter, t.favorite, chat.muted, chat.pinned(), t.badge,
               !t.badge && chat.markedUnread, fromImage);
    if (t.typing)
        return;
    const ChatPreview& preview = *t.preview;
    const PreviewColumns at = previewColumns(preview, lines.left, t.prefixWidth, scale);
    if (preview.ticks) {
        const QSizeF frame = ChatRowMetrics::tickFrame(*preview.ticks, scale);
        const QRectF tickBox(at.ticks, lines.lineCenter - frame.height() / 2, frame.width(), frame.height());
        QPen pen(kitColor(*preview.ticks == LastTicks::read ? l.rowColors.read : l.rowColors.tick),
                 ChatRowMetrics::tickLine(scale), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(TicksShape{*preview.ticks == LastTicks::sent ? 1 : 2}.path(tickBox));
    }
    if (preview.icon) {
        const double side = KitIcons::boxFor(11 * scale);
        const QColor color = preview.alert ? kitColor(l.rowColors.alert) : preview.accent ? kitColor(l.rowColors.read) : l.meta;
        paintIcon(p, ChatRowMetrics::iconSymbol(*preview.icon), QRectF(at.icon, lines.lineCenter - side / 2, side, side),
                  color);
    }
}

void ChatRowDelegate::paintChannel(QPainter& p, const QRect& ground, const ListChannel& channel, bool selected) const
{
    m_channelRow.paint(p, ground,
                       {channel.id, channel.name, channel.preview(), stampText(channel.activity()), channel.avatarUrl,
                        channel.muted, channel.pinned, selected});
}

void ChatRowDelegate::paintArchive(QPainter& p, const QRectF& box, const ChatListRow& row) const
{
    const KitColors& colors = ViewTheme::current().colors();
    const Looks& l = looks();
    const QRectF inner = box.adjusted(ChatRowMetrics::kPadX, ChatRowMetrics::kArchivePadY, -ChatRowMetrics::kPadX,
                                      -ChatRowMetrics::kArchivePadY);
    const double side = KitIcons::boxFor(ChatRowMetrics::kArchiveSymbol);
    const QRectF frame(inner.left(), inner.top(), ChatRowMetrics::kAvatarFrame, inner.height());
    paintIcon(p, QStringLiteral("archivebox"),
              QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side), l.meta);
    const bool hasUnread = row.archivedUnread > 0;
    const QFont& countFont = hasUnread ? l.countBold : l.countRegular;
    const QString count = QString::number(row.archivedCount);
    const double w = QFontMetricsF(countFont).horizontalAdvance(count);
    const double left = frame.right() + ChatRowMetrics::kSpacing;
    const double baseline = inner.center().y() + l.nameAscent / 2 - 1;
    drawElided(p, l.name, colors.text, QStringLiteral("В архиве"), left, baseline,
               std::max(0.0, inner.right() - w - 11 - left));
    p.setFont(countFont);
    p.setPen(hasUnread ? l.accent : l.meta);
    p.drawText(QPointF(inner.right() - w, baseline), count);
}

} // namespace qelt
