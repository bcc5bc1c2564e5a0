#pragma once
// The administrator's open complaints, one painted card each: what was reported and
// why, its text, author, chat and comment, who complained and how many more did, and
// the resolutions the complaint allows. Deleting asks first, a ban warns; the outcome
// is a notice. The next page comes when the last card shows.

#include "SafetyStores/AdminReport.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace qelt {

class AdminReportsStore;
class PaneNavigator;
class Toast;

class AdminReportsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { BusyRole = Qt::UserRole + 1 };
    explicit AdminReportsModel(AdminReportsStore& store, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const AdminReport* report(int row) const;
    bool isBusy(int row) const;

private:
    AdminReportsStore& m_store;
};

// The card's parts at a width, shared by painting and clicking.
struct AdminReportCard {
    QString title;
    QStringList lines; // preview, author, chat, comment: those present
    QString footer;
    std::optional<QString> more;
    std::vector<std::pair<AdminReportAction, QRect>> buttons;
    // The wrapped heights of the title, each line and the footer, for painting.
    int titleHeight = 0;
    std::vector<int> lineHeights;
    int footerHeight = 0;
    int height = 0;
    static AdminReportCard layout(const AdminReport& report, int width);
};

class AdminReportDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The card of the row's complaint at the width, laid out once until the list, the width
    // or the text scale changes.
    const AdminReportCard& card(const AdminReport& report, int width) const;
    void forgetCards() { m_cards.clear(); }

Q_SIGNALS:
    void actionPressed(int row, AdminReportAction action);

private:
    mutable QHash<QString, AdminReportCard> m_cards;
    mutable double m_cardsScale = 0;
    mutable int m_cardsWidth = -1;
};

class AdminReportsScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString refreshHelp = QStringLiteral("Обновить (Ctrl+R)");

    AdminReportsScreen(AdminReportsStore& store, PaneNavigator* navigator, QWidget* parent = nullptr);
    ~AdminReportsScreen() override;

    // 0 spinner, 1 failure, 2 empty, 3 list, 4 no access (tests).
    int shownState() const;
    QListView* list() const { return m_list; }
    AdminReportsModel* model() const { return m_model; }
    Toast* toast() const { return m_toast; }
    QMessageBox* dialog() const { return m_dialog; }
    QLabel* failureLabel() const { return m_failure; }
    // What a card's button does: at once, after a confirmation, or after a warning.
    void act(const AdminReport& report, AdminReportAction action);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshState();
    void resolve(AdminReport report, AdminReportAction action);
    void pageIfAtEnd();

    QPointer<AdminReportsStore> m_store;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_failure = nullptr;
    QListView* m_list = nullptr;
    AdminReportsModel* m_model = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_dialog;
};

} // namespace qelt
