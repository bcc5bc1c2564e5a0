/*
 * Checks the stored snapshot that links user ids to phones and chats to their peers, and the
 * notification titles worked out from it. Writing depends on the owner recorded by setOwner, so
 * the first test walks through owner changes and what each does to the stored value. Titles are
 * then found by going from the payload to a user id, from there to a stored phone, and from the
 * phone to a name in the fresh phone book. Wherever that chain breaks, the title passed in comes
 * back unchanged.
 */
#include "ContactNamesSnapshot/ContactNamesSnapshot.h"

#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

using Snapshot = ContactNamesSnapshot;
using Names = Snapshot::Names;

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// Pass nullopt as the peer for a chat whose peer is unknown.
ChatSummary chat(const char* id, const char* type, std::optional<QString> peer)
{
    ChatSummary summary;
    summary.id = QString::fromUtf8(id);
    summary.type = QString::fromUtf8(type);
    summary.peerId = std::move(peer);
    return summary;
}

// Only dm-1 can give a peer entry: grp is not direct, and dm-2 has no peer.
const std::vector<ChatSummary> chats{chat("dm-1", "direct", QStringLiteral("u1")), chat("grp", "group", QStringLiteral("u2")),
                                     chat("dm-2", "direct", std::nullopt)};

TEST(ContactNamesSnapshot, WrittenOnlyForTheRecordedOwner)
{
    UserDefaults defaults(UserDefaults::inMemory);
    Snapshot::save({{"u1", "Мама"}}, chats, QStringLiteral("me"), &defaults, {});
    EXPECT_EQ(Snapshot::load(&defaults), std::nullopt) << "before setOwner";
    Snapshot::setOwner(QStringLiteral("other"), &defaults);
    Snapshot::save({{"u1", "Мама"}}, chats, QStringLiteral("me"), &defaults, {});
    EXPECT_EQ(Snapshot::load(&defaults), std::nullopt) << "another owner recorded";

    Snapshot::setOwner(QStringLiteral("me"), &defaults);
    // The stored value holds phones and peers but not the name "Мама". The entry for u3 is
    // dropped, since "нет" is no phone number.
    Snapshot::save({{"u1", "Мама"}}, chats, QStringLiteral("me"), &defaults, {{"u1", "89001234567"}, {"u3", "нет"}});
    const auto stored = Snapshot::load(&defaults);
    ASSERT_TRUE(stored);
    // An international number: the leading 8 stays.
    EXPECT_EQ(*stored, (Snapshot::Value{"me", Names{{"u1", "89001234567"}}, Names{{"dm-1", "u1"}}}));

    Snapshot::setOwner(QStringLiteral("me"), &defaults);
    EXPECT_TRUE(Snapshot::load(&defaults)) << "the same owner keeps it";
    // Recording a different owner discards the snapshot of the previous one, so one account's
    // contacts never show up under another.
    Snapshot::setOwner(QStringLiteral("other"), &defaults);
    EXPECT_EQ(Snapshot::load(&defaults), std::nullopt);
    EXPECT_EQ(Snapshot::owner(&defaults), QStringLiteral("other"));
    // An empty owner counts as none and clears the record.
    Snapshot::setOwner(QStringLiteral(""), &defaults);
    EXPECT_EQ(Snapshot::owner(&defaults), std::nullopt);

    Snapshot::setOwner(QStringLiteral("me"), &defaults);
    Snapshot::save({}, chats, QStringLiteral("me"), &defaults, {});
    // Saving without an owner removes the recorded owner along with the snapshot, so later saves
    // write nothing until setOwner is called again.
    Snapshot::save({}, chats, std::nullopt, &defaults, {});
    EXPECT_EQ(Snapshot::owner(&defaults), std::nullopt);
    EXPECT_EQ(Snapshot::load(&defaults), std::nullopt);
    EXPECT_EQ(Snapshot::owner(nullptr), std::nullopt);
    EXPECT_EQ(Snapshot::load(nullptr), std::nullopt);
}

TEST(ContactNamesSnapshot, MalformedPhonesReadAsAbsent)
{
    UserDefaults defaults(UserDefaults::inMemory);
    // The phone is a number instead of a string, and peers is a string instead of a map. The
    // record itself still loads because its owner is a proper string.
    defaults.set(Snapshot::snapshotKey,
                 UserDefaults::Value(QVariantMap{{"owner", "me"}, {"phones", QVariantMap{{"u1", qint64(7900)}}},
                                                 {"peers", QStringLiteral("x")}}));
    const auto stored = Snapshot::load(&defaults);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->phones, std::nullopt);
    EXPECT_TRUE(stored->peers.isEmpty());
    // The phone book does know 7900, but with no stored phones u1 cannot be traced to it, so the
    // fallback "F" stays.
    EXPECT_EQ(Snapshot::title(json(R"({"type":"message","chatType":"direct","senderId":"u1"})"), "F", stored,
                              QStringLiteral("me"), PhoneBookAccess::granted, Names{{"7900", "Мама"}}),
              "F");
    // Without a string as owner the whole record is unreadable, unlike the damaged phones and
    // peers above.
    defaults.set(Snapshot::snapshotKey, UserDefaults::Value(QVariantMap{{"owner", qint64(1)}}));
    EXPECT_EQ(Snapshot::load(&defaults), std::nullopt);
}

TEST(ContactNamesSnapshot, TitlesTakeTheFreshPhoneBookNames)
{
    // For u1 the chain runs u1, 79001234567, "Мама". The phones of u2 and u3 lead to names at the
    // edge of what counts as blank.
    const Snapshot::Value stored{"me", Names{{"u1", "79001234567"}, {"u2", "79007654321"}, {"u3", "79005550000"}},
                                 Names{{"dm-1", "u1"}}};
    // A name of only a byte order mark is not blank in the phone book's rule.
    const Names fresh{{"79001234567", "Мама"}, {"79007654321", "  "}, {"79005550000", QStringLiteral("\uFEFF")}};
    struct Case {
        const char* what;
        const char* payload;
        // The current owner; it must equal the "me" in the stored value, or the title stays "F".
        std::optional<QString> owner;
        PhoneBookAccess access;
        // False passes nullopt for the phone book, which differs from a book that lacks the phone.
        bool withFresh;
        QString title;
    };
    // Limited access is treated like granted, while denied ignores even the names passed in. The
    // payload without a chat type finds its user through the stored peers: dm-1 gives u1, whose
    // phone gives "Мама", although the sender is u9.
    const Case cases[] = {
        {"a direct message", R"({"type":"message","chatType":"direct","senderId":"u1"})", "me", PhoneBookAccess::granted,
         true, "Мама"},
        {"denied", R"({"type":"message","chatType":"direct","senderId":"u1"})", "me", PhoneBookAccess::denied, true, "F"},
        {"limited", R"({"type":"message","chatType":"direct","senderId":"u1"})", "me", PhoneBookAccess::limited, true,
         "Мама"},
        {"no fresh names", R"({"type":"message","chatType":"direct","senderId":"u1"})", "me", PhoneBookAccess::granted,
         false, "F"},
        {"another owner", R"({"type":"message","chatType":"direct","senderId":"u1"})", "other",
         PhoneBookAccess::granted, true, "F"},
        {"a blank fresh name", R"({"type":"message","chatType":"direct","senderId":"u2"})", "me",
         PhoneBookAccess::granted, true, "F"},
        {"a fresh name of a byte order mark", R"({"type":"message","chatType":"direct","senderId":"u3"})", "me",
         PhoneBookAccess::granted, true, QStringLiteral("\uFEFF")},
        {"the peer of a known chat without a chat type", R"({"type":"message","chatId":"dm-1","senderId":"u9"})", "me",
         PhoneBookAccess::granted, true, "Мама"},
        {"a group message", R"({"type":"message","chatType":"group","senderId":"u1"})", "me", PhoneBookAccess::granted,
         true, "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Snapshot::title(json(c.payload), "F", stored, c.owner, c.access,
                                  c.withFresh ? std::optional<Names>(fresh) : std::nullopt),
                  c.title);
    }

    UserDefaults defaults(UserDefaults::inMemory);
    Snapshot::setOwner(QStringLiteral("me"), &defaults);
    // The snapshot needs no names at save time: the name list is empty here, and "Мама" comes from
    // the fresh names when the title is asked for.
    Snapshot::save({}, {chat("dm-1", "direct", QStringLiteral("u1"))}, QStringLiteral("me"), &defaults,
                   {{"u1", "79001234567"}});
    // This overload takes the snapshot and the owner from the defaults; with null defaults below
    // it has neither and returns the fallback.
    EXPECT_EQ(Snapshot::title(json(R"({"type":"message","chatId":"dm-1"})"), "F", PhoneBookAccess::granted, fresh,
                              &defaults),
              "Мама");
    EXPECT_EQ(Snapshot::title(json(R"({"type":"message","chatId":"dm-1"})"), "F", PhoneBookAccess::granted, fresh,
                              nullptr),
              "F");
}

TEST(ContactNamesSnapshot, SenderLines)
{
    // No peers are stored, so the user can only be found through the sender's id.
    const Snapshot::Value stored{"me", Names{{"u1", "79001234567"}}, {}};
    const Names fresh{{"79001234567", "Мама"}};
    struct Case {
        const char* what;
        const char* payload;
        QString title;
        QString body;
        // Without a value, the alert gets no sender line and stays as it was sent.
        std::optional<QString> line;
    };
    // A direct message gets a line only if its title, trimmed of spaces and line breaks, is the
    // sender's name. In a group the name stands at the start of the body, "Аня: привет", and the
    // line joins the fresh name with the title: "Мама · Дача". The system account has no stored
    // phone and still gets a name of its own.
    const Case cases[] = {
        {"direct, titled with the sender", R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})",
         "Аня", "привет", QStringLiteral("Мама")},
        {"direct, titled with the sender between spaces and line breaks",
         R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})", " Аня\n", "привет",
         QStringLiteral("Мама")},
        // The mark is part of the title, so the alert does not show the sender by name: it stays as sent.
        {"direct, a byte order mark before the sender's name",
         R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})", QStringLiteral("\uFEFFАня"),
         "привет", std::nullopt},
        {"group", R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"group"})", "Дача", "Аня: привет",
         QStringLiteral("Мама · Дача")},
        {"a call", R"({"type":"call","callerId":"u1","callerName":"Аня"})", "Аня", "x", std::nullopt},
        {"the system account in a group",
         R"({"type":"message","senderId":"vamo-system","senderName":"Qelt","chatType":"group"})", "Дача",
         "Qelt: новости", QStringLiteral("Система · Дача")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Snapshot::senderTitle086(json(c.payload), c.title, c.body, stored, QStringLiteral("me"),
                                           PhoneBookAccess::granted, fresh),
                  c.line);
    }
}

} // namespace
} // namespace qelt
