#pragma once
// The incoming-call panel's texts and cancellation matching, and the people the invite
// sheet offers: candidates from the directory and the call history, its two sections
// and the state of each row.

#include "CallHistory/CallLogEntry.h"
#include "CallModel/CallServerEvent.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {
class JSONValue;
}

namespace qelt::CallUI {

namespace Incoming {
inline constexpr double noAnswerTimeout = 45.0;
inline const QString acceptLabel = QStringLiteral("Принять");
inline const QString declineLabel = QStringLiteral("Отклонить");
QString kindText(bool video);
// A cancellation without a room concerns every call.
bool cancelMatches(const CallServerEvent& event, const QString& roomId);
bool pushCancelMatches(const QString& pushRoom, const QString& roomId);
} // namespace Incoming

struct InviteCandidate {
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> maidenName;
    QString login;
    std::optional<QString> avatarUrl;

    static std::optional<InviteCandidate> fromJSON(const JSONValue& json);
    // "Участник" when the names give nothing.
    QString displayName() const;
    InvitedPeer invitedPeer() const;
    // The query as passed, against the lower-cased name and login.
    bool matches(const QString& query) const;
    friend bool operator==(const InviteCandidate&, const InviteCandidate&) = default;
};

// The other parties of the history, each once, the first occurrence winning.
std::vector<InviteCandidate> recentCandidates(const std::vector<CallLogEntry>& entries,
                                              const std::optional<QString>& myId);

struct InviteSections {
    static inline const QString recentTitle = QStringLiteral("Недавние звонки");
    static inline const QString allTitle = QStringLiteral("Все");

    std::vector<InviteCandidate> recent;
    std::vector<InviteCandidate> rest;

    // Nobody in both sections; the rest in Russian alphabetical order of the lower-cased
    // name (a UTF-16 order put "ё" after "я"), equal names in their order.
    static InviteSections make(const std::vector<InviteCandidate>& recent, const std::vector<InviteCandidate>& all,
                               const QString& query,
                               const std::function<QString(const InviteCandidate&)>& displayName);
    bool isEmpty() const { return recent.empty() && rest.empty(); }
    friend bool operator==(const InviteSections&, const InviteSections&) = default;
};

// The sections of one list of people for any query: the text each person is found by
// and the alphabetical order are prepared once, so a keystroke only filters.
class InviteSearchIndex {
public:
    InviteSearchIndex(std::vector<InviteCandidate> recent, std::vector<InviteCandidate> all,
                      const std::function<QString(const InviteCandidate&)>& displayName);
    InviteSections sections(const QString& query) const;

private:
    std::vector<InviteCandidate> m_recent;
    std::vector<InviteCandidate> m_all;
    std::vector<QString> m_recentText;
    std::vector<QString> m_allText;
    // Indices into m_all in alphabetical order.
    std::vector<std::size_t> m_order;
};

enum class InviteRowState { inCall, waiting, available };
InviteRowState inviteRowState(const QString& id, const QSet<QString>& peerIds, const QSet<QString>& invitedIds,
                              const QSet<QString>& justInvited);
std::optional<QString> subtitle(InviteRowState state);
// A waiting person can be invited again.
inline bool isEnabled(InviteRowState state) { return state != InviteRowState::inCall; }

namespace InviteTexts {
inline const QString title = QStringLiteral("Кого позвать");
inline const QString close = QStringLiteral("Закрыть");
inline const QString searchHint = QStringLiteral("Поиск по имени");
inline const QString clear = QStringLiteral("Очистить");
inline const QString loading = QStringLiteral("Загружаем список…");
inline const QString nobody = QStringLiteral("Никого не нашлось");
const QString& noSlots();
} // namespace InviteTexts

} // namespace qelt::CallUI
