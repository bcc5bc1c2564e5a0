/*
 * Turns one chat message into a row of the feed: it measures the parts once, paints them, and
 * answers what lies under a point. The constructor sizes the bubble or call card first, stacks
 * reactions, delivery word and failure note under it, and keeps the resulting rectangles in row
 * coordinates; painting and hit tests both read them, so what is drawn and what is clicked agree.
 * What stays still is drawn by paintContent and may be kept as a pixmap, while paintOverlay draws
 * rings, spinners and hover marks over it. The kept pixmap is made on demand or taken from a
 * picture drawn beforehand, and it is reused while the scale and the backdrop stay the same. The
 * rules at the top hold colours, insets, search matching and menu order, and need no layout.
 */
#include "ChatFeed/MessageRow.h"

#include "ChatCompanions/EmojiOnly.h"
#include "ChatFeed/DeliveryTicks.h"
#include "ChatInfo/ChatLinks.h"
#include "Chats/ChatRecordText.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <array>

namespace qelt {

namespace MessageRowRules {

// An emoji-only message gets a transparent fill and outline, so no plate shows behind its text and
// footer. An outline is given just to other people's bubbles, whose surface fill needs an edge
// against the background.
MessageBubbleColors colors(const KitColors& c, bool mine, bool emojiOnly)
{
    MessageBubbleColors out;
    out.fill = emojiOnly ? QColor(Qt::transparent) : (mine ? c.primary : c.surface);
    out.ink = mine ? c.onPrimary : c.text;
    // Others' links take the theme's tint: its primary moved to read on the background.
    out.link = mine ? c.onPrimary : c.systemTint;
    out.outline = mine || emojiOnly ? QColor(Qt::transparent) : withOpacity(c.primary, 0.18);
    return out;
}

// The emoji case is tested first, but the two flags do not meet in practice: isEmojiOnly asks for
// no attachments, while hasVisualMedia needs at least one.
MessageBubbleInsets insets(bool emojiOnly, bool visualMedia)
{
    if (emojiOnly)
        return {4, 0, 0};
    if (visualMedia)
        return {4, -2, 6};
    return {10, 0, 0};
}

// A message without text is tested as an empty string. One attachment is enough to make this
// false, since the large emoji font is for messages that hold nothing else.
bool isEmojiOnly(const ChatMessage& message)
{
    return message.attachments.empty() && EmojiOnly::test(message.text.value_or(QString()));
}

// The insets' own rule: any picture or video takes the bubble's edge, a file beside it too.
bool hasVisualMedia(const ChatMessage& message)
{
    return std::any_of(message.attachments.begin(), message.attachments.end(),
                       [](const Attachment& a) { return a.kind == u"image" || a.kind == u"video"; });
}

// Hashes the id by code points, h = h * 31 + u cut to 31 bits, then takes the last decimal digit.
// For "ab": 97, then 97 * 31 + 98 = 3105, so the index is 5. There is no random seed, so an id
// keeps its colour from run to run; an empty id gives 0. Changing the arithmetic would recolour
// people in existing chats.
int senderHueIndex(const QString& senderId)
{
    // 64 bits wide, because a 31-bit value times 31 no longer fits in 32 bits and the mask must
    // see the whole product.
    quint64 h = 0;
    for (const uint u : senderId.toUcs4())
        h = (h * 31 + u) & 2147483647ULL;
    return int(h % 10);
}

QColor senderColor(const QString& senderId, bool dark)
{
    // The ten entries match the modulo 10 in senderHueIndex; a shorter table would be read past
    // its end.
    static constexpr std::array<double, 10> hues{0.0, 0.08, 0.15, 0.33, 0.45, 0.55, 0.62, 0.72, 0.8, 0.9};
    // Hue alone tells senders apart. The brightness is raised to 0.85 on a dark theme and lowered
    // to 0.55 on a light one, to keep the name readable on the bubble.
    return QColor::fromHsvF(float(hues[std::size_t(senderHueIndex(senderId))]), 0.65f, dark ? 0.85f : 0.55f, 1.0f);
}

// The constructor adds 1 more above and 1 below the content, so a row has 9 above it at the start
// of a series, 3 within one, and 1 below in both cases.
double topPadding(const ChatSeriesPosition& position)
{
    return position.start ? 8 : 2;
}

// The moment is taken in UTC and then moved to the zone, so the computer's own zone plays no part:
// 21:05 UTC reads "00:05" in a zone three hours ahead.
QString timeText(Date createdAt, const QTimeZone& zone)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(createdAt.toUTCDateTime().toTimeZone(zone), QStringLiteral("HH:mm"));
}

namespace {

// The text folded for matching, with the original UTF-16 range of every folded unit.
struct Folded {
    // Holds one entry of `origin` for each UTF-16 unit of `text`; searchMatches indexes one by
    // positions found in the other, so both must grow together.
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> origin; // start, end in the original
};

// Makes text comparable without regard to case or accents, one code point at a time so that its
// place in the original is known. "Ёж" becomes "еж" with origins {0, 1} and {1, 2}. An emoji
// written as a surrogate pair gives two units that both carry the pair's whole range, so a match
// cannot cut the pair in half.
Folded fold(const QString& text)
{
    Folded out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        char32_t cp = text.at(i).unicode();
        // A surrogate without its partner falls to the other branch and counts as one unit, so the
        // loop still moves forward and does not read past the end.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            i += 2;
        } else {
            i += 1;
        }
        // Decomposed first, so that a letter and its accent come apart and the accent can be
        // dropped below.
        const QString piece = QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_D);
        for (const uint u : piece.toUcs4()) {
            const auto category = QChar::category(u);
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                || category == QChar::Mark_Enclosing)
                continue;
            // One code point may decompose or fold into several units. They all get the range of
            // the code point they came from, which is what lets a folded position be turned back
            // into an original one.
            const char32_t c = char32_t(u);
            const QString folded = QString::fromUcs4(&c, 1).toCaseFolded();
            for (const QChar unit : folded) {
                out.text.append(unit);
                out.origin.emplace_back(start, i);
            }
        }
    }
    return out;
}

} // namespace

// Returns start and length pairs in the original text's UTF-16 units, in rising order and without
// overlap. Query "елка" in "Ёлка ёлка" folds both sides and finds {0, 4} and {5, 4}. A trimmed
// query under two characters finds nothing. layoutBubble turns the pairs into background formats.
QList<QPair<qsizetype, qsizetype>> searchMatches(const QString& text, const QString& query)
{
    QList<QPair<qsizetype, qsizetype>> out;
    const QString q = query.trimmed();
    // Characters as the user sees them: one emoji is one, however many code units it takes.
    if (ChatRecordText::characterCount(q) < 2)
        return out;
    const QString needle = fold(q).text;
    // A query of marks alone folds to nothing, which would match everywhere.
    if (needle.isEmpty())
        return out;
    const Folded hay = fold(text);
    qsizetype from = 0;
    while (from < hay.text.size()) {
        const qsizetype at = hay.text.indexOf(needle, from);
        if (at < 0)
            break;
        // The search goes on after the whole match, so "ааа" searched for "аа" gives one match at
        // 0 and not a second at 1.
        const qsizetype end = at + std::max<qsizetype>(1, needle.size());
        // Folded positions are turned back here: the start of the first matched unit and the end
        // of the last. Using the folded positions directly would shift the highlight wherever a
        // dropped accent had its own code unit.
        const qsizetype start = hay.origin[std::size_t(at)].first;
        const qsizetype stop = end - 1 < hay.text.size() ? hay.origin[std::size_t(end - 1)].second : text.size();
        out.append({start, stop - start});
        from = end;
    }
    return out;
}

bool showsHoverButton(bool hover, bool selectionMode, bool reported)
{
    return hover && !selectionMode && !reported;
}

// A message whose id still begins with the local prefix does not take part in selection, whatever
// the mode.
bool clickToggles(bool selectionMode, const QString& messageId)
{
    return selectionMode && !messageId.startsWith(ChatMessage::localIdPrefix);
}

// Builds the menu from top to bottom: attachments, reactions, then the actions in the order the
// menu gives them. A reported message gets an empty list, which callers must expect. Divider
// entries carry no action, as do the attachment and reaction entries.
std::vector<MessageMenuEntry> menuEntries(const ChatMessageMenu& menu, const ChatMessage& message, bool reported,
                                          bool attachmentItems)
{
    using K = MessageMenuEntry::Kind;
    std::vector<MessageMenuEntry> out;
    if (reported)
        return out;
    // A call is left out even if it has attachments, because its row shows a call card in place of
    // a bubble and draws none of them.
    if (attachmentItems && !message.attachments.empty() && message.type != QLatin1String("call")) {
        out.push_back({K::attachments, std::nullopt});
        out.push_back({K::divider, std::nullopt});
    }
    if (menu.reactions) {
        out.push_back({K::reactions, std::nullopt});
        out.push_back({K::divider, std::nullopt});
    }
    for (const ChatMessageAction& action : menu.actions) {
        // The divider goes before the destructive action, setting it apart from what stands above
        // it; two destructive actions get a divider each.
        if (action.isDestructive())
            out.push_back({K::divider, std::nullopt});
        out.push_back({K::action, action});
    }
    return out;
}

} // namespace MessageRowRules

using namespace MessageRowRules;

namespace {

// Used both when layoutBubble adds up the footer's width and when paintContent walks through it
// from the right. The two must use the same gaps, or the time would leave the place measured for
// it.
constexpr double footerSpacing = 3;
// The forwarded mark is set in its caption's font and grows with the text scale as the
// caption does; the menu's chevron is a 10-point symbol at any scale.
double forwardIcon(const FeedStyle& style) { return 12 * style.textScale; }
constexpr double hoverChevron = 10;

// The videos a message's text names, whose cards its row shows. Most texts name none: the
// word walk is skipped for them ("outu" is in youtube and youtu.be in the usual spellings).
std::vector<VideoLink> videosIn(const QString& text)
{
    // Both the layout and drawsOffThread ask here, so a row that will show a card is also known as
    // one that cannot be drawn off the main thread.
    return text.contains(QLatin1String("outu")) ? VideoLinks::extract(text) : std::vector<VideoLink>{};
}

} // namespace

// Sizes come first, positions second. The parts inside the bubble are laid out from the bubble's
// own corner, since the column's place is not known until the widest item and the total height
// are; they are shifted once afterwards. `earlier` lends text blocks that have not changed, and
// `measured` brings text measures made beforehand.
MessageRowLayout::MessageRowLayout(const MessageRowInput& input, const FeedStyle& style, double width,
                                   const MessageRowLayout* earlier, MessageRowKeeps* keeps,
                                   const MessageRowMeasure* measured)
    : m_width(width)
    , m_mine(input.mine)
    , m_tail(input.position.end)
{
    // Set before anything is measured: line() looks here for shared lines, and both the footer and
    // the delivery word call it during construction.
    m_keeps = keeps;
    const ChatMessage& m = input.message;
    m_time = input.timeText;
    const bool avatarColumn = !input.mine && input.groupLayout;
    const double spacerSide = minSpacer + spacing;
    const double avatarSide_ = avatarColumn ? avatarSide + spacing : 0;
    // A very narrow feed still gives the column 40, so the widths worked out from it stay
    // positive; the row may then reach past the given width.
    const double columnMax = std::max(40.0, width - spacerSide - avatarSide_);
    const double top = topPadding(input.position) + 1;

    // Column items: the bubble or the call card, the reactions, the delivery word, the failure note.
    QSizeF main;
    if (m.type == QLatin1String("call")) {
        m_call.emplace(m, input.mine, input.timeText, style);
        main = m_call->size();
    } else {
        layoutBubble(input, style, columnMax, earlier, measured);
        main = m_bubble.size();
    }
    double columnWidth = std::min(columnMax, main.width());
    double columnHeight = main.height();
    if (!m.reactions.empty()) {
        m_chips = ReactionsRow::layout(m.reactions, input.myId, style, columnMax);
        const QSizeF chips = ReactionsRow::size(m_chips);
        // Only reactions that produced a visible row of chips add their height and the gap before
        // it.
        if (!chips.isEmpty()) {
            columnWidth = std::max(columnWidth, chips.width());
            columnHeight += columnSpacing + chips.height();
        }
    }
    QSizeF wordSize;
    if (input.showsDeliveryWord && input.mine) {
        m_deliveryWord = word(input.delivery);
        // The rectangle takes the line height of the font, not the height of these letters, so
        // rows with different words stay equally tall.
        wordSize = QSizeF(line(m_deliveryWord, style.caption)->width(), feedLineHeight(style.caption));
        columnWidth = std::max(columnWidth, wordSize.width());
        columnHeight += columnSpacing + wordSize.height();
    }
    // Wrapped to the column, so that a long note never widens the row past its bubble's room.
    if (input.delivery == ChatDelivery::failed && input.failureNote && !input.failureNote->trimmed().isEmpty()) {
        m_failureNote = FeedTextBlock(*input.failureNote, style.caption, std::min(columnMax, bubbleMaxWidth));
        columnWidth = std::max(columnWidth, std::min(columnMax, m_failureNote.size().width()));
        columnHeight += columnSpacing + m_failureNote.size().height();
    }
    // A group row is at least as tall as the avatar, even where none is shown, since the space for
    // it is kept through the whole series to line the bubbles up.
    const double rowContent = std::max(columnHeight, avatarColumn ? avatarSide : 0.0);
    const double columnX = input.mine ? width - columnWidth : avatarSide_;
    // The column stands at the foot of the row. A bubble lower than the avatar therefore ends
    // level with it, and the spare height goes above.
    const double columnY = top + rowContent - columnHeight;
    m_column = QRectF(columnX, columnY, columnWidth, columnHeight);
    // Gives the left edge of an item of width w: own items end at the column's right edge, others
    // start at its left. In an own column ending at 400, an item 60 wide starts at 340.
    const auto align = [&](double w) { return input.mine ? m_column.right() - w : m_column.left(); };
    double y = columnY;
    m_bubble = QRectF(align(main.width()), y, main.width(), main.height());
    // Inner rectangles were laid out relative to the bubble's origin.
    const QPointF shift = m_bubble.topLeft();
    // These rectangles go from bubble coordinates to row coordinates here, exactly once. A new
    // rectangle set in layoutBubble must be added to this group of shifts, or it will be painted
    // and hit near the row's top left corner.
    for (auto* r : {&m_senderRect, &m_forwardRect, &m_quoteRect, &m_textRect, &m_attachmentsRect})
        if (*r)
            *r = r->value().translated(shift);
    for (QRectF& r : m_attachmentRects)
        r.translate(shift);
    for (auto& card : m_videoCards)
        card.second.translate(shift);
    m_footerRect.translate(shift);
    // From here on y walks down the column in the same order and with the same gaps as the heights
    // were added above; the two must change together.
    y += main.height();
    if (!m_chips.empty()) {
        y += columnSpacing;
        m_chipsOrigin = QPointF(align(ReactionsRow::size(m_chips).width()), y);
        y += ReactionsRow::height;
    }
    if (!m_deliveryWord.isEmpty()) {
        y += columnSpacing;
        m_deliveryWordRect = QRectF(align(wordSize.width()), y, wordSize.width(), wordSize.height());
        y += wordSize.height();
    }
    if (!m_failureNote.isEmpty()) {
        y += columnSpacing;
        const QSizeF note = m_failureNote.size();
        m_failureNoteRect = QRectF(align(std::min(columnWidth, note.width())), y, std::min(columnWidth, note.width()),
                                   note.height());
    }
    if (avatarColumn) {
        // The space and this rectangle exist for each row by somebody else in a group; whether
        // something is drawn in it is settled by lookOfAvatar.
        m_avatar = QRectF(0, top + rowContent - avatarSide, avatarSide, avatarSide);
        lookOfAvatar(input, style);
    }
    m_height = top + rowContent + 1;
}

// Fills the avatar for the last message of a series and leaves it blank for the others. The fields
// are cleared first because atSeriesEnd also calls this on a copy, where the old look would
// otherwise stay.
void MessageRowLayout::lookOfAvatar(const MessageRowInput& input, const FeedStyle& style)
{
    m_avatarInitials.clear();
    m_avatarDisc = m_avatarGlyph = QColor();
    m_avatarPhoto = QImage();
    if (!input.position.end)
        return;
    const ChatMessage& m = input.message;
    UserAvatarInput a;
    a.url = m.senderAvatar;
    a.firstName = m.senderName;
    a.radius = avatarSide / 2;
    a.userID = m.senderId;
    const AvatarLook look = UserAvatar::look(a, style.colors.palette);
    m_avatarInitials = look.initials;
    m_avatarDisc = look.disc;
    m_avatarGlyph = look.glyph;
    // Brought to a small size once here, with smooth filtering, so that painting does not have to
    // sample the full photo. The shorter side becomes 56 and the longer one keeps the proportion.
    if (!input.avatarPhoto.isNull())
        m_avatarPhoto = input.avatarPhoto.scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// Makes the row for a changed end of series without measuring again: the copy differs in its tail
// and avatar look. This holds as long as nothing else in the input changed. A different start of
// series changes the top padding and the sender's name, and so needs a full layout.
MessageRowLayout MessageRowLayout::atSeriesEnd(const MessageRowInput& input, const FeedStyle& style) const
{
    MessageRowLayout out(*this);
    out.m_tail = input.position.end;
    if (out.m_avatar)
        out.lookOfAvatar(input, style);
    // Drawn again when next painted.
    out.m_picture = QPixmap();
    // A picture still on its way shows the old tail. takeComing compares size, place and backdrop,
    // which are the same here, so it would accept that picture if the request were kept.
    out.m_coming = {};
    out.m_pictureTaken = false;
    return out;
}

// Answers true for plain text rows: no call, attachments, reactions, quote or video card, and for
// an own message a state whose ticks are lines. Anything new in paintContent that reads shared
// icons or the current theme has to be ruled out here as well.
bool MessageRowLayout::drawsOffThread(const MessageRowInput& input)
{
    const ChatMessage& m = input.message;
    const QString text = m.text.value_or(QString());
    // Ticks that are not drawn as lines come from the kit's icons.
    const bool lineTicks = input.delivery == ChatDelivery::sent || input.delivery == ChatDelivery::delivered
        || input.delivery == ChatDelivery::read;
    return m.type != QLatin1String("call") && !m.call && m.attachments.empty() && m.reactions.empty()
        && !ReplyQuote::shows(m) && (!input.mine || lineTicks)
        && videosIn(text).empty();
}

// With the feed's keeps the line is shared between rows that show the same text in the same font;
// without them it is built anew for each call.
std::shared_ptr<const FeedLine> MessageRowLayout::line(const QString& text, const QFont& font) const
{
    return m_keeps ? m_keeps->lines.of(text, font) : FeedLine::of(text, font);
}

// The result can be passed as `measured` to a later layout of the same message. Parts that were
// not laid out stay empty, and that layout then measures them itself if it needs them.
MessageRowMeasure MessageRowLayout::measure() const
{
    MessageRowMeasure out;
    if (m_senderRect)
        out.sender = m_sender.measure();
    if (m_textMade)
        out.text = m_text.measure();
    return out;
}

// Tries the cheapest way first: the earlier row's block when text, font, width and formats are all
// equal, then a block built from a given measure, then a full layout. The measure is not compared
// with the text here, so the caller must pass one made from the same input.
FeedTextBlock MessageRowLayout::textBlock(TextMade made, const MessageRowLayout* earlier,
                                          const std::optional<FeedTextBlock::Measure>& measured)
{
    if (earlier && earlier->m_textMade && *earlier->m_textMade == made) {
        m_textMade = std::move(made);
        return earlier->m_text;
    }
    FeedTextBlock block = measured ? FeedTextBlock::measured(made.text, made.font, made.width, made.formats, *measured)
                                   : FeedTextBlock(made.text, made.font, made.width, 0, made.formats);
    // Moved last, since building the block reads its fields. It is also the key by which the next
    // layout decides whether it may reuse this block.
    m_textMade = std::move(made);
    return block;
}

// Keeps the line it measured in m_timeLine, so that paintContent draws the very line whose width
// the footer was given. The time must be set before the call, as the constructor does.
double MessageRowLayout::timeWidth(const QFont& font, const MessageRowLayout* earlier)
{
    m_timeLine = earlier && earlier->m_timeLine && earlier->m_timeLine->text() == m_time
            && earlier->m_timeLine->font() == font
        ? earlier->m_timeLine
        : line(m_time, font);
    return m_timeLine->width();
}

// Collects the bubble's children from top to bottom, lets the stack size and place them, and sorts
// the frames back into the members. Everything is relative to a bubble at (0, 0); the constructor
// shifts it. It is not run for calls, so the text, quote and attachment rectangles stay empty
// there.
void MessageRowLayout::layoutBubble(const MessageRowInput& input, const FeedStyle& style, double columnMax,
                                    const MessageRowLayout* earlier, const MessageRowMeasure* measured)
{
    const ChatMessage& m = input.message;
    const QString text = m.text.value_or(QString());
    m_emojiOnly = MessageRowRules::isEmojiOnly(m);
    m_insets = MessageRowRules::insets(m_emojiOnly, hasVisualMedia(m));
    m_colors = MessageRowRules::colors(style.colors, input.mine, m_emojiOnly);
    const double proposal = std::max(1.0, columnMax - 2 * m_insets.horizontal);
    const BubbleStack stack{bubbleSpacing, bubbleMaxWidth};
    // Children are measured at this width, which is at least 1 and at most the bubble's maximum;
    // on a wide feed the maximum decides, on a narrow one the column.
    const double w = std::min(bubbleMaxWidth, proposal);

    // The children in order; each knows its size at the working width.
    enum class Child { sender, forward, quote, attachments, text, video, footer };
    struct Item {
        Child kind;
        QSizeF size;
        bool flexible = false;
    };
    std::vector<Item> items;
    // The name stands on the first message of a series in a group, and its measure is used only if
    // one was given for the name itself.
    if (!input.mine && input.groupLayout && input.position.start) {
        m_senderColor = senderColor(m.senderId, style.isDark());
        m_sender = measured && measured->sender
            ? FeedTextBlock::measured(input.senderName, style.footnoteSemibold, w, {}, *measured->sender)
            : FeedTextBlock(input.senderName, style.footnoteSemibold, w);
        items.push_back({Child::sender, m_sender.size()});
    }
    // The 4 between arrow and caption is repeated in paintContent; a change here alone would move
    // the text out of its measured width.
    if (m.forwardedFrom && !m.forwardedFrom->isEmpty())
        items.push_back({Child::forward, QSizeF(forwardIcon(style) + 4 + feedTextWidth(forwardedText, style.captionItalic),
                                                std::max(forwardIcon(style), feedLineHeight(style.captionItalic)))});
    if (ReplyQuote::shows(m)) {
        m_quote.emplace(m, input.mine, style, w, input.quotePicture);
        // The single flexible child: it accepts the width it is offered, so the stack can stretch
        // the quote across a bubble that another child made wider.
        items.push_back({Child::quote, m_quote->size(), true});
    }
    if (!m.attachments.empty()) {
        const bool uploading = m.status == ChatMessage::Status::sending;
        m_attachments =
            MessageAttachmentsLayout(m.attachments, input.attachmentPictures, style, w, input.voices, uploading,
                                     input.pictureLoads, input.contactCards, input.ratios);
        // The key is set only when there are rings to draw, because paintOverlay and
        // uploadRingRects take its presence as the sign that something moves over the row.
        if (uploading && !m_attachments.ringRects().empty())
            m_uploadKey = m.id;
        m_spinners = !m_attachments.spinnerRects().empty();
        items.push_back({Child::attachments, m_attachments.size()});
    }
    if (!text.isEmpty()) {
        if (m_emojiOnly) {
            // Emoji-only text is laid out without formats and at the full width. Links are not
            // collected for it, and textCursorAt and linkAt turn such rows away.
            m_text = textBlock({text, style.emojiOnly, w, {}}, earlier, measured ? measured->text : std::nullopt);
            items.push_back({Child::text, m_text.size()});
        } else {
            // Three kinds of range may overlap: links set colour and underline, emoji runs the
            // font family, search matches the background. Each sets properties the others leave
            // alone, so a found word inside a link can show both.
            QList<QTextLayout::FormatRange> formats;
            for (const TextLink& link : LinkifiedText::shownLinks(text, ChatLinks::find(text))) {
                QTextCharFormat f;
                f.setForeground(m_colors.link);
                f.setFontUnderline(true);
                formats.append({int(link.location), int(link.length), f});
                // Kept in step with m_linkUrls, since linkAt finds a range by its index and reads
                // the address at the same one. A link without an address would have to add an
                // entry to both.
                m_linkRanges.append({link.location, link.length});
                m_linkUrls.append(link.url);
            }
            for (const auto& [start, length] : feedEmojiRuns(text)) {
                QTextCharFormat f;
                // The emoji family is put first and the body's families stay behind it, so a
                // character the emoji font lacks can still be found.
                f.setFontFamilies(QStringList{FeedStyle::emojiFamily()} + style.body.families());
                formats.append({int(start), int(length), f});
            }
            for (const auto& [start, length] : searchMatches(text, input.searchQuery)) {
                QTextCharFormat f;
                f.setBackground(QColor::fromRgbF(1, 1, 0, 0.55f));
                formats.append({int(start), int(length), f});
            }
            // The formats are part of the comparison in textBlock, so a new search query or link
            // colour leads to a new block even though the text is the same.
            m_text = textBlock({text, style.body, std::max(1.0, w - 2 * m_insets.inner), std::move(formats)}, earlier,
                               measured ? measured->text : std::nullopt);
            // The text was measured without the inner inset; it is added back on both sides, and
            // the placement below takes it off again. Leaving out either half would wrap the text
            // at one width and draw it at another.
            items.push_back({Child::text, m_text.size() + QSizeF(2 * m_insets.inner, 0)});
        }
    }
    const std::vector<VideoLink> videos = videosIn(text);
    const double cardWidth = std::min(w, VideoLinks::maxCardWidth);
    for (const VideoLink& link : videos) {
        const VideoCard* known = input.videoCards ? input.videoCards->card(link) : nullptr;
        // Until the title is known the placeholder is measured in its place. The number of lines
        // and so the row's height are fixed here, which means a title that arrives later needs a
        // new layout.
        const QString title = known ? known->title : VideoLinks::placeholderTitle;
        const QFont titleFont = videoTitleFont(style);
        QStringList lines = videoTitleLines(title, titleFont, cardWidth - 2 * VideoLinks::textPadding);
        // The same steps as paintVideoCard walks down: picture, gap, title lines, gap, caption,
        // padding. A step changed in one place must be changed in the other, or the caption will
        // leave the card.
        const double height = VideoLinks::thumbnailHeight + VideoLinks::spacing
            + lines.size() * feedLineHeight(titleFont) + VideoLinks::spacing + feedLineHeight(videoCaptionFont())
            + VideoLinks::textPadding;
        // The rectangle is filled in once the stack has placed the card. Cards, titles and
        // thumbnails are three lists with one index, so each link adds to all of them.
        m_videoCards.push_back({link, QRectF()});
        m_videoTitles.push_back(std::move(lines));
        m_videoThumbnails.push_back(input.videoCards ? input.videoCards->thumbnail(link.videoID) : QImage());
        items.push_back({Child::video, QSizeF(cardWidth, std::ceil(height))});
    }
    // Footer: edited mark, time, ticks.
    m_edited = m.editedAt.has_value();
    // Each bubble ends with a footer, so the list given to the stack is never empty. With time 30,
    // edited mark 40 and ticks 14 wide the footer takes 30 + 40 + 3 + 3 + 14 = 90.
    double footerWidth = timeWidth(style.caption2, earlier);
    double footerHeight = feedLineHeight(style.caption2);
    if (m_edited)
        footerWidth += line(editedText, style.caption2Italic)->width() + footerSpacing;
    if (input.mine) {
        m_ticks = input.delivery;
        const QSizeF ticks = DeliveryTicks::size(input.delivery);
        footerWidth += footerSpacing + ticks.width();
        // The taller of text line and ticks sets the height; paintContent centres the ticks in it.
        footerHeight = std::max(footerHeight, ticks.height());
    }
    items.push_back({Child::footer, QSizeF(footerWidth + 2 * m_insets.inner, footerHeight)});

    // How the stack learns a child's size. A fixed child gives the same answer to any proposal;
    // the quote takes the proposed width, and its own when asked without one. Heights do not
    // change with the proposal, as they were measured at the working width.
    const auto measure = [&](std::size_t i, std::optional<double> proposed) {
        const Item& it = items[i];
        if (it.flexible && proposed)
            return QSizeF(*proposed, it.size.height());
        return it.size;
    };
    // The same measure must serve both this and placeSubviews, or the frames would not fill the
    // size the bubble is drawn with.
    const QSizeF content = stack.sizeThatFits(proposal, items.size(), measure);
    const double padX = m_insets.horizontal;
    const double padTop = MessageBubbleInsets::vertical + m_insets.topCorrection;
    const QRectF bounds(padX, padTop, content.width(), content.height());
    const std::vector<QRectF> frames = stack.placeSubviews(bounds, items.size(), measure);
    // Counts video frames apart from the other children. Cards were added in the order of their
    // items, so the first video frame belongs to the first card.
    std::size_t video = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QRectF f = frames[i];
        switch (items[i].kind) {
        case Child::sender: m_senderRect = f; break;
        case Child::forward: m_forwardRect = f; break;
        case Child::quote: m_quoteRect = f; break;
        case Child::attachments:
            m_attachmentsRect = f;
            // Tile rectangles are relative to the attachments block and are moved into the bubble
            // here; the constructor then moves them on into the row.
            for (const AttachmentTile& t : m_attachments.tiles())
                m_attachmentRects.push_back(t.rect.translated(f.topLeft()));
            break;
        case Child::text: m_textRect = f.adjusted(m_insets.inner, 0, -m_insets.inner, 0); break;
        case Child::video: m_videoCards[video++].second = f; break;
        case Child::footer: m_footerRect = f.adjusted(m_insets.inner, 0, -m_insets.inner, 0); break;
        }
    }
    // The top correction enters through padTop alone, so media may sit closer to the bubble's top
    // while the padding at the foot stays the same.
    m_bubble = QRectF(0, 0, content.width() + 2 * padX, padTop + content.height() + MessageBubbleInsets::vertical);
}

std::optional<QRectF> MessageRowLayout::reactionsRect() const
{
    if (m_chips.empty())
        return std::nullopt;
    return QRectF(m_chipsOrigin, ReactionsRow::size(m_chips));
}

// Hangs over the column on the side facing the middle of the row. For an own message the left edge
// lies hoverOffsetX before the column; for another's the right edge lies as far past it. This may
// be outside contentBounds, so the button cannot be part of the kept picture.
QRectF MessageRowLayout::hoverButtonRect() const
{
    const double x = m_mine ? m_column.left() - hoverOffsetX : m_column.right() - hoverButtonSide + hoverOffsetX;
    return QRectF(x, m_column.top() + hoverOffsetY, hoverButtonSide, hoverButtonSide);
}

// Reaches past the row on both sides, so a view that repaints a changed highlight has to include
// the overhang.
QRectF MessageRowLayout::highlightRect() const
{
    return QRectF(-highlightOverhang, 0, m_width + 2 * highlightOverhang, m_height);
}

std::optional<QString> MessageRowLayout::reactionAt(const QPointF& point) const
{
    return ReactionsRow::emojiAt(m_chips, point - m_chipsOrigin);
}

// The result is an index into the message's attachments, not into the tiles. The point is moved
// into the block's coordinates, which the attachments layout expects.
std::optional<std::size_t> MessageRowLayout::attachmentAt(const QPointF& point) const
{
    if (!m_attachmentsRect || !m_attachmentsRect->contains(point))
        return std::nullopt;
    return m_attachments.attachmentAt(point - m_attachmentsRect->topLeft());
}

std::optional<std::size_t> MessageRowLayout::fileRowAt(const QPointF& point) const
{
    const auto index = attachmentAt(point);
    if (!index)
        return std::nullopt;
    // Searched by the stored index, because a tile's position in the list need not equal the place
    // of its attachment in the message.
    for (const AttachmentTile& t : m_attachments.tiles())
        if (t.index == *index && t.kind == AttachmentTile::Kind::file)
            return index;
    return std::nullopt;
}

std::optional<VoiceHit> MessageRowLayout::voiceHitAt(const QPointF& point, const FeedStyle& style) const
{
    if (!m_attachmentsRect || !m_attachmentsRect->contains(point))
        return std::nullopt;
    return m_attachments.voiceHitAt(point - m_attachmentsRect->topLeft(), style);
}

// Gives -1 without selectable text. Unlike linkAt, it does not ask whether the point lies inside
// the text, so a point beside it is still passed to the text block.
int MessageRowLayout::textCursorAt(const QPointF& point) const
{
    if (!m_textRect || m_emojiOnly)
        return -1;
    return m_text.cursorAt(point - m_textRect->topLeft());
}

std::optional<VideoLink> MessageRowLayout::videoAt(const QPointF& point) const
{
    for (const auto& [link, rect] : m_videoCards)
        if (rect.contains(point))
            return link;
    return std::nullopt;
}

// The video card keeps the system's own sizes: the user's text scale does not reach it.
QFont MessageRowLayout::videoTitleFont(const FeedStyle&)
{
    return KitFonts::font(KitFonts::baseSize(KitTextStyle::headline), KitFonts::defaultWeight(KitTextStyle::headline));
}

QFont MessageRowLayout::videoCaptionFont()
{
    return KitFonts::font(KitFonts::baseSize(KitTextStyle::caption), KitFonts::defaultWeight(KitTextStyle::caption));
}

// Wraps a title to at most maxTitleLines lines. The same lines are counted for the card's height
// and later drawn as they are, so they must be made with the font and width the painting uses.
QStringList MessageRowLayout::videoTitleLines(const QString& title, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(title, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last line allowed takes the whole rest of the title, not just what the layout would
        // put on it, and is cut with an ellipsis if too long. simplified() turns line breaks into
        // spaces, which would otherwise end up in a single drawn line.
        if (lines.size() == VideoLinks::maxTitleLines - 1) {
            lines << QFontMetricsF(font).elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // An empty title still gives one empty line, so the card keeps the height of a titled one.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Draws one card into a rectangle in row coordinates. Colours come from the current theme and not
// from `style`, which is one more reason why rows with cards are not drawn off the main thread.
void MessageRowLayout::paintVideoCard(QPainter& painter, const QImage& thumbnail, const QRectF& r,
                                      const QStringList& titleLines, const FeedStyle& style)
{
    const KitColors& kit = ViewTheme::current().colors();
    painter.save();
    QPainterPath card;
    card.addRoundedRect(r, VideoLinks::cornerRadius, VideoLinks::cornerRadius);
    painter.fillPath(card, withOpacity(kit.surface, 0.92));
    const QRectF area(r.left(), r.top(), r.width(), VideoLinks::thumbnailHeight);
    // The rounded plate is only the background: the picture is cut to its own area, not
    // to the plate's corners.
    if (!thumbnail.isNull()) {
        // Scaled to fill, its middle kept.
        const QSizeF fill = QSizeF(thumbnail.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        // The scaled picture is centred on the area and what sticks out is clipped. For an area of
        // 200 x 200, a picture of 400 x 200 keeps its size and loses 100 on either side.
        const QRectF target(area.center() - QPointF(fill.width() / 2, fill.height() / 2), fill);
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, thumbnail);
    } else {
        painter.fillRect(area, QColor::fromRgbF(0, 0, 0, 0.15f));
    }
    // The title and caption lie below the picture's area and would be cut away if its clip stayed
    // on.
    painter.setClipping(false);
    // The play mark: white on the system's red.
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = KitIcons::boxFor(VideoLinks::playSymbolSize);
    KitIcons::paintLayers(painter, VideoLinks::playSymbol,
                          QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white,
                          systemColor(SystemColor::red, kit.palette.isDark()));

    const QFont titleFont = videoTitleFont(style);
    const double titleLine = feedLineHeight(titleFont);
    // From here on the steps repeat those of the height sum in layoutBubble, which left room for
    // exactly these lines.
    double y = area.bottom() + VideoLinks::spacing;
    const double x = r.left() + VideoLinks::textPadding;
    const double textWidth = r.width() - 2 * VideoLinks::textPadding;
    painter.setFont(titleFont);
    painter.setPen(kit.text);
    for (const QString& line : titleLines) {
        painter.drawText(QRectF(x, y, textWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleLine;
    }
    y += VideoLinks::spacing;
    const QFont captionFont = videoCaptionFont();
    painter.setFont(captionFont);
    painter.setPen(kit.textSecondary);
    painter.drawText(QRectF(x, y, textWidth, feedLineHeight(captionFont)), Qt::AlignLeft | Qt::AlignVCenter,
                     VideoLinks::caption);
    painter.restore();
}

// Video cards are asked first, then the links in the text. The point must lie inside the text's
// rectangle, since a cursor position alone could also be given for a point beside the last letter.
std::optional<QUrl> MessageRowLayout::linkAt(const QPointF& point) const
{
    if (const auto video = videoAt(point))
        return video->canonicalURL();
    if (!m_textRect || m_emojiOnly || !m_textRect->contains(point))
        return std::nullopt;
    const int cursor = m_text.cursorAt(point - m_textRect->topLeft());
    if (cursor < 0)
        return std::nullopt;
    for (qsizetype i = 0; i < m_linkRanges.size(); ++i) {
        const auto [start, length] = m_linkRanges[i];
        // The start belongs to the link and the end does not: a link at 5 with length 10 answers
        // to cursors 5 to 14.
        if (cursor >= start && cursor < start + length) {
            // fromUserInput adds a scheme to an address typed without one, so the test below must
            // look at the finished URL and not at the text of the link.
            QUrl url = QUrl::fromUserInput(m_linkUrls[i]);
            // Only web addresses leave the feed.
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                return url;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Paints the whole row directly, without the kept picture: highlight at the bottom, content over
// it, moving parts on top. paintCached has to give the same result in the same order.
void MessageRowLayout::paint(QPainter& painter, const QPointF& origin, const MessageRowState& state,
                             const FeedStyle& style) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.highlighted || state.selected) {
        QPainterPath h;
        h.addRoundedRect(highlightRect(), 6, 6);
        painter.fillPath(h, feedOver(withOpacity(style.colors.primary, 0.18), style.colors.background));
    }
    // No backdrop colour is passed, so the bubble is drawn without knowing what already lies under
    // it.
    paintContent(painter, style);
    paintOverlay(painter, state, style);
    painter.restore();
}

// The area a kept picture covers: column and avatar, with 1 around for soft edges. The highlight
// and the hover button may reach outside it and are painted apart.
QRectF MessageRowLayout::contentBounds() const
{
    QRectF r = m_column;
    if (m_avatar)
        r = r.united(*m_avatar);
    return r.adjusted(-1, -1, 1, 1);
}

// Counts device pixels at 4 bytes each, so a picture of 600 x 100 pixels counts 240000 whatever
// its scale. Nothing is counted before a picture exists.
std::size_t MessageRowLayout::pictureBytes() const
{
    return m_picture.isNull() ? 0 : std::size_t(m_picture.width()) * std::size_t(m_picture.height()) * 4;
}

// Cuts the four corner squares of `rect` out of the kept picture, in the order top left, top
// right, bottom left, bottom right. It answers none without a picture, or where an edge would fall
// between device pixels.
std::optional<std::array<QImage, 4>> MessageRowLayout::pictureCorners(const QRectF& rect, double side) const
{
    if (m_picture.isNull())
        return std::nullopt;
    const double dpr = m_picture.devicePixelRatio();
    const QRectF device((rect.topLeft() - m_pictureRect.topLeft()) * dpr, rect.size() * dpr);
    const double s = side * dpr;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    // At a scale of 1.25 a side of 8 becomes 10 pixels and passes, while a side of 6 becomes 7.5
    // and is refused. A rectangle reaching outside the picture is refused too, as there are no
    // pixels to copy there.
    if (!whole(device.left()) || !whole(device.top()) || !whole(device.right()) || !whole(device.bottom()) || !whole(s)
        || !QRectF(QPointF(0, 0), QSizeF(m_picture.size())).contains(device))
        return std::nullopt;
    const QRect d = device.toRect();
    const int n = int(std::lround(s));
    const QImage picture = m_picture.toImage();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. With left 0, width
    // 100 and n = 10, right() is 99 and the square starts at 90.
    return std::array<QImage, 4>{picture.copy(d.left(), d.top(), n, n), picture.copy(d.right() + 1 - n, d.top(), n, n),
                                 picture.copy(d.left(), d.bottom() + 1 - n, n, n),
                                 picture.copy(d.right() + 1 - n, d.bottom() + 1 - n, n, n)};
}

// Tells the feed which pixels the coming paintCached will overwrite with opaque ones, so the
// background need not be filled there. None means just that nothing can be promised; the caller
// then fills the background as usual.
std::optional<QRect> MessageRowLayout::opaqueCover(const QPointF& origin, const MessageRowState& state,
                                                   const FeedStyle& style, qreal devicePixelRatio) const
{
    // The conditions under which paintCached copies the kept picture as it is, with the
    // feed's background as its backdrop.
    const QRectF bounds = contentBounds();
    if (bounds.height() > maxPictureHeight)
        return std::nullopt;
    const QRect pictureRect = bounds.toAlignedRect();
    const QColor backdrop = pictureBackdrop(pictureRect, state, style);
    // Asked before the paint fills the background, which the picture then covers.
    if (m_picture.isNull())
        takeComing(pictureRect, backdrop, devicePixelRatio);
    if (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatio))
        return std::nullopt;
    // A transparent backdrop lets the background show through, and a picture kept for another
    // backdrop will be redrawn by the paint, so neither may count as cover.
    if (backdrop.alpha() != 255 || m_pictureBackdrop != backdrop || QRectF(pictureRect) != m_pictureRect)
        return std::nullopt;
    const QPointF at = origin + m_pictureRect.topLeft();
    const QRect copied(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), pictureRect.size());
    // One less on each side than the rectangle to be copied, so the background is still filled
    // along its edges.
    return copied.adjusted(1, 1, -1, -1);
}

// Paints through the kept picture. Rows that are too tall, or that have no picture while the
// caller does not want one made, are painted directly with the same look.
void MessageRowLayout::paintCached(QPainter& painter, const QPointF& origin, const MessageRowState& state,
                                   const FeedStyle& style, qreal devicePixelRatio, bool makePicture) const
{
    const QRectF bounds = contentBounds();
    if (bounds.height() > maxPictureHeight || (m_picture.isNull() && !makePicture))
        return paint(painter, origin, state, style);
    keepPicture(state, style, devicePixelRatio);
    painter.save();
    painter.translate(origin);
    // The highlight goes under the picture. pictureBackdrop gives a transparent backdrop in these
    // states, otherwise the picture would cover the highlight with the plain background.
    if (state.highlighted || state.selected) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath h;
        h.addRoundedRect(highlightRect(), 6, 6);
        painter.fillPath(h, feedOver(withOpacity(style.colors.primary, 0.18), style.colors.background));
    }
    // Whole pixels: a fractional position would send every copy down the transformed path.
    const QPointF at = painter.transform().map(m_pictureRect.topLeft());
    painter.save();
    painter.resetTransform();
    painter.drawPixmap(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), m_picture);
    painter.restore();
    // Lists the states in which paintOverlay has something to draw. A new moving part must be
    // added here too, or it will appear in directly painted rows and not in cached ones.
    if (state.hoverButton || m_uploadKey || m_spinners || state.hoveredFile) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintOverlay(painter, state, style);
    }
    painter.restore();
}

// Makes the picture ahead of the paint. It helps if the state and scale are those the paint will
// use; with another backdrop or scale keepPicture starts over.
void MessageRowLayout::preparePicture(const MessageRowState& state, const FeedStyle& style,
                                      qreal devicePixelRatio) const
{
    if (contentBounds().height() <= maxPictureHeight)
        keepPicture(state, style, devicePixelRatio);
}

namespace {

QSize pictureSize(const QRect& pictureRect, qreal devicePixelRatio)
{
    return (QSizeF(pictureRect.size()) * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
}

} // namespace

// Decides between an opaque and a transparent picture. QRect's bottom() is the last pixel row
// inside, so a picture with top 8 and height 40 has bottom() 47 and needs a row at least 48 high
// to count as staying within it.
QColor MessageRowLayout::pictureBackdrop(const QRect& pictureRect, const MessageRowState& state,
                                         const FeedStyle& style) const
{
    // Over the feed's plain background the picture carries that background, so that
    // copying it is a plain copy rather than a blend; under a highlight, reaching past
    // the row (onto a neighbour's pixels) or over a wallpaper, it stays transparent.
    const bool opaque = !state.highlighted && !state.selected && pictureRect.top() >= 0
        && pictureRect.bottom() + 1 <= m_height && style.colors.background.alpha() == 255 && !style.seeThrough;
    return opaque ? style.colors.background : QColor(Qt::transparent);
}

// Shared by the pixmap and the image path, so both give the same picture. The shift brings the top
// left of the content to the device's corner, and the scale comes from the ratio already set on
// the device.
void MessageRowLayout::paintPicture(QPaintDevice& device, const QRect& pictureRect, const QColor& backdrop,
                                    const FeedStyle& style) const
{
    QPainter p(&device);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-QPointF(pictureRect.topLeft()));
    paintContent(p, style, backdrop);
}

// Makes sure a fitting picture is kept: the present one, else the one drawn beforehand, else a new
// one. Only scale and backdrop are compared, so a change in other colours or in the content needs
// a new layout.
void MessageRowLayout::keepPicture(const MessageRowState& state, const FeedStyle& style, qreal devicePixelRatio) const
{
    const QRect pictureRect = contentBounds().toAlignedRect();
    const QColor backdrop = pictureBackdrop(pictureRect, state, style);
    if (!m_picture.isNull() && qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatio)
        && m_pictureBackdrop == backdrop)
        return;
    if (takeComing(pictureRect, backdrop, devicePixelRatio))
        return;
    const QSize size = pictureSize(pictureRect, devicePixelRatio);
    m_picture = QPixmap(size);
    // Set before painting, since the painter takes its scale from the device; later the content
    // would fill just a part of the pixmap.
    m_picture.setDevicePixelRatio(devicePixelRatio);
    m_picture.fill(backdrop);
    m_pictureBackdrop = backdrop;
    m_pictureRect = QRectF(pictureRect);
    m_pictureTaken = false;
    paintPicture(m_picture, pictureRect, backdrop, style);
}

bool MessageRowLayout::takeComing(const QRect& pictureRect, const QColor& backdrop, qreal devicePixelRatio) const
{
    // Asked once: a picture not done by the first paint that needs one is not waited for.
    if (!m_coming)
        return false;
    // The request is emptied before it is called, so it cannot be asked twice, even when it brings
    // nothing or a picture that does not fit.
    std::optional<MessageRowPicture> coming = std::exchange(m_coming, {})();
    // The picture was drawn by another layout object, so its geometry, backdrop and scale must
    // match this one exactly; otherwise the row would be copied to the wrong place or stretched.
    if (!coming || coming->rowHeight != m_height || coming->rect != QRectF(pictureRect) || coming->backdrop != backdrop
        || coming->image.size() != pictureSize(pictureRect, devicePixelRatio)
        || !qFuzzyCompare(coming->image.devicePixelRatio(), devicePixelRatio))
        return false;
    // Taken as it is: its format is the one a pixmap of that backdrop has.
    m_picture = QPixmap::fromImage(std::move(coming->image), Qt::NoOpaqueDetection);
    m_pictureBackdrop = backdrop;
    m_pictureRect = QRectF(pictureRect);
    m_pictureTaken = true;
    return true;
}

// Draws the picture keepPicture would make, but into an image, which unlike a pixmap may be used
// outside the main thread. It leaves the kept picture alone and returns the row's height with the
// result, so that takeComing can tell whether it still fits.
std::optional<MessageRowPicture> MessageRowLayout::drawPicture(const MessageRowState& state, const FeedStyle& style,
                                                               qreal devicePixelRatio) const
{
    const QRectF bounds = contentBounds();
    if (bounds.height() > maxPictureHeight)
        return std::nullopt;
    const QRect pictureRect = bounds.toAlignedRect();
    const QColor backdrop = pictureBackdrop(pictureRect, state, style);
    // The raster engine's pixmap formats for an opaque fill and a transparent one.
    QImage image(pictureSize(pictureRect, devicePixelRatio),
                 backdrop.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(backdrop);
    paintPicture(image, pictureRect, backdrop, style);
    return MessageRowPicture{std::move(image), QRectF(pictureRect), backdrop, m_height};
}

// Moves rectangles from the attachments block into the row. A row without attachments answers an
// empty list whatever it was given.
std::vector<QRectF> MessageRowLayout::inRow(std::vector<QRectF> rects) const
{
    if (!m_attachmentsRect)
        return {};
    for (QRectF& r : rects)
        r.translate(m_attachmentsRect->topLeft());
    return rects;
}

std::vector<QRectF> MessageRowLayout::uploadRingRects() const
{
    return m_uploadKey ? inRow(m_attachments.ringRects()) : std::vector<QRectF>();
}

// An own bubble is filled with the primary colour, where a primary mark would vanish, so it uses
// the ink. On a dark theme the primary is lightened for other people's bubbles.
QColor MessageRowLayout::accent(const FeedStyle& style) const
{
    const KitColors& c = style.colors;
    return m_mine ? m_colors.ink : (style.isDark() ? c.primary.lighter(190) : c.primary);
}

std::vector<QRectF> MessageRowLayout::spinnerRects() const
{
    return m_spinners ? inRow(m_attachments.spinnerRects()) : std::vector<QRectF>();
}

// Draws what changes without a new layout, over either the direct painting or the kept picture.
// The hovered file comes first and the hover button last, on top of the rest.
void MessageRowLayout::paintOverlay(QPainter& painter, const MessageRowState& state, const FeedStyle& style) const
{
    if (state.hoveredFile && m_attachmentsRect)
        m_attachments.paintHoveredFile(painter, m_attachmentsRect->topLeft(), *state.hoveredFile, m_colors.ink,
                                       m_colors.fill, accent(style), style);
    if (m_spinners && m_attachmentsRect)
        m_attachments.paintSpinners(painter, m_attachmentsRect->topLeft(), m_colors.ink, state.spinnerPhase, style);
    // The rings move on their own; the rest of the row stays in its picture.
    if (m_uploadKey && m_attachmentsRect)
        m_attachments.paintRings(painter, m_attachmentsRect->topLeft(), m_colors.ink, state.uploadFraction,
                                 state.uploadMs);
    if (!state.hoverButton)
        return;
    const KitColors& c = style.colors;
    const QRectF b = hoverButtonRect();
    painter.setBrush(c.surface);
    QPen ring(c.divider, 1);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    // Drawn half a point inside, so that the 1-wide ring stays within the button's rectangle,
    // which is also what is tested for clicks.
    painter.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
    const double side = KitIcons::boxFor(hoverChevron);
    KitIcons::paint(painter, QStringLiteral("chevron.down"),
                    QRectF(b.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), c.text, KitIcons::Weight::bold);
}

// Draws everything that stays the same while the row is shown; only this ends up in the kept
// picture. `under` is the colour already lying beneath, given when painting into a picture.
// Anything that depends on the row's state belongs in paintOverlay, or a kept picture would go on
// showing an old state.
void MessageRowLayout::paintContent(QPainter& painter, const FeedStyle& style, std::optional<QColor> under) const
{
    const KitColors& c = style.colors;
    // A photo wins over the initials. Rows inside a series have neither, so their space stays
    // blank.
    if (m_avatar && !m_avatarPhoto.isNull()) {
        painter.save();
        QPainterPath circle;
        circle.addEllipse(*m_avatar);
        painter.setClipPath(circle);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(*m_avatar, m_avatarPhoto);
        painter.restore();
    } else if (m_avatar && !m_avatarInitials.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_avatarDisc);
        painter.drawEllipse(*m_avatar);
        QFont f = style.caption;
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(m_avatarGlyph);
        painter.drawText(*m_avatar, Qt::AlignCenter, m_avatarInitials);
    }
    // A call card draws its own time, so none of the bubble's parts, the footer included, are
    // painted with it. Reactions, delivery word and failure note follow in both cases.
    if (m_call) {
        m_call->paint(painter, m_bubble.topLeft(), style);
    } else {
        BubbleShape{m_mine, m_tail}.paint(painter, m_bubble, m_colors.outline, m_colors.fill, c.background, under,
                                          m_keeps ? &m_keeps->plates : nullptr);
        if (m_senderRect && !m_sender.isEmpty())
            m_sender.draw(painter, m_senderRect->topLeft(), m_senderColor);
        if (m_forwardRect) {
            const QColor ink = withOpacity(m_colors.ink, 0.7);
            const double side = forwardIcon(style);
            const QRectF icon(m_forwardRect->left(), m_forwardRect->center().y() - side / 2, side, side);
            FeedGlyphs::forwardArrow(painter, icon, ink);
            painter.setPen(ink);
            painter.setFont(style.captionItalic);
            painter.drawText(m_forwardRect->adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             forwardedText);
        }
        if (m_quote && m_quoteRect)
            m_quote->paint(painter, m_quoteRect->topLeft(), m_colors.fill);
        if (m_attachmentsRect)
            m_attachments.paint(painter, m_attachmentsRect->topLeft(), m_colors.ink, m_colors.fill, accent(style), style);
        if (m_textRect)
            m_text.draw(painter, m_textRect->topLeft(), m_colors.ink);
        for (std::size_t v = 0; v < m_videoCards.size(); ++v)
            paintVideoCard(painter, m_videoThumbnails[v], m_videoCards[v].second, m_videoTitles[v], style);
        // Footer, right to left: ticks, time, edited mark.
        const QColor footerInk = withOpacity(m_colors.ink, 0.65);
        // x is the right edge of what is still to be placed. With the edge at 200, ticks 14, time
        // 30 and edited mark 40 wide, the ticks start at 186, the time at 153 and the mark at 110,
        // which uses up the 90 measured by layoutBubble.
        double x = m_footerRect.right();
        const double midY = m_footerRect.center().y();
        // Set for own messages alone, so in other people's bubbles the time stands at the right
        // edge.
        if (m_ticks) {
            const DeliveryTicksLook look = DeliveryTicks::look(*m_ticks, c.palette);
            x -= look.box.width();
            DeliveryTicks::paint(painter, look, QRectF(x, midY - look.box.height() / 2, look.box.width(), look.box.height()),
                                 footerInk);
            x -= footerSpacing;
        }
        painter.setPen(footerInk);
        // Measured when the footer was laid out, in the same font.
        const std::shared_ptr<const FeedLine> time = m_timeLine && m_timeLine->font() == style.caption2
            ? m_timeLine
            : line(m_time, style.caption2);
        x -= time->width();
        time->draw(painter, QRectF(x, m_footerRect.top(), time->width() + 1, m_footerRect.height()));
        if (m_edited) {
            const std::shared_ptr<const FeedLine> edited = line(editedText, style.caption2Italic);
            x -= footerSpacing + edited->width();
            edited->draw(painter, QRectF(x, m_footerRect.top(), edited->width() + 1, m_footerRect.height()));
        }
    }
    if (!m_chips.empty())
        ReactionsRow::paint(painter, m_chips, m_chipsOrigin, style);
    if (m_deliveryWordRect) {
        painter.setPen(c.textSecondary);
        // Asked from line() again with the font it was measured in; another font here would not
        // fit the rectangle kept for it.
        line(m_deliveryWord, style.caption)->draw(painter, *m_deliveryWordRect);
    }
    if (m_failureNoteRect)
        m_failureNote.draw(painter, m_failureNoteRect->topLeft(), c.textSecondary);
}

} // namespace qelt
