#pragma once
// What the sheet that adds people to a group sees: the people found for the query typed
// and those picked, whether a search or the add runs, and why the add failed; each change
// announced. The add returns at once: `added` tells how many joined, a failure is error().
// `AddMembersStore` serves it.

#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class AddMembersPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<UserSearchResult>& results() const = 0;
    // In pick order, no two alike.
    virtual const std::vector<UserSearchResult>& picked() const = 0;
    virtual bool searching() const = 0;
    virtual bool saving() const = 0;
    virtual const std::optional<QString>& error() const = 0;
    // "Добавить (3)".
    virtual QString confirmTitle() const = 0;
    virtual bool isPicked(const QString& id) const = 0;

    virtual void queryChanged(const QString& query, bool immediately = false) = 0;
    virtual void toggle(const UserSearchResult& person) = 0;
    // Adds the picked people, when somebody is picked and no add runs.
    virtual void add() = 0;

Q_SIGNALS:
    void resultsChanged();
    void pickedChanged();
    void searchingChanged();
    void savingChanged();
    void errorChanged();
    void added(int count);
};

} // namespace qelt
