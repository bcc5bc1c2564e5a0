#pragma once
// Where a view's media of a shown message get the admission they re-read it through: the
// database, the signed-in owner and the session generation of now; none while signed out.

#include "ChatCompanions/ChatMessageAdmission121.h"
#include "Chats/ChatMessage.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class MessageAdmissionSource {
public:
    virtual ~MessageAdmissionSource() = default;

    // None while nobody is signed in.
    virtual QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) = 0;
};

} // namespace qelt
