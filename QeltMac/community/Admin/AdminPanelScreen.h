#pragma once
// "Админ-панель": the server's figures and its accounts, searched by name or login, each
// with a menu (its "⋯" button and its context menu) to write to the person, open the
// person's card, grant or remove the administrator's rights and block or unblock; taking
// rights away and blocking are asked first. The accounts are one painted list.

#include "Admin/AdminPorts.h"
#include "Admin/AdminShared.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/RowPictures.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QTimer;

namespace qelt {

class SearchField;

class DirectChatPort;
class IconButton;
class PaneNavigator;
class Toast;

// What an account's row offers, in its menus' order.
struct AdminUserRow {
    enum class Action { toggleAdmin, toggleActive, write, profile };
    static constexpr int avatarRadius = 16;
    static constexpr int actionsSide = 30;
    // The menu's entries, none standing for the divider: no "Написать" on one's own row.
    static std::vector<std::optional<Action>> items(bool isMe);
    static QString title(Action action, const AdminUser& user);
    // The name line: the full name, or "@" and the login without one.
    static QString displayName(const AdminUser& user);
    // Where the "⋯" button sits in a row's rectangle.
    static QRect actionsRect(const QRect& row);
    // The "⋯" button's tooltip.
    static inline const QString actionsHelp = QStringLiteral("Действия");
    // The items stand 12 apart, with at least 6 more between the texts and what follows them.
    static constexpr int gap = 12;
    static constexpr int minSpace = 6;
    struct Places {
        QRectF badge; // empty without the "admin" badge
        int textRight = 0;
    };
    static Places places(const QRect& row, bool isAdmin);
};

class AdminUsersModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AdminUsersModel(AdminConsolePort& console, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const AdminUser* user(int row) const;
    bool isBusy(int row) const;
    // The signed-in administrator's own account: its row has no "Написать".
    bool isMe(int row) const;
    void setMe(std::function<std::optional<QString>()> me) { m_me = std::move(me); }

private:
    AdminConsolePort& m_console;
    std::function<std::optional<QString>()> m_me;
};

class AdminUserDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int minRowHeight = 44;
    // The list stands in by this much; the hover's fill reaches out over it.
    static constexpr int inset = 12;
    // A divider starts this far past the inset, under the names.
    static constexpr int dividerInset = 56;
    explicit AdminUserDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static int rowHeight();
    RowPictures& pictures() { return m_pictures; }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Busy rows' spinners turn while `spinning`; each step asks for a repaint.
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spin.isTurning(); }
    int spinStep() const { return m_spin.step(); }

Q_SIGNALS:
    // A click on the row's "⋯" button.
    void actionsPressed(int row);
    void spun();

private:
    RowPictures m_pictures;
    SpinnerSteps m_spin;
};

// The six figures as tiles, in as many columns of at least 150 as the width holds.
class AdminStatTiles final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumn = 150;
    static constexpr int kGap = 12;
    explicit AdminStatTiles(QWidget* parent = nullptr);
    static int columns(int width);
    // The value labels, in the figures' order.
    std::vector<QLabel*> values() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Shrinks a value or a label that does not fit its tile.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tile final : public QWidget {
    public:
        Tile(const QString& label, QWidget* parent);
        QLabel* value = nullptr;
        QLabel* caption = nullptr;

    protected:
        void paintEvent(QPaintEvent* event) override;
    };
    int tileHeight() const;
    void restyle();
    std::vector<Tile*> m_tiles;
};

// The heritage photo's upload: a capsule with the upload symbol before its title; while an
// upload runs a spinner stands in the symbol's place and the title stays.
class AdminHeritageButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 34;
    static constexpr int kPadding = 16;
    static constexpr int kGap = 8;
    explicit AdminHeritageButton(QWidget* parent = nullptr);
    void setUploading(bool uploading);
    bool isUploading() const { return m_spinTimer != 0; }
    // Where the symbol or the spinner stands.
    QRect markRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_spinTimer = 0;
    int m_spinStep = 0;
};

class AdminPanelScreen final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static constexpr int searchPauseMs = 350;

    struct Links {
        // The signed-in user's id; none while nobody is.
        std::function<std::optional<QString>()> me;
        AdminPeopleLinks people;
    };

    // The storage page it opens shares the console.
    AdminPanelScreen(std::shared_ptr<AdminConsolePort> console, PaneNavigator* navigator, QWidget* parent = nullptr);
    AdminPanelScreen(std::shared_ptr<AdminConsolePort> console, Links links, PaneNavigator* navigator,
                     QWidget* parent = nullptr);
    ~AdminPanelScreen() override;

    AdminConsolePort& console() const { return *m_console; }
    QLineEdit* search() const { return m_search; }
    QListView* users() const { return m_users; }
    // What stands in the list's place while it loads, and the reason when it could not.
    QWidget* usersSpinner() const { return m_usersSpinner; }
    QLabel* usersNote() const { return m_usersNote; }
    AdminUsersModel* model() const { return m_model; }
    QLabel* statsLabel(int tile) const;
    AdminStatTiles* statTiles() const { return m_statTiles; }
    Toast* toast() const { return m_toast; }
    QMessageBox* dialog() const { return m_dialog; }
    QTimer* searchTimer() const { return m_searchTimer; }
    // Asks before a toggle of the row's account.
    void confirm(const AdminUser& user, bool admin);
    // What a row's menu item does: a toggle that takes away asks first, the others run at once.
    void act(const AdminUser& user, AdminUserRow::Action action);
    // The row's menu; empty while its account is busy.
    std::unique_ptr<QMenu> rowMenu(int row);
    IconButton* refreshButton() const { return m_refresh; }
    QPushButton* heritageButton() const { return m_heritageButton; }
    QLabel* heritagePicture() const { return m_heritagePicture; }
    // The upload button: the picture chosen, prepared, uploaded and its file removed.
    void replaceHeritage();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // To a reader each account is one item holding its "Действия" button, gone while busy.
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString&) override {}
    void pressPart(const QString& rowId, const QString& partId) override;
    void showRowMenu(const QString& id) override;
    int rowOf(const QString& id) const;
    void refreshStats();
    void refreshUsers();
    void fitUsers();
    void refreshHeritage();
    void restyle();
    void showMenu(const QModelIndex& index, const QPoint& at);
    void toggle(const AdminUser& user, bool admin);

    std::shared_ptr<AdminConsolePort> m_console;
    Links m_links;
    DirectChatPort* m_chats = nullptr;
    QPointer<PaneNavigator> m_navigator;
    IconButton* m_refresh = nullptr;
    QLabel* m_heritagePicture = nullptr;
    QLabel* m_heritageTitle = nullptr;
    QLabel* m_usersTitle = nullptr;
    QWidget* m_statsSpinner = nullptr;
    AdminStatTiles* m_statTiles = nullptr;
    SearchField* m_searchField = nullptr;
    QPushButton* m_heritageButton = nullptr;
    std::optional<QString> m_heritageShown;
    std::vector<QLabel*> m_tiles;
    QLabel* m_statsNote = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchTimer = nullptr;
    bool m_shownBefore = false;
    QListView* m_users = nullptr;
    QWidget* m_usersCard = nullptr;
    QWidget* m_usersSpinner = nullptr;
    QLabel* m_usersNote = nullptr;
    AdminUsersModel* m_model = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_dialog;
};

} // namespace qelt
