#pragma once
// The user's text of a failed account request: the server's message of an
// APIError, the refusal text of a ValidationError, or the fixed network text
// for everything else (cancellation included).

#include "Api/APIError.h"

#include <QtCore/QString>

#include <exception>

namespace qelt::AccountErrorText {

inline const QString network = QStringLiteral("Ошибка сети. Проверьте подключение.");

// Call only with a thrown exception.
inline QString of(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.userMessage();
    } catch (const ValidationError& e) {
        return e.userMessage();
    } catch (...) {
        return network;
    }
}

} // namespace qelt::AccountErrorText
