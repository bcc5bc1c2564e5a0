#pragma once
// What the rules gate sees of the signed-in user's legal state: the links to the full
// texts, whether an acceptance is on its way and its last refusal. `accept` returns at
// once; `changed` tells that the acceptance's state moved.

#include "Account/LegalMeta.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class TermsGatePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual LegalLinks links() const = 0;
    virtual bool accepting() const = 0;
    virtual std::optional<QString> acceptError() const = 0;
    virtual void accept() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace qelt
