#pragma once
// The people the signed-in user blocked, unblocked one by one after a confirmation,
// with the outcome in a notice. Everything shown is the block list's own state, so it
// follows blocks made elsewhere and "user:block-updated" live; each showing refreshes
// the list. As a page (no close action) it is the bare content under its pane's
// header; as a sheet it carries its title and "Готово".

#include "Account/BlockedUser.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace qelt {

struct KitColors;

class BlockListPort;
class RowPictures;
class Toast;

class BlockedUsersModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UserRole = Qt::UserRole + 1, BusyRole };
    explicit BlockedUsersModel(BlockListPort* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const BlockedUser* user(int row) const;
    // The name a row shows: "Пользователь" for an empty one, a blank one as it stands.
    static QString shownName(const QString& name);

private:
    void reload();

    QPointer<BlockListPort> m_store;
    std::vector<BlockedUser> m_users;
};

class BlockedUserDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;
    explicit BlockedUserDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where the row's "Разблокировать" lies.
    static QRect linkRect(const QRect& row);
    // The link's colour: the palette's control tint, which reads on the page where the
    // primary colour of a fill may not.
    static QColor linkColor(const KitColors& colors);
    // The spinner's turn, advanced by the view while a row is busy.
    void setPhase(int phase) { m_phase = phase; }

Q_SIGNALS:
    void unblockPressed(int row);

private:
    RowPictures* m_pictures;
    int m_phase = 0;
    // The link's colour and the colours it was made from.
    mutable std::optional<std::pair<std::pair<QRgb, QRgb>, QColor>> m_link;
};

// A screen reader reads each blocked person with «Разблокировать» inside the row.
class BlockedUsersView final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static inline const QString doneText = QStringLiteral("Готово");
    static inline const QString retryText = QStringLiteral("Повторить");

    // Without `close` no header is drawn: the pane around it has one.
    BlockedUsersView(BlockListPort* store, std::function<void()> close, QWidget* parent = nullptr);
    ~BlockedUsersView() override;

    // What is shown: 0 spinner, 1 failure, 2 empty, 3 list (tests).
    int shownState() const;
    QListView* list() const { return m_list; }
    BlockedUsersModel* model() const { return m_model; }
    QLabel* failureLabel() const { return m_failure; }
    Toast* toast() const { return m_toast; }
    QMessageBox* confirmation() const { return m_confirm; }
    // The confirmation of unblocking the row's person.
    void askUnblock(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString&) override {}
    void showRowMenu(const QString&) override {}
    void pressPart(const QString& rowId, const QString& partId) override;

    void refreshState();
    void restyle();
    void unblock(BlockedUser user);
    // Tells the outcome of an unblock this view asked for.
    void answered(const QString& userId, bool block, const std::optional<QString>& failure);

    QPointer<BlockListPort> m_store;
    // The unblocks asked here, with the names their notices tell.
    std::vector<BlockedUser> m_askedUnblocks;
    std::function<void()> m_close;
    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    BlockedUsersModel* m_model = nullptr;
    BlockedUserDelegate* m_delegate = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_confirm;
    class QTimer* m_spin = nullptr;
};

// The view as a window-modal sheet, 420 by 460; "Готово" and Escape close it.
class BlockedUsersSheet final : public QDialog {
    Q_OBJECT
public:
    BlockedUsersSheet(BlockListPort* store, QWidget* parent = nullptr);
    BlockedUsersView* view() const { return m_view; }

private:
    BlockedUsersView* m_view;
};

} // namespace qelt
