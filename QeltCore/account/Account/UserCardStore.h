#pragma once
// Another person's card: its loading, and the chat or call opened from it.
// Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/DirectChatOpener.h"
#include "Account/ProfileAPI.h"
#include "Account/PublicProfile.h"
#include "Account/UserCardPort.h"
#include "Presentation/FetchState.h"
#include "Presentation/UserFacingError.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

namespace qelt {

class UserCardStore final : public UserCardPort {
    Q_OBJECT

public:
    // Starts from the card remembered for the current sign-in; the system account
    // starts from its built-in card; anyone else starts idle. Loads nothing. The
    // client, the chats opener (may be null) and the session must outlive the store.
    UserCardStore(QString userId, ProfileAPI api, DirectChatOpener* chats, CurrentUserSource& session,
                  QObject* parent = nullptr);

    const QString& userId() const override { return m_userId; }
    const FetchState<PublicProfile>& state() const override { return m_state; }
    bool isMe() const override;

    // Fetches the card; a failure keeps a card already shown. Never fails.
    QCoro::Task<void> load();

    // The direct chat with the person, titled with the card's name; refused for the
    // system account and read-only cards. Under the task-bound session, else the
    // chats client's current one. Never fails.
    QCoro::Task<DirectChatOutcome> openChat(TaskContext ctx = {});
    // The same, titled with the card's call title.
    QCoro::Task<DirectChatOutcome> openCall(TaskContext ctx = {});

    void requestLoad() override;
    void requestChat(Opened answered) override;
    void requestCall(Opened answered) override;

private:
    void setState(FetchState<PublicProfile> state);
    QCoro::Task<DirectChatOutcome> openDirect(QString title, TaskContext ctx);

    const QString m_userId;
    ProfileAPI m_api;
    DirectChatOpener* m_chats;
    CurrentUserSource& m_session;
    FetchState<PublicProfile> m_state;
};

} // namespace qelt
