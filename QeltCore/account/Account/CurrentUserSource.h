#pragma once
// Whatever knows the signed-in user: the account session in the application, a
// showcase session in demo mode, a fake in tests.

#include "Account/User.h"

#include <optional>

namespace qelt {

class CurrentUserSource {
public:
    virtual ~CurrentUserSource() = default;

    // None while nobody is signed in.
    virtual std::optional<User> user() const = 0;
    // Replaces the signed-in user.
    virtual void setUser(const User& user) = 0;
};

} // namespace qelt
