/*
 * Checks that confirmed voice starts are remembered, written to UserDefaults and read back by a
 * later store. A second store built on the same in-memory defaults plays the part of a restart.
 * Stored text that cannot be read must give an empty set.
 */
#include "Chats/VoiceListeningStore.h"

#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

VoiceIdentity voice(const QString& message, const QString& url = QStringLiteral("/uploads/v.m4a"))
{
    return {QStringLiteral("me"), QStringLiteral("c1"), message, url};
}

} // namespace

TEST(VoiceListeningStore, StartsSurviveARestartAndAreWrittenOnlyWhenNew)
{
    UserDefaults defaults(UserDefaults::inMemory);
    {
        VoiceListeningStore store(defaults);
        EXPECT_FALSE(defaults.object(VoiceListeningStore::key));
        store.confirmStarted(voice(QStringLiteral("m1")));
        store.confirmStarted(voice(QString()));                      // no message: nothing
        store.confirmStarted(voice(QStringLiteral("m2"), QString())); // an empty address is fine
        EXPECT_EQ(store.size(), 2u);
        // The same start again does not write.
        defaults.set(VoiceListeningStore::key, QStringLiteral("sentinel"));
        // The sentinel shows whether anything was written: a known start must leave it in place,
        // so repeated plays cost no write.
        store.confirmStarted(voice(QStringLiteral("m1")));
        EXPECT_EQ(defaults.string(VoiceListeningStore::key), QStringLiteral("sentinel"));
        // A new start writes the whole set from memory over the sentinel, which is why m1 and m2
        // are still found after the restart.
        store.confirmStarted(voice(QStringLiteral("m3")));
    }
    VoiceListeningStore again(defaults);
    EXPECT_TRUE(again.contains(voice(QStringLiteral("m1"))));
    EXPECT_TRUE(again.contains(voice(QStringLiteral("m2"), QString())));
    EXPECT_TRUE(again.contains(voice(QStringLiteral("m3"))));
    // The address is part of the identity, so another attachment of the same message is not
    // marked.
    EXPECT_FALSE(again.contains(voice(QStringLiteral("m1"), QStringLiteral("/uploads/other"))));
    again.clearAll();
    // Clearing removes the key itself instead of storing an empty list.
    EXPECT_FALSE(defaults.object(VoiceListeningStore::key));
    EXPECT_FALSE(VoiceListeningStore(defaults).contains(voice(QStringLiteral("m3"))));
}

TEST(VoiceListeningStore, UnreadableStoredValuesGiveAnEmptySet)
{
    // The third value lacks the address and the fourth has a number as message id; the empty
    // address in the fourth is no fault by itself.
    const QString faults[] = {
        QStringLiteral("not json"),
        QStringLiteral("{}"),
        QStringLiteral(R"([{"accountId":"me","chatId":"c1","messageId":"m1"}])"),
        QStringLiteral(R"([{"accountId":"me","chatId":"c1","messageId":7,"attachmentURL":""}])"),
    };
    for (const QString& stored : faults) {
        UserDefaults defaults(UserDefaults::inMemory);
        defaults.set(VoiceListeningStore::key, stored);
        EXPECT_EQ(VoiceListeningStore(defaults).size(), 0u) << stored.toStdString();
    }
}

TEST(VoiceListeningStore, ForgetsNoStartHoweverManyThereAre)
{
    UserDefaults defaults(UserDefaults::inMemory);
    VoiceListeningStore store(defaults);
    constexpr std::size_t count = 1500;
    for (std::size_t i = 0; i < count; ++i)
        store.confirmStarted(voice(QString::number(i)));
    EXPECT_EQ(store.size(), count);
    // The oldest entry is the first that a size limit would drop, so it is checked both in memory
    // and after reloading.
    EXPECT_TRUE(store.contains(voice(QStringLiteral("0"))));
    VoiceListeningStore again(defaults);
    EXPECT_EQ(again.size(), count);
    EXPECT_TRUE(again.contains(voice(QStringLiteral("0"))));
    EXPECT_TRUE(again.contains(voice(QString::number(count - 1))));
}

TEST(VoiceListeningStore, PlaybackKeyIsTheCompactArrayWithEscapedSlashes)
{
    // The parts stand in the order account, chat, message, address. Slashes are escaped as well as
    // quotes, and the text must match exactly, since a writer that leaves slashes bare would give
    // another key for the same voice.
    EXPECT_EQ(playbackKey({QStringLiteral("me"), QStringLiteral("c\"1"), QStringLiteral("m1"),
                           QStringLiteral("https://h/uploads/v.m4a")}),
              QStringLiteral(R"(["me","c\"1","m1","https:\/\/h\/uploads\/v.m4a"])"));
}
