#pragma once
// What the desktop's phone book sees of the signed-in account's contact names: the name
// to show for a person, the matches found, each change announced; a refresh returns at
// once and tells its end. `ContactNamesStore` serves it.

#include "Contacts/ContactMatch.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class ContactNamesPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The matches the names were last published from, for the owner.
    virtual const std::vector<ContactMatch>& matches() const = 0;
    virtual QString name(const std::optional<QString>& userId, const QString& fallback) const = 0;
    // Forgets the owner's names when the phone book is denied.
    virtual void validatePermission() = 0;
    // Reads the phone book and asks the server again; `ended` runs when that is over, also
    // after the port has gone.
    virtual void requestRefresh(std::function<void()> ended) = 0;

Q_SIGNALS:
    void matchesChanged();
    // On every assignment of the names or the aliases: views that show names redraw.
    void presentationChanged();
};

} // namespace qelt
