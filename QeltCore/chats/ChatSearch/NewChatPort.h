#pragma once
// What the new chat and new group screens see: the people found and chosen, the title,
// whether a search or a creation runs, each announced; typing and choosing change the
// state at once. A creation and the opening of a direct chat return at once too; their
// answer is handed to the given function when it comes, also after the screen and the
// port have gone, so that a chat asked for still opens. `NewChatStore` serves it.

#include "ChatSearch/UserSearchResult.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class NewChatPort : public QObject {
    Q_OBJECT
public:
    struct CreateResult {
        struct Created {
            ChatRoute route;
            friend bool operator==(const Created&, const Created&) = default;
        };
        struct Failed {
            QString message;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct NeedsMembers {
            friend bool operator==(const NeedsMembers&, const NeedsMembers&) = default;
        };
        std::variant<Created, Failed, NeedsMembers> value;
        template<typename Case> const Case* as() const { return std::get_if<Case>(&value); }
        friend bool operator==(const CreateResult&, const CreateResult&) = default;
    };
    // The chat asked for, or why not; both empty once the sign-in that asked has ended.
    struct RouteAnswer {
        std::optional<ChatRoute> route;
        std::optional<QString> failure;
    };
    using Created = std::function<void(const CreateResult&)>;
    using RouteAnswered = std::function<void(const RouteAnswer&)>;

    using QObject::QObject;

    virtual bool isGroup() const = 0;
    // "Новая группа" / "Новый чат", and the title field's label.
    virtual QString screenTitle() const = 0;
    virtual QString titleLabel() const = 0;
    virtual const QString& title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual const std::vector<UserSearchResult>& results() const = 0;
    virtual const std::vector<UserSearchResult>& selected() const = 0;
    virtual bool searching() const = 0;
    virtual bool creating() const = 0;
    // "Создать (N)".
    virtual QString createTitle() const = 0;
    virtual bool isSelected(const QString& id) const = 0;

    // Trimmed; under 2 UTF-16 units clears the results, else searches (the latest wins).
    virtual void queryChanged(const QString& text) = 0;
    // Adds or removes the person; never a read-only person or the system account.
    virtual void toggle(const UserSearchResult& person) = 0;
    virtual void remove(const QString& id) = 0;

    // Nothing is answered while a creation runs or once the sign-in has ended.
    virtual void requestCreate(Created answered) = 0;
    // The direct chat with the person under the title, and the user's own chat.
    virtual void requestDirectChat(QString userId, QString title, RouteAnswered answered) = 0;
    virtual void requestSelfChat(RouteAnswered answered) = 0;

Q_SIGNALS:
    void titleChanged();
    void resultsChanged();
    void selectedChanged();
    void searchingChanged();
    void creatingChanged();
};

} // namespace qelt
