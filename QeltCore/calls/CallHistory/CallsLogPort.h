#pragma once
// What the calls section sees of the call history: the calls so far, whether an older page
// exists, the loading and the error, each announced; the loads return at once.
// `CallsLogStore` serves it.

#include "CallHistory/CallLogEntry.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class CallsLogPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<CallLogEntry>& items() const = 0;
    // Where the next older page starts; none when the first page was the whole history.
    virtual const std::optional<QString>& nextBefore() const = 0;
    virtual bool loading() const = 0;
    virtual bool loadingMore() const = 0;
    virtual const std::optional<QString>& error() const = 0;
    // Nothing is shown yet, or only the remembered page.
    virtual bool needsLoad() const = 0;
    // The row of this item came on screen near the end of what is loaded.
    virtual bool shouldLoadMore(qint64 appearedIndex) const = 0;

    // The first page, showing the progress while nothing is shown.
    virtual void requestLoad() = 0;
    // The first page again, keeping what is shown until it arrives.
    virtual void requestRefresh() = 0;
    virtual void requestOlder() = 0;

Q_SIGNALS:
    void itemsChanged();
    void nextBeforeChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void errorChanged();
};

} // namespace qelt
