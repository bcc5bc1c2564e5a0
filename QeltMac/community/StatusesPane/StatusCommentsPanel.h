#pragma once
// The comments of the status on screen, in a column beside the viewer: the thread's
// rows painted in one scroll area (avatar, name, stamp, the text with its links, the
// delete button of the comments the user may delete), the field with its send button,
// and the toast. The thread loads, sends and deletes; the panel decides what shows and
// shows the thread's answers as toasts. What the safety centre hides stays out.

#include "Chats/ReportTarget.h"
#include "Reports/ReportKinds.h"
#include "Statuses/StatusItem.h"
#include "Statuses/StatusesSection.h"
#include "Text/TextLink.h"
#include "FeedParts/PaintedColumn.h"
#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/RowPictures.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QLabel;
class QMessageBox;
class QStackedWidget;
class QTextLayout;
class QVariantAnimation;

namespace qelt {

class GrowingTextEdit;
class IconButton;
class KitSpinner;
class SendCircle;
class StatusCommentsPanel;
class Toast;

// What the statuses views reach outside themselves, handed in by the application's wiring.
struct StatusSafetyLinks {
    // Reported content or a blocked or reported author.
    std::function<bool(ReportTargetType type, const QString& id, const std::optional<QString>& authorId)> hides;
    // Calls `changed` whenever what `hides` answers may have changed, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> onHiddenChanged;
    // Sends a complaint: nothing on success, else the text the sheet shows.
    using Submit = StatusReportSubmit;
    // The report sheet, sending through `submit` (the safety centre's when empty);
    // `closed(sent)` when it goes.
    std::function<void(const ReportTarget& target, QWidget* over, Submit submit, std::function<void(bool sent)> closed)>
        report;
    std::function<void(const QUrl& url)> openLink;

    bool isHidden(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const
    {
        return hides && hides(type, id, authorId);
    }
};

namespace StatusCommentsTexts {
inline const QString close = QStringLiteral("Закрыть");
inline const QString send = QStringLiteral("Отправить (Enter)");
inline const QString copy = QStringLiteral("Скопировать");
inline const QString confirmDelete = QStringLiteral("Удалить");
} // namespace StatusCommentsTexts

// Only these schemes leave the application from a caption or a comment.
bool isOpenableStatusLink(const QUrl& url);

enum class StatusCommentEntry { copy, report, delete_ };
// Copy always; report unless the comment is the user's own; delete when the store allows it.
std::vector<StatusCommentEntry> statusCommentEntries(bool mine, bool canDelete);

class StatusCommentList final : public PaintedColumn {
    Q_OBJECT
public:
    static constexpr double avatarSide = 32, padY = 8, deleteSide = 26;

    explicit StatusCommentList(StatusCommentsPanel& panel, QWidget* parent = nullptr);

    struct Row {
        StatusComment comment;
        bool canDelete = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    // Where a row's delete button is, in viewport coordinates; empty without one.
    QRect deleteRect(int index) const;
    // The link under a viewport point, if any.
    std::optional<QUrl> linkAt(QPoint viewportPoint) const;
    // Animated over 0.2 s so that the row lies at the bottom edge.
    void scrollToBottomOf(int index);
    // Where a row's text starts, in viewport coordinates.
    QPointF textOrigin(int index) const;
    // The part of a comment's text selected with the pointer; empty when none.
    QString selectedText() const;

protected:
    int itemCount() const override { return int(m_rows.size()); }
    double itemHeight(int index, double width) override;
    void paintItem(QPainter& painter, int index, const QRectF& rect) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Laid {
        Row row;
        double width = -1;
        double height = 0;
        double textTop = 0;
        std::shared_ptr<QTextLayout> text;
        QList<TextLink> links;
    };
    Laid& laid(int index, double width);
    // The gap between characters of a row's text nearest to a point; none outside its text
    // unless `rowId` names the row being selected in.
    std::optional<std::pair<int, int>> textHit(QPoint viewportPoint,
                                              const std::optional<QString>& rowId = std::nullopt) const;

    StatusCommentsPanel& m_panel;
    std::vector<Row> m_rows;
    std::unordered_map<QString, Laid> m_laid;
    mutable RowPictures m_pictures;
    QVariantAnimation* m_scroll = nullptr;
    PaintedTextSelection m_selection;
};

class StatusCommentsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 320;

    // The thread outlives the panel or goes first (the panel then shows nothing more).
    StatusCommentsPanel(StatusThread& store, std::optional<QString> myId, StatusSafetyLinks links,
                        std::function<void()> close, QWidget* parent = nullptr);
    ~StatusCommentsPanel() override;

    StatusThread* store() const { return m_store.data(); }
    // The store's comments in its order, without those the safety centre hides.
    std::vector<StatusComment> visibleComments() const;
    std::vector<StatusCommentEntry> entries(const StatusComment& comment) const;

    void send();
    void askDelete(const StatusComment& comment);
    void copy(const StatusComment& comment);
    void report(const StatusComment& comment);
    void run(const StatusComment& comment, StatusCommentEntry entry);
    void openLink(const QUrl& url);
    void setToast(std::optional<QString> text);

    QString draft() const;
    void setDraft(const QString& text);
    GrowingTextEdit* field() const { return m_field; }
    SendCircle* sendButton() const { return m_send; }
    IconButton* closeButton() const { return m_closeButton; }
    StatusCommentList* list() const { return m_list; }
    QStackedWidget* content() const { return m_content; }
    QLabel* emptyLabel() const { return m_empty; }
    KitSpinner* spinner() const { return m_spinner; }
    Toast* toast() const { return m_toast; }
    QMessageBox* confirm() const { return m_confirm; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    QPointer<StatusThread> m_store;
    std::optional<QString> m_myId;
    StatusSafetyLinks m_links;
    std::function<void()> m_onClose;
    IconButton* m_closeButton = nullptr;
    QStackedWidget* m_content = nullptr;
    KitSpinner* m_spinner = nullptr;
    QLabel* m_empty = nullptr;
    StatusCommentList* m_list = nullptr;
    GrowingTextEdit* m_field = nullptr;
    SendCircle* m_send = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_confirm;
    std::optional<QString> m_lastId;
    // The thread's load of this showing (0 while hidden); a later showing starts another.
    quint64 m_showing = 0;
};

} // namespace qelt
