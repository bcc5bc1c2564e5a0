// The feed's rows laid out: what a row is made of and its key, estimated and measured
// heights, the layouts kept near the screen, and the live row prepared ahead.

#include "ChatFeed/ChatFeedView.h"

#include "ChatCompanions/ChatCallRecord.h"
#include "ChatFeed/ChatOpeningAnchor.h"
#include "ChatFeed/DayChip.h"
#include "SafetyStores/ReportedMessage.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qelt {

double ChatFeedView::rowWidth() const
{
    // The floor keeps the width usable while the viewport is still tiny or not yet sized.
    return std::max(80.0, viewport()->width() - 2 * horizontalPadding);
}

// Finds the last row whose top is at or above contentY; m_offsets must be ascending for the binary
// search. With two rows and offsets 0, 50, 120, a y of 50 gives row 1, a negative y gives row 0,
// and a y of 500 is clamped back to row 1. Only an empty feed gives none.
std::optional<std::size_t> ChatFeedView::itemAt(double contentY) const
{
    if (m_items.empty())
        return std::nullopt;
    auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), contentY);
    if (it == m_offsets.begin())
        return 0;
    const std::size_t index = std::size_t(std::distance(m_offsets.begin(), it)) - 1;
    return std::min(index, m_items.size() - 1);
}

std::optional<std::size_t> ChatFeedView::indexOfMessage(const QString& id) const
{
    const auto it = m_itemOfMessage.constFind(id);
    if (it == m_itemOfMessage.constEnd())
        return std::nullopt;
    return *it;
}

// The pointer leads into the room's own messages, so it must not be kept across a change to them,
// and m_index has to match their current order.
const ChatMessage* ChatFeedView::message(const QString& id) const
{
    if (!m_room)
        return nullptr;
    const auto it = m_index.constFind(id);
    if (it == m_index.constEnd())
        return nullptr;
    return &m_room->messages()[std::size_t(*it)];
}

ChatMessage ChatFeedView::reportedPlaceholder(const ChatMessage& m)
{
    return qelt::reportedPlaceholder(m);
}

ChatDelivery ChatFeedView::deliveryOf(const ChatMessage& m) const
{
    return m_room ? m_room->delivery(m) : chatDelivery(m, std::nullopt, std::nullopt);
}

// Gathers what a row is built from into one value, which contentKey() then hashes. Whatever is
// added here and changes how the row looks must be added to that key too, or layoutFor() will keep
// showing the old layout. The position is passed in only for a message that has no place in
// m_positions yet, as in prepareLiveRow().
MessageRowInput ChatFeedView::rowInput(const ChatMessage& m, std::optional<ChatSeriesPosition> position) const
{
    MessageRowInput in;
    const bool reported = m_options.isReported && m_options.isReported(m.id);
    in.message = reported ? reportedPlaceholder(m) : m;
    in.position = position ? *position : m_positions.value(m.id, ChatSeriesPosition::single);
    in.mine = m_facts.myId && m.senderId == *m_facts.myId;
    in.groupLayout = m_facts.groupLayout;
    in.showsDeliveryWord = m_lastMineId && *m_lastMineId == m.id;
    in.delivery = deliveryOf(m);
    if (in.delivery == ChatDelivery::failed)
        in.failureNote = m_room ? m_room->failureNote(in.message) : in.message.localFailureNote;
    in.videoCards = m_options.videoCards;
    in.contactCards = m_options.contactCards;
    in.ratios = m_options.ratios;
    in.senderName = m_options.senderName ? m_options.senderName(m) : m.senderName;
    in.timeText = timeText(m.createdAt);
    in.searchQuery = m_searchQuery;
    in.myId = m_facts.myId;
    in.avatarPhoto = senderPhoto(m, in.position, reported);
    // A reported message gets no pictures, quote picture or voice states, so nothing of the
    // original reaches the row beside its placeholder text.
    if (!reported) {
        for (const Attachment& a : m.attachments) {
            // Both lists get one entry per attachment, a null image and PictureLoad::none for
            // kinds that are not visual, so that an attachment's index is valid in each. The load
            // state is asked for only while the picture is missing.
            in.attachmentPictures.push_back(AttachmentRules::isVisual(a) ? m_pictures->pictureFor(a) : QImage());
            in.pictureLoads.push_back(AttachmentRules::isVisual(a) && in.attachmentPictures.back().isNull()
                                          ? m_pictures->pictureLoad(a)
                                          : PictureLoad::none);
        }
        if (const Attachment* quoted = ReplyQuote::pictured(m))
            in.quotePicture = m_pictures->pictureFor(*quoted);
        if (m_options.voice) {
            // Sized to all attachments rather than to the audio ones, so voices[i] belongs to
            // attachments[i]; the others keep a default state.
            in.voices.resize(m.attachments.size());
            for (std::size_t i = 0; i < m.attachments.size(); ++i) {
                const Attachment& a = m.attachments[i];
                if (a.kind != QLatin1String("audio"))
                    continue;
                const auto identity = AttachmentRules::voiceIdentity(m, i, m_facts.myId);
                in.voices[i].playback = m_options.voice->state(AttachmentRules::voiceKey(m, i, m_facts.myId), a.durationMs);
                in.voices[i].listened = AttachmentRules::voiceListened(
                    m, i, m_facts.myId, identity && m_options.voice->startedHere(*identity));
            }
        }
    }
    return in;
}

QImage ChatFeedView::senderPhoto(const ChatMessage& m, const ChatSeriesPosition& position, bool reported) const
{
    // The avatar stands beside the last row of another person's series in a group, so other rows
    // get a null image and their key does not change when a photo arrives.
    if (!m_facts.groupLayout || (m_facts.myId && m.senderId == *m_facts.myId) || !position.end || reported)
        return {};
    const auto url = UserAvatar::photoURL(m.senderAvatar);
    return url ? m_pictures->photo(*url) : QImage();
}

QString ChatFeedView::timeText(Date createdAt) const
{
    // The key is the moment alone, without the zone, so the texts held are good for one zone at a
    // time.
    if (const auto known = m_timeTexts.constFind(createdAt.microsecondsSinceEpoch); known != m_timeTexts.constEnd())
        return *known;
    // About a long history's worth; started again past it.
    if (m_timeTexts.size() >= 4096)
        m_timeTexts.clear();
    const QString text = MessageRowRules::timeText(createdAt, m_facts.zone);
    m_timeTexts.insert(createdAt.microsecondsSinceEpoch, text);
    return text;
}

// Hashes what the row shows, so that an equal key lets layoutFor() keep a layout without
// rebuilding it. The values are chained, so their order matters, and keys mean something only
// within this run of the program.
quint64 ChatFeedView::contentKey(const MessageRowInput& in) const
{
    const ChatMessage& m = in.message;
    // Presence is hashed apart from the text, since value_or() makes a missing text and an empty
    // one look the same.
    size_t h = qHashMulti(0, m.id, m.text.value_or(QString()), m.text.has_value(), m.type, m.senderName,
                          m.editedAt ? m.editedAt->microsecondsSinceEpoch : -1, m.replyToId.value_or(QString()),
                          m.replyToText.value_or(QString()), m.replyToSender.value_or(QString()), m.replyToDeleted);
    h = qHashMulti(h, m.replyToId.has_value() || m.replyToText.has_value(), m.forwardedFrom.value_or(QString()),
                   in.position.start, in.position.end, in.mine, in.showsDeliveryWord, int(in.delivery), in.senderName,
                   in.timeText, in.groupLayout);
    // Only the emoji, the count and whether the user is among them are hashed: one person's
    // reaction replaced by another's leaves the row as it is.
    for (const auto& [emoji, users] : m.reactions)
        h = qHashMulti(h, emoji, users.size(), in.myId && users.contains(*in.myId));
    h = qHashMulti(h, in.avatarPhoto.cacheKey());
    for (const Attachment& a : m.attachments)
        h = qHashMulti(h, a.kind, a.name.value_or(QString()), a.width.value_or(0), a.height.value_or(0),
                       a.size.value_or(-1), a.durationMs.value_or(-1), a.waveform ? a.waveform->size() : 0,
                       a.isLocal());
    // A message being sent carries rings; once sent or failed it does not.
    h = qHashMulti(h, int(m.status));
    if (in.failureNote)
        h = qHashMulti(h, *in.failureNote);
    // A QImage's cacheKey changes with its contents and is 0 for a null image, so a picture's
    // arrival gives a new key without its pixels being read.
    for (const QImage& picture : in.attachmentPictures)
        h = qHashMulti(h, picture.cacheKey());
    for (const PictureLoad load : in.pictureLoads)
        h = qHashMulti(h, int(load));
    h = qHashMulti(h, in.quotePicture.cacheKey(), m.replyAttachment.has_value());
    // Loading progress is cut to whole percents, so 0.421 and 0.428 both count as 42 and do not
    // rebuild the row; -1 stands for no progress known.
    for (const VoiceTileState& v : in.voices) {
        const VoicePlaybackState& p = v.playback;
        h = qHashMulti(h, p.current, p.isPlaying, p.isBuffering, p.positionMs, p.durationMs, p.failed, int(p.speed),
                       v.listened, p.loadFraction ? int(std::floor(*p.loadFraction * 100)) : -1);
    }
    if (m.call)
        {
        const ChatCallRecord record = ChatCallRecord::fromJSON(m.call);
        h = qHashMulti(h, record.missed, record.video, record.durationSec);
    }
    // A query of nothing but spaces hashes like no search at all.
    if (!in.searchQuery.trimmed().isEmpty())
        h = qHashMulti(h, in.searchQuery);
    return quint64(h);
}

// A quick height for a row not laid out yet, corrected by measureVisible() once the row comes near
// the screen. For the kinds other than messages measure() returns this same value, so theirs must
// be exact.
double ChatFeedView::estimate(const Item& item) const
{
    switch (item.kind) {
    case ItemKind::older: return olderRowHeight;
    case ItemKind::dayChip: return DayChip::rowHeight(m_style);
    case ItemKind::typing: return TypingBubble::rowHeight(m_style);
    case ItemKind::bottom: return bottomHeight;
    case ItemKind::message: break;
    }
    const ChatMessage* m = message(item.messageId);
    if (!m)
        return 0;
    const ChatSeriesPosition pos = m_positions.value(m->id, ChatSeriesPosition::single);
    double h = MessageRowRules::topPadding(pos) + 2;
    if (m->type == QLatin1String("call"))
        return h + 52;
    const bool mine = m_facts.myId && m->senderId == *m_facts.myId;
    // With a row width of 400, someone else's message in a group has a column of 400 - 66 - 34 =
    // 300 and a bubble of at most 280. At a character width of 7 that is 40 characters a line, so
    // a paragraph of 100 counts as 3 lines. The lower bounds keep the divisions sensible in a very
    // narrow window.
    const double column = rowWidth() - 66 - (m_facts.groupLayout && !mine ? 34 : 0);
    const double bubble = std::max(40.0, std::min(MessageRowRules::bubbleMaxWidth, column - 20));
    const double perLine = std::max(8.0, bubble / m_charWidth);
    double lines = 0;
    const QString text = m->text.value_or(QString());
    // An empty paragraph still takes a line, so "a", a blank line and "b" make three, while a
    // message without text makes none.
    if (!text.isEmpty())
        for (const QStringView paragraph : QStringView(text).split(u'\n'))
            lines += std::max(1.0, std::ceil(double(paragraph.size()) / perLine));
    h += 12 + lines * m_lineHeight + 4 + 14;
    if (m->replyToId || m->replyToText)
        h += 44;
    if (m_facts.groupLayout && !mine && pos.start)
        h += 20;
    // Attachments are not guessed at: their layout is built here just for its height and then
    // thrown away.
    if (!m->attachments.empty())
        h += MessageAttachmentsLayout(m->attachments, {}, m_style, bubble, {}, false, {}, m_options.contactCards,
                                      m_options.ratios)
                 .size()
                 .height()
             + 4;

    if (!m->reactions.empty())
        h += 24;
    if (m_lastMineId && *m_lastMineId == m->id)
        h += 17;
    return h;
}

// Returns the row's layout, doing as little as will do: the kept one if already checked at this
// revision and width, then the row prepared ahead, then the kept one if its key still matches, and
// only then a new one. The index must be that of a message row. The pointer is good until the row
// is next rebuilt or evicted. `row` refers into m_layouts, so nothing may be added to or removed
// from that table while it is in use.
const MessageRowLayout* ChatFeedView::layoutFor(std::size_t index)
{
    const Item& item = m_items[index];
    const double width = rowWidth();
    Row& row = m_layouts[item.messageId];
    // Stamps the row as the most recently used; evictLayoutsNow() drops the lowest stamps first.
    row.used = ++m_useClock;
    // Nothing changed since the row was checked: no key to compute while scrolling.
    if (row.layout && row.generation == m_rowsRevision && row.width == width)
        return row.layout.get();
    const ChatMessage* m = message(item.messageId);
    if (!m) {
        // The lookup above has just created an entry for this id, which would otherwise stay
        // behind empty.
        m_layouts.remove(item.messageId);
        return nullptr;
    }
    m_pictures->askForPhoto(*m);
    m_pictures->askForPictures(*m);
    if (!row.layout && takePrepared(row, *m, width))
        return row.layout.get();
    const MessageRowInput in = rowInput(*m);
    const quint64 key = contentKey(in);
    if (!row.layout || row.key != key || row.width != width) {
        std::shared_ptr<MessageRowLayout> prepared;
        if (m_prepared && m_prepared->id == item.messageId) {
            // The prepared row fits only if its key and width came out as foreseen, for instance
            // with the message still last in its series.
            if (m_prepared->made.key == key && m_prepared->made.width == width) {
                prepared = takePreparedLayout();
            } else {
                // What the worker measured still lends the text when only the row around it moved.
                if (!row.layout && m_prepared->made.width == width)
                    makePreparedLayout(true);
                // The worker's picture shows the old key's row, so it goes, but only after
                // makePreparedLayout() has had the chance to read its measures. The outdated
                // layout moved into the row is a starting point for the new one made below.
                m_livePicture.drop();
                if (!row.layout)
                    row.layout = std::move(m_prepared->layout);
            }
            m_prepared.reset();
        }
        // A row whose series end alone moved (the message below it came or left) keeps its
        // layout but for its tail and avatar.
        const auto known = m_heights.constFind(item.messageId);
        // The kept height entry must describe this very layout, hence the comparison of keys;
        // otherwise its recorded position says nothing about what the layout shows.
        const bool endMoved = !prepared && row.layout && row.width == width && known != m_heights.constEnd()
            && known->key == row.key && seriesEndAloneMoved(*known, *m);
        if (prepared)
            row.layout = std::move(prepared);
        else if (endMoved)
            row.layout = std::make_shared<MessageRowLayout>(row.layout->atSeriesEnd(in, m_style));
        else
            row.layout = std::make_shared<MessageRowLayout>(in, m_style, width, row.layout.get());
        row.key = key;
        row.width = width;
    }
    // Stamped even when the key had not changed, so the next call at this revision returns before
    // gathering any input.
    row.generation = m_rowsRevision;
    keepSpinnerRow(item.messageId, *row.layout);
    // QHash::emplace replaces an existing entry, unlike the standard containers, so a remeasured
    // row does not keep its old height. The message and the other inputs are stored with it for
    // keyHolds() and seriesEndAloneMoved() to compare later.
    m_heights.emplace(item.messageId, Measured{key, width, row.layout->height(), m_rowsRevision, *m, in.position,
                                               in.showsDeliveryWord, in.delivery, m_inputsEpoch});
    return row.layout.get();
}

// Takes the prepared row without gathering its input or hashing it, by comparing what it was made
// from with the message as it is now. On false m_prepared is left alone, so layoutFor() can still
// try it by key.
bool ChatFeedView::takePrepared(Row& row, const ChatMessage& m, double width)
{
    // Not for a row of attachments or a quoted picture: a picture may arrive before the
    // epoch is raised for it. Its sender's photo is looked at for the same reason.
    if (!m_prepared || m_prepared->id != m.id || m_prepared->made.width != width || !m.attachments.empty()
        || ReplyQuote::pictured(m) || !keyHolds(m_prepared->made, m)
        || senderPhoto(m, m_prepared->made.position, m_prepared->reported).cacheKey() != m_prepared->photo)
        return false;
    row.layout = takePreparedLayout();
    // Comes after takePreparedLayout(), which reads the key and width in `made`. The height and
    // generation were left at 0 by prepareLiveRow() and are known only now.
    Measured made = std::move(m_prepared->made);
    m_prepared.reset();
    row.key = made.key;
    row.width = width;
    row.generation = m_rowsRevision;
    made.height = row.layout->height();
    made.generation = m_rowsRevision;
    keepSpinnerRow(m.id, *row.layout);
    m_heights.emplace(m.id, std::move(made));
    return true;
}

// Makes the layout from the stored input, with the worker's measures if they are there. With
// measuredOnly it gives up when they are not, rather than lay out text for a row about to be
// replaced. The input is let go afterwards, so a second call does nothing.
void ChatFeedView::makePreparedLayout(bool measuredOnly)
{
    if (m_prepared->layout || !m_prepared->input)
        return;
    const std::optional<MessageRowMeasure> measured =
        m_livePicture.measured(m_prepared->id, m_prepared->made.key, m_prepared->made.width);
    if (!measured && measuredOnly)
        return;
    m_prepared->layout = std::make_shared<MessageRowLayout>(*m_prepared->input, m_style, m_prepared->made.width, nullptr,
                                                            nullptr, measured ? &*measured : nullptr);
    m_prepared->input.reset();
}

// Needs m_prepared to hold a layout or the input for one. The id, key and width are copied into
// the callback because the callers reset m_prepared right after, and the QPointer covers a view
// destroyed before the first paint.
std::shared_ptr<MessageRowLayout> ChatFeedView::takePreparedLayout()
{
    makePreparedLayout(false);
    std::shared_ptr<MessageRowLayout> layout = std::move(m_prepared->layout);
    // Its first paint takes the worker's picture of it, when done by then.
    if (!layout->hasCachedPicture())
        layout->expectPicture([view = QPointer(this), id = m_prepared->id, key = m_prepared->made.key,
                               width = m_prepared->made.width]() -> std::optional<MessageRowPicture> {
            return view ? view->m_livePicture.take(id, key, width) : std::nullopt;
        });
    return layout;
}

// The new message's row as it will show once the room takes the message after the one
// shown last, laid out and drawn now, while the main thread would only wait for its write.
void ChatFeedView::prepareLiveRow(const ChatMessage& message)
{
    // One row is prepared at a time; an earlier one is dropped even if this message then turns out
    // not to need one.
    m_prepared.reset();
    m_livePicture.drop();
    if (!showsLiveRowsAhead() || m_index.contains(message.id))
        return;
    const std::span<const ChatMessage> shown = m_room->messages();
    if (shown.empty())
        return;
    // The worker wakes while the row's input is gathered, when not woken yet.
    if (m_paintedOnce)
        m_livePicture.expect();
    // Its place in its series beside the message that will stand before it, and the
    // delivery word it takes when it is the user's.
    const std::vector<ChatMessage> pair{shown.back(), message};
    // The pair's day keys go along with it, so that the message's place is judged with the days of
    // both, and index 1 is the new message.
    const std::vector<qint64> days{m_dayKeys.key(pair[0].createdAt), m_dayKeys.key(pair[1].createdAt)};
    MessageRowInput in = rowInput(message, ChatSeries::positionAt(pair, days, 1));
    // rowInput() compares with m_lastMineId, which cannot name this message yet, so the flag is
    // set by hand to what it will be.
    in.showsDeliveryWord = in.mine;
    const double width = rowWidth();
    const quint64 key = contentKey(in);
    // Its picture is drawn on the worker, from a copy of the row of the worker's own; this
    // thread makes the row it shows once the message comes, from the worker's measures,
    // and lays it out now only where the worker does not.
    const qreal dpr = m_paintedDpr;
    // False before the feed's first paint or when the worker does not take the row; the layout is
    // then made here. When true, the input is kept instead, for makePreparedLayout() to use later.
    const bool aside = m_paintedOnce && m_livePicture.start(message.id, key, in, width, dpr);
    std::shared_ptr<MessageRowLayout> layout;
    if (!aside) {
        layout = std::make_shared<MessageRowLayout>(in, m_style, width);
        if (m_paintedOnce)
            layout->preparePicture(MessageRowState{}, m_style, dpr);
    }
    Measured made{key, width, 0, 0, message, in.position, in.showsDeliveryWord, in.delivery, m_inputsEpoch};
    const bool reported = m_options.isReported && m_options.isReported(message.id);
    // Read before the input is moved into m_prepared below; takePrepared() compares it to notice a
    // photo that came in between.
    const qint64 photo = in.avatarPhoto.cacheKey();
    m_prepared = Prepared{message.id,
                          std::move(layout),
                          aside ? std::optional<MessageRowInput>(std::move(in)) : std::nullopt,
                          std::move(made),
                          reported,
                          photo};
}

bool ChatFeedView::showsLiveRowsAhead() const
{
    // Only where the row will show at once: at the bottom of a feed on screen.
    return !m_detached && m_room && isVisible() && m_atBottom;
}

bool ChatFeedView::hasPreparedRow(const QString& messageId) const
{
    return m_prepared && m_prepared->id == messageId;
}

// Can be null even when hasPreparedRow() is true: a row given to the worker has no layout here
// until it is taken.
const MessageRowLayout* ChatFeedView::preparedRow(const QString& messageId) const
{
    return hasPreparedRow(messageId) ? m_prepared->layout.get() : nullptr;
}

// Tells whether a recorded key would come out the same, the position aside, without computing it.
// The message, delivery and delivery word are compared directly; all other inputs are vouched for
// by m_inputsEpoch, so a change to one of them must raise it.
bool ChatFeedView::holdsButPosition(const Measured& known, const ChatMessage& message) const
{
    return known.epoch == m_inputsEpoch && known.deliveryWord == (m_lastMineId && *m_lastMineId == message.id)
           && known.message == message && known.delivery == deliveryOf(message);
}

bool ChatFeedView::keyHolds(const Measured& known, const ChatMessage& message) const
{
    return known.position == m_positions.value(message.id, ChatSeriesPosition::single)
           && holdsButPosition(known, message);
}

// True when, say, the last message of a series gets another from the same sender below it: its
// start stays, its end goes from true to false, and nothing else differs.
bool ChatFeedView::seriesEndAloneMoved(const Measured& known, const ChatMessage& message) const
{
    const ChatSeriesPosition now = m_positions.value(message.id, ChatSeriesPosition::single);
    return known.position.start == now.start && known.position.end != now.end && holdsButPosition(known, message);
}

const MessageRowLayout* ChatFeedView::rowLayout(const QString& messageId)
{
    const auto idx = indexOfMessage(messageId);
    return idx ? layoutFor(*idx) : nullptr;
}

double ChatFeedView::measure(std::size_t index)
{
    const Item& item = m_items[index];
    if (item.kind != ItemKind::message)
        return estimate(item);
    const MessageRowLayout* layout = layoutFor(index);
    return layout ? layout->height() : 0;
}

// Replaces estimates with measured heights for the screen and half a screen on either side,
// keeping the reader's place. Corrected heights bring other rows into range, so it repeats until
// nothing moves, six times at most. m_inRelayout turns away a nested call, which moving the scroll
// bar could otherwise cause.
void ChatFeedView::measureVisible()
{
    if (m_items.empty() || m_inRelayout)
        return;
    m_inRelayout = true;
    const double vh = viewport()->height();
    for (int pass = 0; pass < 6; ++pass) {
        QScrollBar* bar = verticalScrollBar();
        const double scrollY = bar->value();
        const bool pinned = (m_anchor->isEnabled() && !m_anchor->userNavigated())
            || ChatFeedViewport::nearBottom(contentHeight() - scrollY, vh);
        const auto first = itemAt(std::max(0.0, scrollY - vh / 2));
        const auto last = itemAt(scrollY + vh + vh / 2);
        // Leaves the loop rather than the method, since m_inRelayout still has to be cleared at
        // the end.
        if (!first || !last)
            break;
        // The first row that starts on screen with its height known keeps its place while
        // the rows around it are measured: a row measured above it, or the cut row at the
        // top, then grows upwards instead of pushing the reader's line down.
        std::size_t anchor = *itemAt(scrollY);
        for (std::size_t i = anchor; i < m_items.size() && itemTop(i) < scrollY + vh; ++i)
            if (itemTop(i) >= scrollY && m_exact[i]) {
                anchor = i;
                break;
            }
        // The anchor's distance from the top of the screen, restored after measuring. With its top
        // at 1000 and the scroll at 900 it is 100; if a row above grows by 30, the top becomes
        // 1030 and the scroll is set to 930.
        const double anchorDelta = itemTop(anchor) - scrollY;
        bool changed = false;
        for (std::size_t i = *first; i <= *last; ++i) {
            if (m_exact[i])
                continue;
            const double h = measure(i);
            m_exact[i] = true;
            if (std::abs(h - itemHeight(i)) > 0.01) {
                const double delta = h - itemHeight(i);
                // Moving every later offset by the same amount keeps them ascending, as itemAt()
                // needs.
                for (std::size_t j = i + 1; j < m_offsets.size(); ++j)
                    m_offsets[j] += delta;
                changed = true;
            }
        }
        if (!changed)
            break;
        // The range has to be updated first, because the bar clamps a value to the range it has.
        updateScrollRange();
        if (pinned)
            bar->setValue(bar->maximum());
        else
            bar->setValue(int(std::lround(itemTop(anchor) - anchorDelta)));
    }
    evictLayouts();
    m_inRelayout = false;
}

void ChatFeedView::evictLayouts()
{
    // About three screens of rows; each may hold its picture.
    const int limit = std::max(48, int(viewport()->height() / 30) * 3);
    // Rows may exceed the limit by a quarter before any are dropped, so scrolling does not evict
    // at each new row. A viewport 900 high gives a limit of 90 and eviction from 113 rows on; a
    // small one never goes below 48.
    if (m_layouts.size() <= limit + limit / 4 || m_evictionPosted)
        return;
    // Let go in a later turn, after the paint this change asked for: a new message's row
    // does not wait for a dozen rows behind it and their pictures to be freed.
    m_evictionPosted = true;
    // With the view as its context the timer's call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_evictionPosted = false;
        evictLayoutsNow();
    });
}

void ChatFeedView::evictLayoutsNow()
{
    // Worked out again because the viewport or the number of rows may have changed since the call
    // was posted.
    const int limit = std::max(48, int(viewport()->height() / 30) * 3);
    if (m_layouts.size() <= limit + limit / 4)
        return;
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(std::size_t(m_layouts.size()));
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it)
        byUse.emplace_back(it->used, it.key());
    // Sorts the oldest use first and cuts down to the limit itself, so 113 rows with a limit of 90
    // lose 23. Their heights stay in m_heights, so only the layouts have to be made again.
    std::sort(byUse.begin(), byUse.end());
    const std::size_t drop = byUse.size() - std::size_t(limit);
    for (std::size_t i = 0; i < drop; ++i) {
        m_layouts.remove(byUse[i].second);
        m_spinnerRows.remove(byUse[i].second);
    }
}

int ChatFeedView::measuredRowCount() const
{
    return int(m_heights.size());
}

// A rough figure: the fixed amounts stand in for table overhead and text layouts, whose real size
// is not asked for.
std::size_t ChatFeedView::approximateCacheBytes() const
{
    std::size_t bytes = std::size_t(m_heights.size()) * (sizeof(Measured) + 48);
    for (const Row& row : m_layouts)
        if (row.layout)
            bytes += sizeof(MessageRowLayout) + 2048 + row.layout->pictureBytes(); // text layouts, roughly
    bytes += m_items.size() * sizeof(Item) + m_offsets.size() * sizeof(double);
    return bytes;
}

} // namespace qelt
