#pragma once
// What the global search window sees of its search among the messages of all chats: the
// text, the kind chosen, the hits with what the server lists of each, and the loading and
// the error, announced on every change; typing, choosing a kind, searching at once and the
// next page return at once. `GlobalSearchStore093` serves it.

#include "ChatSearch/GlobalSearchCategory093.h"
#include "Chats/MessageSearchHit.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace qelt {

class GlobalSearchPort093 : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QString& text() const = 0;
    virtual const std::optional<GlobalSearchCategory093>& category() const = 0;
    virtual const std::vector<MessageSearchHit>& items() const = 0;
    // Per listed hit, gathered from all its pages; they change with `items`.
    virtual const QHash<QString, QStringList>& categories() const = 0;
    virtual const QHash<QString, std::vector<JSONValue>>& attachments() const = 0;
    virtual bool loading() const = 0;
    virtual bool loadingMore() const = 0;
    virtual bool searched() const = 0;
    virtual bool scanIncomplete() const = 0;
    virtual const std::optional<QString>& error() const = 0;
    virtual const std::optional<QString>& nextCursor() const = 0;

    virtual void textChanged(const QString& text) = 0;
    // Searches the current text at once, without the typing pause.
    virtual void searchNow() = 0;
    virtual void select(std::optional<GlobalSearchCategory093> category) = 0;
    virtual void loadMore() = 0;
    // Nothing on its way is told any more.
    virtual void invalidate() = 0;

Q_SIGNALS:
    // Any published value changed.
    void changed();
};

} // namespace qelt
