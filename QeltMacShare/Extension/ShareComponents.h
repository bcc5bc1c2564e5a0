#pragma once
// The small pieces of the share window: its accent colour, the chat rows with their
// round avatars and selection marks, and the thumbnail of the shared items.

#include "Chats/ChatSummary.h"
#include "Share/ShareMediaPreparing.h"

#include <QtCore/QAbstractListModel>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class KitImageSource;
class KitSpinner;

// The palette's tint for the light or the dark look.
QColor shareAccent(bool dark);

struct ShareChatAvatar {
    // The first letters (whole graphemes) of the first two words split at spaces, upper-cased.
    static QString initials(const QString& title);
};

// The rows of the chat list, top to bottom.
struct ShareListRow {
    enum class Kind { problem, copying, heading, chat, empty };
    Kind kind = Kind::chat;
    QString text; // the line, the heading or the chat's title
    std::optional<ChatSummary> chat;
    bool selected = false;
};

// The head rows (problems, the copying line) change apart from the chats below them, and
// a choice changes only its row: a thousand chats are laid out again only when they change.
class ShareListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setHead(std::vector<ShareListRow> head);
    // The rows below the head.
    void setBody(std::vector<ShareListRow> body);
    // Marks the chat rows of these chats chosen, and only them.
    void setSelected(const QStringList& chatIds);
    const std::vector<ShareListRow>& rows() const { return m_rows; }
    int headSize() const { return m_head; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ShareListRow> m_rows;
    int m_head = 0;
};

class ShareChatRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 54;
    static constexpr int avatarSide = 40;
    // The selection mark's symbol size, in points.
    static constexpr double markPoints = 20;
    // Blank above the first row and below the last; it scrolls with the rows.
    static constexpr int listPadding = 6;
    // The part of a row's rect its drawing takes, without the list's padding.
    static QRect content(const QRect& rect, int row, int count);
    // `images` loads avatars of visible rows; none: initials and group marks only.
    ShareChatRowDelegate(KitImageSource* images, std::function<bool()> dark, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    // An avatar arrived: the view repaints.
    void imageArrived();

private:
    QSize rowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintChat(QPainter& p, const QRect& r, const ShareListRow& row, bool hover) const;
    KitImageSource* m_images;
    std::function<bool()> m_dark;
};

// 44 x 44: a spinner while copying, else the first item's picture (a video's first
// frame with a play mark) or a placeholder, and a count badge for two items or more.
class ShareThumbnail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 44;
    explicit ShareThumbnail(std::function<bool()> dark, QWidget* parent = nullptr);
    ~ShareThumbnail() override;
    void show(const std::vector<ShareIncoming>& items, bool copying);
    const QImage& image() const { return m_image; }
    // "Файл", "Фото", "Текст" or the empty text while a picture or the spinner shows.
    QString placeholderName() const;
    std::optional<int> badge() const;
    bool isSpinning() const;
    QSize sizeHint() const override { return {side, side}; }
    // Where a count badge of this size stands: over the square's bottom-right corner, 2 inside it.
    static QRectF badgeFrame(const QSizeF& badge);

    // Off the main thread: a picture's thumbnail or a video's first frame, 160 pixels at most.
    static QImage loadThumbnail(const std::optional<ShareIncoming>& item);

Q_SIGNALS:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    // The placeholder's word, or "Фото" over a picture, and the count when there is one.
    void nameForReaders();
    std::function<bool()> m_dark;
    std::vector<ShareIncoming> m_items;
    bool m_copying = false;
    QImage m_image;
    std::optional<QString> m_loading; // the first item's url the running load is for
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    KitSpinner* m_spinner;
};

} // namespace qelt
