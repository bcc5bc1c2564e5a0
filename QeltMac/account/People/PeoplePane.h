#pragma once
// The people section: a list column (the header with its refresh, the phone-book
// contacts, the search by name or login, the results painted by one delegate, without
// the people the user blocked or reported) and the card of the picked person beside it.
// Wide (720 and more) the two stand side by side; narrower they take turns, the card
// under a bar with "Назад". Main thread only.

#include "People/PeopleSearchModel.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace qelt {

class IconButton;
class MacContacts;
class MacContactsButton;
class PeopleRowDelegate;
class PeopleRowModel;
class SearchField;
class SocialEmptyPane;
class SocialStateView;

// What the pane asks of the application.
struct PeopleLinks {
    PeopleSearchModel::Search search;
    PeopleSearchModel::MyId myId;
    // People the user blocked or reported as users.
    std::function<bool(const QString& userId)> hides;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()>)> onHiddenChanged;
    // The person's card for the detail area; none shows the empty pane.
    std::function<QWidget*(const QString& userId, QWidget* parent)> card;
    // Names and the phone-book section; none shows the servers' names and no section.
    MacContacts* contacts = nullptr;
};

class PeoplePane final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 720;
    static constexpr int kListMin = 280, kListIdeal = 360, kListMax = 480, kDetailMin = 380;
    // Blank above the first result and below the last, scrolling with them.
    static constexpr int listPadding = 6;
    static inline const QString title = QStringLiteral("Люди");
    static inline const QString refreshHelp = QStringLiteral("Обновить");
    static inline const QString placeholder = QStringLiteral("Имя, фамилия или логин");
    static inline const QString nobodyYet = QStringLiteral("Пока никого нет");
    static inline const QString nobodyFound = QStringLiteral("Никого не нашли");
    static inline const QString backText = QStringLiteral("Назад");
    static inline const QString emptyText =
        QStringLiteral("Найдите родных по имени, фамилии или логину — откройте карточку, напишите или позвоните.");

    explicit PeoplePane(PeopleLinks links, QWidget* parent = nullptr);
    ~PeoplePane() override;

    PeopleSearchModel& model() { return m_model; }
    const std::optional<QString>& selected() const { return m_selected; }
    void select(std::optional<QString> userId);
    // Searches again at once with the query as it stands.
    void refresh();
    // The people shown: the loaded ones the user has not blocked or reported.
    std::vector<UserBrief> visiblePeople() const;
    bool isWide() const { return width() >= kSplitWidth; }

    // --- for the tests and the screenshots ---
    SearchField* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    PeopleRowModel* rows() const { return m_rows; }
    QLabel* emptyLabel() const { return m_empty; }
    SocialStateView* stateView() const { return m_state; }
    QWidget* listColumn() const { return m_column; }
    QWidget* detailArea() const { return m_detail; }
    QWidget* card() const { return m_card; }
    QPushButton* backButton() const { return m_back; }
    MacContactsButton* contactsSection() const { return m_contacts; }
    IconButton* refreshButton() const { return m_refresh; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Assistive technology reads the rows as painted, each focused only while the keys are on
    // the list (a plain list view says its current row is focused wherever the keys are).
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

    void updateContent();
    void updateLayout();
    void restyle();
    void submit();

    PeopleLinks m_links;
    PeopleSearchModel m_model;
    std::optional<QString> m_selected;
    QSplitter* m_split = nullptr;
    QWidget* m_column = nullptr;
    IconButton* m_refresh = nullptr;
    MacContactsButton* m_contacts = nullptr;
    SearchField* m_search = nullptr;
    QWidget* m_line = nullptr;
    QStackedWidget* m_content = nullptr;
    QListView* m_list = nullptr;
    PeopleRowModel* m_rows = nullptr;
    PeopleRowDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
    SocialStateView* m_state = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_backBar = nullptr;
    QPushButton* m_back = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    SocialEmptyPane* m_emptyPane = nullptr;
    QPointer<QWidget> m_card;
};

} // namespace qelt
