/*
 * Pins down how a JSON answer becomes a list of ICE servers: which answers are refused as a whole,
 * what is kept from usable ones, and how a fallback list is built from a configuration text. A
 * refused answer gives no value, while a fallback that cannot be built gives an empty list.
 * Results are compared as full server values, so order, spacing and credentials all count.
 */
#include "CallEngine/IceConfig.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// Every refused row also holds this valid TURN entry, so the rule under test alone refuses it.
const QByteArray turnEntry = R"({"urls":"turn:t.example:3478","username":"u","credential":"p"})";

// The entry under test follows a valid one, so a refusal shows that one bad entry spoils the whole
// answer and is not merely skipped.
QByteArray answerWith(const QByteArray& entry)
{
    return R"({"iceServers":[)" + turnEntry + "," + entry + "]}";
}

} // namespace

TEST(IceConfigTests, AnswersThatAreRefused)
{
    struct Row {
        const char* name;
        QByteArray answer;
    };
    // The STUN-only, leading-space and upper-case rows are written out in full, because answerWith
    // would add a usable TURN address and hide the rule they test.
    const std::vector<Row> rows{
        {"not an object", "[]"},
        {"no list", "{}"},
        {"empty list", R"({"iceServers":[]})"},
        {"list is an object", R"({"iceServers":{"urls":"turn:a","username":"u","credential":"p"}})"},
        {"element not an object", answerWith(R"("stun:a")")},
        {"STUN only", R"({"iceServers":[{"urls":"stun:s.example:3478"}]})"},
        {"blank address in an array", answerWith(R"({"urls":["stun:s:3478","   "]})")},
        {"empty urls array", answerWith(R"({"urls":[]})")},
        {"urls missing", answerWith(R"({"username":"u"})")},
        {"urls a number", answerWith(R"({"urls":3478})")},
        {"urls blank text", answerWith(R"({"urls":" "})")},
        {"address a number inside an array", answerWith(R"({"urls":["stun:s",3]})")},
        {"TURN without credential", answerWith(R"({"urls":"turn:t2","username":"u"})")},
        {"TURN with empty username", answerWith(R"({"urls":"turns:t","username":"","credential":"p"})")},
        {"TURN username a number", answerWith(R"({"urls":["stun:s","turn:t"],"username":7,"credential":"p"})")},
        {"only TURN-looking address has a leading space",
         R"({"iceServers":[{"urls":" turn:t:3478","username":"u","credential":"p"}]})"},
        {"upper-case scheme is no TURN", R"({"iceServers":[{"urls":"TURN:t","username":"u","credential":"p"}]})"},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(IceConfig::parse(JSONValue::fromData(row.answer))) << row.name;
}

TEST(IceConfigTests, UsableAnswersKeepOrderAndCredentialsOfTurnEntriesOnly)
{
    // Credentials are dropped from the entry with only a STUN address, but kept for an entry where
    // at least one address is TURN. The extra members do no harm, and the address with a leading
    // space comes through untrimmed.
    const auto servers = IceConfig::parse(json(R"({"iceServers":[
        {"urls":"stun:s.example:3478","username":"leak","credential":"leak"},
        {"urls":[" stun:spaced","turn:t.example:3478?transport=udp","turns:t.example:5349"],
         "username":"abcdefgh","credential":"secret123456","extra":1}
      ],"ttl":600})"));
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 2);
    EXPECT_EQ(servers->at(0), (CallIceServer{{QStringLiteral("stun:s.example:3478")}, std::nullopt, std::nullopt}));
    EXPECT_EQ(servers->at(1),
              (CallIceServer{{QStringLiteral(" stun:spaced"), QStringLiteral("turn:t.example:3478?transport=udp"),
                              QStringLiteral("turns:t.example:5349")},
                             QStringLiteral("abcdefgh"),
                             QStringLiteral("secret123456")}));

    // A single text is accepted for urls as well as an array, and a turns address alone is enough
    // to make the answer usable.
    const auto single = IceConfig::parse(json(R"({"iceServers":[{"urls":"turns:t:443","username":"u","credential":"p"}]})"));
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, (QList<CallIceServer>{{{QStringLiteral("turns:t:443")}, QStringLiteral("u"), QStringLiteral("p")}}));
}

TEST(IceConfigTests, FallbackIsBuiltFromTheConfiguredHostsAndAccount)
{
    const QString config = QStringLiteral(
        R"({"turnHost":"turn.example.org","turnsHost":"edge.example.org","stunHost":"stun.example.net",)"
        R"("username":"abcdefgh","credential":"0123456789ab"})");
    // One configuration gives three servers: STUN on the TURN host, STUN on its own host, then one
    // TURN entry whose four addresses share the account. Only the port 443 address uses turnsHost;
    // the one on 5349 stays on turnHost.
    const QList<CallIceServer> expected{
        {{QStringLiteral("stun:turn.example.org:3478")}, std::nullopt, std::nullopt},
        {{QStringLiteral("stun:stun.example.net:19302")}, std::nullopt, std::nullopt},
        {{QStringLiteral("turn:turn.example.org:3478?transport=udp"),
          QStringLiteral("turn:turn.example.org:3478?transport=tcp"), QStringLiteral("turns:turn.example.org:5349"),
          QStringLiteral("turns:edge.example.org:443?transport=tcp")},
         QStringLiteral("abcdefgh"),
         QStringLiteral("0123456789ab")},
    };
    EXPECT_EQ(IceConfig::fallbackFrom(config, std::nullopt), expected);
    // A blank first text counts as absent, so the second one is used. This differs from a text
    // that is present but unusable, which ends the search.
    EXPECT_EQ(IceConfig::fallbackFrom(QStringLiteral(" "), config), expected);
    EXPECT_TRUE(IceConfig::fallbackFrom(std::nullopt, std::nullopt).isEmpty());
    // The environment wins over the preference; an unreadable one or one short of a member gives
    // nothing rather than the preference.
    EXPECT_TRUE(IceConfig::fallbackFrom(QStringLiteral("{not json"), config).isEmpty());
    // All members are there, but a credential of blanks counts as missing.
    EXPECT_TRUE(IceConfig::fallbackFrom(QStringLiteral(R"({"turnHost":"t","turnsHost":"e","stunHost":"s",)"
                                                       R"("username":"abcdefgh","credential":" "})"),
                                        config)
                    .isEmpty());
    // Tests configure nothing: the shared list contacts nobody.
    EXPECT_TRUE(IceConfig::fallback().isEmpty());
    // Equal addresses show that each call returns the same stored list, not a new copy.
    EXPECT_EQ(&IceConfig::fallback(), &IceConfig::fallback());
}
