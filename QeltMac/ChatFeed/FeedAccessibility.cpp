/*
 * Composes the spoken name of a message row and puts the painted rows into the accessibility tree.
 * A factory registered with QAccessible wraps the feed in a list interface, whose children are the
 * rows first and the real child widgets after them. Row interfaces are created on request, cached
 * by message id and hold no row data: each query searches the feed's current rows. An interface
 * can therefore outlive its row's time on screen, and then reports itself invisible.
 */
#include "ChatFeed/FeedAccessibility.h"

#include "ChatFeed/FeedContactCards.h"

#include "ChatFeed/CallRecordBubble.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/MessageAttachments.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QScrollBar>

namespace qelt {

// Collects the parts in reading order and joins them with commas. A call contributes its title and
// detail only; other messages go through forward mark, reply, attachments, text and edit mark.
// Time closes every row, followed by the delivery word on own rows that show it.
QString MessageRowRules::accessibleText(const MessageRowInput& input)
{
    const ChatMessage& m = input.message;
    QStringList parts;
    // The name passed with the row wins over the one stored in the message, which serves only when
    // the former is empty.
    parts << (input.mine ? ownSender : (input.senderName.isEmpty() ? m.senderName : input.senderName));
    if (m.type == QLatin1String("call")) {
        const CallRecordLook look = CallRecordBubble::look(m, input.mine);
        parts << look.title;
        if (!look.detail.isEmpty())
            parts << look.detail;
    } else {
        if (m.forwardedFrom && !m.forwardedFrom->isEmpty())
            parts << forwardedText;
        // With no known sender the placeholder becomes empty, and trimming removes the space left
        // before it.
        if (ReplyQuote::shows(m))
            parts << QStringLiteral("ответ на сообщение %1").arg(m.replyToSender.value_or(QString())).trimmed();
        for (const Attachment& a : m.attachments) {
            if (a.kind == QLatin1String("image")) {
                parts << QStringLiteral("фото");
            } else if (a.kind == QLatin1String("video")) {
                // A missing duration leaves just the word, without a trailing space.
                parts << (QStringLiteral("видео ") + AttachmentRules::durationText(a.durationMs).value_or(QString())).trimmed();
            } else if (a.kind == QLatin1String("audio")) {
                parts << (QStringLiteral("голосовое сообщение ")
                          + AttachmentRules::durationText(a.durationMs).value_or(QString()))
                             .trimmed();
            } else if (const auto card = FeedContactCards::of(a)) {
                parts << QStringLiteral("контакт %1").arg(card->name).trimmed();
            } else {
                // A vCard whose card has not been read yet also lands here and is named by its
                // file.
                parts << AttachmentRules::fileName(a);
                if (a.size)
                    parts << AttachmentRules::sizeText(*a.size);
            }
        }
        // The cut at 2000 UTF-16 units bounds the length of the name for very long messages.
        if (m.text && !m.text->isEmpty())
            parts << m.text->left(2000);
        if (m.editedAt)
            parts << editedText;
    }
    parts << input.timeText;
    if (input.mine && input.showsDeliveryWord)
        parts << word(input.delivery);
    return parts.join(QStringLiteral(", "));
}

namespace {

// One painted row as a list item. It keeps the message id and not an index, because positions
// shift as the rows on screen change.
class FeedRowAccessible : public QAccessibleInterface {
public:
    FeedRowAccessible(ChatFeedView* feed, QString id)
        : m_feed(feed)
        , m_id(std::move(id))
    {
    }
    bool isValid() const override { return m_feed; }
    // There is no QObject behind a painted row, so the list has to register and cache this
    // interface itself.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_feed ? m_feed->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_feed.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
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
        const auto row = find();
        if (!row || !m_feed)
            return {};
        // Rounds outwards to whole pixels: a row at (0.5, 10.2) sized 100×20 becomes (0, 10) sized
        // 101×21. The position then goes from viewport to screen coordinates, which QAccessible
        // expects.
        const QRect local = row->rect.toAlignedRect();
        return QRect(m_feed->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.invisible = !find().has_value();
        return s;
    }
    const QString& id() const { return m_id; }

private:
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
};

class FeedAccessible : public QAccessibleWidget {
public:
    explicit FeedAccessible(ChatFeedView* feed)
        : QAccessibleWidget(feed, QAccessible::List)
        , m_feed(feed)
    {
    }
    // Registered interfaces belong to QAccessible's cache and would stay there after the list is
    // gone, so they are deleted by id here.
    ~FeedAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(rows().size()) + QAccessibleWidget::childCount(); }
    // Rows take the first indices. With three rows and two child widgets, 0 to 2 are rows and 3 is
    // the widget at base index 0. indexOfChild applies the same offset in reverse, so the two must
    // change together.
    QAccessibleInterface* child(int index) const override
    {
        const auto list = rows();
        if (index < 0)
            return nullptr;
        if (std::size_t(index) >= list.size())
            return QAccessibleWidget::child(index - int(list.size()));
        return rowInterface(list[std::size_t(index)].messageId);
    }
    // Searches only interfaces already made and creates none. A result of -1 from the base class
    // must pass through without the offset, or it would look like a valid index.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto list = rows();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (const auto it = m_rows.constFind(list[i].messageId);
                it != m_rows.constEnd() && QAccessible::accessibleInterface(*it) == child)
                return int(i);
        const int base = QAccessibleWidget::indexOfChild(child);
        return base < 0 ? -1 : base + int(list.size());
    }
    // The point comes in screen coordinates while row rectangles are relative to the viewport.
    // Rows are tried before child widgets.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (m_feed) {
            const QPoint local = m_feed->viewport()->mapFromGlobal(QPoint(x, y));
            for (const FeedAccessibleRow& row : rows())
                if (row.rect.contains(local))
                    return rowInterface(row.messageId);
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    std::vector<FeedAccessibleRow> rows() const
    {
        return m_feed ? m_feed->accessibleRows() : std::vector<FeedAccessibleRow>{};
    }
    QAccessibleInterface* rowInterface(const QString& id) const
    {
        if (const auto it = m_rows.constFind(id); it != m_rows.constEnd())
            return QAccessible::accessibleInterface(*it);
        // Rows that left the screen keep their interface while the feed lives; the set
        // stays small as only rows on screen are ever asked for.
        auto* row = new FeedRowAccessible(m_feed, id);
        // Registration yields the id that the cache stores, so later requests for this message
        // return the same object.
        const QAccessible::Id registered = QAccessible::registerAccessibleInterface(row);
        m_rows.insert(id, registered);
        return row;
    }
    QPointer<ChatFeedView> m_feed;
    // Mutable because the const child queries fill it on demand.
    mutable QHash<QString, QAccessible::Id> m_rows;
};

// QAccessible offers the class name as the key; returning null leaves the object to other
// factories.
QAccessibleInterface* feedFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("qelt::ChatFeedView"))
        if (auto* feed = qobject_cast<ChatFeedView*>(object))
            return new FeedAccessible(feed);
    return nullptr;
}

} // namespace

void installFeedAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(feedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace qelt
