#pragma once
// Where the call window's people come from: a port, a source that knows nobody, and
// the application's source over remembered profile answers, the profile API and the
// chat list, which shares one running lookup per person between callers.

#include "CallHistory/CallPeople.h"
#include "Support/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

struct ChatSummary;
struct ProfileAPI;

class CallPeopleSource {
public:
    virtual ~CallPeopleSource() = default;
    virtual std::optional<QString> myAvatarUrl() = 0;
    virtual std::optional<CallUI::RoomInfo> room(const QString& roomId) = 0;
    // An answer at hand, without the network.
    virtual std::optional<CallUI::Person> cached(const QString& userId) = 0;
    virtual QCoro::Task<std::optional<CallUI::Person>> fetch(QString userId) = 0;
    // The raw avatar of whoever calls in the room, when known.
    virtual std::optional<QString> callerAvatar(const QString& roomId)
    {
        Q_UNUSED(roomId);
        return std::nullopt;
    }
};

class NoCallPeople final : public CallPeopleSource {
public:
    std::optional<QString> myAvatarUrl() override { return std::nullopt; }
    std::optional<CallUI::RoomInfo> room(const QString&) override { return std::nullopt; }
    std::optional<CallUI::Person> cached(const QString&) override { return std::nullopt; }
    QCoro::Task<std::optional<CallUI::Person>> fetch(QString) override { co_return std::nullopt; }
};

class AppCallPeopleSource final : public QObject, public CallPeopleSource {
public:
    AppCallPeopleSource(ProfileAPI& profile, std::function<std::optional<QString>()> me,
                        std::function<std::optional<ChatSummary>(const QString&)> chat,
                        std::function<std::optional<QString>(const QString&)> callAvatar, QObject* parent = nullptr);

    std::optional<QString> myAvatarUrl() override;
    std::optional<CallUI::RoomInfo> room(const QString& roomId) override;
    std::optional<CallUI::Person> cached(const QString& userId) override;
    QCoro::Task<std::optional<CallUI::Person>> fetch(QString userId) override;
    std::optional<QString> callerAvatar(const QString& roomId) override;

    qsizetype inFlightCount() const { return m_inFlight.size(); }

private:
    struct Lookup {
        SharedTask done;
        std::shared_ptr<std::optional<CallUI::Person>> result;
    };
    QCoro::Task<void> look(QString userId, std::shared_ptr<std::optional<CallUI::Person>> result);

    ProfileAPI& m_profile;
    std::function<std::optional<QString>()> m_me;
    std::function<std::optional<ChatSummary>(const QString&)> m_chat;
    std::function<std::optional<QString>(const QString&)> m_callAvatar;
    QHash<QString, CallUI::Person> m_fresh;
    QHash<QString, Lookup> m_inFlight;
};

} // namespace qelt
