/*
 * Draws the rows of a grouped call history and the centred message widget used beside it. For a
 * row, the delegate takes a group and a title from the model, turns them into display facts, and
 * keeps the elided, laid-out texts in a cache that measuring and painting share. Fonts, colours
 * and line heights sit in a second cache built on first use. A change of theme or clock must go
 * through invalidate(), because the cached texts do not record which fonts or clock they were made
 * with. The geometry helpers are static, so the place of a button or avatar can be found without
 * painting.
 */
#include "CallsLog/CallLogRow.h"

#include "CallScreen/CallColors.h"
#include "Dates/HumanDate.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

constexpr int kSpacing = 14;
constexpr int kMinSpacer = 8;
constexpr double kIconPoints = 11;
constexpr int kIconGap = 6;
// 52 pixels in all. It is fixed, so this row does not grow with the text scale as the group rows
// do.
constexpr int kProgressRow = 18 + 16 + 18;

// The model hands out a bare pointer to a group it keeps, so the result is for use within the
// current call. A missing or empty value gives null, which callers must test.
const CallHistoryGroup098* groupOf(const QModelIndex& index)
{
    return static_cast<const CallHistoryGroup098*>(index.data(CallLogRowDelegate::GroupRole).value<const void*>());
}

// A symbol of the icon set in a colour the theme gives at paint time.
class ThemedSymbol final : public QWidget {
public:
    ThemedSymbol(QString symbol, double points, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_points(points)
    {
        rescale();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The title beside it says what the picture shows.
        setAccessibleHidden(this);
    }
    // Set in points like the texts under it: it grows with the text scale.
    void rescale()
    {
        // Rounded up to whole pixels so that the scaled symbol is not cut at the edge.
        const int side = int(std::ceil(KitIcons::boxFor(m_points * ViewTheme::current().textScale())));
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, m_symbol, QRectF(rect()), withOpacity(ViewTheme::current().colors().primary, 0.6));
    }

private:
    QString m_symbol;
    double m_points;
};

} // namespace

// Turns the newest entry of a group into what the row says. An entry that cannot be called back
// leaves buttonSymbol empty, and that emptiness is what layout, painting and tooltips take as "no
// button".
CallLogRowFacts CallLogRowFacts::of(const CallLogEntry& entry, qsizetype count, const QString& title)
{
    CallLogRowFacts facts;
    facts.title = title;
    facts.missedIncoming = entry.isMissedIncoming();
    facts.directionSymbol = entry.outgoing ? QStringLiteral("phone.arrow.up.right") : QStringLiteral("phone.arrow.down.left");
    facts.kindText = entry.video ? QStringLiteral("Видеовызов VAMO") : QStringLiteral("Аудиовызов VAMO");
    // A single call shows no number; a group of three ends in " (3)".
    if (count >= 2)
        facts.kindText += QStringLiteral(" (") + QString::number(count) + u')';
    facts.callerLine = entry.callerLine();
    if (entry.callable()) {
        facts.buttonSymbol = entry.video ? QStringLiteral("video.fill") : QStringLiteral("phone");
        facts.buttonHelp = entry.video ? QStringLiteral("Видеозвонок") : QStringLiteral("Позвонить");
    }
    return facts;
}

// The lookup is asked for direct chats alone and gets the entry's own title along with the peer's
// id. Other chats, or an empty lookup, keep the entry's title.
QString CallLogRowFacts::titleOf(const CallLogEntry& entry, const NameLookup& names)
{
    QString title = entry.displayTitle();
    if (entry.isDirect() && names)
        return names(entry.peerId, title);
    return title;
}

// A theme change drops the caches; an arriving photo is merely passed on as this delegate's own
// signal.
CallLogRowDelegate::CallLogRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CallLogRowDelegate::invalidate);
    connect(&m_pictures, &RowPictures::photoArrived, this, &CallLogRowDelegate::photoArrived);
}

// Stamps already made belong to the old clock and zone, so they are dropped along with the other
// caches.
void CallLogRowDelegate::setClock(std::function<Date()> now, QTimeZone zone)
{
    m_now = std::move(now);
    m_zone = std::move(zone);
    invalidate();
}

// Stamps are kept by the call's time in milliseconds, so calls of the same instant share one. A
// kept stamp is returned as it was made until the cache is emptied.
QString CallLogRowDelegate::stampText(const CallLogEntry& entry) const
{
    const qint64 at = entry.createdAt.milliseconds();
    if (const auto known = m_stamps.constFind(at); known != m_stamps.constEnd())
        return *known;
    // The whole cache goes once it has passed 4000 stamps, which bounds memory without tracking
    // which ones are old. The result is returned by value, so clearing does not affect a stamp
    // handed out earlier.
    if (m_stamps.size() > 4000)
        m_stamps.clear();
    const QString stamp = HumanDate::chatListStamp(entry.createdAt, m_now ? m_now() : Date::now(), m_zone);
    m_stamps.insert(at, stamp);
    return stamp;
}

// The cached texts are checked against title, count, stamp and width but not against fonts, so
// they have to go together with the looks they were measured with.
void CallLogRowDelegate::invalidate()
{
    m_looks.reset();
    m_texts.clear();
    m_stamps.clear();
    m_pictures.invalidate();
}

// Built on the first use after invalidate() and then reused, so a repaint does not measure fonts
// again. The reference lasts until the next invalidate().
const CallLogRowDelegate::Looks& CallLogRowDelegate::looks() const
{
    if (m_looks)
        return *m_looks;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    Looks l;
    l.title = theme.sizeFont(15, QFont::DemiBold);
    l.kind = theme.sizeFont(13);
    l.caller = theme.sizeFont(12);
    l.stamp = theme.sizeFont(12);
    l.titleHeight = QFontMetricsF(l.title).height();
    l.kindHeight = QFontMetricsF(l.kind).height();
    l.callerHeight = QFontMetricsF(l.caller).height();
    l.stampHeight = QFontMetricsF(l.stamp).height();
    l.arrowBox = KitIcons::boxFor(kIconPoints * theme.textScale());
    l.buttonSymbolBox = KitIcons::boxFor(16 * theme.textScale());
    l.dark = colors.palette.isDark();
    l.text = colors.text;
    l.secondary = colors.textSecondary;
    l.missed = kitColor(CallUI::CallColors::missed(l.dark));
    l.hover = colors.hover;
    l.divider = colors.divider;
    // The fills are translucent, so the row's hover colour shows through. The alphas come to 26 of
    // 255 on dark and 18 on light.
    l.buttonFill = l.dark ? QColor(255, 255, 255, qRound(0.10 * 255)) : QColor(0, 0, 0, qRound(0.07 * 255));
    l.buttonInk = systemColor(SystemColor::blue, l.dark);
    m_looks = l;
    return *m_looks;
}

// What is left for the text after padding, avatar, gaps, stamp and button. The gaps take 14 + 8 +
// 14 = 36, and a button takes its own width and 14 more; a stamp 40.2 wide counts as 41. A very
// narrow row still gets 20, so eliding has a positive width to work with.
int CallLogRowDelegate::textWidth(int rowWidth, bool button, double stampWidth)
{
    const int content = rowWidth - 2 * kPadX;
    const int right = int(std::ceil(stampWidth)) + (button ? kSpacing + kButton : 0);
    return std::max(20, content - kAvatar - kSpacing - kMinSpacer - kSpacing - right);
}

// Returns the group's laid-out texts, making them anew when an input differs. The reference points
// into the cache, so it must not be kept across another call, which may clear or refill it.
const CallLogRowDelegate::Texts& CallLogRowDelegate::texts(const CallHistoryGroup098& group, const QString& title,
                                                           int width) const
{
    const CallLogEntry& entry = group.newest();
    const QString stamp = stampText(entry);
    auto found = m_texts.find(group.id());
    // All four inputs must match: a resize, a renamed person, another call in the group or a new
    // stamp each lead to a fresh layout.
    if (found != m_texts.end() && found->width == width && found->title == title && found->count == group.count()
        && found->stamp == stamp)
        return *found;
    if (m_texts.size() > 2000)
        m_texts.clear();
    const Looks& l = looks();
    Texts t;
    t.facts = CallLogRowFacts::of(entry, group.count(), title);
    const CallLogRowFacts& facts = t.facts;
    // The initials come from the server's title even where a kept name replaces the text.
    const CallLogEntry::NameParts names = entry.avatarNameParts();
    t.avatar.url = entry.chatAvatarUrl;
    t.avatar.firstName = names.first;
    t.avatar.lastName = names.last;
    t.avatar.radius = kAvatar / 2.0;
    // Set for direct chats alone; without it the key below falls back to the chat's id.
    if (entry.isDirect())
        t.avatar.userID = entry.peerId;
    // Missing parts stay as empty fields between the bars, so they cannot shift into one another:
    // no address, last name B, first name A and user 7 give "|B|A|7".
    t.avatarKey = entry.chatAvatarUrl.value_or(QString()) + u'|' + names.last.value_or(QString()) + u'|'
                  + names.first.value_or(QString()) + u'|' + t.avatar.userID.value_or(entry.chatId);
    t.id = group.id();
    t.title = title;
    t.count = group.count();
    t.stamp = stamp;
    t.width = width;
    t.stampText = QStaticText(stamp);
    t.stampText.setTextFormat(Qt::PlainText);
    // Lays the text out now, so that painting need not. paint() has to set this same font, or the
    // layout is done again.
    t.stampText.prepare(QTransform(), l.stamp);
    t.stampWidth = t.stampText.size().width();
    // The stamp is measured before this, because its width decides how much the title and the
    // caller line get.
    const int column = textWidth(width, facts.buttonSymbol.has_value(), t.stampWidth);
    const QFontMetricsF titleMetrics(l.title);
    t.titleText = QStaticText(titleMetrics.elidedText(title, Qt::ElideRight, column));
    t.titleText.setTextFormat(Qt::PlainText);
    t.titleText.prepare(QTransform(), l.title);
    // The kind text takes a second line when it needs one, never a third.
    const double kindColumn = column - l.arrowBox - kIconGap;
    const QFontMetricsF kindMetrics(l.kind);
    QString kind = facts.kindText;
    if (kindMetrics.horizontalAdvance(kind) > kindColumn) {
        t.kindLines = 2;
        // Broken at the last space that leaves the first line within the column; a first
        // word wider than the column is broken inside, as wide as the line allows.
        int cut = -1;
        // Keeps the last space that fits. With equal letters and room for nine, "aaaa bbb (3)" has
        // spaces at 4 and 8; both fit, cut ends at 8, and the lines are "aaaa bbb" and "(3)".
        for (int at = kind.indexOf(u' '); at >= 0; at = kind.indexOf(u' ', at + 1)) {
            if (kindMetrics.horizontalAdvance(kind.left(at)) <= kindColumn)
                cut = at;
        }
        if (cut > 0) {
            kind = kind.left(cut) + u'\n' + kindMetrics.elidedText(kind.mid(cut + 1), Qt::ElideRight, kindColumn);
        } else {
            // With room for three letters, the same text breaks into "aaa" and an elided "a bbb
            // (3)". Starting at 1 puts a letter on the first line even when the column is narrower
            // than that letter.
            int fits = 1;
            while (fits < kind.size() && kindMetrics.horizontalAdvance(kind.left(fits + 1)) <= kindColumn)
                ++fits;
            kind = kind.left(fits) + u'\n'
                   + kindMetrics.elidedText(kind.mid(fits).trimmed(), Qt::ElideRight, kindColumn);
        }
        t.kindText = QStaticText(kind);
        t.kindText.setTextWidth(kindColumn);
    } else {
        t.kindText = QStaticText(kind);
    }
    t.kindText.setTextFormat(Qt::PlainText);
    t.kindText.prepare(QTransform(), l.kind);
    if (facts.callerLine) {
        const QFontMetricsF callerMetrics(l.caller);
        t.callerText = QStaticText(callerMetrics.elidedText(*facts.callerLine, Qt::ElideRight, column));
        t.callerText.setTextFormat(Qt::PlainText);
        t.callerText.prepare(QTransform(), l.caller);
    }
    // Inserting under the same id replaces the outdated texts of that group.
    return *m_texts.insert(group.id(), std::move(t));
}

// Measures with the same texts that paint() draws, so a wrapped kind text or a caller line makes
// the row taller. Both must see the same row width, or the cache is refilled at every switch
// between them.
QSize CallLogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(ProgressRole).toBool())
        return {option.rect.width(), kProgressRow};
    const CallHistoryGroup098* group = groupOf(index);
    // A row without a group collapses to no height, and paint() likewise draws nothing for it.
    if (!group)
        return {option.rect.width(), 0};
    const Looks& l = looks();
    const Texts& t = texts(*group, index.data(TitleRole).toString(), option.rect.width());
    const CallLogRowFacts& facts = t.facts;
    // With a title 18 high and a kind line of 16 this is 18 + 3 + 16 = 37; a caller line of 15
    // adds 18 and makes it 55.
    double column = l.titleHeight + 3 + t.kindLines * l.kindHeight;
    if (facts.callerLine)
        column += 3 + l.callerHeight;
    const double content = std::max<double>({double(kAvatar), column, double(facts.buttonSymbol ? kButton : 0)});
    // The tallest of avatar, text and button sets the height; the extra pixel is for the
    // separator, which the other geometry leaves out again.
    return {option.rect.width(), int(std::ceil(content)) + 2 * kPadY + 1};
}

// Painting and the tooltip both ask here, so the area that reacts is the area drawn.
std::optional<QRect> CallLogRowDelegate::buttonRect(const QRect& row, const CallLogRowFacts& facts)
{
    if (!facts.buttonSymbol)
        return std::nullopt;
    const int height = row.height() - 1;
    // QRect's right() is the last pixel inside, so the 1 added gives the row's true edge before
    // the padding is taken off.
    return QRect(row.right() + 1 - kPadX - kButton, row.top() + (height - kButton) / 2, kButton, kButton);
}

// Gives the other person's id for a direct chat, and nothing for the progress row, a row without a
// group or any other chat.
std::optional<QString> CallLogRowDelegate::personOf(const QModelIndex& index)
{
    if (index.data(ProgressRole).toBool())
        return std::nullopt;
    const CallHistoryGroup098* group = groupOf(index);
    if (!group || !group->newest().isDirect())
        return std::nullopt;
    return group->newest().peerId;
}

// Centred in the row less its separator pixel, and kept in fractions, so an odd height gives a
// half-pixel position.
QRectF CallLogRowDelegate::avatarCircle(const QRect& row)
{
    const double height = row.height() - 1;
    return QRectF(row.left() + kPadX, row.top() + height / 2 - kAvatar / 2.0, kAvatar, kAvatar);
}

void CallLogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QPainter& p = *painter;
    const QRect row = option.rect;
    if (index.data(ProgressRole).toBool())
        return; // the list puts its spinner there
    const CallHistoryGroup098* group = groupOf(index);
    if (!group)
        return;
    const Looks& l = looks();
    const Texts& t = texts(*group, index.data(TitleRole).toString(), row.width());
    const CallLogRowFacts& facts = t.facts;
    p.save();
    const double height = row.height() - 1;
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(QRectF(row.left(), row.top(), row.width(), height), l.hover);
    const double left = row.left() + kPadX;
    const double centerY = row.top() + height / 2;

    // Without a decoration source an empty look is passed.
    m_pictures.paintAvatar(p, avatarCircle(row), t.avatar, t.avatarKey,
                           m_decorations ? m_decorations->look(t.avatar.userID) : AvatarDecorationLook{});

    const double textLeft = left + kAvatar + kSpacing;
    // The same sum as in sizeHint(); the two must change together, or the block no longer fits the
    // height reserved for it.
    double column = l.titleHeight + 3 + t.kindLines * l.kindHeight;
    if (facts.callerLine)
        column += 3 + l.callerHeight;
    // The text block is centred as a whole: 37 high around a centre at 30, it starts at 11.5.
    double y = centerY - column / 2;
    p.setPen(facts.missedIncoming ? l.missed : l.text);
    p.setFont(l.title);
    p.drawStaticText(QPointF(textLeft, y), t.titleText);
    y += l.titleHeight + 3;
    const double iconBox = l.arrowBox;
    // Centred on the kind text, on both of its lines when it wraps.
    const double kindBlock = t.kindLines * l.kindHeight;
    m_pictures.paintIcon(p, facts.directionSymbol, QRectF(textLeft, y + (kindBlock - iconBox) / 2, iconBox, iconBox),
                         l.secondary, KitIcons::Weight::semibold);
    p.setPen(l.secondary);
    p.setFont(l.kind);
    p.drawStaticText(QPointF(textLeft + iconBox + kIconGap, y), t.kindText);
    y += t.kindLines * l.kindHeight;
    if (facts.callerLine) {
        p.setFont(l.caller);
        p.drawStaticText(QPointF(textLeft, y + 3), t.callerText);
    }

    double right = row.right() + 1 - kPadX;
    if (const std::optional<QRect> button = buttonRect(row, facts)) {
        paintButton(p, *button, *facts.buttonSymbol);
        // The stamp is aligned to the right: it ends 14 before the button, or at the row's padding
        // when there is none.
        right = button->left() - kSpacing;
    }
    p.setPen(l.secondary);
    p.setFont(l.stamp);
    p.drawStaticText(QPointF(right - t.stampWidth, centerY - l.stampHeight / 2), t.stampText);

    // A half-pixel line in the lower half of the last pixel row: a row 61 high from 0 is filled
    // from 60.5 to 61.
    p.fillRect(QRectF(row.left() + kSeparatorInset, row.bottom() + 0.5, row.width() - kSeparatorInset, 0.5), l.divider);
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(p, QRectF(row.left(), row.top(), row.width(), height), 8);
    p.restore();
}

void CallLogRowDelegate::paintButton(QPainter& p, const QRect& button, const QString& symbol) const
{
    const Looks& l = looks();
    // The key names whatever can change the picture: symbol, both colours with their alpha, and
    // the symbol's scaled size. Anything new that the drawing depends on must join it, or an old
    // picture is reused.
    const QString key = QStringLiteral("call-row-button|") + symbol + u'|' + l.buttonFill.name(QColor::HexArgb) + u'|'
                        + l.buttonInk.name(QColor::HexArgb) + u'|' + QString::number(l.buttonSymbolBox);
    PaintCache::draw(p, button.topLeft(), key, QSizeF(kButton, kButton), [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(l.buttonFill);
        q.drawEllipse(QRectF(0, 0, kButton, kButton));
        const double box = l.buttonSymbolBox;
        KitIcons::paint(q, symbol, QRectF((kButton - box) / 2, (kButton - box) / 2, box, box), l.buttonInk);
    });
}

// Makes the facts directly and not through texts(), as no layout is needed to find the button.
bool CallLogRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const CallHistoryGroup098* group = groupOf(index);
    if (event->type() == QEvent::ToolTip && group) {
        const CallLogRowFacts facts =
            CallLogRowFacts::of(group->newest(), group->count(), index.data(TitleRole).toString());
        const std::optional<QRect> button = buttonRect(option.rect, facts);
        if (button && button->contains(event->pos())) {
            QToolTip::showText(event->globalPos(), facts.buttonHelp, view->viewport(), *button);
            return true;
        }
        // Elsewhere in a group's row an open tooltip is closed and the event counts as handled, so
        // the base class shows none of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// A symbol puts a picture on top and no symbol puts a spinner there. The action may be null;
// otherwise the inner box becomes its parent and so deletes it.
CallsLogMessage::CallsLogMessage(std::optional<QString> symbol, const QString& title, const QString& text,
                                 QWidget* action, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_action(action)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(this);
    // The margins of 32 on both sides leave at most 356 for the wrapped texts.
    box->setMaximumWidth(420);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    if (m_symbol) {
        m_icon = new ThemedSymbol(*m_symbol, 48, box);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
    } else {
        m_spinner = new KitSpinner(20, box);
        column->addWidget(m_spinner, 0, Qt::AlignHCenter);
        // Adds to the 16 below, so a spinner stands 20 above the title and a picture 16.
        column->addSpacing(4);
    }
    column->addSpacing(16);
    m_title = new QLabel(title, box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_text = new QLabel(text, box);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_text);
    if (m_action) {
        column->addSpacing(20);
        m_action->setParent(box);
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CallsLogMessage::restyle);
    restyle();
}

void CallsLogMessage::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.sizeFont(18, QFont::Bold));
    setTextColor(m_title, theme.colors().text);
    m_text->setFont(theme.sizeFont(14));
    setTextColor(m_text, theme.colors().textSecondary);
    // The cast holds because the constructor puts nothing but a ThemedSymbol in m_icon; with a
    // spinner it stays null.
    if (m_icon)
        static_cast<ThemedSymbol*>(m_icon)->rescale();
}

} // namespace qelt
