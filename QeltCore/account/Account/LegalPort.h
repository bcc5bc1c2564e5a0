#pragma once
// What the rules and the about pages see of the legal metadata: the links, the
// developer's name, and the metadata itself once the server gave it, announced; the load
// returns at once. `LegalStore` serves it.

#include "Account/LegalMeta.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class LegalPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::optional<LegalMeta>& meta() const = 0;
    // The loaded metadata's links, else the built-in ones.
    virtual LegalLinks links() const = 0;
    virtual QString developerName() const = 0;

    // Reads the metadata; a failure leaves `meta` as it was.
    virtual void requestMeta() = 0;

Q_SIGNALS:
    void metaChanged();
};

} // namespace qelt
