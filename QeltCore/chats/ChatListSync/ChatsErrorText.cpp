/*
 * Turns a caught exception into display text by rethrowing it; only an Http APIError whose message
 * differs from the network text gets the prefix.
 */
#include "ChatListSync/ChatsErrorText.h"

#include "Api/APIError.h"

namespace qelt {

QString ChatsErrorText::text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        const QString message = e.userMessage();
        if (!e.as<APIError::Http>() || message == network)
            return message;
        return serverPrefix + message;
    } catch (...) {
        return network;
    }
}

} // namespace qelt
