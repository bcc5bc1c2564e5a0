#pragma once
// A contact names store of the signed-in user "me" over a cache of its own, for the
// views and models that name people through it.

#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/PhoneBook.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace qelt::test {

struct ContactNamesRig {
    QTemporaryDir dir;
    JSONDiskCache cache{dir.filePath(QStringLiteral("cache_json"))};
    std::shared_ptr<PhoneBook> book;
    ContactNamesStore store;

    explicit ContactNamesRig(std::shared_ptr<PhoneBook> phoneBook, ContactNamesStore::Lookup lookup = {})
        : book(phoneBook), store(std::move(phoneBook), cache, std::move(lookup))
    {
        cache.setUser(QStringLiteral("me"));
        cache.whenLoaded().waitForFinished();
        store.setUser(QStringLiteral("me"));
    }
    // The names a phone of the user's keeps, as this sign-in's aliases.
    bool alias(const ContactNamesStore::Names& aliases) { return store.setAliases080(aliases, QStringLiteral("me")); }
};

} // namespace qelt::test
