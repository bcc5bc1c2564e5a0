#pragma once
// The discussion of one post beside the feed or a channel: a header naming the
// post's author, the post as a card, the comments as one flat painted list (a reply
// carries a quote of what it answers), and the input with its reply strip. From it
// start replying, reactions, confirmed deletion, reports, selection and forwarding
// to chats. It sees the thread through its port: what it starts returns at once and
// what came of it arrives as the port's state, toasts and sent texts.

#include "FeedParts/CommentList.h"
#include "FeedParts/FeedPostCard.h"
#include "FeedParts/FeedViewLinks.h"
#include "Feed/FeedThread.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

class QPushButton;
class QToolButton;

namespace qelt {

class CommentInput;
class Toast;

namespace CommentTexts {
inline const QString close = QStringLiteral("Закрыть");
inline const QString deleteTitle = QStringLiteral("Удалить комментарий?");
inline const QString deleteButton = QStringLiteral("Удалить");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString forward = QStringLiteral("Переслать");
inline QString selected(int count) { return QStringLiteral("Выбрано: ") + QString::number(count); }
} // namespace CommentTexts

class FeedCommentsColumn final : public QWidget {
    Q_OBJECT
public:
    FeedCommentsColumn(std::shared_ptr<FeedThread> thread, Post post, FeedViewLinks links,
                       std::function<void()> close, std::optional<QString> targetCommentID = std::nullopt,
                       QWidget* parent = nullptr);
    ~FeedCommentsColumn() override;

    FeedThread& thread() const { return *m_store; }
    const Post& post() const { return m_post; }

    // What the safety centre hides of the thread, worked out once per change of either.
    const QSet<QString>& hiddenIDs() const { return m_hidden; }
    const std::optional<QString>& highlightedCommentID() const { return m_highlighted; }
    bool initialScrollDone() const { return m_initialScrollDone; }
    const QSet<QString>& selectedComments() const { return m_selected; }
    bool isForwarding() const { return m_forwarding; }
    Toast* toast() const { return m_toast; }
    CommentList* list() const { return m_list; }
    CommentInput* input() const { return m_input; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionLabel() const { return m_selectionLabel; }
    QMessageBox* deleteAlert() const { return m_alert; }

    // The row's actions.
    void startReply(const FeedComment& comment);
    void react(const FeedComment& comment, FeedReaction reaction);
    void askToDelete(const FeedComment& comment);
    void report(const FeedComment& comment);
    void reportPost();
    void likePost();
    void copy(const FeedComment& comment);
    void copyText(const QString& text);
    // Asks for a folder and saves the post's photos and videos; the outcome is a toast.
    void savePostMedia();
    void openLink(const QUrl& url);
    void copyLink(const FeedComment& comment);
    void toggleSelection(const QString& commentId);
    void forwardOne(const FeedComment& comment);
    void forwardSelection();
    void clearSelection();
    bool canForward(const QSet<QString>& ids) const;
    std::optional<QUrl> linkOf(const FeedComment& comment) const;
    bool canDelete(const FeedComment& comment) const;
    bool mayReport(const FeedComment& comment) const;
    void setToast(std::optional<QString> text);
    // The input's send.
    void sendComment();

    void positionInitially();
    void retryLoad();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // A publication of the thread: one comment's change reaches its row alone.
    void threadChanged();
    // False when the change reaches more than its own row (a quote, the empty line).
    bool applyChange(const FeedThreadChange& change);
    CommentList::Row rowFor(const FeedComment& comment, std::optional<FeedCommentQuote> quote) const;
    // The input, the selection bar and following a sent comment; the rows stay.
    void refreshStatus();
    std::optional<FeedPostCardInput> postCard() const;
    void recomputeHidden();
    void publishSelection();

    std::shared_ptr<FeedThread> m_store;
    Post m_post;
    FeedViewLinks m_links;
    std::function<void()> m_close;
    std::optional<QString> m_target;
    QSet<QString> m_hidden;
    std::optional<QString> m_highlighted;
    bool m_initialScrollDone = false;
    QSet<QString> m_selected;
    bool m_forwarding = false;
    std::optional<QString> m_lastSent;
    std::optional<QString> m_pendingScroll;
    QLabel* m_author = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionLabel = nullptr;
    CommentList* m_list = nullptr;
    CommentInput* m_input = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace qelt
