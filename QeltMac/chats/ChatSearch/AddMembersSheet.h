#pragma once
// The sheet that adds people to a group: the people search, the people picked and one
// button that adds them all. Its store does the work; the sheet never closes itself and
// tells its presenter how it ended: nothing when closed, else how many were added.

#include "ChatSearch/ConversationPeople.h"
#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace qelt {

class AddMembersList;
class AddMembersPort;
class KitSpinner;
class SearchField;

class AddMembersSheet final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<int> added)>;

    static inline const QString titleText = QStringLiteral("Добавить людей");
    static inline const QString closeText = QStringLiteral("Закрыть");
    static inline const QString placeholderText = QStringLiteral("Поиск по ФИО…");
    static inline const QString nobodyText = QStringLiteral("Никого не нашлось");
    static inline const QString unnamedText = QStringLiteral("Без имени");
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 520;

    // `names` gives the name the user's contacts know a person by (none: the server's).
    AddMembersSheet(AddMembersPort& store, Done done, ConversationPeople::NameLookup names = {},
                    QWidget* parent = nullptr);

    // The full name, else the login without "@", else "Без имени"; then the contacts' name.
    static QString nameLine(const UserSearchResult& user, const ConversationPeople::NameLookup& names);

    AddMembersPort& store() const { return m_store; }
    SearchField* searchField() const { return m_search; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* nobodyLabel() const { return m_nobody; }
    KitSpinner* busyBar() const { return m_busy; }
    AddMembersList* peopleList() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPeople();
    void syncMarks();
    void revealCurrent();
    void syncState();
    void confirm();

    AddMembersPort& m_store;
    Done m_done;
    ConversationPeople::NameLookup m_names;
    bool m_started = false;
    SearchField* m_search = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsBox = nullptr;
    AddMembersList* m_list = nullptr;
    QWidget* m_busyRow = nullptr;
    KitSpinner* m_busy = nullptr;
    QLabel* m_nobody = nullptr;
};

} // namespace qelt
