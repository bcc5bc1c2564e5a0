#pragma once
// The families section: the user's memberships beside a pane whose pages are the hub's
// placeholder, the family search, the create form or one family's page. The section's own
// choices replace the pane's whole stack; the pages push onto it. Built afresh per sign-in
// (the account's wiring rebuilds it), so no page of one account survives into another's.
// Narrower than 720 the list and the pane take turns, as the people and the statuses do: the
// list while only the hub placeholder is open, else the page under a bar with "Назад".

#include "Families/FamiliesContext.h"
#include "Families/FamilyRecords.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <memory>

class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace qelt {

class CenteredNote;
class CrestPictures;
class IconButton;
class PaneNavigator;
class PaneStack;
class Toast;
class WideButton;

class MembershipListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { membershipRole = Qt::UserRole, selectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setMemberships(QList<Membership> memberships);
    void setSelected(std::optional<QString> familyId);
    const QList<Membership>& memberships() const { return m_memberships; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Membership> m_memberships;
    std::optional<QString> m_selected;
};

class MembershipRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MembershipRowDelegate(QListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static void paintRow(QPainter& painter, const QRectF& rect, const Membership& membership, bool selected,
                         bool hovered, const QImage& crest);

private:
    CrestPictures* m_pictures;
    mutable int m_height = 0;
    mutable double m_scale = 0;
};

class FamiliesEmptyPane final : public QWidget {
    Q_OBJECT
public:
    explicit FamiliesEmptyPane(QWidget* parent = nullptr);
};

// A screen reader reads the families as rows that open as a click does, the open one selected.
class FamiliesSection final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    FamiliesSection(std::shared_ptr<MyFamiliesPort> families, std::shared_ptr<FamiliesContext> context,
                    QWidget* parent = nullptr);
    ~FamiliesSection() override;

    static constexpr int wideFrom = 720;
    static inline const QString backText = QStringLiteral("Назад");

    PaneNavigator& navigator() const { return *m_navigator; }
    bool isWide() const { return width() >= wideFrom; }
    QWidget* listPane() const { return m_listPane; }
    QWidget* detailPane() const { return m_detail; }
    QPushButton* backButton() const { return m_back; }
    // The panes' widths side by side hold no window wider: narrowed, the section takes turns.
    QSize minimumSizeHint() const override;
    QListView* list() const { return m_list; }
    const MembershipListModel& model() const { return *m_model; }
    QWidget* shownState() const;
    QWidget* emptyState() const { return m_empty; }
    QWidget* errorState() const { return m_errorView; }
    QPushButton* retryButton() const { return m_retry; }
    IconButton* findButton() const { return m_find; }
    IconButton* createButton() const { return m_create; }
    Toast* toast() const { return m_toast; }
    const std::optional<QString>& selected() const { return m_selected; }

    void find();
    void create();
    void open(const Membership& membership);
    void created(const QString& text);
    // Back to the list from a page of the narrow section: the hub placeholder again, nothing open.
    void back();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

    void refresh();
    void place();
    void showHub();
    bool pageOpen() const;

    std::shared_ptr<MyFamiliesPort> m_families;
    std::shared_ptr<FamiliesContext> m_context;
    std::unique_ptr<PaneNavigator> m_navigator;
    std::optional<QString> m_selected;
    QUuid m_createEntry;
    QUuid m_hubEntry;
    QSplitter* m_split = nullptr;
    IconButton* m_find = nullptr;
    IconButton* m_create = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_errorView = nullptr;
    CenteredNote* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_empty = nullptr;
    QListView* m_list = nullptr;
    MembershipListModel* m_model = nullptr;
    PaneStack* m_stack = nullptr;
    QWidget* m_listPane = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_backBar = nullptr;
    QPushButton* m_back = nullptr;
    Toast* m_toast = nullptr;
};

} // namespace qelt
