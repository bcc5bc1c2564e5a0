#pragma once
// The contacts snapshot that makes this device the source of contacts-only stories:
// the phone book's numbers, matched by the service, returned only when the whole read
// and match held within bounds and the phone book's permission held from start to end.

#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "Contacts/PhoneBook.h"
#include "Stories/StoryContactSource114.h"
#include "Support/Error.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

class StoryPhoneBookProvider114 {
public:
    enum class FailureCase { unsupported, permission, bounds, incomplete };
    class Failure final : public Error {
    public:
        explicit Failure(FailureCase value) : m_case(value) {}
        FailureCase value() const { return m_case; }
        QString description() const override;
        friend bool operator==(const Failure& a, const Failure& b) { return a.m_case == b.m_case; }

    private:
        FailureCase m_case;
    };

    using Current = std::function<bool(const APIRequestSession&)>;
    using Supported = std::function<QCoro::Task<bool>(APIRequestSession)>;
    using Admission = std::function<bool()>;
    using Match = std::function<QCoro::Task<StoryContactSource114::Snapshot>(QStringList, APIRequestSession, Admission)>;

    // The book must outlive the provider.
    StoryPhoneBookProvider114(PhoneBook& book, Current current, Supported supported, Match match)
        : m_book(&book), m_current(std::move(current)), m_supported(std::move(supported)), m_match(std::move(match))
    {
    }

    // A complete snapshot, or a Failure, CancellationError (cancelled, signed out, or the
    // permission withdrawn while matching), or the unchanged error of a part.
    QCoro::Task<StoryContactSource114::Snapshot> snapshot(APIRequestSession expectedSession,
                                                          TaskContext ctx = {}) const;

private:
    bool granted() const { return m_book->currentAccess() == PhoneBookAccess::granted; }
    void checkpoint(const APIRequestSession& session, const TaskContext& ctx) const;

    PhoneBook* m_book;
    Current m_current;
    Supported m_supported;
    Match m_match;
};

} // namespace qelt
