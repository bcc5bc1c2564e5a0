/*
 * Follows a person's profile form from the stored user through validation and saving to what is
 * read back. The form and the birthday type are checked alone first, then through editors made by
 * the profile store. An editor keeps the form, whether errors are shown and whether a save is
 * running; a good save passes the new user to the session. The birthday is a calendar day and not
 * an instant, so much of the work here is to prove that no time zone can shift it.
 */
#include "ProfileFixture.h"
#include "Harness/ProcessZone.h"

#include "Account/ProfileEditStore.h"
#include "Account/ProfileStore.h"
#include "Dates/CalendarMonth.h"

#include <ctime>

using namespace qelt;
using namespace qelt::test;

namespace {

using qelt::test::ProcessZone;

// The offsets run from UTC-11 in Pago Pago to UTC+14 in Kiritimati, with Kathmandu at a
// quarter-hour offset. A birthday sent as local midnight would move to a neighbouring day
// somewhere in this range.
const QByteArray zoneNames[] = {"UTC", "Europe/Moscow", "America/Los_Angeles", "Pacific/Kiritimati",
                                "Pacific/Pago_Pago", "Asia/Kathmandu"};

TEST(ProfileFormTests, FromNoUserAndFromAUser)
{
    const ProfileForm empty = ProfileForm::fromUser(std::nullopt);
    EXPECT_EQ(empty, ProfileForm{});
    EXPECT_EQ(empty.gender, QStringLiteral("unspecified"));
    EXPECT_EQ(empty.birthDay, std::nullopt);

    User user;
    user.id = QStringLiteral("u1");
    user.firstName = QStringLiteral("Анна");
    user.lastName = QStringLiteral("Иванова");
    user.middleName = QStringLiteral("Петровна");
    user.gender = QStringLiteral("female");
    user.birthDate = BirthDay{1990, 3, 5};
    user.bio = QStringLiteral("о себе");
    const ProfileForm form = ProfileForm::fromUser(user);
    EXPECT_EQ(form.lastName, QStringLiteral("Иванова"));
    EXPECT_EQ(form.middleName, QStringLiteral("Петровна"));
    // The middle name is not copied into secondName; the two fields are separate.
    EXPECT_EQ(form.secondName, QString());
    EXPECT_EQ(form.gender, QStringLiteral("female"));
    EXPECT_EQ(form.birthDay, (BirthDay{1990, 3, 5}));
    // A gender the form does not offer becomes "unspecified" instead of being kept as it is.
    user.gender = QStringLiteral("other");
    EXPECT_EQ(ProfileForm::fromUser(user).gender, QStringLiteral("unspecified"));
    EXPECT_EQ(ProfileForm::firstBirthDay, (BirthDay{1900, 1, 1}));
    EXPECT_EQ(ProfileForm::defaultPickerDay, (BirthDay{1990, 1, 1}));
}

TEST(ProfileFormTests, ErrorsAndBody)
{
    ProfileForm form;
    // Blanks alone count as an empty name, so the error is the same as for the untouched first
    // name.
    form.lastName = QStringLiteral("  ");
    EXPECT_EQ(form.error(ProfileForm::Field::lastName), QStringLiteral("Укажите фамилию"));
    EXPECT_EQ(form.error(ProfileForm::Field::firstName), QStringLiteral("Укажите имя"));
    EXPECT_FALSE(form.isValid());

    form.lastName = QStringLiteral(" Иванова ");
    form.firstName = QStringLiteral("Анна\n");
    form.bio = QStringLiteral(" о себе ");
    EXPECT_TRUE(form.isValid());
    // The body is trimmed while it is built, so " Иванова " is sent as "Иванова".
    const JSONValue body = form.json();
    EXPECT_EQ(body[u"lastName"].stringValue(), QStringLiteral("Иванова"));
    EXPECT_EQ(body[u"firstName"].stringValue(), QStringLiteral("Анна"));
    EXPECT_EQ(body[u"bio"].stringValue(), QStringLiteral("о себе"));
    EXPECT_EQ(body[u"gender"].stringValue(), QStringLiteral("unspecified"));
    // Without a birthday the key is left out of the body altogether.
    EXPECT_FALSE(body.find(u"birthDate"));
    form.birthDay = BirthDay{1990, 3, 5};
    EXPECT_EQ(BirthDay::fromJSON(form.json()[u"birthDate"]), form.birthDay);
}

TEST(BirthDayZoneTests, DayOfAnInstantAndStartOfADay)
{
    // The dates are picked for awkward cases: a leap day, and 2018-11-04, when clocks in Sao Paulo
    // went forward at midnight and the day began at 01:00.
    const BirthDay days[] = {{1990, 3, 5}, {1900, 1, 1}, {2000, 2, 29}, {2018, 11, 4}, {2011, 12, 30}};
    const char* zones[] = {"UTC", "Europe/Moscow", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Apia",
                           "America/Sao_Paulo", "Asia/Kathmandu"};
    for (const char* name : zones) {
        const QTimeZone zone(name);
        ASSERT_TRUE(zone.isValid()) << name;
        for (const BirthDay& day : days) {
            const auto start = day.date(zone);
            if (!start) { // 2011-12-30 does not exist in Samoa
                // Only Samoa may lack a day, having skipped that date when it moved across the
                // date line. A missing start in any other zone fails the test.
                EXPECT_EQ(QByteArray(name), QByteArray("Pacific/Apia"));
                continue;
            }
            EXPECT_EQ(BirthDay::fromDate(*start, zone), day) << name;
            // One microsecond earlier must belong to another day, which proves that the start is
            // the first instant of the day and not merely some time within it.
            EXPECT_FALSE(BirthDay::fromDate(Date{start->microsecondsSinceEpoch - 1}, zone) == day) << name;
            // Both ways of naming the day of an instant have to agree, or the form and the
            // calendar would show different days.
            EXPECT_EQ(BirthDay::fromDate(*start, zone),
                      (BirthDay{int(CalendarMonth::Day::today(*start, zone).year),
                                int(CalendarMonth::Day::today(*start, zone).month),
                                int(CalendarMonth::Day::today(*start, zone).day)}));
        }
    }
    // The same instant falls on different days in different zones.
    const Date lateUTC = *BirthDay{1990, 3, 5}.date(QTimeZone::utc());
    // 23 hours after midnight UTC on 5 March is 08:00 on 6 March in Tokyo. The LL suffix is needed
    // because 82,800,000,000 microseconds do not fit in 32 bits.
    EXPECT_EQ(BirthDay::fromDate(Date{lateUTC.microsecondsSinceEpoch + 23LL * 3600 * 1'000'000}, QTimeZone("Asia/Tokyo")),
              (BirthDay{1990, 3, 6}));
}

class ProfileEditStoreTest : public ProfileTest {
protected:
    // Takes the fixture's client and session, which exist by now because base classes are
    // constructed before members. Editors made from it share that session.
    ProfileStore profile{*client, nullptr, session};
};

TEST_F(ProfileEditStoreTest, InvalidFormShowsItsErrorsAndSendsNothing)
{
    auto editor = profile.makeEditor();
    EXPECT_FALSE(editor->showErrors());
    ProfileForm form = editor->form();
    form.firstName = QString();
    form.lastName = QString();
    editor->setForm(form);
    // The names are already empty, but the editor holds the errors back until a save has been
    // tried.
    EXPECT_EQ(editor->error(ProfileForm::Field::lastName), std::nullopt);
    EXPECT_EQ(runTask(editor->save()), ProfileSaveResult::invalid());
    EXPECT_TRUE(editor->showErrors());
    EXPECT_EQ(editor->error(ProfileForm::Field::lastName), QStringLiteral("Укажите фамилию"));
    EXPECT_EQ(editor->error(ProfileForm::Field::firstName), QStringLiteral("Укажите имя"));
    // Loading and saving use the same path, so a count that stays at 1 also shows that no PATCH
    // was sent.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 1); // only the fixture's GET
}

// Saved in one zone, read back in another: the birthday stays on its day.
TEST_F(ProfileEditStoreTest, BirthDaySurvivesTheRoundTripInEveryZone)
{
    // Six zones to save in and two extreme zones to read in make twelve round trips.
    for (const QByteArray& saveZone : zoneNames) {
        for (const QByteArray& readZone : {QByteArray("Pacific/Kiritimati"), QByteArray("Pacific/Pago_Pago")}) {
            {
                // The inner block ends this zone before the reading zone is set, so the two never
                // overlap.
                ProcessZone zone(saveZone);
                auto editor = profile.makeEditor();
                ProfileForm form = editor->form();
                form.firstName = QStringLiteral("Анна");
                form.lastName = QStringLiteral("Иванова");
                form.birthDay = BirthDay{1990, 3, 5};
                editor->setForm(form);
                ASSERT_EQ(runTask(editor->save()), ProfileSaveResult::saved(QStringLiteral("Профиль обновлён")));
                // The flag stays up after a successful save and is lowered only by a failure, so
                // another save needs a new editor. Each round makes its own.
                EXPECT_TRUE(editor->isSaving());
            }
            ProcessZone zone(readZone);
            // What the session got, what a fresh read gives, and what the next editor shows.
            EXPECT_EQ(session.current->birthDate, (BirthDay{1990, 3, 5})) << saveZone.constData();
            // Replaces the user installed by the save with one decoded from a new answer, so the
            // next check covers the server's stored form too.
            session.current = runTask(client->get(QStringLiteral("/users/me"))).decode<User>();
            EXPECT_EQ(session.current->birthDate, (BirthDay{1990, 3, 5})) << saveZone.constData();
            EXPECT_EQ(profile.makeEditor()->form().birthDay, (BirthDay{1990, 3, 5})) << saveZone.constData();
            const auto card = PublicProfile::fromJSON(runTask(client->get(QStringLiteral("/users/u1"))));
            ASSERT_TRUE(card);
            EXPECT_EQ(card->rows(QTimeZone(readZone)).at(0).value, QStringLiteral("05.03.1990"));
        }
    }
    EXPECT_EQ(session.current->firstName, QStringLiteral("Анна"));
    EXPECT_EQ(storedUser(QStringLiteral("u1"))[u"lastName"].toString(), QStringLiteral("Иванова"));
}

TEST_F(ProfileEditStoreTest, BusyWhileSavingAndAFailureClearsTheFlag)
{
    auto editor = profile.makeEditor();
    ProfileForm form = editor->form();
    form.firstName = QStringLiteral("Анна");
    form.lastName = QStringLiteral("Иванова");
    editor->setForm(form);

    // The forced answer is limited to PATCH, because GET uses the same path and must keep working.
    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(500, messageBody("Сервер занят"), {}, 200,
                                                                      QStringLiteral("PATCH")));
    auto first = editor->save();
    // The first save is still open, so this one returns at once and leaves it undisturbed.
    EXPECT_EQ(runTask(editor->save()), ProfileSaveResult::busy());
    EXPECT_EQ(runTask(std::move(first)), ProfileSaveResult::failed(QStringLiteral("Ошибка: Сервер занят")));
    EXPECT_FALSE(editor->isSaving());
    EXPECT_TRUE(session.installed.empty());

    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(200, "{\"ok\": true}", {}, 0,
                                                                      QStringLiteral("PATCH")));
    // The same editor can save again because the failure lowered its flag. A 200 answer that holds
    // no user still counts as a failure and gets the general network text.
    EXPECT_EQ(runTask(editor->save()), ProfileSaveResult::failed(QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.")));
}

} // namespace
