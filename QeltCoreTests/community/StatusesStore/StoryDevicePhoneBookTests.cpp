// The phone book of contacts-only stories: the device's numbers in order within the
// contract's limits, and only while the user allows it before and after the read.

#include "StatusesStore/StoryDevicePhoneBook114.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace qelt {
namespace {

using FailureCase = StoryPhoneBookProvider114::FailureCase;
using test::runTask;

// A phone book whose replies are plain fields, so a test can change them between calls or during
// one. currentAccess() and requestAccess() read separate fields, because what the system reports
// now and what the user answers to a request are tested apart.
class FakeBook final : public PhoneBook {
public:
    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return answer; }
    QCoro::Task<QStringList> phoneNumbers() override
    {
        ++reads;
        // Runs once the read is counted and before a result exists, which lets a test change the
        // access in the middle of a read.
        if (duringRead)
            duringRead();
        if (fails)
            throw std::runtime_error("адресная книга недоступна");
        co_return QStringList(numbers);
    }

    PhoneBookAccess access = PhoneBookAccess::granted;
    PhoneBookAccess answer = PhoneBookAccess::granted;
    QStringList numbers;
    std::function<void()> duringRead;
    bool fails = false;
    int reads = 0;
};

// Performs one read and reports how it was refused, with nullopt for success. Exceptions of other
// types are not caught here, so they surface in the calling test.
std::optional<FailureCase> failureOf(StoryDevicePhoneBook114& book)
{
    try {
        runTask(book.phoneNumbers());
    } catch (const StoryPhoneBookProvider114::Failure& failure) {
        return failure.value();
    }
    return std::nullopt;
}

// Builds distinct numbers of exactly the given length: "+7" takes two characters and the index is
// zero-padded over the rest. With the default length, index 0 gives "+70000000000".
QStringList numbers(int count, int length = 12)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("+7%1").arg(i, length - 2, 10, QLatin1Char('0'));
    return out;
}

TEST(StoryDevicePhoneBookTest, TheNumbersComeInOrderWithDuplicatesKept)
{
    auto device = std::make_shared<FakeBook>();
    // The third number repeats the first, so either sorting the list or dropping duplicates would
    // change it and fail the comparison.
    device->numbers = {"+79990000001", "+79990000002", "+79990000001"};
    StoryDevicePhoneBook114 book(device);
    EXPECT_EQ(runTask(book.phoneNumbers()), device->numbers);
    // The entries are the same numbers without names.
    const std::vector<PhoneBookEntry> entries = runTask(book.entries());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].number, "+79990000001");
    EXPECT_TRUE(entries[2].name.isEmpty());
    // An emptied book is a valid answer, not a failure. The second read also shows that the
    // earlier list was not remembered.
    device->numbers.clear();
    EXPECT_TRUE(runTask(book.phoneNumbers()).isEmpty());
}

TEST(StoryDevicePhoneBookTest, TheListStaysWithinTheContractsLimits)
{
    // Both limits are tried on their last allowed value and the first one past it. In the "33
    // units" row a valid number comes first, so a single overlong entry is enough to refuse the
    // whole list.
    const struct {
        const char* name;
        QStringList numbers;
        std::optional<FailureCase> failure;
    } cases[] = {
        {"2000 numbers", numbers(2000), std::nullopt},
        {"2001 numbers", numbers(2001), FailureCase::bounds},
        {"50000 numbers", numbers(50000), FailureCase::bounds},
        {"32 units", numbers(3, 32), std::nullopt},
        {"33 units", numbers(1) + numbers(1, 33), FailureCase::bounds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<FakeBook>();
        device->numbers = c.numbers;
        StoryDevicePhoneBook114 book(device);
        EXPECT_EQ(failureOf(book), c.failure);
    }
}

TEST(StoryDevicePhoneBookTest, OnlyAGrantedBookIsReadAndItMustStayGranted)
{
    // Limited access counts as denied here, both in what the book reports and in how a read fails.
    for (PhoneBookAccess access : {PhoneBookAccess::denied, PhoneBookAccess::limited}) {
        auto device = std::make_shared<FakeBook>();
        device->access = access;
        device->numbers = numbers(3);
        StoryDevicePhoneBook114 book(device);
        EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
        EXPECT_EQ(failureOf(book), FailureCase::permission);
        // A zero count shows that the permission is checked before the device is asked, not just
        // applied to its result.
        EXPECT_EQ(device->reads, 0);
    }
    // Withdrawn while reading: permission, even past the bounds.
    auto device = std::make_shared<FakeBook>();
    // 2001 numbers would fail with bounds on their own. Expecting permission therefore fixes the
    // order after a read: access is checked again first, then the size.
    device->numbers = numbers(2001);
    device->duringRead = [&] { device->access = PhoneBookAccess::denied; };
    StoryDevicePhoneBook114 book(device);
    EXPECT_EQ(failureOf(book), FailureCase::permission);
    // Given back before the end: the bounds decide.
    device->access = PhoneBookAccess::granted;
    // The access drops and returns within one read. It is granted at both checks, so the gap goes
    // unnoticed and the 2001 numbers fail by size.
    device->duringRead = [&] {
        device->access = PhoneBookAccess::denied;
        device->access = PhoneBookAccess::granted;
    };
    EXPECT_EQ(failureOf(book), FailureCase::bounds);
}

TEST(StoryDevicePhoneBookTest, TheDevicesErrorsPassUnchangedAndItsAnswerIsGrantedOrDenied)
{
    auto device = std::make_shared<FakeBook>();
    device->fails = true;
    StoryDevicePhoneBook114 book(device);
    EXPECT_THROW(runTask(book.phoneNumbers()), std::runtime_error);
    // The device's limited answer must be narrowed to denied, in line with how currentAccess()
    // treats it.
    device->answer = PhoneBookAccess::limited;
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    device->answer = PhoneBookAccess::granted;
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::granted);
    // A book built over no device still answers both questions with denied instead of
    // dereferencing the null pointer.
    StoryDevicePhoneBook114 none(nullptr);
    EXPECT_EQ(none.currentAccess(), PhoneBookAccess::denied);
    EXPECT_EQ(runTask(none.requestAccess()), PhoneBookAccess::denied);
}

} // namespace
} // namespace qelt

namespace qelt {
namespace {

// A book that may have no source behind it. While it is unconnected it reports denied whatever its
// access field holds.
class UnchosenBook final : public PhoneBook {
public:
    bool isConnected() const override { return connected; }
    PhoneBookAccess currentAccess() const override { return connected ? access : PhoneBookAccess::denied; }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return currentAccess(); }
    QCoro::Task<QStringList> phoneNumbers() override
    {
        ++reads;
        // The number is returned even when unconnected, so a read that slipped past the permission
        // check would show up in the result as well as in the count.
        co_return QStringList{QStringLiteral("+79001234567")};
    }
    bool connected = false;
    PhoneBookAccess access = PhoneBookAccess::granted;
    int reads = 0;
};

// No book connected is no permission: an empty list read from nothing would replace on the
// server the contacts the phone uploaded. A connected book is read as it allows.
TEST(StoryDevicePhoneBookTest, WithoutAConnectedBookNothingIsGrantedNorRead)
{
    // The access field starts as granted, so the refusals below come from the missing connection
    // alone.
    auto device = std::make_shared<UnchosenBook>();
    StoryDevicePhoneBook114 book(device);
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_EQ(failureOf(book), FailureCase::permission);
    EXPECT_EQ(device->reads, 0);

    // The same wrapper is used after the change, so connection and access must be looked up on
    // each call, not fixed at construction.
    device->connected = true;
    device->access = PhoneBookAccess::denied;
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_EQ(failureOf(book), FailureCase::permission);
    device->access = PhoneBookAccess::granted;
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::granted);
    EXPECT_EQ(runTask(book.phoneNumbers()), QStringList{QStringLiteral("+79001234567")});
}

} // namespace
} // namespace qelt
