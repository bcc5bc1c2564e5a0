#pragma once
// The four server exchanges of the contact alias store, bound to one session each.

#include "Api/TaskContext.h"
#include "Contacts/ContactAlias080.h"
#include "Values/JSONValue.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

struct ContactAliasTransport080 {
    // Every status is delivered; a body that is not JSON is the null value.
    struct Response {
        qint64 status = 0;
        JSONValue body;
        friend bool operator==(const Response&, const Response&) = default;
    };

    std::function<QCoro::Task<Response>(ContactAliasSession080, TaskContext)> get;
    std::function<QCoro::Task<Response>(ContactAliasWrite080, ContactAliasSession080, TaskContext)> put;
    // Optional: empty in a transport without source operations.
    std::function<QCoro::Task<Response>(ContactAliasSession080, TaskContext)> getSource;
    std::function<QCoro::Task<Response>(ContactAliasSourceSelection080, ContactAliasSession080, TaskContext)>
        selectSource;
};

} // namespace qelt
