#pragma once
// "Админ-панель": the server's figures and its accounts, searched by name or login, each
// with a menu to grant or remove the administrator's rights and to block or unblock,
// asked for first. The accounts are one painted list.

#include "SafetyStores/AdminConsole.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <QCoro/QCoroTask>

#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

namespace qelt {

class PaneNavigator;
class Toast;

class AdminUsersModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AdminUsersModel(AdminStore& store, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const AdminUser* user(int row) const;
    bool isBusy(int row) const;

private:
    AdminStore& m_store;
};

class AdminUserDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class AdminPanelScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchPauseMs = 350;

    struct Links {
        // The open panel for one picture, prepared as a JPEG of at most `maxSide` in a
        // private file; none when cancelled; throws when it cannot be prepared.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* over, int maxSide)> pickImage;
        // The prepared file is removed once its upload has ended.
        std::function<void(QString path)> removeFile;
    };
    static constexpr int heritageMaxSide = 2000;

    AdminPanelScreen(std::shared_ptr<AdminStore> store, PaneNavigator* navigator, QWidget* parent = nullptr);
    AdminPanelScreen(std::shared_ptr<AdminStore> store, Links links, PaneNavigator* navigator,
                     QWidget* parent = nullptr);
    ~AdminPanelScreen() override;

    AdminStore& store() const { return *m_store; }
    QLineEdit* search() const { return m_search; }
    QListView* users() const { return m_users; }
    AdminUsersModel* model() const { return m_model; }
    QLabel* statsLabel(int tile) const;
    Toast* toast() const { return m_toast; }
    QMessageBox* dialog() const { return m_dialog; }
    QTimer* searchTimer() const { return m_searchTimer; }
    // Asks before a toggle of the row's account.
    void confirm(const AdminUser& user, bool admin);
    QPushButton* heritageButton() const { return m_heritageButton; }
    QLabel* heritagePicture() const { return m_heritagePicture; }
    // The upload button: the picture chosen, prepared, uploaded and its file removed.
    void replaceHeritage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshStats();
    void refreshHeritage();
    void showMenu(const QModelIndex& index, const QPoint& at);

    std::shared_ptr<AdminStore> m_store;
    Links m_links;
    QLabel* m_heritagePicture = nullptr;
    QPushButton* m_heritageButton = nullptr;
    std::optional<QString> m_heritageShown;
    std::vector<QLabel*> m_tiles;
    QLabel* m_statsNote = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchTimer = nullptr;
    QListView* m_users = nullptr;
    AdminUsersModel* m_model = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_dialog;
};

} // namespace qelt
