#pragma once
// The data of the invite sheet: the user directory and the recent call partners,
// fetched together, and whom the user has just invited from this sheet.

#include "Api/AccountLifetime.h"
#include "CallHistory/CallLogEntry.h"
#include "CallHistory/InviteCandidate.h"
#include "CallHistory/InviteCandidatesPort.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;

struct InviteDirectory {
    static inline const QString searchPath = QStringLiteral("/users/search");
    static constexpr int historyCount = 60;

    std::function<QCoro::Task<std::vector<CallUI::InviteCandidate>>()> allUsers;
    std::function<QCoro::Task<std::vector<CallLogEntry>>(int count)> history;
    // The account's scope the candidates are for: an answer that comes after its end is dropped.
    AccountLifetime account = AccountLifetime::unended();

    struct Loaded {
        std::vector<CallUI::InviteCandidate> all;
        std::vector<CallUI::InviteCandidate> recent;
    };

    // The requests carry the account's scope, so the client's checkpoint ends them with it.
    static InviteDirectory fromAPI(APIClient& api, AccountLifetime account);
    // Never fails: a failed fetch counts as an empty list.
    QCoro::Task<Loaded> load(std::optional<QString> myId) const;
};

class InviteCandidatesStore final : public InviteCandidatesPort {
    Q_OBJECT

public:
    explicit InviteCandidatesStore(InviteDirectory directory, QObject* parent = nullptr);

    const std::vector<CallUI::InviteCandidate>& all() const override { return m_all; }
    const std::vector<CallUI::InviteCandidate>& recent() const override { return m_recent; }
    bool loading() const override { return m_loading; }
    const QSet<QString>& justInvited() const override { return m_justInvited; }

    // An answer that arrives under another sign-in than the one it was asked for is dropped.
    QCoro::Task<void> load(std::optional<QString> myId);
    void fetch(std::optional<QString> myId) override { load(std::move(myId)); }
    void markInvited(const QString& id) override;
    CallUI::InviteSections sections(const QString& query) const override;

private:
    InviteDirectory m_directory;
    std::vector<CallUI::InviteCandidate> m_all;
    std::vector<CallUI::InviteCandidate> m_recent;
    bool m_loading = true;
    QSet<QString> m_justInvited;
    // Made at the first search after a load: every keystroke then only filters.
    mutable std::optional<CallUI::InviteSearchIndex> m_index;
};

} // namespace qelt
