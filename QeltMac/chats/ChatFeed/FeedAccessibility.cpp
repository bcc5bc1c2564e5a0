/*
 * Makes the painted feed readable to assistive technology, which would otherwise find one widget
 * without contents. The feed itself lists its visible rows and, for a message, the controls inside
 * the bubble, both computed from the current layout. The accessible objects below hold just a
 * message id, or an id with kind and index, and look their data up again at each query, so they
 * survive relayout and scrolling. Actions travel back the same way, through
 * activateAccessibleControl() and openMenuOf(). installFeedAccessibility() has to run before the
 * feed's accessible object is first asked for, since Qt keeps the one it made.
 */
#include "ChatFeed/FeedAccessibility.h"

#include "ChatFeed/FeedContactCards.h"

#include "ChatFeed/CallRecordBubble.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/MessageAttachments.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace qelt {

// Collects the spoken parts in reading order, sender, content, time, delivery, and joins them with
// commas. A call is described by its title and detail alone, so its text and attachments are not
// read.
QString MessageRowRules::accessibleText(const MessageRowInput& input)
{
    const ChatMessage& m = input.message;
    QStringList parts;
    parts << (input.mine ? ownSender : (input.senderName.isEmpty() ? m.senderName : input.senderName));
    if (m.type == QLatin1String("call")) {
        const CallRecordLook look = CallRecordBubble::look(m, input.mine);
        parts << look.title;
        if (!look.detail.isEmpty())
            parts << look.detail;
    } else {
        // A forward mark that is present but empty counts as not forwarded.
        if (m.forwardedFrom && !m.forwardedFrom->isEmpty())
            parts << forwardedText;
        if (ReplyQuote::shows(m))
            parts << QStringLiteral("ответ на сообщение %1").arg(m.replyToSender.value_or(QString())).trimmed();
        for (const Attachment& a : m.attachments) {
            if (a.kind == QLatin1String("image")) {
                parts << QStringLiteral("фото");
            } else if (a.kind == QLatin1String("video")) {
                // Without a known duration the word would end in a space, which trimmed() removes
                // before the comma is added.
                parts << (QStringLiteral("видео ") + AttachmentRules::durationText(a.durationMs).value_or(QString())).trimmed();
            } else if (a.kind == QLatin1String("audio")) {
                parts << (QStringLiteral("голосовое сообщение ")
                          + AttachmentRules::durationText(a.durationMs).value_or(QString()))
                             .trimmed();
            } else if (const auto card = FeedContactCards::of(a, input.contactCards)) {
                parts << QStringLiteral("контакт %1").arg(card->name).trimmed();
            } else {
                parts << AttachmentRules::fileName(a);
                if (const QString size = AttachmentRules::byteCountText(a.size); !size.isEmpty())
                    parts << size;
            }
        }
        // Cut at 2000 UTF-16 units, so that one very long message doesn't make a name of unlimited
        // length.
        if (m.text && !m.text->isEmpty())
            parts << m.text->left(2000);
        if (m.editedAt)
            parts << editedText;
    }
    parts << input.timeText;
    if (input.mine && input.showsDeliveryWord)
        parts << word(input.delivery);
    // Shown for a failed message even when the delivery word is switched off; a note of blanks
    // alone is left out.
    if (input.delivery == ChatDelivery::failed && input.failureNote && !input.failureNote->trimmed().isEmpty())
        parts << *input.failureNote;
    return parts.join(QStringLiteral(", "));
}

// Lists what can be pointed at in one bubble, in the order quote, attachments, text links, video
// cards, reactions; this order is also the order of the row's accessible children. The list is
// empty for an unknown or reported message and during selection, which also blocks activation, as
// that searches the same list.
std::vector<FeedAccessibleControl> ChatFeedView::accessibleControls(const QString& messageId)
{
    std::vector<FeedAccessibleControl> controls;
    const auto idx = indexOfMessage(messageId);
    const ChatMessage* msg = message(messageId);
    if (!idx || !msg || selectionMode() || (m_options.isReported && m_options.isReported(messageId)))
        return controls;
    const MessageRowLayout* layout = layoutFor(*idx);
    if (!layout)
        return controls;
    // Layout rectangles are relative to the bubble's row; this moves them into the viewport. A row
    // at 500 in a feed scrolled to 450 starts at y 50.
    const QPointF origin(horizontalPadding, itemTop(*idx) - verticalScrollBar()->value());
    // The returned pointer leads into the vector and is good only until the next add(), which may
    // move the elements. Finish filling in one control before adding another.
    const auto add = [&](FeedAccessibleControl::Kind kind, int index, const QRectF& rect, QString name) {
        FeedAccessibleControl c;
        c.kind = kind;
        c.index = index;
        c.rect = rect.translated(origin);
        c.name = std::move(name);
        controls.push_back(c);
        return &controls.back();
    };
    // Both are needed: the rectangle to point at, and the id because activation emits it as the
    // target.
    if (layout->quoteRect() && msg->replyToId)
        add(FeedAccessibleControl::Kind::quote, 0, *layout->quoteRect(),
            QStringLiteral("Ответ на сообщение %1").arg(msg->replyToSender.value_or(QString())).trimmed())
            ->description = ReplyQuote::quotedLine(*msg);
    const auto& tiles = layout->attachments().tiles();
    const auto& rects = layout->attachmentRects();
    const int albumCount = layout->attachments().albumCount();
    // Tiles and rectangles are paired by position, while the control carries the tile's own index,
    // the attachment's place in the message.
    for (std::size_t i = 0; i < tiles.size() && i < rects.size(); ++i) {
        const AttachmentTile& t = tiles[i];
        const int index = int(t.index);
        switch (t.kind) {
        // One voice tile can give two controls with the same index, told apart by kind. That is
        // why a control is identified by kind and index together.
        case AttachmentTile::Kind::voice: {
            const VoiceTileParts parts = VoiceTileParts::of(rects[i], t.voice, t.detail, m_style);
            FeedAccessibleControl* play = add(FeedAccessibleControl::Kind::voicePlay, index, parts.play,
                                              t.voice.playback.isPlaying ? MessageRowRules::voicePauseText
                                                                         : MessageRowRules::voicePlayText);
            play->description = AttachmentRules::voiceTitle + QStringLiteral(", ") + t.detail;
            if (t.voice.playback.failed)
                play->description += QStringLiteral(", не удалось воспроизвести");
            if (parts.speed)
                add(FeedAccessibleControl::Kind::voiceSpeed, index, *parts.speed, MessageRowRules::voiceSpeedText)->value =
                    title(t.voice.playback.speed);
            break;
        }
        case AttachmentTile::Kind::photo:
        case AttachmentTile::Kind::video: {
            const QString tip = AttachmentRules::tileToolTip(t, albumCount);
            const QString kindName = t.kind == AttachmentTile::Kind::photo
                                         ? QStringLiteral("Фото")
                                         : (AttachmentRules::videoTitle + u' ' + t.detail).trimmed();
            // The tooltip, where there is one, is the better name and the kind moves to the
            // description; without it the kind becomes the name and the description stays empty,
            // so nothing is read twice.
            add(FeedAccessibleControl::Kind::attachment, index, rects[i], tip.isEmpty() ? kindName : tip)->description =
                tip.isEmpty() ? QString() : kindName;
            break;
        }
        case AttachmentTile::Kind::file:
        case AttachmentTile::Kind::contact:
        case AttachmentTile::Kind::pending: {
            // The tile comes from the layout and the attachment from the message, so the index is
            // checked before the two are combined.
            if (t.index >= msg->attachments.size())
                break;
            const Attachment& a = msg->attachments[t.index];
            // A tile without a name shows "Контакт" as its title: said once, not twice.
            QString name = t.kind == AttachmentTile::Kind::contact
                               ? (t.title == AttachmentRules::contactTitle
                                      ? t.title
                                      : (AttachmentRules::contactTitle + u' ' + t.title).trimmed())
                               : (t.kind == AttachmentTile::Kind::pending ? AttachmentRules::pendingRowTitle(a)
                                                                          : AttachmentRules::fileName(a));
            FeedAccessibleControl* c = add(FeedAccessibleControl::Kind::attachment, index, rects[i], name);
            c->description = t.kind == AttachmentTile::Kind::file ? AttachmentRules::tileToolTip(t, albumCount) : QString();
            // The detail goes before the tooltip: detail "A" and tooltip "B" give "A, B". A
            // pending tile gets no description.
            if (!t.detail.isEmpty() && t.kind != AttachmentTile::Kind::pending)
                c->description = c->description.isEmpty() ? t.detail : t.detail + QStringLiteral(", ") + c->description;
            break;
        }
        }
    }
    const QStringList& urls = layout->linkUrls();
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl url = QUrl::fromUserInput(urls[i]);
        // Other schemes are skipped, but the index stays the position in linkUrls(): if the first
        // of two links is skipped, the second still has index 1, as activation expects. Text links
        // share the rectangle of the whole text, or the bubble's if there is none.
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            add(FeedAccessibleControl::Kind::link, int(i), layout->textRect().value_or(layout->bubbleRect()), urls[i]);
    }
    const auto& cards = layout->videoCards();
    // Video cards are numbered after the text links, skipped ones included, so the numbers can't
    // collide: with 3 links, the cards get 3, 4 and so on.
    for (std::size_t i = 0; i < cards.size(); ++i)
        add(FeedAccessibleControl::Kind::link, int(urls.size() + qsizetype(i)), cards[i].second,
            cards[i].first.canonicalURL().toString())
            ->description = VideoLinks::caption;
    if (const auto chipsRect = layout->reactionsRect()) {
        const auto& chips = layout->reactionChips();
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const ReactionChip& chip = chips[i];
            // Chip frames are relative to the reactions block, so they are moved by its corner
            // here and into the viewport by add().
            const QRectF frame = chip.frame.translated(chipsRect->topLeft());
            // The overflow chip stands for reactions that have no chip of their own; it can be
            // read but not pressed.
            if (chip.overflow) {
                add(FeedAccessibleControl::Kind::moreReactions, int(i), frame,
                    QStringLiteral("Ещё реакции: %1").arg(chip.count));
                continue;
            }
            FeedAccessibleControl* c = add(FeedAccessibleControl::Kind::reaction, int(i), frame,
                                           QStringLiteral("%1 %2").arg(chip.emoji).arg(chip.count));
            c->checked = chip.mine;
            c->description = chip.mine ? QStringLiteral("Ваша реакция") : QString();
        }
    }
    return controls;
}

// Builds the control list anew and acts only if the control is still in it, so a request that
// arrives after the message changed, or after selection began, does nothing.
void ChatFeedView::activateAccessibleControl(const QString& messageId, FeedAccessibleControl::Kind kind, int index)
{
    const ChatMessage* msg = message(messageId);
    const auto idx = indexOfMessage(messageId);
    if (!msg || !idx)
        return;
    const auto controls = accessibleControls(messageId);
    const auto found = std::find_if(controls.begin(), controls.end(), [&](const FeedAccessibleControl& c) {
        return c.kind == kind && c.index == index;
    });
    if (found == controls.end())
        return;
    const MessageRowLayout* layout = layoutFor(*idx);
    switch (kind) {
    case FeedAccessibleControl::Kind::quote:
        if (msg->replyToId)
            Q_EMIT quoteActivated(messageId, *msg->replyToId);
        break;
    case FeedAccessibleControl::Kind::attachment:
    // A voice message is played through the same entry as opening any other attachment; the index
    // is the attachment's.
    case FeedAccessibleControl::Kind::voicePlay: openAttachment(messageId, index); break;
    case FeedAccessibleControl::Kind::voiceSpeed:
        if (m_options.voice)
            m_options.voice->cycleSpeed();
        break;
    case FeedAccessibleControl::Kind::link:
        if (layout) {
            // Undoes the numbering of accessibleControls(): with 3 text links, index 2 is the last
            // link and index 4 the second video card.
            const qsizetype textLinks = layout->linkUrls().size();
            if (index < textLinks)
                Q_EMIT linkActivated(QUrl::fromUserInput(layout->linkUrls()[index]));
            else if (std::size_t(index - textLinks) < layout->videoCards().size())
                Q_EMIT linkActivated(layout->videoCards()[std::size_t(index - textLinks)].first.canonicalURL());
        }
        break;
    case FeedAccessibleControl::Kind::reaction:
        if (layout && std::size_t(index) < layout->reactionChips().size())
            Q_EMIT reactionToggled(messageId, layout->reactionChips()[std::size_t(index)].emoji);
        break;
    case FeedAccessibleControl::Kind::moreReactions: break;
    }
}

void ChatFeedView::openMenuOf(const QString& messageId)
{
    const auto rect = rowRect(messageId);
    if (!rect)
        return;
    // The menu opens at the middle of the row's top edge: a row at x 16 and 400 wide gives x 216
    // in the viewport, then mapped to the screen.
    openMenu(messageId, viewport()->mapToGlobal(rect->topLeft().toPoint() + QPoint(int(rect->width() / 2), 0)));
}

namespace {

// One control of a painted bubble, found again in the feed each time it is asked.
class FeedControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The row owns its controls and ends them before itself.
    FeedControlAccessible(QAccessibleInterface* row, ChatFeedView* feed, QString messageId,
                          FeedAccessibleControl::Kind kind, int index)
        : m_row(row)
        , m_feed(feed)
        , m_id(std::move(messageId))
        , m_kind(kind)
        , m_index(index)
    {
    }
    // The guarded pointer turns null when the feed is destroyed, so an object still held by a
    // client reports itself invalid instead of reaching into a dead widget.
    bool isValid() const override { return m_feed; }
    // A painted control has no QObject behind it, so Qt can't find it by object; the row registers
    // it and keeps its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_feed ? m_feed->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto c = find();
        if (!c)
            return {};
        switch (t) {
        case QAccessible::Name: return c->name;
        case QAccessible::Description: return c->description;
        case QAccessible::Value: return c->value;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto c = find();
        return c && m_feed ? onScreen(*m_feed, c->rect) : QRect();
    }
    QAccessible::Role role() const override
    {
        switch (m_kind) {
        case FeedAccessibleControl::Kind::link: return QAccessible::Link;
        case FeedAccessibleControl::Kind::moreReactions: return QAccessible::StaticText;
        default: return QAccessible::Button;
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto c = find();
        // A control that has gone from the bubble stays as an object and is reported invisible; it
        // works again if the same kind and index return.
        if (!c) {
            s.invisible = true;
            return s;
        }
        if (m_kind == FeedAccessibleControl::Kind::reaction) {
            s.checkable = true;
            s.checked = c->checked;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action part lies at another address than the
        // object, and the caller gets an untyped pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (m_kind == FeedAccessibleControl::Kind::moreReactions || !find())
            return {};
        return {m_kind == FeedAccessibleControl::Kind::reaction ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        // actionNames() looks the control up, so this one check refuses unknown names, the
        // overflow chip and controls that are gone.
        if (m_feed && actionNames().contains(name))
            m_feed->activateAccessibleControl(m_id, m_kind, m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    std::optional<FeedAccessibleControl> find() const
    {
        if (!m_feed)
            return std::nullopt;
        // Each query rebuilds the message's control list. The match is returned as a copy, because
        // the list ends with this function.
        for (FeedAccessibleControl& c : m_feed->accessibleControls(m_id))
            if (c.kind == m_kind && c.index == m_index)
                return c;
        return std::nullopt;
    }

private:
    QAccessibleInterface* m_row;
    QPointer<ChatFeedView> m_feed;
    QString m_id;
    FeedAccessibleControl::Kind m_kind;
    int m_index;
};

// One message row: read as a whole by its name, with the bubble's controls as children
// and its menu as an action.
class FeedRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FeedRowAccessible(ChatFeedView* feed, QString id)
        : m_feed(feed)
        , m_id(std::move(id))
    {
    }
    ~FeedRowAccessible() override
    {
        // The controls point back to this row without owning it, so they must go first. Deleting
        // by id also takes them out of Qt's registry.
        for (const QAccessible::Id id : std::as_const(m_controls))
            QAccessible::deleteAccessibleInterface(id);
    }
    bool isValid() const override { return m_feed; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_feed ? m_feed->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!m_feed)
            return nullptr;
        // The point comes in screen coordinates and the controls are in viewport coordinates.
        // Where rectangles overlap, as those of several text links do, the first in the list wins.
        const QPointF local = m_feed->viewport()->mapFromGlobal(QPoint(x, y));
        for (const FeedAccessibleControl& c : controls())
            if (c.rect.contains(local))
                return controlInterface(c);
        return nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_feed.data()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto list = controls();
        if (index < 0 || std::size_t(index) >= list.size())
            return nullptr;
        // The index counts in the list as it is now, so the same number may mean another control
        // after the message changes.
        return controlInterface(list[std::size_t(index)]);
    }
    int childCount() const override { return int(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto list = controls();
        // Looks only among objects already handed out and creates none: a control without an
        // object can't be the child asked about.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (const auto it = m_controls.constFind(key(list[i])); it != m_controls.constEnd()
                && QAccessible::accessibleInterface(*it) == child)
                return int(i);
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_feed)
            return {};
        const auto row = find();
        return row ? row->text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // find() searches the rows on screen, so a message scrolled out of view has an empty
        // rectangle and, in state(), is invisible.
        const auto row = find();
        if (!row || !m_feed)
            return {};
        return onScreen(*m_feed, row->rect);
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.invisible = !find().has_value();
        // The message the arrows are on (see ChatFeedView::keyMessage).
        s.focused = m_feed && m_feed->hasFocus() && m_feed->keyMessage() == m_id;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == showMenuAction() ? MessageRowRules::hoverButtonToolTip
                                        : QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() && m_feed && find())
            m_feed->openMenuOf(m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    const QString& id() const { return m_id; }

private:
    // Kind value 1 with index 2 gives "1:2". The index alone would mix up the play and speed
    // buttons of one voice message.
    static QString key(const FeedAccessibleControl& c) { return QStringLiteral("%1:%2").arg(int(c.kind)).arg(c.index); }
    std::vector<FeedAccessibleControl> controls() const
    {
        return m_feed ? m_feed->accessibleControls(m_id) : std::vector<FeedAccessibleControl>{};
    }
    QAccessibleInterface* controlInterface(const FeedAccessibleControl& c) const
    {
        const QString k = key(c);
        // The same control gets the same object each time, which clients rely on to recognise it.
        // Objects are made on first request and stay until the row is destroyed, even if their
        // control disappears meanwhile.
        if (const auto it = m_controls.constFind(k); it != m_controls.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* control = new FeedControlAccessible(const_cast<FeedRowAccessible*>(this), m_feed, m_id, c.kind, c.index);
        m_controls.insert(k, QAccessible::registerAccessibleInterface(control));
        return control;
    }
    std::optional<FeedAccessibleRow> find() const
    {
        if (!m_feed)
            return std::nullopt;
        for (FeedAccessibleRow& row : m_feed->accessibleRows())
            if (row.messageId == m_id)
                return row;
        return std::nullopt;
    }
    QPointer<ChatFeedView> m_feed;
    QString m_id;
    // Ids rather than pointers, since Qt's registry holds the objects. Mutable because the const
    // queries create children on demand.
    mutable QHash<QString, QAccessible::Id> m_controls;
};

// The feed's messages as the rows of a painted list.
class FeedRows final : public PaintedListRows {
public:
    explicit FeedRows(ChatFeedView* feed) : m_feed(feed) {}
    std::vector<PaintedListRow> accessibleRows() const override
    {
        std::vector<PaintedListRow> rows;
        if (!m_feed)
            return rows;
        for (FeedAccessibleRow& row : m_feed->accessibleRows())
            rows.push_back({std::move(row.messageId), row.rect, std::move(row.text)});
        return rows;
    }
    // Pressing a row as a whole does nothing; what can be pressed are the controls inside it.
    void pressRow(const QString&) override {}
    void showRowMenu(const QString& id) override
    {
        if (m_feed)
            m_feed->openMenuOf(id);
    }

private:
    QPointer<ChatFeedView> m_feed;
};

class FeedAccessible : public PaintedListAccessible {
public:
    // The base is built before m_rows and gets just its address, so its constructor may store the
    // pointer but must not ask it for rows.
    explicit FeedAccessible(ChatFeedView* feed)
        : PaintedListAccessible(feed, &m_rows)
        , m_feed(feed)
        , m_rows(feed)
    {
    }
    // With no message on screen the feed says what it shows in their place.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && m_feed) {
            // Loading is asked about first, so a feed that is still loading is not announced as
            // empty.
            if (m_feed->showsLoadingState())
                return ChatFeedView::loadingText;
            if (m_feed->showsEmptyState())
                return ChatFeedView::emptyText;
        }
        return PaintedListAccessible::text(t);
    }

protected:
    // A message row holds its bubble's controls.
    QAccessibleInterface* makeRow(const QString& id) const override { return new FeedRowAccessible(m_feed, id); }

private:
    QPointer<ChatFeedView> m_feed;
    FeedRows m_rows;
};

QAccessibleInterface* feedFactory(const QString& key, QObject* object)
{
    // Qt offers the class names of an object from the most derived upwards, so subclasses of the
    // feed are served too. Null leaves the object to other factories.
    if (key == QLatin1String("qelt::ChatFeedView"))
        if (auto* feed = qobject_cast<ChatFeedView*>(object))
            return new FeedAccessible(feed);
    return nullptr;
}

} // namespace

void installFeedAccessibility()
{
    // The static's initialiser runs once, so repeated calls don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(feedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

std::vector<FeedAccessibleRow> ChatFeedView::accessibleRows()
{
    std::vector<FeedAccessibleRow> rows;
    const double scrollY = verticalScrollBar()->value();
    const double vh = viewport()->height();
    if (m_items.empty() || vh <= 0)
        return rows;
    // Starts at the item under the top edge and stops at the first one beginning below the bottom,
    // so the cost follows what is visible, not the length of the chat. With scroll 300 and height
    // 200, an item at 500 ends the loop.
    if (const auto first = itemAt(scrollY))
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
            if (m_items[i].kind != ItemKind::message)
                continue;
            const ChatMessage* m = message(m_items[i].messageId);
            if (!m || !ChatFeedViewport::isVisible(itemTop(i) - scrollY, itemTop(i) + itemHeight(i) - scrollY, vh))
                continue;
            // In viewport coordinates: a row at 280 in a feed scrolled to 300 has y -20, as its
            // top is cut off.
            rows.push_back({m->id, QRectF(horizontalPadding, itemTop(i) - scrollY, rowWidth(), itemHeight(i)),
                            MessageRowRules::accessibleText(rowInput(*m))});
        }
    return rows;
}

} // namespace qelt
