#pragma once
// The channel of one account's own community changes: a store sends a change after its
// server request succeeded and every store subscribed at that moment that shows something
// affected asks its coalescer for a refresh. Delivery is direct and synchronous on the
// main thread; a change sent before a store subscribed never reaches it. One per account's
// community container, so a change of one account never reaches another's stores.

#include "CommunityKit/CommunityChange.h"

#include <QtCore/QMetaType>
#include <QtCore/QObject>

#include <functional>

namespace qelt {

class CommunityBus final : public QObject {
    Q_OBJECT
public:
    using Test = std::function<bool(const CommunityChange&)>;

    explicit CommunityBus(QObject* parent = nullptr) : QObject(parent) {}

    void send(const CommunityChange& change) { Q_EMIT changed(change); }
    // react runs for every later change that passes test, until context is destroyed.
    QMetaObject::Connection subscribe(QObject* context, Test test, std::function<void(const CommunityChange&)> react);

Q_SIGNALS:
    void changed(const qelt::CommunityChange& change);
};

} // namespace qelt

Q_DECLARE_METATYPE(qelt::CommunityChange)
