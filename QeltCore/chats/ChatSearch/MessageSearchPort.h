#pragma once
// What the in-chat search bar sees of a search among one chat's messages: the text typed,
// the hits of the query, and the phase the bar shows, announced on every change; typing,
// searching at once and the next page return at once. `MessageSearchStore` serves it.

#include "Chats/MessageSearchHit.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class MessageSearchPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    enum class PhaseKind { failed, nothingFound, searching, prompt, results };
    struct Phase {
        PhaseKind kind = PhaseKind::prompt;
        // The error of `failed`, the query of `nothingFound`; empty otherwise.
        QString text;
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    virtual const QString& text() const = 0;
    // The trimmed query of the hits listed (or the short text after it became too short).
    virtual const QString& query() const = 0;
    // First page first, older pages appended.
    virtual const std::vector<MessageSearchHit>& items() const = 0;
    virtual bool hasMore() const = 0;
    virtual const std::optional<QString>& error() const = 0;
    virtual Phase phase() const = 0;
    virtual QString placeholder() const = 0;

    virtual void textChanged(const QString& text) = 0;
    // Searches the current text at once, without the typing pause.
    virtual void searchNow() = 0;
    // The next older page, when there is one and nothing else runs.
    virtual void loadMore() = 0;

Q_SIGNALS:
    // Any published value changed.
    void changed();
    // The hit list was replaced or grew (after `changed`).
    void itemsChanged();
};

} // namespace qelt
