// A message journaled beside its stored row stands for the row only when the row decodes
// to exactly it.

#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// The base the cases vary. Its time has a quarter second, which a double holds exactly, so
// rounding cannot spoil the case that expects a match.
ChatMessage plain() { return textMessage(QStringLiteral("m1"), QStringLiteral("c"), 1000.25, QStringLiteral("peer")); }

// Each call starts from a new plain message, so a case differs from it only by its own change. The
// change runs before this returns, which keeps the callers' reference captures valid.
ChatMessage with(const std::function<void(ChatMessage&)>& change)
{
    ChatMessage m = plain();
    change(m);
    return m;
}

} // namespace

// Standing for the row: what the decode gives back. Not: the decode differs, fails, or
// goes through members the check does not follow.
TEST(StoredMessageRow, AMessageStandsForItsRowOnlyWhenTheStoredFormDecodesToIt)
{
    // U+D83D is the first half of a surrogate pair. Alone it is no character and has no valid
    // UTF-8 form, so a text holding it cannot survive encoding.
    const QString lone = QString(QChar(0xD83D));
    // The four bytes are U+1F600, in UTF-16 D83D then DE00. Hence right(1) + left(1) in a case
    // below puts the low half first, which leaves two unpaired units.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    const struct {
        const char* name;
        ChatMessage message;
        bool standsForTheRow;
    } cases[] = {
        {"a plain text message", plain(), true},
        {"every optional text, a name, an edit and reactions", with([&](ChatMessage& m) {
             m.clientId = QStringLiteral("cl");
             m.localFailureNote = QStringLiteral("нет связи");
             m.senderName = QStringLiteral("Аня ") + pair;
             m.senderAvatar = QStringLiteral("https://a/b.png");
             m.replyToId = QStringLiteral("m0");
             m.replyToText = QStringLiteral("\"кавычки\" и \\");
             m.replyToSender = QStringLiteral("Боря");
             m.replyToDeleted = true;
             // from1970 gives an optional that is dereferenced unchecked, so the number here must
             // be one it accepts.
             m.editedAt = *StoredTime::from1970(1001.5);
             m.forwardedFrom = QStringLiteral("Вера");
             m.reactions = {{pair, {QStringLiteral("u1"), QStringLiteral("u2")}}};
             m.status = ChatMessage::Status::failed;
         }), true},
        {"control characters and a NUL", with([](ChatMessage& m) { m.text = QStringLiteral("a\n\t") + QChar(0) + u'b'; }),
         true},
        {"a lone surrogate in the text", with([&](ChatMessage& m) { m.text = QStringLiteral("x") + lone; }), false},
        {"a low surrogate first in the name", with([&](ChatMessage& m) { m.senderName = pair.right(1) + pair.left(1); }),
         false},
        {"a lone surrogate in a reaction's user", with([&](ChatMessage& m) { m.reactions = {{pair, {lone}}}; }), false},
        {"a date the stored seconds round", with([](ChatMessage& m) { m.createdAt = Date{400'000'000'000'000'001}; }),
         false},
        {"an attachment", with([](ChatMessage& m) {
             Attachment a;
             a.kind = QStringLiteral("image");
             a.url = QStringLiteral("https://a/p.jpg");
             m.attachments.push_back(a);
         }), false},
        {"a call record", with([](ChatMessage& m) {
             m.type = QStringLiteral("call");
             m.call = JSONValue::object({{QStringLiteral("duration"), JSONValue(1.0)}});
         }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stored = StoredMessageRow::encodedMessage(c.message);
        const std::optional<ChatMessage> decoded = StoredMessageRow::decodedMessageIfValid(stored);
        // The check must hold one way only: true requires an equal decode. After false nothing is
        // asked of the decode, since a message may be refused merely for having members the check
        // does not follow.
        const bool asIs = StoredMessageRow::readsBackAsIs(c.message);
        EXPECT_EQ(asIs, c.standsForTheRow);
        if (asIs) {
            // Ends the test on an empty decode, before the next line dereferences it.
            ASSERT_TRUE(decoded);
            EXPECT_EQ(c.message, *decoded);
        }
    }
    // The texts the encoder cannot hold come back otherwise, and the rounded date not at all.
    EXPECT_NE(StoredMessageRow::decodedMessage(StoredMessageRow::encodedMessage(cases[3].message)), cases[3].message);
    // The indexes are positions in the table: 3 is the lone surrogate in the text, 6 the date. A
    // case inserted before them shifts both. Compared as optionals, a failed decode also counts as
    // different.
    EXPECT_NE(StoredMessageRow::decodedMessageIfValid(StoredMessageRow::encodedMessage(cases[6].message)),
              std::optional<ChatMessage>(cases[6].message));
}
