/*
 * Hands out phone numbers from a wrapped device phone book under a count and length limit, and
 * builds the objects that turn them into matched contacts. StoryDevicePhoneBook114 reduces each
 * access answer to granted or denied and checks access on both sides of a read.
 * makeStoryContacts114 puts the provider over that book and the contact source over the provider,
 * so a snapshot request travels from source to provider, which holds the calls for session,
 * capability and matching.
 */
#include "StatusesStore/StoryDevicePhoneBook114.h"

namespace qelt {

namespace {

using Failure = StoryPhoneBookProvider114::Failure;
using FailureCase = StoryPhoneBookProvider114::FailureCase;

// The API object is taken by value, so the coroutine frame holds its own copy while it is
// suspended.
QCoro::Task<bool> contactsSupported(StoriesAPI114 stories, APIRequestSession session)
{
    const StoryRead114::Capabilities capabilities = co_await stories.capabilities(session);
    co_return capabilities.contactsMatching114;
}

QCoro::Task<StoryContactSource114::Snapshot> matchContacts(StoriesAPI114 stories, QStringList phones,
                                                           APIRequestSession session,
                                                           StoryPhoneBookProvider114::Admission admission)
{
    const StoryMatch114::Receipt receipt = co_await stories.matchContacts(std::move(phones), session, std::move(admission));
    co_return StoryContactSource114::Snapshot{receipt.userIDs, receipt.complete};
}

} // namespace

PhoneBookAccess StoryDevicePhoneBook114::currentAccess() const
{
    return m_device && m_device->currentAccess() == PhoneBookAccess::granted ? PhoneBookAccess::granted
                                                                             : PhoneBookAccess::denied;
}

QCoro::Task<PhoneBookAccess> StoryDevicePhoneBook114::requestAccess()
{
    if (!m_device)
        co_return PhoneBookAccess::denied;
    // The local shared pointer keeps the device book alive for the whole await, whatever happens
    // to this object meanwhile.
    const std::shared_ptr<PhoneBook> device = m_device;
    const PhoneBookAccess answer = co_await device->requestAccess();
    co_return answer == PhoneBookAccess::granted ? PhoneBookAccess::granted : PhoneBookAccess::denied;
}

QCoro::Task<QStringList> StoryDevicePhoneBook114::phoneNumbers()
{
    if (currentAccess() != PhoneBookAccess::granted)
        throw Failure(FailureCase::permission);
    const std::shared_ptr<PhoneBook> device = m_device;
    const QStringList all = co_await device->phoneNumbers();
    // The walk stops at the first number past the limits: no list of the whole book is
    // kept or handed on when it cannot be sent anyway.
    QStringList numbers;
    bool stopped = false;
    for (const QString& number : all) {
        // The size is tested before the append: a book of exactly 2000 numbers passes whole, and
        // the 2001st stops the walk.
        if (numbers.size() >= maxNumbers || number.size() > maxNumberLength) {
            stopped = true;
            break;
        }
        numbers.push_back(number);
    }
    // Access may have been withdrawn during the await. Testing it before the limits means a
    // withdrawn permission is reported even when the book was also too long.
    if (currentAccess() != PhoneBookAccess::granted)
        throw Failure(FailureCase::permission);
    if (stopped)
        throw Failure(FailureCase::bounds);
    co_return numbers;
}

StoryContacts114 makeStoryContacts114(APIClient& client, const StoriesAPI114& stories, std::shared_ptr<PhoneBook> device)
{
    StoryContacts114 made;
    made.book = std::make_shared<StoryDevicePhoneBook114>(std::move(device));
    APIClient* api = &client;
    const StoriesAPI114 read = stories;
    made.provider = std::make_unique<StoryPhoneBookProvider114>(
        *made.book, [api](const APIRequestSession& session) { return api->isCurrent(session); },
        [read](APIRequestSession session) { return contactsSupported(read, session); },
        [read](QStringList phones, APIRequestSession session, StoryPhoneBookProvider114::Admission admission) {
            return matchContacts(read, std::move(phones), session, std::move(admission));
        });
    std::shared_ptr<StoryDevicePhoneBook114> book = made.book;
    // The source's callback holds the provider as a raw pointer. Moving the result leaves the
    // provider at the same address, and members are destroyed in reverse order, so the source goes
    // before the provider.
    StoryPhoneBookProvider114* provider = made.provider.get();
    made.source = std::make_unique<StoryContactSource114>(
        stories, [book] { return book->currentAccess(); },
        [provider](APIRequestSession session) { return provider->snapshot(session); });
    return made;
}

} // namespace qelt
