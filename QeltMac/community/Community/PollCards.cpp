/*
 * Measures and paints poll cards and describes their clickable zones, working from the polls, the
 * busy ids and the admin flag held by the model. Geometry::of() computes where things go, and both
 * layout() and paint() call it, so zones and drawing match as long as width, admin flag and fonts
 * are the same for both. The setters change the numbers behind revision() only for cards whose
 * content or state really changed. Zone ids tie the two halves together: paint() looks up by id
 * the zones that layout() made.
 */
#include "Community/PollCards.h"

#include "Community/CommunityPageParts.h"
#include "CommunityKit/CommunityText.h"
#include "Polls/PollsText.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "Text/RussianPlural.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

namespace {

// An option's row keeps the 38-point minimum until its text is higher than 22, since the padding
// adds 8 above and 8 below.
constexpr int padding = 14, menuSide = 28, rowPadX = 12, rowPadY = 8, rowMin = 38, markSide = 16, rowGap = 6;
// Between the items of an option's main line: the mark, the text, the percentage and the count.
constexpr int lineGap = 10;

// A label's symbol is set in the label's font, so it grows with the text scale.
double labelSymbol(KitTextStyle style)
{
    return KitIcons::boxFor(KitFonts::baseSize(style) * ViewTheme::current().textScale());
}

// current() fills this by position: seven fonts, then two symbol sizes. The fonts share one type,
// so reordering the members without the list would swap them with no compile error.
struct Fonts {
    QFont question, meta, metaMedium, body, percent, footnote, custom;
    double lockSide, plusSide;
    static Fonts current()
    {
        const ViewTheme& t = ViewTheme::current();
        return {t.sizeFont(15, QFont::Bold), t.styleFont(KitTextStyle::subheadline),
                t.styleFont(KitTextStyle::subheadline, QFont::Medium), t.styleFont(KitTextStyle::body),
                t.styleFont(KitTextStyle::body, QFont::DemiBold), t.styleFont(KitTextStyle::footnote),
                t.styleFont(KitTextStyle::body, QFont::Medium), labelSymbol(KitTextStyle::subheadline),
                labelSymbol(KitTextStyle::body)};
    }
};

// The line is the whole bordered row. The percent rectangle holds both the percentage and the
// count and stays empty while results are hidden; voters stays empty when there is no such line.
struct OptionGeometry {
    QRect line, text, percent, voters;
};

// Coordinates are relative to the card's top left corner. An empty menu, custom or note rectangle
// means that the part is not shown, and options run parallel to poll.options by index.
struct Geometry {
    QRect question, menu, meta, custom, note;
    std::vector<OptionGeometry> options;
    int height = 0;

    // Walks down the card with y as the next free position. It depends on its arguments alone, so
    // equal arguments give equal rectangles.
    static Geometry of(const Poll& poll, int width, bool admin, const Fonts& f)
    {
        Geometry g;
        const int inner = std::max(0, width - 2 * padding);
        const int questionWidth = inner - (admin ? menuSide + 8 : 0);
        g.question = QRect(padding, padding, questionWidth, wrappedTextHeight(f.question, questionWidth, poll.question));
        if (admin)
            g.menu = QRect(width - padding - menuSide, padding - 4, menuSide, menuSide);
        // QRect::bottom() is the last row inside, so + 1 gives the real edge. The menu sits 4
        // points higher than the question, and 4 are taken off its edge: with a question 20 high
        // both come to 34, and the next line starts at 38.
        int y = std::max(g.question.bottom() + 1, admin ? g.menu.bottom() + 1 - 4 : 0) + 4;
        g.meta = QRect(padding, y, inner, QFontMetrics(f.meta).height());
        y = g.meta.bottom() + 1 + 10;
        const bool results = poll.showResults();
        // Reserved for fixed sample texts, not for the real numbers, so the width left for an
        // option's text doesn't change as votes come in.
        const int percentWidth = results ? QFontMetrics(f.percent).horizontalAdvance(QStringLiteral("100%")) + lineGap
                                               + QFontMetrics(f.footnote).horizontalAdvance(QStringLiteral("0000"))
                                         : 0;
        for (const PollOption& option : poll.options) {
            OptionGeometry o;
            // 14 + 12 + 16 + 10 = 52 from the card's left edge. On a card 400 wide without results
            // the text gets 400 - 26 - 52 = 322.
            const int textLeft = padding + rowPadX + markSide + lineGap;
            const int textWidth =
                std::max(0, width - padding - rowPadX - textLeft - (results ? percentWidth + lineGap : 0));
            // At least one line of the body font, so an option with empty text still has a normal
            // row.
            const int textHeight = std::max(QFontMetrics(f.body).height(), wrappedTextHeight(f.body, textWidth, option.text));
            const int lineHeight = std::max(rowMin, textHeight + 2 * rowPadY);
            o.line = QRect(padding, y, inner, lineHeight);
            o.text = QRect(textLeft, y + (lineHeight - textHeight) / 2, textWidth, textHeight);
            if (results)
                o.percent = QRect(width - padding - rowPadX - percentWidth, y, percentWidth, lineHeight);
            y += lineHeight;
            if (results)
                if (const std::optional<QString> voters = option.votersLine()) {
                    // 38 is rowPadX + markSide + lineGap, 12 + 16 + 10, so the voters start
                    // exactly under the option's text. A change to any of these must be carried
                    // over here.
                    const int votersWidth = std::max(0, inner - 38);
                    o.voters = QRect(padding + 38, y + 3, votersWidth, wrappedTextHeight(f.footnote, votersWidth, *voters));
                    y = o.voters.bottom() + 1;
                }
            g.options.push_back(o);
            y += rowGap;
        }
        // Takes back the gap added after the last option. With no options none was added, so there
        // is nothing to take back.
        if (!poll.options.isEmpty())
            y -= rowGap;
        if (poll.canAddCustom()) {
            // The card's column has no spacing: only the button's own 4 above.
            y += 4;
            // The button is only as wide as its symbol, a gap of 6, its text and 8 more, not the
            // whole row. paint() repeats the rounded symbol width and the 6 to place the text.
            const int customWidth = int(std::ceil(f.plusSide)) + 6
                + QFontMetrics(f.custom).horizontalAdvance(PollsText::customOption) + 8;
            g.custom = QRect(padding, y, customWidth, std::max(32, QFontMetrics(f.custom).height()));
            y = g.custom.bottom() + 1;
        }
        if (const std::optional<QString> note = poll.votersNote()) {
            y += 6;
            g.note = QRect(padding, y, inner, wrappedTextHeight(f.footnote, inner, *note));
            y = g.note.bottom() + 1;
        }
        g.height = y + padding;
        return g;
    }
};

} // namespace

// An unchanged poll keeps its revision; a new or changed one gets the next number. With A at 5, B
// at 6 and m_next at 7, a list of the same A, a changed B and a new C gives 5, 7 and 8. Polls no
// longer listed lose their entry.
void PollCardModel::setPolls(const QList<Poll>& polls)
{
    // These pointers lead into m_polls, so the member may be replaced only after the comparison
    // loop is done.
    QHash<QString, const Poll*> before;
    for (const Poll& poll : m_polls)
        before.insert(poll.id, &poll);
    QHash<QString, quint64> revisions;
    for (const Poll& poll : polls) {
        const Poll* old = before.value(poll.id);
        revisions.insert(poll.id, old && *old == poll && m_revisions.contains(poll.id) ? m_revisions.value(poll.id) : m_next++);
    }
    m_polls = polls;
    m_revisions = std::move(revisions);
}

void PollCardModel::setBusy(const QSet<QString>& busy)
{
    // Busy disables the zones: the cards whose mark changed are laid out again.
    QSet<QString> changed = (busy - m_busy) + (m_busy - busy);
    // Only ids that entered or left the set: from {a, b} to {b, c} it is a and c. Ids without a
    // poll are skipped, so no entry is created for them; such a poll gets a number of its own when
    // setPolls() brings it.
    for (const QString& id : changed)
        if (m_revisions.contains(id))
            m_revisions[id] = m_next++;
    m_busy = busy;
}

// m_common is part of every card's revision, so one step changes them all: the menu narrows the
// question and may alter any card's height. Setting the same value again changes nothing.
void PollCardModel::setAdmin(bool isAdmin)
{
    if (m_admin != isAdmin)
        ++m_common;
    m_admin = isAdmin;
}

// The pointer leads into m_polls and is good only until the next setPolls(); an unknown id gives
// null.
const Poll* PollCardModel::poll(const QString& id) const
{
    for (const Poll& p : m_polls)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Mixes the poll's own number, the admin counter and the text scale in thousandths. With a poll
// number of 3, m_common at 0 and scale 1 the result is 3 * 1048576 + 1000 = 3146728. The index
// must be valid, as it is not checked.
quint64 PollCardModel::revision(int index) const
{
    const quint64 scale = quint64(ViewTheme::current().textScale() * 1000);
    return (m_revisions.value(m_polls[index].id) << 20) ^ (m_common << 8) ^ scale;
}

// Zones are added in the order options, custom option, menu. The index must be a valid one.
CardLayout PollCardModel::layout(int index, int width) const
{
    const Poll& poll = m_polls[index];
    const Geometry g = Geometry::of(poll, width, m_admin, Fonts::current());
    const bool busy = m_busy.contains(poll.id);
    CardLayout layout;
    layout.height = g.height;
    for (qsizetype i = 0; i < poll.options.size(); ++i) {
        const PollOption& option = poll.options[i];
        CardZone zone;
        zone.id = optionZone(option.id);
        zone.kind = CardZone::Kind::option;
        // The voters line under the main line is part of the same button.
        const OptionGeometry& o = g.options[size_t(i)];
        zone.rect = o.voters.isEmpty() ? o.line : o.line.united(o.voters);
        // Voting again stays possible, as the store allows it; never while busy or closed.
        zone.enabled = !busy && !poll.closed;
        zone.selected = poll.isSelected(option);
        zone.accessibleName = option.text;
        // Hidden results stay hidden from the screen reader too: the value is left empty.
        if (poll.showResults()) {
            zone.accessibleValue = poll.percentText(option) + QStringLiteral(", ")
                + RussianPlural::count(option.count, RussianPlural::votes);
            if (const std::optional<QString> voters = option.votersLine())
                zone.accessibleValue += QStringLiteral("; ") + *voters;
        }
        zone.tooltip = zone.enabled ? (zone.selected ? QStringLiteral("Ваш голос") : PollsText::vote) : QString();
        layout.zones.push_back(zone);
    }
    // Geometry::of() has already asked canAddCustom(), so the empty rectangle is the answer here
    // and in paint().
    if (!g.custom.isEmpty()) {
        CardZone custom;
        custom.id = customZone;
        custom.rect = g.custom;
        custom.enabled = !busy;
        custom.accessibleName = PollsText::customOption;
        layout.zones.push_back(custom);
    }
    // The busy mark is not consulted here: the menu keeps the zone's default enabled state while a
    // vote is under way.
    if (m_admin) {
        CardZone menu;
        menu.id = menuZone;
        menu.kind = CardZone::Kind::menu;
        menu.rect = g.menu;
        menu.accessibleName = CommunityText::menu;
        menu.tooltip = CommunityText::menu;
        layout.zones.push_back(menu);
    }
    return layout;
}

// The card's width must be the one layout() was given, or the drawing drifts away from the zones.
void PollCardModel::paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
                          const CardPaintState& state) const
{
    const Poll& poll = m_polls[index];
    const KitColors& colors = ViewTheme::current().colors();
    const Fonts f = Fonts::current();
    const Geometry g = Geometry::of(poll, card.width(), m_admin, f);
    // The plate takes the card's own rectangle, so it is painted before the shift; everything
    // after it uses card-relative coordinates. The shift, pen and font are still changed on
    // return, so a caller that goes on painting has to save and restore.
    paintCardPlate(painter, card);
    painter.translate(card.topLeft());
    painter.setPen(colors.text);
    painter.setFont(f.question);
    painter.drawText(g.question, Qt::TextWordWrap, poll.question);
    if (m_admin) {
        SectionMenuButton::paintFace(painter, QRectF(g.menu), state.isHovered(menuZone));
    }
    painter.setFont(f.meta);
    painter.setPen(colors.textSecondary);
    painter.drawText(g.meta, Qt::AlignLeft | Qt::AlignVCenter, poll.totalText());
    // A closed poll shows its badge where an open one shows the deadline, never both. The lock is
    // placed from the right: the text's width, a gap of 6, then the symbol.
    if (poll.closed) {
        painter.setFont(f.metaMedium);
        painter.setPen(colors.warningTint);
        const int w = QFontMetrics(f.metaMedium).horizontalAdvance(PollsText::closed);
        painter.drawText(g.meta, Qt::AlignRight | Qt::AlignVCenter, PollsText::closed);
        KitIcons::paint(painter, QStringLiteral("lock"),
                        QRectF(g.meta.right() - w - 6 - f.lockSide, g.meta.center().y() - f.lockSide / 2, f.lockSide,
                               f.lockSide),
                        colors.warningTint, KitIcons::Weight::medium);
    } else if (const std::optional<QString> deadline = poll.deadlineText(QTimeZone::systemTimeZone())) {
        painter.setPen(colors.sectionTint);
        painter.drawText(g.meta, Qt::AlignRight | Qt::AlignVCenter, *deadline);
    }
    const bool results = poll.showResults();
    for (qsizetype i = 0; i < poll.options.size(); ++i) {
        const PollOption& option = poll.options[i];
        const OptionGeometry& o = g.options[size_t(i)];
        // A zone that can't be found counts as disabled, so the row is still drawn, just without a
        // hover plate.
        const CardZone* zone = layout.zone(optionZone(option.id));
        const bool selected = poll.isSelected(option);
        const bool enabled = zone && zone->enabled;
        // The half-point inset puts the 1-point border's centre in the middle of the edge pixels,
        // so it stays sharp and inside the row.
        const QRectF line = QRectF(o.line).adjusted(0.5, 0.5, -0.5, -0.5);
        // Each option has its own press opacity; restoring at the end keeps it from fading the
        // options after it.
        painter.save();
        painter.setOpacity(SectionMetrics::pressOpacity(state.isPressed(optionZone(option.id))));
        if (enabled && state.isHovered(optionZone(option.id))) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.hover);
            painter.drawRoundedRect(line, 10, 10);
        }
        if (results) {
            // The bar covers the option's share of the row: 0.25 of a row 300 wide is 75 points.
            // It is drawn over the hover plate and under the border and text, and at zero nothing
            // is drawn.
            const double share = poll.fraction(option);
            if (share > 0) {
                QColor bar = colors.primary;
                bar.setAlphaF(selected ? 0.28 : 0.16);
                painter.setPen(Qt::NoPen);
                painter.setBrush(bar);
                painter.drawRoundedRect(QRectF(line.left(), line.top(), line.width() * share, line.height()), 10, 10);
            }
        }
        QColor border = colors.primary;
        if (!selected)
            border.setAlphaF(0.35);
        painter.setPen(QPen(border, selected ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(line, 10, 10);
        // A 16-point symbol, whatever the text scale, centred in its column.
        const double mark = KitIcons::boxFor(markSide);
        KitIcons::paint(painter, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                        QRectF(o.line.left() + rowPadX + (markSide - mark) / 2, o.line.center().y() - mark / 2 + 0.5,
                               mark, mark),
                        selected ? colors.primary : colors.textSecondary);
        painter.setPen(colors.text);
        painter.setFont(f.body);
        painter.drawText(o.text, Qt::TextWordWrap, option.text);
        if (results) {
            painter.setFont(f.footnote);
            painter.setPen(colors.textSecondary);
            const QString count = QString::number(option.count);
            const int countWidth = QFontMetrics(f.footnote).horizontalAdvance(count);
            // The count goes to the right edge first and the percentage ends lineGap before it: a
            // count 8 points wide moves the percentage 18 to the left.
            painter.drawText(o.percent, Qt::AlignRight | Qt::AlignVCenter, count);
            painter.setFont(f.percent);
            painter.setPen(colors.sectionTint);
            painter.drawText(o.percent.adjusted(0, 0, -countWidth - lineGap, 0), Qt::AlignRight | Qt::AlignVCenter,
                             poll.percentText(option));
            if (const std::optional<QString> voters = option.votersLine(); voters && !o.voters.isEmpty()) {
                painter.setFont(f.footnote);
                painter.setPen(colors.textSecondary);
                painter.drawText(o.voters, Qt::TextWordWrap, *voters);
            }
        }
        painter.restore();
    }
    if (!g.custom.isEmpty()) {
        const CardZone* zone = layout.zone(customZone);
        painter.save();
        // A disabled button is drawn at half strength and shows no press; an enabled one follows
        // the press state.
        if (!zone || !zone->enabled)
            painter.setOpacity(0.5);
        else
            painter.setOpacity(SectionMetrics::pressOpacity(state.isPressed(customZone)));
        KitIcons::paint(painter, QStringLiteral("plus"),
                        QRectF(g.custom.left(), g.custom.center().y() - f.plusSide / 2, f.plusSide, f.plusSide),
                        colors.sectionTint, KitIcons::Weight::medium);
        painter.setPen(colors.sectionTint);
        painter.setFont(f.custom);
        painter.drawText(g.custom.adjusted(int(std::ceil(f.plusSide)) + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         PollsText::customOption);
        painter.restore();
    }
    if (const std::optional<QString> note = poll.votersNote(); note && !g.note.isEmpty()) {
        painter.setPen(colors.textSecondary);
        painter.setFont(f.footnote);
        painter.drawText(g.note, Qt::TextWordWrap, *note);
    }
}

// One line of text for a card: the question, then the total.
QString PollCardModel::summary(int index) const
{
    const Poll& poll = m_polls[index];
    return poll.question + QStringLiteral(", ") + poll.totalText();
}

} // namespace qelt
