#pragma once
// The core's one port to the device's phone book. Called from the main thread;
// currentAccess() is asked on every shown name, so it must be cheap and never prompt.
// The asynchronous reads may work off the main thread and resume their caller once;
// a failed read throws the platform's error, which callers take as an unreadable book.

#include "Contacts/ContactPhone.h"

#include <QCoro/QCoroTask>
#include <QtCore/QStringList>

#include <vector>

namespace qelt {

class PhoneBook {
public:
    virtual ~PhoneBook() = default;

    // Without a port of its own the book cannot be read.
    virtual PhoneBookAccess currentAccess() const { return PhoneBookAccess::denied; }
    // False only while the user has connected no book at all: nothing to read, and nothing
    // refused either (a chosen book that cannot be read is connected and denied).
    virtual bool isConnected() const { return true; }
    // The whole book, one entry per number; by default the numbers without names.
    virtual QCoro::Task<std::vector<PhoneBookEntry>> entries();
    // Asks the user through the platform's prompt; never fails, answers the access as it then stands.
    virtual QCoro::Task<PhoneBookAccess> requestAccess() = 0;
    virtual QCoro::Task<QStringList> phoneNumbers() = 0;
};

} // namespace qelt
