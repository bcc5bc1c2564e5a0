/*
 * Pins the wording of the user-visible text catalogues for appearance, legal, profile, security,
 * settings and the user card. Constant texts go through a table and one loop, texts built from
 * arguments are called with sample values, and lists and lookup tables are compared whole.
 * Expected texts are UTF-8 literals turned into QString by the text helper. The tests share no
 * changing state, so their order does not matter, and a change of wording in a catalogue has to be
 * repeated here.
 */
#include "Account/AppearanceTexts.h"
#include "Account/LegalTexts.h"
#include "Account/ProfileTexts.h"
#include "Account/SecurityTexts.h"
#include "Account/SettingsTexts.h"
#include "Account/UserCardTexts.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// From C++20 on a u8 literal consists of char8_t, which does not convert to the const char* passed
// to fromUtf8 here. The cast is allowed because char may be used to read any object's bytes. The
// length is found by the terminating zero, so a text with an embedded zero would be cut there.
QString text(const char8_t* utf8) { return QString::fromUtf8(reinterpret_cast<const char*>(utf8)); }

// One row of the table of constant texts. It refers to the catalogue's string instead of copying
// it, so a row must name a QString that outlives the table. A temporary, such as the result of a
// function that returns by value, would leave the reference dangling, which is why texts with
// arguments are tested separately.
struct Fixed {
    // Printed when the comparison fails, since several rows share the same wording and the text
    // alone would not tell which constant differs.
    const char* member;
    const QString& actual;
    const char8_t* expected;
};

struct Point {
    int hour;
    int minute;
};
// Passed to the one-argument form of scheduleHint, which has to reach the times through from, to,
// hour and minute. Renaming a member here, or in Point, breaks that call at compile time.
struct Schedule {
    Point from;
    Point to;
};

} // namespace

// The comparison is exact, down to punctuation: guillemets, long dashes and the single "…"
// character are part of the text, so three dots in its place would fail.
TEST(TextCataloguesTest, FixedTextsAreExact)
{
    // Constants with equal wording in different catalogues have a row each, because each is a
    // separate object: logout stands in both LegalTexts and SettingsTexts, and changing one does
    // not change the other. Even inside SecurityTexts, changePasswordHint and changePasswordTitle
    // read the same and are checked apart. The order of rows has no effect on the result. A
    // constant added to a catalogue is compared only once it has a row here.
    const std::vector<Fixed> cases{
        {"AppearanceTexts::colorHint", AppearanceTexts::colorHint, u8"У каждой темы две половины: слева — светлая, справа — тёмная. Какая из них на экране, решает выбор выше."},
        {"AppearanceTexts::darkFrom", AppearanceTexts::darkFrom, u8"Тёмная с"},
        {"AppearanceTexts::lightFrom", AppearanceTexts::lightFrom, u8"Светлая с"},
        {"AppearanceTexts::notSaved", AppearanceTexts::notSaved, u8"Тема применена, но не сохранилась — проверьте интернет"},
        {"AppearanceTexts::retry", AppearanceTexts::retry, u8"Повторить"},
        {"AppearanceTexts::sectionColor", AppearanceTexts::sectionColor, u8"Цвет"},
        {"AppearanceTexts::sectionMode", AppearanceTexts::sectionMode, u8"Светлая или тёмная"},
        {"AppearanceTexts::sectionTextSize", AppearanceTexts::sectionTextSize, u8"Размер текста"},
        {"AppearanceTexts::textSize", AppearanceTexts::textSize, u8"Размер"},
        {"AppearanceTexts::title", AppearanceTexts::title, u8"Оформление"},
        {"LegalTexts::accept", LegalTexts::accept, u8"Принимаю"},
        {"LegalTexts::accountDeleted", LegalTexts::accountDeleted, u8"Аккаунт удалён"},
        {"LegalTexts::bannedText", LegalTexts::bannedText, u8"Аккаунт заблокирован за нарушение правил. Если вы считаете, что это ошибка, напишите в поддержку."},
        {"LegalTexts::bannedTitle", LegalTexts::bannedTitle, u8"Аккаунт заблокирован"},
        {"LegalTexts::deleteButton", LegalTexts::deleteButton, u8"Удалить навсегда"},
        {"LegalTexts::deleteField", LegalTexts::deleteField, u8"Введите УДАЛИТЬ"},
        {"LegalTexts::deleteHeadline", LegalTexts::deleteHeadline, u8"Аккаунт будет удалён навсегда"},
        {"LegalTexts::deleteIrreversible", LegalTexts::deleteIrreversible, u8"Отменить удаление нельзя. Чтобы снова пользоваться VAMO, понадобится новая регистрация."},
        {"LegalTexts::deleteNotSupported", LegalTexts::deleteNotSupported, u8"Удаление из приложения заработает после обновления сервера. Пока можно попросить об удалении через поддержку."},
        {"LegalTexts::deleteRow", LegalTexts::deleteRow, u8"Удалить аккаунт"},
        {"LegalTexts::deleteTitle", LegalTexts::deleteTitle, u8"Удаление аккаунта"},
        {"LegalTexts::deleteWhat", LegalTexts::deleteWhat, u8"Что удалится:"},
        {"LegalTexts::loggingOut", LegalTexts::loggingOut, u8"Выходим…"},
        {"LegalTexts::logout", LegalTexts::logout, u8"Выйти"},
        {"LegalTexts::openSupport", LegalTexts::openSupport, u8"Открыть поддержку"},
        {"LegalTexts::privacy", LegalTexts::privacy, u8"Политика конфиденциальности"},
        {"LegalTexts::rulesFullTexts", LegalTexts::rulesFullTexts, u8"Полные тексты:"},
        {"LegalTexts::rulesLead", LegalTexts::rulesLead, u8"Чтобы пользоваться приложением, примите правила. Коротко:"},
        {"LegalTexts::rulesTitle", LegalTexts::rulesTitle, u8"Правила VAMO"},
        {"LegalTexts::support", LegalTexts::support, u8"Поддержка"},
        {"LegalTexts::terms", LegalTexts::terms, u8"Пользовательское соглашение"},
        {"LegalTexts::understood", LegalTexts::understood, u8"Понятно"},
        {"ProfileTexts::adminPanel", ProfileTexts::adminPanel, u8"Админ-панель"},
        {"ProfileTexts::bio", ProfileTexts::bio, u8"О себе"},
        {"ProfileTexts::birthDate", ProfileTexts::birthDate, u8"Дата рождения"},
        {"ProfileTexts::familyAndRelatives", ProfileTexts::familyAndRelatives, u8"Семья и родные"},
        {"ProfileTexts::familyAndRelativesHint", ProfileTexts::familyAndRelativesHint, u8"Семейный статус, родственники"},
        {"ProfileTexts::firstName", ProfileTexts::firstName, u8"Имя"},
        {"ProfileTexts::gender", ProfileTexts::gender, u8"Пол"},
        {"ProfileTexts::inDevelopment", ProfileTexts::inDevelopment, u8"Экран в разработке"},
        {"ProfileTexts::lastName", ProfileTexts::lastName, u8"Фамилия"},
        {"ProfileTexts::middleName", ProfileTexts::middleName, u8"Отчество"},
        {"ProfileTexts::personalData", ProfileTexts::personalData, u8"Личные данные"},
        {"ProfileTexts::personalDataHint", ProfileTexts::personalDataHint, u8"Имя, фамилия, аватар, о себе"},
        {"ProfileTexts::save", ProfileTexts::save, u8"Сохранить"},
        {"ProfileTexts::secondName", ProfileTexts::secondName, u8"Второе имя"},
        {"ProfileTexts::secondNameHelper", ProfileTexts::secondNameHelper, u8"домашнее / родовое имя (необязательно)"},
        {"ProfileTexts::title", ProfileTexts::title, u8"Профиль"},
        {"SecurityTexts::activeSessions", SecurityTexts::activeSessions, u8"Активные сессии"},
        {"SecurityTexts::cancel", SecurityTexts::cancel, u8"Отмена"},
        {"SecurityTexts::change", SecurityTexts::change, u8"Сменить"},
        {"SecurityTexts::changeLoginTitle", SecurityTexts::changeLoginTitle, u8"Сменить логин"},
        {"SecurityTexts::changePasswordHint", SecurityTexts::changePasswordHint, u8"Сменить пароль"},
        {"SecurityTexts::changePasswordTitle", SecurityTexts::changePasswordTitle, u8"Сменить пароль"},
        {"SecurityTexts::currentPassword", SecurityTexts::currentPassword, u8"Текущий пароль"},
        {"SecurityTexts::login", SecurityTexts::login, u8"Логин"},
        {"SecurityTexts::loginChanged", SecurityTexts::loginChanged, u8"Логин изменён"},
        {"SecurityTexts::loginTakenOrInvalid", SecurityTexts::loginTakenOrInvalid, u8"Ошибка: логин занят или некорректен"},
        {"SecurityTexts::newLogin", SecurityTexts::newLogin, u8"Новый логин"},
        {"SecurityTexts::newPassword", SecurityTexts::newPassword, u8"Новый пароль (мин. 6)"},
        {"SecurityTexts::password", SecurityTexts::password, u8"Пароль"},
        {"SecurityTexts::save", SecurityTexts::save, u8"Сохранить"},
        {"SecurityTexts::signOutEverywhere", SecurityTexts::signOutEverywhere, u8"Выйти везде"},
        {"SecurityTexts::title", SecurityTexts::title, u8"Безопасность"},
        {"SettingsTexts::about", SettingsTexts::about, u8"О приложении"},
        {"SettingsTexts::aboutLegalese", SettingsTexts::aboutLegalese, u8"Фамильное сообщество · родня, древо, чаты и звонки."},
        {"SettingsTexts::adminChatUnavailable", SettingsTexts::adminChatUnavailable, u8"Чат админов недоступен"},
        {"SettingsTexts::admins", SettingsTexts::admins, u8"Админы"},
        {"SettingsTexts::appName", SettingsTexts::appName, u8"VAMO"},
        {"SettingsTexts::appearance", SettingsTexts::appearance, u8"Оформление"},
        {"SettingsTexts::callDiagnostics", SettingsTexts::callDiagnostics, u8"Технические записи о звонках"},
        {"SettingsTexts::callDiagnosticsFooter", SettingsTexts::callDiagnosticsFooter, u8"Пригодятся, если звонок не получился."},
        {"SettingsTexts::calls", SettingsTexts::calls, u8"Звонки"},
        {"SettingsTexts::eventBadgeDays", SettingsTexts::eventBadgeDays, u8"Бейдж ближайших мероприятий"},
        {"SettingsTexts::eventBadgeDaysHint", SettingsTexts::eventBadgeDaysHint, u8"За сколько ближайших дней считать события для второго бейджа на значке «Мероприятия»."},
        {"SettingsTexts::eventBadgeDaysRow", SettingsTexts::eventBadgeDaysRow, u8"Считать на"},
        {"SettingsTexts::events", SettingsTexts::events, u8"Мероприятия"},
        {"SettingsTexts::loggingOut", SettingsTexts::loggingOut, u8"Выходим…"},
        {"SettingsTexts::logout", SettingsTexts::logout, u8"Выйти"},
        {"SettingsTexts::logoutStay", SettingsTexts::logoutStay, u8"Остаться"},
        {"SettingsTexts::logoutTitle", SettingsTexts::logoutTitle, u8"Выйти из аккаунта?"},
        {"SettingsTexts::moderation", SettingsTexts::moderation, u8"Модерация"},
        {"SettingsTexts::notifications", SettingsTexts::notifications, u8"Уведомления"},
        {"SettingsTexts::privacy", SettingsTexts::privacy, u8"Приватность"},
        {"SettingsTexts::profile", SettingsTexts::profile, u8"Профиль"},
        {"SettingsTexts::profileCardFallbackName", SettingsTexts::profileCardFallbackName, u8"Мой профиль"},
        {"SettingsTexts::profileCardHint", SettingsTexts::profileCardHint, u8"Профиль, фамилии и древо"},
        {"SettingsTexts::sectionAdmin", SettingsTexts::sectionAdmin, u8"Администрирование"},
        {"SettingsTexts::securityHint", SettingsTexts::securityHint, u8"Пароль, логин, сессии"},
        {"SettingsTexts::statusPhotoFooter", SettingsTexts::statusPhotoFooter, u8"Сколько секунд фотография держится на экране, прежде чем лента листает дальше. Действует у всех участников."},
        {"SettingsTexts::statusPhotoHeader", SettingsTexts::statusPhotoHeader, u8"Показ фото"},
        {"SettingsTexts::statusPhotoRow", SettingsTexts::statusPhotoRow, u8"Показывать фото"},
        {"SettingsTexts::statusPhotoSeconds", SettingsTexts::statusPhotoSeconds, u8"Показ фото в «Статусах»"},
        {"SettingsTexts::statusTtl", SettingsTexts::statusTtl, u8"Статусы исчезают через"},
        {"SettingsTexts::statusTtlFooter", SettingsTexts::statusTtlFooter, u8"Статусы удаляются сами через это время."},
        {"SettingsTexts::statuses", SettingsTexts::statuses, u8"Статусы"},
        {"SettingsTexts::suggestions", SettingsTexts::suggestions, u8"Предложения разработчику"},
        {"SettingsTexts::suggestionsUnavailable", SettingsTexts::suggestionsUnavailable, u8"Чат предложений пока недоступен"},
        {"SettingsTexts::textSize", SettingsTexts::textSize, u8"Размер текста"},
        {"SettingsTexts::textSizeGlyph", SettingsTexts::textSizeGlyph, u8"Аа"},
        {"SettingsTexts::textSizeSample", SettingsTexts::textSizeSample, u8"Пример: так будет выглядеть текст в приложении."},
        {"SettingsTexts::title", SettingsTexts::title, u8"Настройки"},
        {"SettingsTexts::weakNet", SettingsTexts::weakNet, u8"Режим слабой связи"},
        {"SettingsTexts::weakNetHint", SettingsTexts::weakNetHint, u8"Автоматически делает голос разборчивее и устойчивее к обрывам при плохом интернете: коррекция потерь (Opus FEC), экономный битрейт с подстройкой под связь и запас на короткие провалы. Применяется к звонкам."},
        {"SettingsTexts::weakNetOn", SettingsTexts::weakNetOn, u8"Слабая связь"},
        {"UserCardTexts::call", UserCardTexts::call, u8"Позвонить"},
        {"UserCardTexts::noInfo", UserCardTexts::noInfo, u8"Пользователь не открыл дополнительную информацию"},
        {"UserCardTexts::write", UserCardTexts::write, u8"Написать"},
    };
    // A non-fatal check, so one run reports every text that differs instead of stopping at the
    // first.
    for (const Fixed& c : cases)
        EXPECT_EQ(c.actual, text(c.expected)) << c.member;
}

TEST(TextCataloguesTest, TextsLeftToUsAreSet)
{
    // These two texts are held only to being present, so their wording may change freely. Trimming
    // first makes a text of nothing but spaces or line breaks count as empty.
    EXPECT_FALSE(SettingsTexts::aboutText.trimmed().isEmpty());
    EXPECT_FALSE(LegalTexts::developerFallback.trimmed().isEmpty());
}

TEST(TextCataloguesTest, TextsWithArguments)
{
    // The abbreviation is the same for 14 and for 1, so the number needs no plural forms.
    EXPECT_EQ(SettingsTexts::days(14), text(u8"14 дн."));
    EXPECT_EQ(SettingsTexts::days(1), text(u8"1 дн."));
    EXPECT_EQ(SettingsTexts::seconds(5), text(u8"5 с"));
    // The reason follows a fixed opening and a colon. The toasts expected from
    // commitStatusTtlHours in the settings store tests have this same form.
    EXPECT_EQ(SettingsTexts::notSaved(text(u8"Ошибка сети. Проверьте подключение.")),
              text(u8"Не сохранилось: Ошибка сети. Проверьте подключение."));
    EXPECT_EQ(SettingsTexts::versionLabel(QStringLiteral("2.3"), QStringLiteral("145")), text(u8"Версия 2.3 (145)"));
    // The label needs both the version and the build. If either is missing, the whole label
    // becomes "…" and the known half is not shown: 2.3 without a build does not give "Версия 2.3".
    EXPECT_EQ(SettingsTexts::versionLabel(std::nullopt, QStringLiteral("145")), text(u8"…"));
    EXPECT_EQ(SettingsTexts::versionLabel(QStringLiteral("2.3"), std::nullopt), text(u8"…"));
    // The footer is the app's name, a middle dot and the version label. With nothing known it
    // still keeps the name and ends in the label's "…", so the line never turns empty.
    EXPECT_EQ(SettingsTexts::footer(QStringLiteral("2.3"), QStringLiteral("145")), text(u8"VAMO · Версия 2.3 (145)"));
    EXPECT_EQ(SettingsTexts::footer(std::nullopt, std::nullopt), text(u8"VAMO · …"));

    // The arguments run start hour, start minute, end hour, end minute, where the start is when
    // dark begins. Hours and minutes are padded to two digits, so 7 and 5 become 07:05. The end
    // may be earlier in the day than the start, since a dark period normally runs over midnight.
    EXPECT_EQ(AppearanceTexts::scheduleHint(21, 0, 7, 5), text(u8"Тёмная с 21:00 до 07:05"));
    // The form that takes a schedule must order its parts the same way: from {22, 30} gives 22:30
    // and to {6, 0} gives 06:00. Swapping from and to would still compile, and only the text would
    // show it.
    EXPECT_EQ(AppearanceTexts::scheduleHint(Schedule{{22, 30}, {6, 0}}), text(u8"Тёмная с 22:30 до 06:00"));
    // The name goes inside guillemets, and the flag only adds the ending after them, so the first
    // part is identical for both values.
    EXPECT_EQ(AppearanceTexts::tileLabel(text(u8"Осень"), false), text(u8"Тема «Осень»"));
    EXPECT_EQ(AppearanceTexts::tileLabel(text(u8"Осень"), true), text(u8"Тема «Осень», по умолчанию"));

    // Both calls get the same reason, so what tells the two failures apart is the opening each
    // function puts before it.
    EXPECT_EQ(LegalTexts::acceptFailed(text(u8"нет связи")), text(u8"Не получилось: нет связи"));
    EXPECT_EQ(LegalTexts::deleteFailed(text(u8"нет связи")), text(u8"Не удалось удалить: нет связи"));
    EXPECT_EQ(LegalTexts::developer(text(u8"ООО «Ромашка»")), text(u8"Разработчик: ООО «Ромашка»"));
}

// Each list is compared as a sequence, so a moved, missing or extra entry fails just as a changed
// text does.
TEST(TextCataloguesTest, ListsKeepTheirOrder)
{
    // In each pair the first string is the code and the second the label shown for it. Here
    // "unspecified" is a choice with a label of its own.
    const std::vector<std::pair<QString, QString>> genders{
        {QStringLiteral("male"), text(u8"Мужской")},
        {QStringLiteral("female"), text(u8"Женский")},
        {QStringLiteral("unspecified"), text(u8"Не указан")},
    };
    // The catalogue's list is copied into a vector so that both sides have the same type. The
    // parentheses matter: with braces, the deduced type would be a vector holding the two
    // iterators instead of the elements between them.
    EXPECT_EQ(std::vector(ProfileTexts::genderOptions.begin(), ProfileTexts::genderOptions.end()), genders);

    // Each point pairs a name string with its text. The third text is written as two adjacent
    // literals that the compiler joins into one, so the space after "Администратор" at the end of
    // the first has to stay, or the words would run together.
    const std::vector<LegalTexts::RulesPoint> rules{
        {QStringLiteral("person.3"), text(u8"VAMO — для общения родни. Относитесь друг к другу с уважением.")},
        {QStringLiteral("exclamationmark.circle"),
         text(u8"Запрещены оскорбления, угрозы, травля, разжигание ненависти, непристойный и жестокий контент, спам.")},
        {QStringLiteral("checkmark.shield"),
         text(u8"На любое сообщение, статус, запись, комментарий или человека можно пожаловаться. Администратор "
              u8"рассмотрит жалобу в течение суток: удалит недопустимое и заблокирует нарушителя.")},
        {QStringLiteral("minus.circle"),
         text(u8"Любого человека можно заблокировать — его сообщения и звонки перестанут к вам приходить.")},
        {QStringLiteral("trash"),
         text(u8"Удалить аккаунт можно в любой момент: Настройки → Безопасность → «Удалить аккаунт».")},
    };
    EXPECT_EQ(std::vector(LegalTexts::rulesPoints.begin(), LegalTexts::rulesPoints.end()), rules);

    // Punctuation ties these entries to their order: the first four end in a semicolon and the
    // last in a full stop. Adding or moving a point therefore means adjusting the endings too.
    const std::vector<QString> deletePoints{
        text(u8"профиль: имя, телефон, логин, дата рождения и всё, что вы о себе указали;"),
        text(u8"фото профиля;"),
        text(u8"ваши статусы и записи в ленте;"),
        text(u8"ваши сообщения — у всех собеседников; в личных чатах вместо вашего имени будет «Удалённый аккаунт»;"),
        text(u8"переписка и файлы на этом компьютере."),
    };
    EXPECT_EQ(std::vector(LegalTexts::deletePoints.begin(), LegalTexts::deletePoints.end()), deletePoints);
}

// Unlike the lists above, these tables are looked up by code, and QHash equality ignores order. It
// does require the same set of keys, so an extra code fails the test just as a missing one does.
TEST(TextCataloguesTest, CardTitlesOfServerCodes)
{
    // The parentheses around the expected table are needed because the preprocessor knows nothing
    // of angle brackets or braces. Without them it would split the macro's arguments at the commas
    // inside.
    EXPECT_EQ(UserCardTexts::genders, (QHash<QString, QString>{{QStringLiteral("male"), text(u8"Мужской")},
                                                               {QStringLiteral("female"), text(u8"Женский")}}));
    // One title covers both genders for each status, as in "Вдовец/вдова", so the card can pick it
    // by the status code alone, without looking at the gender.
    EXPECT_EQ(UserCardTexts::maritalStatuses,
              (QHash<QString, QString>{{QStringLiteral("single"), text(u8"Не в браке")},
                                       {QStringLiteral("married"), text(u8"В браке")},
                                       {QStringLiteral("divorced"), text(u8"В разводе")},
                                       {QStringLiteral("widowed"), text(u8"Вдовец/вдова")}}));
    // The profile's choice list offers "unspecified" with a label, but the card has no title for
    // it. A lookup by that code finds no entry, so the two tables must not be merged into one.
    EXPECT_FALSE(UserCardTexts::genders.contains(QStringLiteral("unspecified")));
}
