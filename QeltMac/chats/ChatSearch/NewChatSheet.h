#pragma once
// The sheet in which the user picks people and creates a private chat (with an
// optional title) or a group (with a name). Search, choice and creation live in the
// store it is given; the sheet reports a created chat's route, or nothing when the
// user cancels, through `done`, and never closes itself.

#include "Chats/ChatRoute.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace qelt {

class AddMembersList;
class NewChatPort;
class PrimaryButton;
class SearchField;
class Toast;

class NewChatSheet final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<ChatRoute> route)>;
    static inline const QString needsMembersText = QStringLiteral("Выберите участников");

    // The store outlives the sheet; `refreshChatList` runs when the sheet goes.
    NewChatSheet(NewChatPort& store, Done done, std::function<void()> refreshChatList, QWidget* parent = nullptr);
    ~NewChatSheet() override;

    NewChatPort& store() const { return m_store; }
    Toast* toast() const { return m_toast; }
    PrimaryButton* createButton() const { return m_create; }
    SearchField* searchField() const { return m_search; }
    QLineEdit* titleField() const { return m_title; }
    QWidget* chipStrip() const { return m_chipArea; }
    // The people found, one painted row each.
    AddMembersList* peopleList() const { return m_list; }

    // The create button's action.
    void create();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildChips();
    void restyleChips();
    void showResults();
    void revealCurrent();
    void syncBusy();
    void gone();

    NewChatPort& m_store;
    Done m_done;
    std::function<void()> m_refreshChatList;
    QLineEdit* m_title = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QHBoxLayout* m_chips = nullptr;
    SearchField* m_search = nullptr;
    QWidget* m_spinner = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsBox = nullptr;
    AddMembersList* m_list = nullptr;
    PrimaryButton* m_create = nullptr;
    Toast* m_toast = nullptr;
    bool m_gone = false;
};

} // namespace qelt
