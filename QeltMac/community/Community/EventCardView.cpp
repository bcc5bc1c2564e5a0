/*
 * Lays out and paints event cards for a column, and carries out what a user picks on them. The
 * geometry of a card is computed from the event, width, admin flag, time zone and fonts, and both
 * the layout and the paint derive it the same way, so click zones and pixels agree. The model
 * numbers its events so that a changed event gets a new revision. Clicks come back from the column
 * as an event id and a zone id, are looked up in the model again, and end as calls on the port,
 * with archive and deletion passing through a confirmation first.
 */
#include "Community/EventCardView.h"

#include "CommunityKit/CommunityText.h"
#include "SectionKit/SectionMenus.h"
#include "Events/EventsText.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

namespace qelt {

namespace {

using M = EventCardView::Metrics;

// Built afresh for each layout and paint, so a changed theme or text scale is picked up without
// any cache to clear. The values in current() are matched to the members by position, and since
// all are QFont, a swapped pair would still compile.
struct Fonts {
    QFont day, month, title, line, family, body, rsvp, rsvpBold;
    static Fonts current()
    {
        const ViewTheme& theme = ViewTheme::current();
        return {theme.sizeFont(18, QFont::Bold),
                theme.sizeFont(12, QFont::Medium),
                theme.sizeFont(15, QFont::Bold),
                theme.styleFont(KitTextStyle::subheadline),
                theme.styleFont(KitTextStyle::subheadline, QFont::Medium),
                theme.styleFont(KitTextStyle::body),
                theme.styleFont(KitTextStyle::subheadline),
                theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold)};
    }
};

int wrappedHeight(const QFont& font, int width, const QString& text)
{
    // Empty text takes no height, and neither does a column with no width left. The rectangle
    // below is 1 << 20 high so that only the width limits the wrapping.
    if (text.isEmpty() || width <= 0)
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

// Where each piece of a card lies, for a width: one computation for the layout and the paint.
struct Geometry {
    // All rectangles are relative to the card's top left corner. One that is never set stays
    // empty, which is how the layout and the paint know that a family, menu or description is
    // absent.
    QRect badge, title, line, family, description, rsvp, menu;
    int height = 0;

    static Geometry of(const FamilyEvent& event, int width, bool admin, const QTimeZone& zone, const Fonts& f)
    {
        Geometry g;
        const int inner = std::max(0, width - 2 * M::padding);
        const QFontMetrics day(f.day), month(f.month);
        const int badgeHeight = M::badgePadding + day.height() + month.height() + M::badgePadding;
        // At least 48 wide, and wider when a large text scale makes the day or the month so.
        const int badgeText = std::max(day.horizontalAdvance(event.dayText(zone)),
                                       month.horizontalAdvance(event.monthText(zone)));
        // A text 36 wide needs 44 and gets the minimum of 48; a text 44 wide gets 52.
        const int badgeWidth = std::max(M::badgeWidth, badgeText + 2 * M::badgeSidePadding);
        g.badge = QRect(M::padding, M::padding, badgeWidth, badgeHeight);
        // QRect::right() is the last column inside the rectangle, so the 1 steps past it before
        // the gap of 12. With a badge 48 wide at 14, right() is 61 and the text starts at 74.
        const int textLeft = g.badge.right() + 1 + 12;
        // The menu button narrows the whole text column, not just the title's first line. At width
        // 400 with the narrowest badge the text gets 400 - 14 - 74 = 312, or 276 for an
        // administrator, whose button takes 28 and a gap of 8.
        const int textWidth = std::max(0, width - M::padding - textLeft - (admin ? M::menuSide + 8 : 0));
        int y = M::padding;
        const int titleHeight = wrappedHeight(f.title, textWidth, event.title);
        g.title = QRect(textLeft, y, textWidth, titleHeight);
        y += titleHeight + 3;
        const int lineHeight = wrappedHeight(f.line, textWidth, event.timeAndPlaceText(zone));
        g.line = QRect(textLeft, y, textWidth, lineHeight);
        y += lineHeight;
        if (event.familyName && !event.familyName->isEmpty()) {
            y += 3;
            g.family = QRect(textLeft, y, textWidth, QFontMetrics(f.family).height());
            y += g.family.height();
        }
        if (admin)
            g.menu = QRect(width - M::padding - M::menuSide, M::padding, M::menuSide, M::menuSide);
        // The description and answers start below whichever is taller, the badge or the text
        // beside it. With the text ending at 53 and a badge 49 high from 14, y becomes 63; without
        // a description the answers then start at 73, and at 32 high they end at 105, for a card
        // height of 119.
        y = std::max(y, g.badge.bottom() + 1);
        if (const std::optional<QString> description = event.visibleDescription()) {
            y += M::gap;
            g.description = QRect(M::padding, y, inner, wrappedHeight(f.body, inner, *description));
            y += g.description.height();
        }
        y += M::gap;
        // At least 32 high, else as high as the title's line: no padding above or below it.
        g.rsvp = QRect(M::padding, y, std::min(inner, M::rsvpMaxWidth), std::max(M::rsvpHeight, QFontMetrics(f.rsvp).height()));
        y += g.rsvp.height();
        g.height = y + M::padding;
        return g;
    }

    QRect rsvpButton(int i) const
    {
        // Integer division drops the remainder, so the three buttons stay equally wide and up to 2
        // pixels are left free at the right. For a row 372 wide, each is (372 - 16) / 3 = 118, and
        // they start 0, 126 and 252 from the row's left edge.
        const int each = (rsvp.width() - 2 * M::rsvpSpacing) / 3;
        return QRect(rsvp.left() + i * (each + M::rsvpSpacing), rsvp.top(), each, rsvp.height());
    }
};

void paintPlate(QPainter& painter, const QRect& card)
{
    const KitColors& colors = ViewTheme::current().colors();
    painter.setPen(QPen(colors.divider, 1));
    painter.setBrush(colors.card);
    // The half pixel inset centres the 1 wide outline on whole pixels, and keeps it within the
    // card.
    painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// The title shrinks to 0.8 of its size before it is elided.
QFont fitted(QFont font, const QString& text, int width)
{
    // Qt reports a point size of -1 for a font set in pixels, so such a font is scaled by its
    // pixel size instead. Each scale applies to this first size, so the steps do not compound: 10
    // is tried as 10, 9 and 8. If 8 is still too wide, the font is returned at that size and the
    // caller elides.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    for (double scale : {1.0, 0.9, 0.8}) {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(base * scale);
        else
            font.setPixelSize(int(base * scale));
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

} // namespace

// An event equal to the one held under the same id keeps its revision, and a new or changed one
// takes the next number. With A at 1 and B at 2, a list of A unchanged, B edited and C new gives
// 1, 3 and 4. Numbers are not reused, so an event that leaves and later returns counts as new.
void EventCardView::setEvents(const QList<FamilyEvent>& events)
{
    QHash<QString, quint64> revisions;
    // These pointers reach into m_events, so the comparison has to finish before the list is
    // replaced below.
    QHash<QString, const FamilyEvent*> before;
    for (const FamilyEvent& event : m_events)
        before.insert(event.id, &event);
    for (const FamilyEvent& event : events) {
        const FamilyEvent* old = before.value(event.id);
        revisions.insert(event.id, old && *old == event && m_revisions.contains(event.id) ? m_revisions.value(event.id)
                                                                                             : m_next++);
    }
    m_events = events;
    m_revisions = std::move(revisions);
}

void EventCardView::setAdmin(bool isAdmin)
{
    // The flag changes the text width and the zones of every card, so the shared counter moves
    // instead of each event's own number. Setting the same value again leaves the revisions as
    // they were.
    if (m_admin != isAdmin)
        ++m_common;
    m_admin = isAdmin;
}

void EventCardView::setTimeZone(const QTimeZone& zone)
{
    // The badge's day and month and the time line are worded in this zone, so a new zone can
    // change both widths and wrapping.
    if (m_zone != zone)
        ++m_common;
    m_zone = zone;
}

// The pointer is valid only until the next setEvents, so callers look the event up again by id
// rather than keep it. An unknown id gives null.
const FamilyEvent* EventCardView::event(const QString& id) const
{
    for (const FamilyEvent& e : m_events)
        if (e.id == id)
            return &e;
    return nullptr;
}

quint64 EventCardView::revision(int index) const
{
    // The text scale changes every layout.
    const quint64 scale = quint64(ViewTheme::current().textScale() * 1000);
    // Combines the event's own number, the counter shared by all cards and the scale in
    // thousandths. With number 1, counter 0 and scale 1.0 this is 1048576 + 1000 = 1049576. The
    // busy set is left out because it does not alter the geometry.
    return (m_revisions.value(m_events[index].id) << 20) ^ (m_common << 8) ^ scale;
}

CardLayout EventCardView::layout(int index, int width) const
{
    const FamilyEvent& event = m_events[index];
    const Geometry g = Geometry::of(event, width, m_admin, m_zone, Fonts::current());
    CardLayout layout;
    layout.height = g.height;
    const std::optional<EventRSVP> mine = event.myChoice();
    for (int i = 0; i < 3; ++i) {
        const EventRSVP answer = eventRSVPCases[size_t(i)];
        CardZone zone;
        zone.id = rsvpZone(answer);
        zone.rect = g.rsvpButton(i);
        // An event without an answer holds an empty optional, which equals none of the cases, so
        // no button is selected.
        zone.selected = mine == answer;
        zone.accessibleName = choiceLabel(answer);
        layout.zones.push_back(zone);
    }
    if (m_admin) {
        CardZone menu;
        menu.id = menuZone;
        menu.rect = g.menu;
        menu.kind = CardZone::Kind::menu;
        menu.accessibleName = CommunityText::menu;
        menu.tooltip = CommunityText::menu;
        layout.zones.push_back(menu);
    }
    // An absent description leaves the rectangle unset, and one with no width or height also
    // counts as empty, so neither adds a zone.
    if (!g.description.isEmpty()) {
        CardZone text;
        text.id = QStringLiteral("description");
        text.rect = g.description;
        text.kind = CardZone::Kind::text;
        layout.zones.push_back(text);
    }
    // Busy shows in the paint and the zones' state, never in the geometry.
    return layout;
}

void EventCardView::paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
                           const CardPaintState& state) const
{
    const FamilyEvent& event = m_events[index];
    const KitColors& colors = ViewTheme::current().colors();
    const Fonts f = Fonts::current();
    const Geometry g = Geometry::of(event, card.width(), m_admin, m_zone, f);
    const bool busy = m_busy.contains(event.id);
    paintPlate(painter, card);
    // The plate is drawn in the column's coordinates, while the geometry is relative to the card,
    // so the shift has to come between the two.
    painter.translate(card.topLeft());

    // The date badge.
    QColor badgeFill = colors.primary;
    badgeFill.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeFill);
    painter.drawRoundedRect(QRectF(g.badge), 10, 10);
    painter.setPen(colors.sectionTint);
    painter.setFont(f.day);
    const int dayHeight = QFontMetrics(f.day).height();
    painter.drawText(QRect(g.badge.left(), g.badge.top() + M::badgePadding, g.badge.width(), dayHeight), Qt::AlignCenter,
                     event.dayText(m_zone));
    painter.setFont(f.month);
    painter.drawText(QRect(g.badge.left(), g.badge.top() + M::badgePadding + dayHeight, g.badge.width(),
                           QFontMetrics(f.month).height()),
                     Qt::AlignCenter, event.monthText(m_zone));

    painter.setPen(colors.text);
    painter.setFont(f.title);
    painter.drawText(g.title, Qt::TextWordWrap, event.title);
    painter.setPen(colors.textSecondary);
    painter.setFont(f.line);
    painter.drawText(g.line, Qt::TextWordWrap, event.timeAndPlaceText(m_zone));
    // The rectangle is set only when the event has a family name that is not empty, so this test
    // also guards the dereference below.
    if (!g.family.isEmpty()) {
        painter.setPen(colors.sectionTint);
        painter.setFont(f.family);
        painter.drawText(g.family, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(f.family).elidedText(*event.familyName, Qt::ElideRight, g.family.width()));
    }
    if (m_admin) {
        SectionMenuButton::paintFace(painter, QRectF(g.menu), state.isHovered(menuZone));
    }
    if (const std::optional<QString> description = event.visibleDescription()) {
        painter.setPen(colors.text);
        painter.setFont(f.body);
        painter.drawText(g.description, Qt::TextWordWrap, *description);
    }

    // The save keeps the busy dimming to the answers; the rest of the card is painted at full
    // strength.
    painter.save();
    if (busy)
        painter.setOpacity(0.6);
    for (int i = 0; i < 3; ++i) {
        const EventRSVP answer = eventRSVPCases[size_t(i)];
        const QString id = rsvpZone(answer);
        const CardZone* zone = layout.zone(id);
        // The selection is read from the layout handed in, not from the event, so the filled
        // button is the one whose zone is marked selected.
        const bool selected = zone && zone->selected;
        const QRectF box = QRectF(g.rsvpButton(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2;
        if (selected) {
            painter.setPen(QPen(colors.primary, 1));
            painter.setBrush(colors.primary);
        } else {
            painter.setPen(QPen(colors.inputBorder, 1));
            painter.setBrush(state.isHovered(id) && !busy ? colors.hover : colors.surface);
        }
        painter.drawRoundedRect(box, radius, radius);
        const QString label = choiceLabel(answer);
        // The check is 11 points whatever the text scale, 4 before the title.
        const double check = KitIcons::boxFor(M::checkPoints);
        const double checkRoom = selected ? check + M::checkGap : 0;
        // Leaves 8 on each side of the label. A button 118 wide has a box of 117, so an unselected
        // label gets 101, and a selected one gets less by the check and its gap.
        const int room = int(box.width() - 16 - checkRoom);
        QFont font = fitted(selected ? f.rsvpBold : f.rsvp, label, room);
        const QString shown = QFontMetrics(font).elidedText(label, Qt::ElideRight, room);
        const double textWidth = QFontMetrics(font).horizontalAdvance(shown) + checkRoom;
        // The check and the label are centred together as one block; the check is drawn at its
        // left end, and the left edge then moves past it for the label.
        QRectF text(box.center().x() - textWidth / 2.0, box.top(), textWidth, box.height());
        if (selected) {
            KitIcons::paint(painter, QStringLiteral("checkmark"),
                            QRectF(text.left(), box.center().y() - check / 2, check, check), colors.onPrimary,
                            KitIcons::Weight::bold);
            text.setLeft(text.left() + checkRoom);
        }
        painter.setPen(selected ? colors.onPrimary : colors.text);
        painter.setFont(font);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter.restore();
}

QString EventCardView::summary(int index) const
{
    const FamilyEvent& event = m_events[index];
    QStringList parts{event.dayText(m_zone) + QLatin1Char(' ') + event.monthText(m_zone), event.title,
                      event.timeAndPlaceText(m_zone)};
    if (event.familyName)
        parts << *event.familyName;
    return parts.join(QStringLiteral(", "));
}

// The page is the QObject parent, so this object is destroyed with it. The toast is the context of
// the notice connection, which therefore ends when the toast goes.
EventCardActions::EventCardActions(std::shared_ptr<EventsPort> port, QWidget* page, Toast* toast,
                                   std::function<void(const FamilyEvent&)> openDetails)
    : QObject(page), m_port(std::move(port)), m_page(page), m_openDetails(std::move(openDetails))
{
    if (toast)
        connect(m_port.get(), &CommunityListPort::notice, toast, [toast](const QString& text) { toast->setMessage(text); });
}

// The model is held as a plain pointer and must outlive either the column or this object,
// whichever goes first, as that ends the connections. The administrator check is asked each time a
// menu is about to open, so a role that changes later is respected. A key whose event has left the
// model is ignored.
void EventCardActions::attach(CardColumnView* column, const EventCardView* model, std::function<bool()> isAdmin)
{
    QPointer<CardColumnView> view(column);
    const auto showMenu = [this, model, isAdmin, view](const QString& key, const QPoint& global) {
        const FamilyEvent* event = model->event(key);
        if (!event || !isAdmin() || !view)
            return;
        QMenu* menu = sectionMenu(menuItems(*event), view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, so the menu outlives this call and deletes itself on closing.
        // Its items must therefore not rely on the event reference found above.
        menu->popup(global);
    };
    connect(column, &CardColumnView::zoneActivated, this,
            [this, model, view, showMenu](const QString& key, const QString& zone) {
                const FamilyEvent* event = model->event(key);
                if (!event)
                    return;
                if (zone == EventCardView::menuZone) {
                    showMenu(key, view->viewport()->mapToGlobal(view->zoneRect(key, zone).bottomLeft()));
                    return;
                }
                for (EventRSVP answer : eventRSVPCases)
                    if (zone == EventCardView::rsvpZone(answer)) {
                        // The row takes no click while a request for the event runs.
                        if (m_port->isBusy(key))
                            return;
                        rsvp(key, answer);
                    }
            });
    connect(column, &CardColumnView::contextMenuRequested, this, showMenu);
}

// Sends without a busy test, because that test sits in the click handler of attach(); another
// caller has to make it first.
void EventCardActions::rsvp(const QString& eventId, EventRSVP answer) { m_port->answer(eventId, answer); }

std::vector<SectionMenuItem> EventCardActions::menuItems(const FamilyEvent& event)
{
    QPointer<EventCardActions> self(this);
    // The details item keeps its own copy, since the model's list may be replaced while the menu
    // is open. The other two need only the id.
    const FamilyEvent copy = event;
    return {
        SectionMenuItem::make(CommunityText::details, QStringLiteral("info.circle"), false,
                              [self, copy] {
                                  if (self && self->m_openDetails)
                                      self->m_openDetails(copy);
                              }),
        SectionMenuItem::make(CommunityText::archiveAction, QStringLiteral("archivebox"), false,
                              [self, id = event.id] {
                                  if (self)
                                      self->confirm({SectionConfirm::Kind::archive, id});
                              }),
        SectionMenuItem::make(CommunityText::deleteForever, QStringLiteral("trash"), true,
                              [self, id = event.id] {
                                  if (self)
                                      self->confirm({SectionConfirm::Kind::deleteForever, id});
                              }),
    };
}

void EventCardActions::confirm(const SectionConfirm& value)
{
    if (!m_page)
        return;
    // Held while the question is open and cleared by the last callback below; a second request
    // overwrites it. Both callbacks check self because the answer may come after this object is
    // gone.
    m_pending = value;
    QPointer<EventCardActions> self(this);
    sectionConfirm(
        m_page, value, EventsText::archiveMessage, EventsText::deleteForeverMessage,
        [self](const SectionConfirm& shown) {
            if (self)
                self->perform(shown);
        },
        [self] {
            if (self)
                self->m_pending.reset();
        });
}

void EventCardActions::perform(const SectionConfirm& value)
{
    // Any kind other than archive takes the deletion branch, so a kind added later needs its own
    // case here first.
    if (value.kind == SectionConfirm::Kind::archive)
        m_port->archive(value.itemId);
    else
        m_port->deleteForever(value.itemId);
}

} // namespace qelt
