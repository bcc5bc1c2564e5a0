#pragma once
// The phone book contacts-only stories are told from: this computer's phone book (the
// contacts area's), read within the limits the stories contract sets on the list, and
// only while the user allows it from before the read to after it. Keeps nothing. Also
// the builder of the contact source the statuses store asks for an audience of contacts.

#include "Api/APIClient.h"
#include "Contacts/PhoneBook.h"
#include "Stories/StoriesAPI114.h"
#include "Stories/StoryContactSource114.h"
#include "Stories/StoryPhoneBookProvider114.h"

#include <memory>

namespace qelt {

class StoryDevicePhoneBook114 final : public PhoneBook {
public:
    static constexpr int maxNumbers = 2000;
    static constexpr int maxNumberLength = 32;

    explicit StoryDevicePhoneBook114(std::shared_ptr<PhoneBook> device) : m_device(std::move(device)) {}

    // Granted only when the device's book is readable in full; never asks. A computer with
    // no book connected is denied: its empty list must not replace on the server the
    // contacts another device (the phone) uploaded.
    PhoneBookAccess currentAccess() const override;
    // The device book's question; anything short of granted is denied.
    QCoro::Task<PhoneBookAccess> requestAccess() override;
    // Every number in the book's order, duplicates kept; a permission
    // failure when the book is not readable before or after the read, bounds past 2000
    // numbers or for a number longer than 32 UTF-16 units (nothing is returned in part);
    // the device's own errors unchanged.
    QCoro::Task<QStringList> phoneNumbers() override;

private:
    std::shared_ptr<PhoneBook> m_device;
};

// What the account's scope keeps for contacts-only stories: the bounded book, the
// snapshot provider over it and the contact source the statuses store uses.
struct StoryContacts114 {
    std::shared_ptr<StoryDevicePhoneBook114> book;
    std::unique_ptr<StoryPhoneBookProvider114> provider;
    std::unique_ptr<StoryContactSource114> source;
};

// The client and the stories client outlive what is made.
StoryContacts114 makeStoryContacts114(APIClient& client, const StoriesAPI114& stories, std::shared_ptr<PhoneBook> device);

} // namespace qelt
