#pragma once
// What the call's invite sheet sees of the people it may invite: everyone and the recent
// ones, whether the list still loads, who was invited a moment ago, each announced; the
// load returns at once. `InviteCandidatesStore` serves it.

#include "CallHistory/InviteCandidate.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class InviteCandidatesPort : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    using QObject::QObject;

    virtual const std::vector<CallUI::InviteCandidate>& all() const = 0;
    virtual const std::vector<CallUI::InviteCandidate>& recent() const = 0;
    virtual bool loading() const = 0;
    virtual const QSet<QString>& justInvited() const = 0;
    virtual CallUI::InviteSections sections(const QString& query) const = 0;

    // Reads the people, leaving the user out.
    virtual void fetch(std::optional<QString> myId) = 0;
    virtual void markInvited(const QString& id) = 0;

Q_SIGNALS:
    void allChanged();
    void recentChanged();
    void loadingChanged(bool loading);
    void justInvitedChanged();
};

} // namespace qelt
