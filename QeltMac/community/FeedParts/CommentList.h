#pragma once
// The comments column's list, painted in one scroll area: the post's card first, then
// one row per shown comment (its avatar, name, the quote of what it answers, the text
// with links, the age, «Ответить» and the reactions chip), or the state of the thread.
// Rows are laid out once per comment value and width.

#include "Feed/FeedInteraction.h"
#include "FeedParts/FeedPostCard.h"
#include "FeedParts/PaintedColumn.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QStaticText>

#include <limits>
#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace qelt {

class FeedCommentsColumn;

enum class CommentEntry { copy, reply, select, forward, copyLink, delete_, report };
QString title(CommentEntry entry);
struct CommentEntryFacts {
    bool hasLink = false;
    bool canDelete = false;
    bool mayReport = false;
};
std::vector<CommentEntry> commentEntries(const CommentEntryFacts& facts);
// The chip: the viewer's reaction's emoji, or "♡", a space and the count.
QString reactionChipText(const FeedComment& comment);

namespace CommentRowTexts {
inline const QString reply = QStringLiteral("Ответить");
inline const QString retry = QStringLiteral("Повторить");
} // namespace CommentRowTexts

class CommentRowLayout {
public:
    static constexpr double avatarSide = 32, padY = 8;
    enum class Part { none, check, reply, reactions, link, body };
    struct Input {
        FeedComment comment;
        std::optional<FeedCommentQuote> quote;
        bool selectionMode = false;
        bool selected = false;
        bool highlighted = false;
        friend bool operator==(const Input&, const Input&) = default;
    };
    CommentRowLayout(Input input, double width);
    const Input& input() const { return m_input; }
    double height() const { return m_height; }
    QRectF checkRect() const { return m_check; }
    QRectF quoteRect() const { return m_quote; }
    QRectF replyRect() const { return m_reply; }
    QRectF reactionsRect() const { return m_reactions; }
    QRectF textRect() const { return m_textRect; }
    QRectF nameRect() const { return m_name; }
    std::pair<Part, QUrl> hit(QPointF point) const;
    void paint(QPainter& painter, QPointF origin, const KitColors& colors, const FeedPostCardLayout::ImageFor& image,
               Date now) const;

private:
    Input m_input;
    double m_width = 0, m_height = 0;
    // What every paint draws again, laid out once: the fonts, the name's lines, the
    // reply and reaction captions, and the time for the minute it was made in.
    QFont m_nameFont, m_captionFont, m_bodyFont, m_quoteNameFont;
    std::vector<QStaticText> m_nameLines;
    QStaticText m_replyText, m_chipText;
    mutable QStaticText m_timeText;
    // The avatar without a photo, drawn once for the colours and screen it was made for.
    mutable QImage m_disc;
    mutable std::optional<KitColors> m_discColors;
    mutable qint64 m_timeMinute = std::numeric_limits<qint64>::min();
    QRectF m_check, m_avatar, m_name, m_quote, m_textRect, m_footer, m_reply, m_reactions;
    QStringList m_quoteNameLines, m_quoteLines;
    std::shared_ptr<QTextLayout> m_text;
    QList<TextLink> m_links;
};

// A screen reader reads the post's card and each comment on screen as items, their buttons
// («Нравится», «Ответить», the reactions, the selection mark) inside them, and their menus.
class CommentList final : public PaintedColumn, private PaintedListRows {
    Q_OBJECT
public:
    enum class Kind { post, empty, loading, failed, comment };
    struct Row {
        Kind kind = Kind::comment;
        CommentRowLayout::Input comment;
        QString message;
    };
    explicit CommentList(FeedCommentsColumn& column, QWidget* parent = nullptr);

    void setRows(std::optional<FeedPostCardInput> post, std::vector<Row> rows);
    // Only the post's card changed.
    void setPost(std::optional<FeedPostCardInput> post);
    // One comment's row added, changed or taken away: the other rows keep their layouts
    // and are not compared again.
    void insertRow(int row, Row value);
    void replaceRow(int row, Row value);
    void removeRow(int row);
    const std::vector<Row>& rows() const { return m_rows; }
    const std::optional<FeedPostCardInput>& post() const { return m_post; }
    int rowOf(const QString& commentId) const;
    // The list index of a comment's row, or -1.
    int indexOf(const QString& commentId) const;
    const CommentRowLayout* layoutOf(const QString& commentId) const;
    const FeedPostCardLayout* postLayout() const { return m_postLayout.get(); }
    bool scrollTo(const QString& commentId, Anchor anchor, bool animated);
    std::unique_ptr<QMenu> contextMenu(const QString& commentId);
    std::unique_ptr<QMenu> reactionsMenu();
    int layoutsMade() const { return m_layoutsMade; }

    // The row the keys act on while the keyboard is in use in the list (reached by Tab, or a
    // key pressed in it): the post's card ("post") or a comment's id. Up and Down step through
    // them keeping the one chosen in view, the menu key or Shift+F10 opens its menu; it is
    // outlined in the accent until a click.
    std::optional<QString> keyRow() const;

protected:
    int itemCount() const override;
    double itemHeight(int index, double width) override;
    void paintItem(QPainter& painter, int index, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString& id) override;
    void pressPart(const QString& rowId, const QString& partId) override;

    QImage image(const QUrl& url);
    const FeedComment* commentAt(int index) const;
    void runEntry(const FeedComment& comment, CommentEntry entry);
    void runPostEntry(FeedCardEntry entry);
    // The id of the row at a list index that the keys can be on (the post's card, a
    // comment), else empty; and the list index of such a row, or -1.
    QString keyRowAt(int index) const;
    int keyIndexOf(const QString& id) const;
    void stepKeyRow(int step);

    FeedCommentsColumn& m_column;
    std::optional<FeedPostCardInput> m_post;
    std::shared_ptr<FeedPostCardLayout> m_postLayout;
    double m_postWidth = -1;
    bool m_postChanged = false;
    std::vector<Row> m_rows;
    struct Cached {
        std::shared_ptr<CommentRowLayout> layout;
        double width = -1;
    };
    // Node-based, so the row pointers below stay valid while entries are added.
    std::unordered_map<QString, Cached> m_layouts;
    // Each row's entry of m_layouts, while valid for it; null: to lay out.
    std::vector<Cached*> m_rowLayouts;
    QSet<QUrl> m_loading;
    int m_layoutsMade = 0;
    QVariantAnimation* m_scroll = nullptr;
    QString m_keyRow;
    bool m_keys = false;
};

} // namespace qelt
