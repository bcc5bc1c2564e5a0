/*
 * Checks how a response's status and JSON body decide whether the session ends, and for which
 * reason. One table test feeds status and body pairs to classify and compares the optional result.
 * A second test calls normalized directly and fixes the text clean-up that explains the padded,
 * upper-case and dotted rows of the table. No state is shared between the tests.
 */
#include "Session/AccountBlockRules.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// An empty expected means classify must report neither a deletion nor a ban. The name is printed
// on a mismatch, so it should stay distinct per row.
struct Case {
    const char* name;
    qint64 status;
    JSONValue body;
    std::optional<SessionEnd> expected;
};

// Takes a JSONValue rather than a string, so rows can also pass arrays, numbers, objects and null
// as the message.
JSONValue message(JSONValue text) { return JSONValue::object({{QStringLiteral("message"), std::move(text)}}); }

} // namespace

TEST(AccountBlockRulesTest, ClassifiesByStatusAndNormalisedMessage)
{
    // Status and phrase must match as a pair: 401 needs the whole normalised text to equal the
    // deletion phrase, while 403 needs the ban phrase somewhere inside it. In an array message,
    // objects and null add nothing, not even an extra space, but true and 7 are written out and so
    // break up the ban phrase.
    const std::vector<Case> cases{
        {"deleted exact", 401, message("Аккаунт удалён"), SessionEnd::deleted},
        {"deleted with е", 401, message("Аккаунт удален"), SessionEnd::deleted},
        {"deleted upper case Ё", 401, message("АККАУНТ УДАЛЁН"), SessionEnd::deleted},
        {"deleted padded, trailing dots and bangs", 401, message(" \n\tАккаунт удалён.!.!\n "), SessionEnd::deleted},
        {"deleted must equal, not contain", 401, message("Ваш аккаунт удалён"), std::nullopt},
        {"deleted: space before the dot stays", 401, message("Аккаунт удалён ."), std::nullopt},
        {"deleted text on 403 is no ban", 403, message("Аккаунт удалён"), std::nullopt},
        {"ban contained", 403, message("Аккаунт заблокирован за нарушение правил."), SessionEnd::banned},
        {"ban exact, upper case", 403, message("ЗАБЛОКИРОВАН ЗА НАРУШЕНИЕ!"), SessionEnd::banned},
        {"ban text on 401 is no deletion", 401, message("заблокирован за нарушение"), std::nullopt},
        {"ban text on 400", 400, message("заблокирован за нарушение"), std::nullopt},
        {"deleted text on 500", 500, message("Аккаунт удалён"), std::nullopt},
        {"ban from array elements joined by spaces", 403,
         message(JSONValue::array({"Аккаунт", "заблокирован", JSONValue::object({}), "за", JSONValue(), "нарушение"})),
         SessionEnd::banned},
        {"deleted from array", 401, message(JSONValue::array({"Аккаунт", "удалён"})), SessionEnd::deleted},
        {"array scalars written out", 403,
         message(JSONValue::array({"заблокирован", JSONValue(true), "за", JSONValue(7), "нарушение"})), std::nullopt},
        {"number message", 403, message(JSONValue(403)), std::nullopt},
        {"object message", 403, message(JSONValue::object({{QStringLiteral("text"), "заблокирован за нарушение"}})),
         std::nullopt},
        {"null message", 401, message(JSONValue()), std::nullopt},
        {"empty after normalisation", 401, message(" ..!! "), std::nullopt},
        {"no message member", 401, JSONValue::object({{QStringLiteral("error"), "Аккаунт удалён"}}), std::nullopt},
        {"body not an object", 401, JSONValue("Аккаунт удалён"), std::nullopt},
        {"array body", 403, JSONValue::array({message("заблокирован за нарушение")}), std::nullopt},
        {"null body", 401, JSONValue(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountBlockRules::classify(c.status, c.body), c.expected) << c.name;
}

TEST(AccountBlockRulesTest, NormalisationRules)
{
    // Outer whitespace goes first, otherwise the newline would shield the trailing "!..". There is
    // no second trim: "a. !" loses its bang, then the space stops the stripping and "a. " remains.
    EXPECT_EQ(AccountBlockRules::normalized(QStringLiteral("  Ёлка!..\n")), QStringLiteral("елка"));
    EXPECT_EQ(AccountBlockRules::normalized(QStringLiteral("a. !")), QStringLiteral("a. "));
    // QString treats null and empty as equal, so either result passes.
    EXPECT_EQ(AccountBlockRules::normalized(QStringLiteral("...")), QString());
}
