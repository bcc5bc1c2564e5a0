/*
 * Shows who has read and received one message, under a preview of its bubble. The constructor sets
 * up a fixed frame; everything that depends on data or theme is made in rebuild, which throws the
 * old details away and runs again on either signal of the store and on a theme change. The store
 * is opened at the first show and stopped when the sheet is hidden or destroyed. Beside the
 * widgets, rebuild records the texts it shows as notes, sections and rows.
 */
#include "ChatPane/MessageInfoSheet.h"

#include "Chats/TickColors.h"
#include "Dates/RuDateFormat.h"
#include "MessageInfo/MessageInfoTexts.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/TicksShape.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// One or two ticks, a clock or a failure mark, in one colour.
class DeliveryMark final : public QWidget {
public:
    // The size is fixed at construction, text scale included, so a new scale takes a new mark; the
    // sheet makes one whenever it rebuilds. Ticks of size 9 take 12 by 9 for one (1.3 × 9 = 11.7,
    // rounded up) and 17 by 9 for two (16.2, rounded up).
    DeliveryMark(ChatDelivery state, QColor color, double size, QWidget* parent)
        : QWidget(parent), m_state(state), m_color(color), m_size(size)
    {
        if (state == ChatDelivery::sending || state == ChatDelivery::failed) {
            // The clock and the failure mark are set in the system font: they grow with the
            // text scale. The ticks are a shape of their own size.
            m_size = size * ViewTheme::current().textScale();
            const int side = int(std::ceil(KitIcons::boxFor(m_size)));
            setFixedSize(side, side);
        } else {
            const double wide = state == ChatDelivery::sent ? 1.3 : 1.8;
            setFixedSize(int(std::ceil(wide * size)), int(std::ceil(size)));
        }
        setAccessibleName(MessageInfoSheet::deliveryLabel(state));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_state == ChatDelivery::sending || m_state == ChatDelivery::failed) {
            // The widget is the box rounded up to whole pixels, so the glyph is centred in what is
            // left over: a box of 11.4 in a widget of 12 starts at 0.3.
            const double box = KitIcons::boxFor(m_size);
            // The clock is semibold; the failure mark has no weight of its own.
            const bool sending = m_state == ChatDelivery::sending;
            KitIcons::paint(p, sending ? QStringLiteral("clock") : QStringLiteral("exclamationmark.circle.fill"),
                            QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_color,
                            sending ? KitIcons::Weight::semibold : KitIcons::Weight::regular);
            return;
        }
        QPen pen(m_color, m_state == ChatDelivery::read ? 1.7 : 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Laid out in the asked height, not the widget's rounded one, so a fractional size keeps
        // its shape.
        p.drawPath(TicksShape{m_state == ChatDelivery::sent ? 1 : 2}.path(QRectF(0, 0, width(), m_size)));
    }

private:
    ChatDelivery m_state;
    QColor m_color;
    double m_size;
};

// The settings cards' plate, as the chat info's cards stand on it.
class InfoCard final : public QWidget {
public:
    explicit InfoCard(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // The cast holds because the constructor installs a QVBoxLayout; a card given another kind of
    // layout would break it.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintHubCard(p, QRectF(rect()));
    }
};

// The bubble of the message, filled with the primary colour.
class PreviewBubble final : public QWidget {
public:
    // The inks are worked out here once, while paintEvent reads the fill from the theme at each
    // paint. After a theme change an old bubble would mix new fill with old inks, so it has to be
    // made anew.
    PreviewBubble(const QString& text, const QString& time, ChatDelivery delivery, QWidget* parent) : QWidget(parent)
    {
        const Palette& palette = ViewTheme::current().colors().palette;
        const RGBAColor content = Palette::contentColor(palette.primary);
        const RGBAColor meta = content.mixed(palette.primary, 0.35);
        // A read message has its own tick colour. Otherwise the palette's tick colour is used,
        // fitted to the primary fill, and a palette without one gives the ticks the colour of the
        // time.
        const RGBAColor tick = delivery == ChatDelivery::read ? TickColors::read(palette, palette.primary)
                               : palette.tick ? TickColors::tone(*palette.tick, palette.primary, TickColors::minContrast)
                                              : meta;
        setMaximumWidth(300);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(4);
        // At most eight lines, the eighth ending in «…» when the text goes on.
        m_text = new LineLimitedLabel(text, 8, this);
        m_text->setObjectName(QStringLiteral("bubbleText"));
        followTextStyle(m_text, KitTextStyle::body);
        setTextColor(m_text, kitColor(content));
        column->addWidget(m_text);
        auto* meta_row = new QHBoxLayout;
        meta_row->setSpacing(4);
        meta_row->addStretch(1);
        meta_row->addWidget(kitLabel(time, KitTextStyle::caption, std::nullopt, kitColor(meta), this));
        auto* mark = new DeliveryMark(delivery, kitColor(tick), 9, this);
        mark->setObjectName(QStringLiteral("bubbleMark"));
        meta_row->addWidget(mark);
        column->addLayout(meta_row);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kitColor(ViewTheme::current().colors().palette.primary));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }

private:
    QLabel* m_text;
};

// `on` is the colour behind the ticks, which the result is fitted to: rows pass the card's colour,
// section headers the background's. Without a tick colour in the palette, unread ticks start from
// the secondary text colour.
QColor tickColor(bool read, const RGBAColor& on)
{
    const Palette& palette = ViewTheme::current().colors().palette;
    if (read)
        return kitColor(TickColors::read(palette, on));
    return kitColor(TickColors::tone(palette.tick.value_or(palette.textSecondary), on, TickColors::minContrast));
}

} // namespace

// Only an exact answer replaces the state the caller passed in. With approximate info and a
// fallback of read, the bubble keeps showing read, whatever the members' dates would give.
ChatDelivery MessageInfoSheet::displayedDelivery(const std::optional<MessageInfo>& info, ChatDelivery fallback)
{
    return info && info->exact ? info->delivery() : fallback;
}

// A route with a peer counts as direct even when its type says something else.
bool MessageInfoSheet::isDirect(const ChatRoute& route)
{
    return route.type == u"direct" || route.peerId.has_value();
}

// Sending and failed have no wording, so their marks carry an empty accessible name.
QString MessageInfoSheet::deliveryLabel(ChatDelivery delivery)
{
    switch (delivery) {
    case ChatDelivery::sent: return QStringLiteral("отправлено");
    case ChatDelivery::delivered: return QStringLiteral("доставлено");
    case ChatDelivery::read: return QStringLiteral("прочитано");
    case ChatDelivery::sending:
    case ChatDelivery::failed: return {};
    }
    return {};
}

// The store is used without a check and must not be null. An empty `now` falls back to the real
// clock; a given one fixes the moment that the dates are worded against.
MessageInfoSheet::MessageInfoSheet(std::unique_ptr<MessageInfoPort> store, ChatDelivery fallbackDelivery,
                                   QWidget* parent, QTimeZone zone, std::function<Date()> now)
    : QDialog(parent), m_store(std::move(store)), m_fallback(fallbackDelivery), m_zone(std::move(zone)),
      m_now(now ? std::move(now) : std::function<Date()>([] { return Date::now(); }))
{
    const KitColors& colors = ViewTheme::current().colors();
    setWindowTitle(MessageInfoTexts::title);
    // The sheet's own width and height values, which hide QWidget's functions of the same names
    // within this class.
    setFixedSize(width, height);
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(kitLabel(MessageInfoTexts::title, KitTextStyle::title3, QFont::DemiBold, colors.text, this));
    header->addStretch(1);
    m_done = new TextButton(doneText, TextButtonLook::secondary, this);
    // Keeps Return from pressing the button and closing the sheet; Esc still closes it, through
    // the same reject.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_done);
    column->addLayout(header);

    QScrollArea* scroll = plainScrollArea(this);
    // Made without a parent: the scroll area takes ownership in setWidget, which Qt wants called
    // after the widget has its layout.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 20);
    body->setSpacing(0);
    // A holder of its own, so that rebuild can empty it without touching the scroll area or the
    // header.
    m_details = new QWidget(content);
    m_detailsColumn = new QVBoxLayout(m_details);
    m_detailsColumn->setContentsMargins(0, 0, 0, 0);
    m_detailsColumn->setSpacing(0);
    // The bubble's row is the first of the body, rebuilt with the details.
    body->addWidget(m_details);
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    connect(m_store.get(), &MessageInfoPort::infoChanged, this, &MessageInfoSheet::rebuild);
    connect(m_store.get(), &MessageInfoPort::failedChanged, this, &MessageInfoSheet::rebuild);
    // The bubble's inks and the ticks are worked out from the theme's colours: made again
    // for a theme switched while the sheet is open.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &MessageInfoSheet::rebuild);
    // The first pass runs before the store is opened, so the bubble is there from the start, with
    // a spinner below it if no info is at hand.
    rebuild();
}

// Covers a sheet destroyed without having been hidden. After an ordinary close this is a second
// stop, so the store has to accept being stopped twice.
MessageInfoSheet::~MessageInfoSheet() { m_store->stop(); }

// Show events come again, for instance when a minimised window returns; the flag is set as it is
// read, so the store is opened a single time in the sheet's life.
void MessageInfoSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!std::exchange(m_loadStarted, true))
        m_store->open();
}

// A spontaneous hide comes from the window system, as when the window is minimised. The sheet is
// still open then and goes on following the store; a hide by the application ends that.
void MessageInfoSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Closed: no more reloads by the chat's read events.
    if (!event->spontaneous())
        m_store->stop();
}

// The current time is read at each call, so a rebuild words the dates afresh. A missing date gives
// the "none" text, not an empty string.
QString MessageInfoSheet::worded(const std::optional<Date>& at) const
{
    return at ? MessageInfoTexts::when(*at, m_now(), m_zone) : MessageInfoTexts::none;
}

// Remakes the details from nothing: clears the old items and records, adds the bubble, then takes
// one of four ways: spinner, offline note, the two rows of a direct chat, or the sections of a
// group. The first three return early, so anything meant for all of them belongs above the first
// return.
void MessageInfoSheet::rebuild()
{
    const KitColors& colors = ViewTheme::current().colors();
    const Palette& palette = colors.palette;
    // takeAt hands over the layout item but leaves its widget a child of m_details, so emptying
    // the layout alone would keep the old widgets on screen.
    while (QLayoutItem* item = m_detailsColumn->takeAt(0)) {
        // A lambda cannot name itself, so it gets itself as an argument to go down into nested
        // layouts.
        const auto retire = [](QLayoutItem* it, auto& self) -> void {
            if (QWidget* w = it->widget()) {
                // Deletion waits for the event loop; hidden at once, the old widget does not lie
                // over the new ones until then.
                w->hide();
                w->deleteLater();
            } else if (QLayout* l = it->layout()) {
                // Widgets in a nested row belong to m_details, not to the row, so deleting the row
                // would leave them behind; they are retired one by one first.
                while (QLayoutItem* child = l->takeAt(0))
                    self(child, self);
            }
            // For a widget this frees just the layout's wrapper; a nested layout is itself the
            // item and goes here.
            delete it;
        };
        retire(item, retire);
    }
    // The old spinner is already waiting for deletion, so the pointer must not survive into a pass
    // that makes none.
    m_spinner = nullptr;
    m_notes.clear();
    m_sections.clear();
    m_rows.clear();

    const std::optional<MessageInfo>& info = m_store->info();
    m_bubbleDelivery = displayedDelivery(info, m_fallback);
    const ChatMessage& message = m_store->message();
    auto* bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(16, 0, 16, 12);
    // The stretch pushes the bubble to the right edge, and the spacing keeps at least 48 free on
    // its left however long the text is.
    bubbleRow->addStretch(1);
    bubbleRow->addSpacing(48);
    bubbleRow->addWidget(new PreviewBubble(MessageInfoTexts::preview(message),
                                           RuDateFormat::format(message.createdAt, u"HH:mm", m_zone), m_bubbleDelivery,
                                           m_details));
    m_detailsColumn->addLayout(bubbleRow);

    const auto note = [&](const QString& text) {
        auto* l = kitLabel(text, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, m_details);
        l->setWordWrap(true);
        l->setContentsMargins(28, 8, 28, 8);
        m_detailsColumn->addWidget(l);
        m_notes << text;
    };
    // The holder is there for its margins: the card paints its whole rectangle, so the inset of 16
    // on both sides has to come from a widget around it.
    const auto card = [&] {
        auto* holder = new QWidget(m_details);
        auto* frame = new QHBoxLayout(holder);
        frame->setContentsMargins(16, 0, 16, 0);
        auto* c = new InfoCard(holder);
        frame->addWidget(c);
        m_detailsColumn->addWidget(holder);
        return c;
    };
    // Info that is there wins over a failure: when a later load fails, the details stay and the
    // offline note is not shown. The spinner is for the time with neither an answer nor a failure.
    if (!info && !m_store->failed()) {
        auto* spinner = new KitSpinner(20, m_details);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 24, 24, 24);
        row->addStretch(1);
        row->addWidget(spinner);
        row->addStretch(1);
        m_detailsColumn->addLayout(row);
        m_spinner = spinner;
        return;
    }
    if (!info) {
        note(MessageInfoTexts::offline);
        return;
    }
    // The first member is taken as the other person. With no members both rows still appear,
    // worded as having no date.
    if (info->direct) {
        InfoCard* c = card();
        const std::optional<MessageInfo::Member> peer =
            info->members.empty() ? std::nullopt : std::optional<MessageInfo::Member>(info->members.front());
        const auto directRow = [&](const QString& title, const std::optional<Date>& at, bool read) {
            auto* row = new QWidget(c);
            row->setMinimumHeight(54);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            line->setSpacing(12);
            auto* markBox = new QWidget(row);
            markBox->setFixedWidth(28);
            auto* markLine = new QHBoxLayout(markBox);
            markLine->setContentsMargins(0, 0, 0, 0);
            // Both rows draw the same two ticks; the colour alone tells read from delivered.
            markLine->addWidget(new DeliveryMark(ChatDelivery::delivered, tickColor(read, palette.card), 10, markBox), 0,
                                Qt::AlignCenter);
            line->addWidget(markBox);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            const QString value = worded(at);
            texts->addWidget(kitLabel(title, KitTextStyle::headline, std::nullopt, colors.text, row));
            texts->addWidget(kitLabel(value, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, row));
            line->addLayout(texts, 1);
            c->column()->addWidget(row);
            m_rows << std::pair{title, value};
        };
        directRow(MessageInfoTexts::read, peer ? peer->readAt : std::nullopt, true);
        // 52 is where the row's text begins: a margin of 12, the mark's box of 28 and a spacing of
        // 12.
        c->column()->addWidget(new HubDivider(52, c));
        directRow(MessageInfoTexts::delivered, peer ? peer->deliveredAt : std::nullopt, false);
        if (!info->exact)
            note(MessageInfoTexts::approximate);
        return;
    }
    // `read` picks the colour of the ticks beside the title; with no value, as for the pending
    // section, the title stands without a mark.
    const auto header = [&](const QString& title, std::optional<bool> read) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(28, 16, 28, 6);
        row->setSpacing(8);
        if (read)
            row->addWidget(new DeliveryMark(ChatDelivery::delivered, tickColor(*read, palette.background), 9, m_details));
        row->addWidget(kitLabel(title, KitTextStyle::subheadline, QFont::DemiBold, colors.textSecondary, m_details));
        row->addStretch(1);
        m_detailsColumn->addLayout(row);
        m_sections << title;
    };
    // `time` names the member field that holds the date to show, and null leaves the second line
    // out. Callers pass non-empty lists, as an empty one would leave a bare plate.
    const auto list = [&](const std::vector<MessageInfo::Member>& members,
                          std::optional<Date> MessageInfo::Member::*time) {
        InfoCard* c = card();
        bool first = true;
        for (const MessageInfo::Member& m : members) {
            // The divider goes before a row, not after it, so three members get two dividers and
            // none trails at the end. Its 60 is the margin of 12, the avatar's 36 (twice the
            // radius) and the spacing of 12.
            if (!std::exchange(first, false))
                c->column()->addWidget(new HubDivider(60, c));
            auto* row = new QWidget(c);
            row->setMinimumHeight(52);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 6, 12, 6);
            line->setSpacing(12);
            UserAvatarInput avatar;
            avatar.url = m.avatarURL;
            avatar.firstName = m.name;
            avatar.radius = 18;
            avatar.colorUserID = m.userId;
            line->addWidget(new UserAvatar(avatar, row));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            const QString name = m.name.isEmpty() ? MessageInfoTexts::unnamed : m.name;
            // One line, cut where the card ends.
            auto* nameLabel = new ElidedLabel(name, row);
            followTextStyle(nameLabel, KitTextStyle::body);
            setTextColor(nameLabel, colors.text);
            texts->addWidget(nameLabel);
            QString value;
            // The null test has to come first, since reading through a null member pointer is
            // undefined. Without a date the value stays empty and is recorded so beside the name.
            if (time && m.*time) {
                value = worded(m.*time);
                texts->addWidget(kitLabel(value, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, row));
            }
            line->addLayout(texts, 1);
            c->column()->addWidget(row);
            m_rows << std::pair{name, value};
        }
    };
    header(MessageInfoTexts::read, true);
    // An empty list means "nobody" only when the info is exact; otherwise the note says that the
    // answer needs the server. The heading stays in both cases.
    if (const auto read = info->read(); !read.empty())
        list(read, &MessageInfo::Member::readAt);
    else
        note(info->exact ? MessageInfoTexts::nobodyRead : MessageInfoTexts::needsServer);
    header(MessageInfoTexts::delivered, false);
    if (const auto delivered = info->deliveredOnly(); !delivered.empty())
        list(delivered, &MessageInfo::Member::deliveredAt);
    else
        note(MessageInfoTexts::deliveredEmpty(*info));
    // Unlike the two sections above, this one disappears whole, heading included, when nobody is
    // pending.
    if (const auto pending = info->pending(); !pending.empty()) {
        header(MessageInfoTexts::pending, std::nullopt);
        list(pending, nullptr);
    }
}

} // namespace qelt
