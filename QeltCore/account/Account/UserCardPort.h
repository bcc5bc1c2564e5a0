#pragma once
// What a person's card sees: the person's profile as it loads, and whether it is the user
// themself; the load returns at once and `loadEnded` follows it. Opening the direct chat
// (to write or to call) returns at once too; its answer is handed to the given function
// when it comes, also after the card and the port have gone, so that a chat asked for
// still opens. `UserCardStore` serves it.

#include "Account/DirectChatTarget.h"
#include "Account/PublicProfile.h"
#include "Presentation/FetchState.h"
#include "Presentation/UserFacingError.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <variant>

namespace qelt {

// The chat to open, or the refusal to show.
using DirectChatOutcome = std::variant<DirectChatTarget, UserFacingError>;

class UserCardPort : public QObject {
    Q_OBJECT
public:
    using Opened = std::function<void(const DirectChatOutcome&)>;

    using QObject::QObject;

    virtual const QString& userId() const = 0;
    virtual const FetchState<PublicProfile>& state() const = 0;
    // The signed-in user is this person.
    virtual bool isMe() const = 0;

    // Fetches the card; a failure keeps a card already shown.
    virtual void requestLoad() = 0;
    // The direct chat with the person, titled with the card's name, or with its call title.
    virtual void requestChat(Opened answered) = 0;
    virtual void requestCall(Opened answered) = 0;

Q_SIGNALS:
    void stateChanged();
    // Once for each `requestLoad`, after its state.
    void loadEnded();
};

} // namespace qelt
