#pragma once
// What the screens see of the signed-in user's blocked people: the list, who is blocked
// and who is on the way, each announced; a block or an unblock returns at once and
// `blockAnswered` tells what came of it. `BlockListStore` serves it.

#include "Account/BlockedUser.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class BlockListPort : public QObject {
    Q_OBJECT
public:
    using State = FetchState<std::vector<BlockedUser>>;

    using QObject::QObject;

    virtual const State& state() const = 0;
    // Who is blocked.
    virtual const QSet<QString>& ids() const = 0;
    // The people a block or an unblock is on its way for.
    virtual const QSet<QString>& busy() const = 0;
    // False for none or an empty identifier.
    virtual bool isBlocked(const std::optional<QString>& userId) const = 0;
    // What another answer said of the person, without a request; nothing when the list agrees.
    // With an owner, the answer was made for that user's sign-in: another list ignores it.
    virtual void note(const QString& userId, bool blocked, const std::optional<QString>& name,
                      const std::optional<QString>& owner = std::nullopt) = 0;
    virtual void refreshSoon() = 0;

    virtual void requestBlock(BlockedUser user) = 0;
    virtual void requestUnblock(QString userId) = 0;

Q_SIGNALS:
    void stateChanged();
    void idsChanged(const QSet<QString>& ids);
    void busyChanged();
    // Once for each request: the person, whether it was a block, and the failure's text or
    // none when it was done.
    void blockAnswered(const QString& userId, bool block, const std::optional<QString>& failure);
};

} // namespace qelt
