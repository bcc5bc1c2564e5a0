#pragma once
// The rows of the statuses pane's list: the user's own row first, then the people. The
// people are one QListView over a row model, painted by a delegate (a network's worth of
// rows, no widget each); the own row and the feed's state under it are two widgets the
// list carries in the rows kept for them, so they scroll with the people. A row is highlighted while it is the viewer's
// current group or under the pointer (selection wins), and runs its action when clicked
// inside its 6-pt margins. The stamps age at local midnight.

#include "StatusesPane/StatusRingAvatar.h"
#include "Values/Date.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class IconButton;

// One person's row: the author, the name the user knows them by, the statuses' count,
// how many are unseen, and the latest status's time. The list also holds the titles of
// its sections, the toggle of the viewed people and the paging footer, and the places of
// the own row and of the feed's state (failed, loading, empty).
struct StatusRow {
    enum class Kind { person, section, viewedToggle, footer, own, state };
    Kind kind = Kind::person;
    // A viewed person's row, inset inside the viewed people's fold.
    bool nested = false;
    // A section's title, or the toggle's.
    QString title;
    // The toggle's state; the footer's spinner.
    bool expanded = false;
    bool loading = false;
    QString authorId;
    QString name;
    std::optional<QString> avatarUrl;
    QString firstName;
    QString lastName;
    int segments = 0;
    int unseen = 0;
    std::optional<Date> latest;
    friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

namespace StatusRowText {
// "14:05", "Вчера", a date: the latest status's stamp now; empty without one.
QString stamp(const std::optional<Date>& latest, Date now, const QTimeZone& timeZone);
// "3 статуса · 14:05 · просмотров: 12".
QString ownSubtitle(int count, const std::optional<Date>& latest, qint64 views, Date now, const QTimeZone& timeZone);
// "Исчезнет через 24 часа"; empty while the lifetime is not known.
QString ownHint(const QString& lifetimeLabel);
} // namespace StatusRowText

class StatusRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, SelectedRole };

    explicit StatusRowModel(QObject* parent = nullptr);

    void setRows(std::vector<StatusRow> rows);
    // The author of the viewer's current group; none while the viewer holds none.
    void setSelectedAuthor(std::optional<QString> authorId);
    const std::vector<StatusRow>& rows() const { return m_rows; }
    const std::optional<QString>& selectedAuthor() const { return m_selected; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<StatusRow> m_rows;
    std::optional<QString> m_selected;
};

class StatusListRow final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double inset = 6;
    static constexpr double radius = 22;
    // The viewed people's fold is inset this much on each side.
    static constexpr double foldInset = 14;

    explicit StatusListRow(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The clock the stamps are read at (tests).
    void setClock(std::function<Date()> now) { m_now = std::move(now); }
    RowPictures& pictures() { return m_pictures; }
    StatusRingPainter& ring() { return m_ring; }
    // The height the own row's or the state's widget takes at a width.
    std::function<int(StatusRow::Kind kind, int width)> embedHeight;

private:
    void paintOther(QPainter& painter, const QStyleOptionViewItem& option, const StatusRow& row, bool hovered,
                    const KitColors& colors) const;

    std::function<Date()> m_now;
    mutable StatusRingPainter m_ring;
    mutable RowPictures m_pictures;
};

// To assistive technology the list is its painted rows on screen, then its viewport with
// the own row and the feed's state in it.
class StatusRowList final : public QListView, private PaintedListRows {
    Q_OBJECT
public:
    explicit StatusRowList(StatusRowModel* model, QWidget* parent = nullptr);

    StatusListRow& delegate() const { return *m_delegate; }
    StatusRowModel& rows() const { return *m_model; }
    // The widgets shown in the own row's and the state's rows; the list takes them.
    void setEmbeds(QWidget* own, QWidget* state);
    // Their heights changed: the rows are laid out again.
    void embedsChanged();

Q_SIGNALS:
    // "Смотреть" or a click: the viewer opens at the person's group.
    void viewRequested(const QString& authorId);
    // "Карточка человека".
    void cardRequested(const QString& authorId);
    // The viewed people's toggle was clicked.
    void viewedToggled();
    // The paging footer came into view.
    void footerShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString& id) override;
    void placeEmbeds();
    std::optional<QString> authorAt(const QPoint& point) const;
    void checkFooter();
    void showMenu(const QModelIndex& index, const QPoint& globalPos);
    void scheduleMidnight();

    StatusRowModel* m_model;
    StatusListRow* m_delegate;
    QPersistentModelIndex m_pressed;
    QTimer m_midnight;
    int m_rowsBefore = 0;
    QWidget* m_own = nullptr;
    QWidget* m_state = nullptr;
};

// The user's own row: ring and avatar with the add badge, the title and the subtitle, and
// the "plus.circle" button, which publishes without reaching the row.
class StatusOwnRow final : public QWidget {
    Q_OBJECT
public:
    struct Own {
        QString authorId;
        int count = 0;
        qint64 views = 0;
        std::optional<Date> latest;
        friend bool operator==(const Own&, const Own&) = default;
    };

    explicit StatusOwnRow(QWidget* parent = nullptr);

    // The signed-in user's picture and names (empty while signed out), the own group if any,
    // and the server's status lifetime label.
    void setState(UserAvatarInput user, std::optional<Own> own, QString lifetimeLabel);
    void setSelected(bool selected);
    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    QString title() const { return m_title->text(); }
    QLabel* titleLabel() const { return m_title; }
    QString subtitle() const;
    QLabel* subtitleLabel() const { return m_subtitle; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }
    StatusRingAvatar* avatar() const { return m_avatar; }
    IconButton* publishButton() const { return m_publish; }

Q_SIGNALS:
    void viewRequested(const QString& authorId);
    // The publish sheet in file mode, no file chosen.
    void publishRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void activate();
    void refreshTexts();

    std::function<Date()> m_now;
    std::optional<Own> m_own;
    QString m_lifetime;
    bool m_selected = false;
    bool m_hover = false;
    StatusRingAvatar* m_avatar;
    QLabel* m_title;
    ElidedLabel* m_subtitle;
    IconButton* m_publish;
};

} // namespace qelt

Q_DECLARE_METATYPE(qelt::StatusRow)
