/*
 * Drives the ledger of a single outgoing call through request, start, connect, hold, mute and end,
 * then checks how it is kept in a JSON file. Each step reports whether it changed anything, so
 * wrong ids, wrong order and repeats show up as false or nullopt. The file tests write both
 * through save and by hand, and expect an empty ledger wherever the content cannot be read in
 * full.
 */
#include "CallSystem/OutgoingCallLedger.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt {

TEST(OutgoingCallLedger, GuardedSteps)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    OutgoingCallLedger ledger;
    EXPECT_FALSE(ledger.start(a));
    EXPECT_EQ(ledger.hold(true), std::nullopt);
    EXPECT_TRUE(ledger.request(a, QStringLiteral("r1"), true, QStringLiteral("Аня")));
    // A repeated request is refused and must not overwrite the first title.
    EXPECT_FALSE(ledger.request(a, QStringLiteral("r1"), true, QStringLiteral("Другое")));
    EXPECT_EQ(ledger.call->title, QStringLiteral("Аня"));
    EXPECT_FALSE(ledger.connect(a)); // before the start
    EXPECT_EQ(ledger.hold(true), std::nullopt);
    EXPECT_EQ(ledger.mute(true), std::nullopt);
    EXPECT_FALSE(ledger.start(b));
    EXPECT_TRUE(ledger.start(a));
    EXPECT_FALSE(ledger.start(a));
    EXPECT_TRUE(ledger.connect(a));
    EXPECT_FALSE(ledger.connect(a));
    EXPECT_EQ(ledger.hold(true), a);
    // Asking for the state already set yields nothing; the id comes back only when the flag
    // changes.
    EXPECT_EQ(ledger.hold(true), std::nullopt);
    EXPECT_EQ(ledger.hold(false), a);
    EXPECT_EQ(ledger.mute(true), a);
    EXPECT_EQ(ledger.mute(true), std::nullopt);
    // Another call's id ends nothing, and the current call stays.
    EXPECT_EQ(ledger.end(b), std::nullopt);
    ASSERT_TRUE(ledger.call);
    const auto ended = ledger.end(a);
    ASSERT_TRUE(ended);
    // Hold was undone and mute was not, so the ended call carries held false and muted true.
    EXPECT_EQ(*ended, (OutgoingCallLedger::Call{a, QStringLiteral("r1"), true, QStringLiteral("Аня"), true, true, false, true}));
    EXPECT_FALSE(ledger.call);
    // Ending the first call frees the ledger for another one.
    EXPECT_TRUE(ledger.request(b, QStringLiteral("r2"), false, QStringLiteral("Боря")));
}

TEST(OutgoingCallLedgerFile, SavesAndLoadsAndToleratesBadFiles)
{
    QTemporaryDir dir;
    const OutgoingCallLedgerFile file = OutgoingCallLedgerFile::fromDirectory(dir.path());
    EXPECT_EQ(file.url, dir.path() + QStringLiteral("/callkit_outgoing_v1.json"));
    EXPECT_EQ(file.load(), OutgoingCallLedger()); // missing

    file.save(OutgoingCallLedger());
    QFile raw(file.url);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), "{}");
    raw.close();

    OutgoingCallLedger ledger;
    const QUuid id = QUuid::fromString(QStringLiteral("0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b"));
    ledger.request(id, QStringLiteral("r1"), false, QStringLiteral("Звонок"));
    ledger.start(id);
    file.save(ledger);
    EXPECT_EQ(file.load(), ledger);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const JSONValue json = JSONValue::fromData(raw.readAll());
    raw.close();
    // The id was parsed from lower case but is stored in upper case; loading takes either, as the
    // last part of this test shows.
    EXPECT_EQ(json["call"]["uuid"].stringValue(), QStringLiteral("0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B"));

    // In order: no JSON, an array at the top, an unreadable id, a missing "muted", and a string
    // where "video" needs a boolean. One bad field discards the whole call.
    const QByteArray bad[] = {
        "not json",
        "[]",
        R"({"call":{"uuid":"nope","room":"r","video":false,"title":"t","started":false,"connected":false,"held":false,"muted":false}})",
        R"({"call":{"uuid":"0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B","room":"r","video":false,"title":"t","started":false,"connected":false,"held":false}})",
        R"({"call":{"uuid":"0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B","room":"r","video":"no","title":"t","started":false,"connected":false,"held":false,"muted":false}})",
    };
    for (const QByteArray& content : bad) {
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        raw.write(content);
        // Closing flushes the buffered bytes, so load sees the full content.
        raw.close();
        EXPECT_EQ(file.load(), OutgoingCallLedger()) << content.constData();
    }
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An unknown key is ignored, and held without connected is accepted as stored.
    raw.write(R"({"call":{"uuid":"0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b","room":"r","video":true,"title":"t","started":true,"connected":false,"held":true,"muted":false,"extra":1}})");
    raw.close();
    const OutgoingCallLedger loaded = file.load();
    ASSERT_TRUE(loaded.call);
    EXPECT_EQ(loaded.call->uuid, id);
    EXPECT_TRUE(loaded.call->held);
}

} // namespace qelt
