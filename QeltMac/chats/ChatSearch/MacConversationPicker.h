#pragma once
// The sheet in which the user starts or reopens a conversation: a new group, the chat
// with oneself, the people written to most, and everyone the user can write to in
// lettered sections with a letter rail. A chosen person's direct chat is found in the
// chat list or made on the server; its route goes to `done`, which also hears nothing
// when the user closes the picker. The picker never closes itself.

#include "Api/APIRequestSession.h"
#include "ChatSearch/ChatSearchContext.h"
#include "Chats/ChatRoute.h"
#include "ChatSearch/NewChatLanding093Ranking.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatPort.h"
#include "ChatSearch/SheetGate.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace qelt {

class Toast;

class MacConversationPicker final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<ChatRoute> route)>;
    static inline const QString placeholder = QStringLiteral("Имя, номер, @имя_пользователя");

    // The store searches people for the picker and backs its new group sheet.
    MacConversationPicker(ChatSearchContext context, NewChatPort& groupStore, Done done, QWidget* parent = nullptr);
    ~MacConversationPicker() override;

    // What the list is built from, now.
    std::vector<NewChatLanding093Person> people() const;
    std::vector<NewChatLanding093Section> sections() const;
    std::vector<NewChatLanding093Person> frequentPeople() const;

    bool busy() const { return m_busy; }
    QLineEdit* field() const { return m_field; }
    QScrollArea* list() const { return m_scroll; }
    QWidget* rail() const { return m_rail; }
    Toast* toast() const { return m_toast; }
    QWidget* contactsBlock() const { return m_contactsBlock; }
    NewChatSheet* groupSheet() const { return m_groupSheet; }
    void setActivity(QHash<QString, MyChatActivity> activity);

    // A person's row: the direct chat with that person.
    void openPerson(const QString& userId, const QString& name);
    void openSelfChat();
    void openGroup();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The answer of a chat asked for: opened, or why not.
    NewChatPort::RouteAnswered routeAnswered();
    void loadActivity();
    void rebuild();
    void scrollToSection(const QString& id);

    ChatSearchContext m_context;
    NewChatPort& m_store;
    Done m_done;
    QString m_query;
    bool m_busy = false;
    QHash<QString, MyChatActivity> m_activity;
    QLineEdit* m_field = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QScrollArea* m_rail = nullptr;
    QWidget* m_busyIndicator = nullptr;
    // Made once and kept across rebuilds, so that its opened state stays.
    QPointer<QWidget> m_contactsBlock;
    Toast* m_toast = nullptr;
    QPointer<NewChatSheet> m_groupSheet;
    SheetGate m_groupGate;
    QHash<QString, QPointer<QWidget>> m_headers;
};

} // namespace qelt
