#pragma once
// The direct chat with a person over the chats REST client, for whatever opens a chat
// from a person: the person card, the phone book's matches.

#include "Account/DirectChatOpener.h"

namespace qelt {

class ChatsAPI;

class ChatsDirectOpener final : public DirectChatOpener {
public:
    explicit ChatsDirectOpener(ChatsAPI& chats);

    APIClient& client() const override;
    QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext ctx = {}) override;

private:
    ChatsAPI& m_chats;
};

} // namespace qelt
