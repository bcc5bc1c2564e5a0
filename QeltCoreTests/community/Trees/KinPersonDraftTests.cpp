#include "Trees/KinPersonDraft.h"
#include "Trees/KinTree.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

KinPersonDraft adding(std::vector<KinRelation> allowed, std::optional<QString> anchor)
{
    return KinPersonDraft::make(KinPersonDraft::Add{std::move(allowed), std::move(anchor)}, QTimeZone::utc());
}

KinPersonDraft editing(const KinPerson& person)
{
    return KinPersonDraft::make(KinPersonDraft::Edit{person}, QTimeZone::utc());
}

} // namespace

TEST(KinPersonDraft, InitialFormAndRelationRules)
{
    struct Case {
        std::vector<KinRelation> allowed;
        std::optional<QString> anchor;
        KinRelation relation;
        QString gender;
        bool genderChoice;
    };
    for (const Case& c : {Case{{KinRelation::father, KinRelation::adoptedfather}, "female", KinRelation::father, "male", false},
                          Case{{}, "female", KinRelation::spouse, "male", true},
                          Case{{}, std::nullopt, KinRelation::spouse, "unspecified", true},
                          Case{{KinRelation::daughter}, "male", KinRelation::daughter, "female", false}}) {
        const KinPersonDraft d = adding(c.allowed, c.anchor);
        EXPECT_EQ(d.relation, c.relation);
        EXPECT_EQ(d.gender, c.gender);
        EXPECT_EQ(d.showsGenderChoice(), c.genderChoice);
        EXPECT_EQ(d.title(), QStringLiteral("Добавить родного"));
        EXPECT_EQ(d.submitTitle(), QStringLiteral("Добавить"));
    }
    KinPersonDraft d = adding({KinRelation::son, KinRelation::daughter}, "male");
    d.gender = KinGender::male;
    d.selectRelation(KinRelation::daughter);
    EXPECT_EQ(d.gender, KinGender::female);

    KinPerson person = KinPerson::blank(QStringLiteral("p1"));
    person.gender = QStringLiteral("Male");
    person.birthDate = QStringLiteral("1950-07-01T12:00:00.000Z");
    person.matchedUserId = QStringLiteral("u");
    KinPersonDraft edit = editing(person);
    EXPECT_EQ(edit.gender, KinGender::unspecified);
    EXPECT_EQ(edit.birth, (CalendarMonth::Day{1950, 7, 1}));
    EXPECT_TRUE(edit.isAccount());
    EXPECT_FALSE(edit.picked);
    EXPECT_TRUE(edit.allowedRelations().empty());
    edit.selectRelation(KinRelation::son);
    EXPECT_EQ(edit.gender, KinGender::unspecified);
    person.birthDate = QStringLiteral("не дата");
    EXPECT_FALSE(editing(person).birth);
    EXPECT_FALSE(editing(person).makeEdit().birthDate);
}

TEST(KinPersonDraft, BirthQueryAndResults)
{
    KinPersonDraft d = adding({KinRelation::son}, "female");
    EXPECT_EQ(d.birthLabel(), QStringLiteral("Не указана"));
    EXPECT_EQ(d.initialBirthDay({2024, 10, 12}), (CalendarMonth::Day{1994, 1, 1}));
    EXPECT_EQ(d.initialBirthYear(2024), 1994);
    d.setBirthYear(1950);
    EXPECT_EQ(d.birthLabel(), QStringLiteral("1950 (только год)"));
    EXPECT_EQ(d.birthDateText(), QStringLiteral("1950-07-01T12:00:00.000Z"));
    d.setBirthDate({1950, 3, 5});
    EXPECT_EQ(d.birthLabel(), QStringLiteral("05.03.1950"));

    EXPECT_FALSE(d.canSubmit());
    d.lastName = QStringLiteral("Ли");
    EXPECT_TRUE(d.canSubmit());
    EXPECT_EQ(d.searchQuery(), std::nullopt);
    d.firstName = QStringLiteral("Ян");
    EXPECT_EQ(d.searchQuery(), QStringLiteral("Ли Ян"));

    d.maidenName = QStringLiteral("Иванова");
    d.middleName = QStringLiteral("  Петрович ");
    const KinPerson data = d.makeData();
    EXPECT_EQ(data.maidenName, QString()); // a son: no maiden name
    EXPECT_EQ(data.middleName, QStringLiteral("Петрович"));
    EXPECT_EQ(data.id, QString());

    const auto match = KinUserMatch::fromJSON(JSONValue::fromData(R"({"id":42,"lastName":"Смирнов","login":null})"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->id, QStringLiteral("42"));
    EXPECT_EQ(match->loginText(), QStringLiteral("@"));
    EXPECT_FALSE(KinUserMatch::fromJSON(JSONValue::fromData(R"({"id":""})")));
    d.pick(*match);
    EXPECT_EQ(d.lastName, QStringLiteral("Смирнов"));
    EXPECT_EQ(d.firstName, QStringLiteral("Ян")); // the match has none
    EXPECT_EQ(d.makeData().matchedUserId, QStringLiteral("42"));
    EXPECT_EQ(d.makeEdit().pickedUserId, QStringLiteral("42"));
}

} // namespace qelt
