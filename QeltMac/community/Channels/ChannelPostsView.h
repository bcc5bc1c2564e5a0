#pragma once
// A channel's posts as cards, oldest on top, painted in one scroll area as the chat
// feed is: each card the text with its links, the photos and videos, and a row with the
// reaction menu, the comment count and the time; above them "Загрузить предыдущие"
// while older posts remain. Posts added above keep the cards on screen where they are.
// Text layouts are kept per post and width. A post's text is selected with the mouse
// and copied with Ctrl+C. A pure view: presses go out as signals.

#include "Feed/Post.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/PaintedTextSelection.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class MacPostText;
class PublicPictures;
class PublicPictureTiles;

// A screen reader reads each card on screen as an item named by its text and time, its
// reactions, comments and videos as buttons inside it, and its menu.
class ChannelPostsView final : public QAbstractScrollArea, private PaintedListRows {
    Q_OBJECT
public:
    // An address the media rule resolves, none when it is unusable.
    using Resolver = std::function<std::optional<QUrl>(const QString& reference)>;

    static constexpr int kPadding = 18;
    static constexpr int kSpacing = 12;
    static constexpr int kCardPadding = 14;
    static constexpr int kInner = 10;
    static constexpr int kVideoHeight = 220;
    static constexpr int kImageHeight = 280;
    static constexpr int kLoadOlderHeight = 36;
    static constexpr int kMaxColumn = 680;

    // Pictures come from `pictures` (none leaves their tiles loading).
    ChannelPostsView(PublicPictures* pictures, Resolver resolve, QWidget* parent = nullptr);
    ~ChannelPostsView() override;

    // The posts in the order shown. With `keepPlace`, the first card on screen stays
    // where it is (older posts loaded above it).
    void setPosts(std::vector<Post> posts, bool canLoadOlder, bool keepPlace);
    const std::vector<Post>& posts() const { return m_posts; }
    void setLoadingOlder(bool loading);
    void scrollToLatest();
    // False when the post is not shown.
    bool centreOn(const QString& postId);
    PublicPictureTiles& pictureTiles() { return *m_pictures; }
    // Over a wallpaper the list paints no background of its own.
    void setSeeThrough(bool seeThrough);
    bool isSeeThrough() const { return m_seeThrough; }

    // Where things are, in content coordinates (for tests and the context menu).
    std::optional<QRect> cardRect(const QString& postId) const;
    std::optional<QRect> reactionRect(const QString& postId) const;
    std::optional<QRect> commentsRect(const QString& postId) const;
    std::vector<QRect> tileRects(const QString& postId) const;
    // The addresses of a post's videos, as its tiles play them.
    std::vector<QUrl> videos(const QString& postId) const;
    std::optional<QRect> loadOlderRect() const;
    int contentHeight() const { return m_contentHeight; }
    QPoint toViewport(QPoint content) const { return content - QPoint(0, verticalScrollBar()->value()); }
    // The post under a viewport point.
    std::optional<QString> postAt(QPoint viewportPoint) const;
    // The part of a post's text selected with the mouse (copied with Ctrl+C).
    QString selectedText() const;
    bool copySelection();

    // The label of the reaction menu: the own reaction's emoji or "♡", then the count.
    static QString reactionLabel(const Post& post);

    // The post the keys act on while the keyboard is in use in the list (reached by Tab, or a
    // key pressed in it), the last whose top shows at first: Up and Down step through the
    // posts keeping the one chosen in view (Up above the first loads the older ones), Return
    // or Space opens its comments, the menu key or Shift+F10 its menu; it is outlined in the
    // accent until a click.
    std::optional<QString> keyPost() const;

Q_SIGNALS:
    void loadOlderRequested();
    void reactionMenuRequested(const QString& postId, QPoint globalPos);
    void commentsRequested(const QString& postId);
    void videoRequested(const QUrl& url);
    void linkActivated(const QUrl& url);
    void contextMenuRequested(const QString& postId, QPoint globalPos);
    // The menu key on the keyboard's post: its menu with what the card's buttons do first.
    void keyboardMenuRequested(const QString& postId, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString& id) override;
    void pressPart(const QString& rowId, const QString& partId) override;

    struct Tile {
        QRect rect;
        QUrl url;
        bool video = false;
    };
    struct Card {
        QString id;
        QRect rect;
        QRect textRect;
        std::shared_ptr<const MacPostText> text;
        std::vector<Tile> tiles;
        QRect reaction;
        QRect comments;
        QRect time;
        QString reactionText;
        QString commentsText;
        QString timeText;
    };
    void relayout();
    std::shared_ptr<const MacPostText> postText(const Post& post, int width);
    const Card* cardAt(QPoint content) const;
    std::optional<QUrl> linkAt(const Card& card, QPoint content) const;
    void updateScrollRange();
    // Scrolled to the end, below the latest post (or all of them in view).
    bool atLatest() const;
    int indexOfCard(const QString& id) const;
    // The last card whose top shows (a tall one that fills the view otherwise), or -1.
    int lastCardOnScreen() const;
    void stepKeyPost(int step);

    PublicPictureTiles* m_pictures;
    PaintedTextSelection m_selection;
    Resolver m_resolve;
    std::vector<Post> m_posts;
    std::vector<Card> m_cards;
    bool m_canLoadOlder = false;
    bool m_seeThrough = false;
    bool m_loadingOlder = false;
    QRect m_loadOlder;
    int m_contentHeight = 0;
    QHash<QString, std::shared_ptr<const MacPostText>> m_layoutCache;
    QString m_keyPost;
    bool m_keys = false;
};

} // namespace qelt
