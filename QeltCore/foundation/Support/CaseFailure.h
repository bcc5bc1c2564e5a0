#pragma once
// The refusal of a strict exchange: one case of the exchange's own list and, for the
// case `status`, the refused HTTP status. Each exchange derives its Failure from it
// (Derived) and names its cases (an enum class that has `status`).

#include "Support/Error.h"

namespace qelt {

template<typename Derived, typename CaseType>
class CaseFailure : public Error {
public:
    using Case = CaseType;

    explicit CaseFailure(Case value, int status = 0) : m_case(value), m_status(value == Case::status ? status : 0) {}
    static Derived statusOf(int status) { return Derived(Case::status, status); }

    Case value() const { return m_case; }
    // The refused HTTP status; 0 for the other cases.
    int status() const { return m_status; }

    friend bool operator==(const Derived& a, const Derived& b)
    {
        return a.value() == b.value() && a.status() == b.status();
    }

private:
    Case m_case;
    int m_status;
};

} // namespace qelt
