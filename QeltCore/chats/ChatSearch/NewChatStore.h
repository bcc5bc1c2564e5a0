#pragma once
// The model of the new chat and new group screens: people search, the chosen
// people and the creation of the chat. Main thread only.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "ChatSearch/NewChatPort.h"
#include "ChatSearch/UserSearchResult.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class APIClient;
class ChatListStore;
class ChatsAPI;

class NewChatStore final : public NewChatPort {
    Q_OBJECT
public:
    // What the store asks of the server, and the sign-in it belongs to.
    struct Functions {
        std::function<QCoro::Task<std::vector<UserSearchResult>>(QString query, TaskContext ctx)> searchUsers;
        // The answer of creating a group (isGroup) or a private chat with the people.
        std::function<QCoro::Task<JSONValue>(bool isGroup, QString title, QStringList memberIds, TaskContext ctx)>
            createChat;
        std::optional<APIRequestSession> creationSession084;
        std::function<bool(const APIRequestSession&)> creationCurrent084;
    };

    NewChatStore(bool isGroup, Functions functions, QObject* parent = nullptr);
    // Over the client and the chats API; remembers the client's request session now as
    // the one it was made in.
    NewChatStore(bool isGroup, APIClient& api, ChatsAPI& chats, QObject* parent = nullptr);
    ~NewChatStore() override;

    bool isGroup() const override { return m_isGroup; }
    // "Новая группа" / "Новый чат", and the title field's label.
    QString screenTitle() const override;
    QString titleLabel() const override;
    const QString& title() const override { return m_title; }
    void setTitle(const QString& title) override;
    const std::vector<UserSearchResult>& results() const override { return m_results; }
    const std::vector<UserSearchResult>& selected() const override { return m_selected; }
    bool searching() const override { return m_searching; }
    bool creating() const override { return m_creating; }
    const std::optional<APIRequestSession>& creationSession084() const { return m_session; }
    // Whether the session (the creation session when none is given) is the store's and
    // still current; never for cancelled work.
    bool isCreationCurrent084(const std::optional<APIRequestSession>& session = std::nullopt,
                              const TaskContext& ctx = {}) const;
    // The list's refresh after a creation, under the creation session while it is current.
    void refreshCreationList084(ChatListStore& list) const;
    // The client's request session now (the creation session without a client), and
    // whether a session still is the current one.
    APIRequestSession currentSession() const;
    bool isCurrent(const APIRequestSession& session) const;
    // The same check, kept apart from the store: a request may end after its store went.
    std::function<bool(const APIRequestSession&)> currentCheck() const { return m_functions.creationCurrent084; }

    // The route to the direct chat with the person under the title, or to the user's own
    // chat, asked under the session (CancellationError once it has ended, or for a store
    // made without a client).
    QCoro::Task<ChatRoute> openDirectChat(QString userId, QString title, APIRequestSession session) const;
    QCoro::Task<ChatRoute> openSelfChat(APIRequestSession session) const;

    // Trimmed; under 2 UTF-16 units clears the results, else searches (the latest wins).
    void queryChanged(const QString& text) override;
    // "Создать (N)".
    QString createTitle() const override;
    bool isSelected(const QString& id) const override;
    // Adds or removes the person; never a read-only person or the system account.
    void toggle(const UserSearchResult& person) override;
    void remove(const QString& id) override;
    // Only adds: nobody read-only, not the system account, nobody already chosen.
    void preselect(const UserSearchResult& person);
    // For a presenter that hands over people already chosen or found.
    void setSelected(std::vector<UserSearchResult> people);
    void setResults(std::vector<UserSearchResult> people);

    // No answer when the session (given, else the context's, else the creation
    // session) has ended, the work is cancelled or a creation is running.
    QCoro::Task<std::optional<CreateResult>> create(std::optional<APIRequestSession> expectedSession = std::nullopt,
                                                    TaskContext ctx = {});
    void requestCreate(Created answered) override;
    void requestDirectChat(QString userId, QString title, RouteAnswered answered) override;
    void requestSelfChat(RouteAnswered answered) override;
    // The title a creation sends: the trimmed title, else the chosen people's names.
    QString creationTitle() const;

private:
    QCoro::Task<void> runSearch(quint64 request, QString text, CancelToken cancel);
    void setSearching(bool searching);
    void setCreating(bool creating);

    bool m_isGroup;
    Functions m_functions;
    APIClient* m_api = nullptr;
    ChatsAPI* m_chats = nullptr;
    std::optional<APIRequestSession> m_session;
    QString m_title;
    std::vector<UserSearchResult> m_results;
    std::vector<UserSearchResult> m_selected;
    bool m_searching = false;
    bool m_creating = false;
    quint64 m_request = 0;
    CancelToken m_searchCancel;
};

} // namespace qelt
