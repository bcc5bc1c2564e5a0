#pragma once
// The people of one presented call: asks the source once per person, records the
// answers, tells its owner, and lets a caller wait a little for a person.

#include "CallHistory/CallPeople.h"

#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qelt {

class CallClock;
class CallPeopleSource;
class SharedTask;

class CallPeopleBook final : public QObject {
    Q_OBJECT

public:
    // The source and the clock outlive the book.
    CallPeopleBook(CallPeopleSource& source, const QString& roomId, CallClock& clock, QObject* parent = nullptr);
    ~CallPeopleBook() override;

    const CallUI::PeopleMap& people() const { return m_people; }
    const std::optional<CallUI::RoomInfo>& room() const { return m_room; }
    const std::optional<QString>& myAvatarUrl() const { return m_myAvatarUrl; }
    const std::optional<QString>& callerAvatarUrl() const { return m_callerAvatarUrl; }
    std::optional<QString> directAvatarUrl() const;

    std::function<void(const QString&)> onChange;

    void ask(const QString& userId);
    void track(const std::vector<CallUI::Peer>& peers, const std::vector<InvitedPeer>& invited);
    bool pending(const QString& userId) const;
    // Returns once the person is recorded or after the timeout, whichever comes first;
    // at once when nothing is pending for them (and when the book goes away).
    QCoro::Task<void> wait(QString userId, double timeout);

private:
    struct Waiter {
        QString id;
        std::shared_ptr<SharedTask> resume;
    };
    void record(const QString& userId, const CallUI::Person& person);

    CallPeopleSource& m_source;
    CallClock& m_clock;
    CallUI::PeopleMap m_people;
    std::optional<CallUI::RoomInfo> m_room;
    std::optional<QString> m_myAvatarUrl;
    std::optional<QString> m_callerAvatarUrl;
    QSet<QString> m_asked;
    std::map<quint64, Waiter> m_waiters;
    quint64 m_nextWaiter = 0;
};

} // namespace qelt
