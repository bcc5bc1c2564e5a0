#pragma once
// The feed's posts as cards in one painted scroll area: a column of at most 680
// centred, each card laid out once per post value and width, a small spinner row
// while a next page loads, and a call for the next page whenever the last card comes
// on screen. A post's text is selected with the mouse and copied with Ctrl+C. Clicks
// and menus go to the owner's actions.

#include "FeedParts/FeedPostCard.h"
#include "FeedParts/MacPublicImage.h"
#include "FeedParts/PaintedColumn.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/PaintedTextSelection.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class FeedPostList final : public PaintedColumn, public PaintedListRows {
    Q_OBJECT
public:
    static constexpr double maxWidth = 680;
    struct Actions {
        std::function<void(const QString& postId)> like;
        std::function<void(const QString& postId, FeedReaction reaction)> react;
        std::function<void(const QString& postId)> comments;
        std::function<void(const QString& postId)> author;
        std::function<void(const QString& postId, FeedCardEntry entry)> entry;
        std::function<void(const QUrl& url)> openLink;
        std::function<void(const QString& postId, int photoIndex)> openPhoto;
        // The last card came on screen.
        std::function<void()> reachedLast;
    };
    explicit FeedPostList(Actions actions, QWidget* parent = nullptr);

    // Where the collage's pictures come from; none leaves their tiles loading.
    void setPictures(PublicPictures* pictures);
    PublicPictureTiles& pictureTiles() { return *m_pictures; }

    // Only the cards whose input changed are laid out again.
    void setCards(std::vector<FeedPostCardInput> cards);
    void setLoadingMore(bool loading);
    bool isLoadingMore() const { return m_loadingMore; }
    const std::vector<FeedPostCardInput>& cards() const { return m_cards; }
    // The card of a post as laid out now; null when it is not in the list.
    const FeedPostCardLayout* layoutOf(const QString& postId) const;
    QRectF cardRect(const QString& postId) const;
    int layoutsMade() const { return m_layoutsMade; }

    // The menus, built from their tables (the tests trigger their actions).
    std::unique_ptr<QMenu> contextMenu(const QString& postId);
    std::unique_ptr<QMenu> actionsMenu(const QString& postId);
    std::unique_ptr<QMenu> reactionsMenu(const QString& postId);
    // The menu the menu key opens: what a click finds on the card (the like, its reactions,
    // the author's card) before the context menu's entries.
    std::unique_ptr<QMenu> keyboardMenu(const QString& postId);

    // The post the keys act on while the keyboard is in use in the list (reached by Tab,
    // or a key pressed in it): Up and Down step through the posts keeping the one chosen in
    // view, Return or Space opens its comments, the menu key or Shift+F10 its menu; it is
    // outlined in the accent until a click.
    std::optional<QString> keyPost() const;

    // The part of a post's text selected with the mouse (copied with Ctrl+C).
    QString selectedText() const;
    bool copySelection();

    // The cards on screen as a screen reader reads them; pressing one opens its comments.
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& postId) override;
    void showRowMenu(const QString& postId) override;
    void pressPart(const QString& postId, const QString& partId) override;

protected:
    int itemCount() const override;
    double itemHeight(int index, double width) override;
    void paintItem(QPainter& painter, int index, const QRectF& rect) override;
    void shown(int first, int last) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Cached {
        std::shared_ptr<FeedPostCardLayout> layout;
        double width = -1;
        // The post's layout before its card changed, for its text.
        std::shared_ptr<FeedPostCardLayout> previous;
    };
    int indexOf(const QString& postId) const;
    QImage image(const QUrl& url);
    void runMenu(QMenu& menu, const QPoint& globalPos, const QString& postId, bool reactions);
    void restartClock();
    int firstPostOnScreen() const;
    void stepKeyPost(int step);
    void openKeyboardMenu(const QString& postId);

    Actions m_actions;
    std::vector<FeedPostCardInput> m_cards;
    QHash<QString, Cached> m_layouts;
    bool m_loadingMore = false;
    int m_layoutsMade = 0;
    QString m_pressedId;
    FeedPostCardLayout::Part m_pressedPart = FeedPostCardLayout::Part::none;
    QSet<QUrl> m_loading;
    PublicPictureTiles* m_pictures = nullptr;
    PaintedTextSelection m_selection;
    bool m_lastShown = false;
    QString m_lastShownId;
    // Redraws the ages when the earliest of them changes.
    QTimer m_clock;
    QString m_keyPost;
    bool m_keys = false;
};

} // namespace qelt
