/*
 * Turns the server's JSON answers into plain records and the records into Russian text for the
 * administrator console. Parsing goes through the small lookup helpers, so a missing key ends as
 * an empty value, zero or false instead of an error, while an account without an id is refused as
 * a whole. The text side works on finished records: sizes and ages share one decimal format,
 * counts get grouped thousands, and the cleanup lines and the sample line are built from those
 * pieces. Nothing here keeps state between calls except two constant word tables.
 */
#include "SafetyStores/AdminRecords.h"

#include "Account/User.h"
#include "Chats/ChatRecordText.h"
#include "Dates/HumanDate.h"

#include <QtCore/QHash>

namespace qelt {

namespace {

// A missing key and a value stringValue() does not give as text both come back as nullopt, so the
// caller decides between a default and leaving the field unset.
std::optional<QString> textAt(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value ? value->stringValue() : std::nullopt;
}

// Absence and a real zero look the same in the result. That suits counters; where the difference
// matters, optionalIntAt() is used.
qint64 intAt(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value ? value->intValue().value_or(0) : 0;
}

bool truthAt(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value && value->isTrue();
}

// Keeps "not reported" apart from 0, which for free disk space would mean a full disk.
std::optional<qint64> optionalIntAt(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value ? value->intValue() : std::nullopt;
}

// One decimal, comma as the separator, the trailing ",0" dropped.
QString decimal(double value)
{
    // QString::number() writes a dot whatever the locale, so the ".0" test has to run before the
    // dot becomes a comma. 1.5 gives "1,5"; 1.96 rounds to "2.0" and ends as "2".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text.replace(u'.', u',');
}

// Thousands apart by a thin no-break space, as Russian writes them.
QString grouped(qint64 value)
{
    // The sign is set aside first, or it would count as a digit: "-123456" would get a separator
    // right after the minus. Inserting from the right leaves the positions still to come unmoved:
    // for 1234567 they are 4, then 1, giving 1 234 567.
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x202F));
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

} // namespace

DiskUsageReport DiskUsageReport::fromJSON(const JSONValue& json)
{
    DiskUsageReport r;
    r.uploadDir = textAt(json, u"uploadDir").value_or(QString());
    r.totalFiles = intAt(json, u"totalFiles");
    r.totalBytes = intAt(json, u"totalBytes");
    // If "dirs" is absent or not an array the list stays empty, and the totals read above still
    // stand.
    if (const JSONValue* dirs = json.find(u"dirs"); dirs && dirs->array()) {
        for (const JSONValue& item : *dirs->array()) {
            DirUsage d;
            d.dir = textAt(item, u"dir").value_or(QString());
            d.files = intAt(item, u"files");
            d.bytes = intAt(item, u"bytes");
            const JSONValue* flag = item.find(u"isProtected");
            d.isProtected = flag && flag->boolValue().value_or(false);
            r.dirs.push_back(std::move(d));
        }
    }
    // Both figures stay unset unless "disk" is an object, so a reader can tell an unknown disk
    // from one with no space left.
    if (const JSONValue* disk = json.find(u"disk"); disk && disk->object()) {
        r.diskFreeBytes = optionalIntAt(*disk, u"freeBytes");
        r.diskTotalBytes = optionalIntAt(*disk, u"totalBytes");
    }
    return r;
}

CleanupReport CleanupReport::fromJSON(const JSONValue& json)
{
    CleanupReport r;
    // Presence is tested first because truthAt() turns a missing key into false, which here would
    // mean a real run, and cleanupLines() would then announce a finished cleanup.
    r.dryRun = json.find(u"dryRun") ? truthAt(json, u"dryRun") : true;
    r.scheduleEnabled = truthAt(json, u"scheduleEnabled");
    r.skipped = truthAt(json, u"skipped");
    r.limitReached = truthAt(json, u"limitReached");
    r.scannedFiles = intAt(json, u"scannedFiles");
    r.referencedInDb = intAt(json, u"referencedInDb");
    r.candidates = intAt(json, u"candidates");
    r.candidateBytes = intAt(json, u"candidateBytes");
    r.deleted = intAt(json, u"deleted");
    r.deletedBytes = intAt(json, u"deletedBytes");
    r.failed = intAt(json, u"failed");
    r.skippedFresh = intAt(json, u"skippedFresh");
    r.durationMs = intAt(json, u"durationMs");
    if (const JSONValue* sample = json.find(u"sample"); sample && sample->array()) {
        for (const JSONValue& item : *sample->array()) {
            CleanupCandidate c;
            c.rel = textAt(item, u"rel").value_or(QString());
            c.reason = textAt(item, u"reason").value_or(QString());
            c.size = intAt(item, u"size");
            // Read as a double so that part of an hour survives until candidate() rounds it to one
            // decimal.
            const JSONValue* age = item.find(u"ageHours");
            c.ageHours = age ? age->doubleValue().value_or(0) : 0;
            r.sample.push_back(std::move(c));
        }
    }
    return r;
}

QString AdminTexts::bytes(qint64 count)
{
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    // Below one kilobyte the figure is shown whole, and a negative count is shown as 0.
    if (count < 1024)
        return QString::number(std::max<qint64>(0, count)) + QStringLiteral(" Б");
    double value = double(count) / 1024;
    int unit = 0;
    // The bound on unit keeps the index inside the four names, so a very large size stays in ТБ
    // with a value above 1024. For 1572864 bytes the value starts at 1536, is divided once to 1.5
    // and gives "1,5 МБ".
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return decimal(value) + u' ' + QString::fromUtf8(units[unit]);
}

QString AdminTexts::files(qint64 count, qint64 size)
{
    return QStringLiteral("Файлов: ") + grouped(count) + QStringLiteral(" · ") + bytes(size);
}

QString AdminTexts::diskFree(qint64 freeBytes, qint64 totalBytes)
{
    return QStringLiteral("Свободно ") + bytes(freeBytes) + QStringLiteral(" из ") + bytes(totalBytes);
}

QStringList AdminTexts::cleanupLines(const CleanupReport& r)
{
    QStringList lines;
    // The notice is put in front of the report and does not replace it: the lines below are still
    // added for a skipped run.
    if (r.skipped)
        lines << cleanupSkipped;
    lines << (r.dryRun ? QStringLiteral("Проверка без удаления") : QStringLiteral("Очистка выполнена"));
    lines << QStringLiteral("Просмотрено файлов: ") + grouped(r.scannedFiles)
          << QStringLiteral("Используются: ") + grouped(r.referencedInDb);
    // A dry run shows what could be removed and a real one what was removed; the other pair of
    // figures is left out, so the two cannot be confused.
    if (r.dryRun)
        lines << QStringLiteral("Можно удалить: ") + grouped(r.candidates) + QStringLiteral(" · ") + bytes(r.candidateBytes);
    else
        lines << QStringLiteral("Удалено: ") + grouped(r.deleted) + QStringLiteral(" · ") + bytes(r.deletedBytes);
    // Failures and fresh files get a line only when there are some, so the number of lines varies
    // and a caller cannot rely on a line's position.
    if (r.failed > 0)
        lines << QStringLiteral("Не удалось удалить: ") + grouped(r.failed);
    if (r.skippedFresh > 0)
        lines << QStringLiteral("Оставлены как свежие: ") + grouped(r.skippedFresh);
    if (r.limitReached)
        lines << cleanupLimit;
    lines << (r.scheduleEnabled ? QStringLiteral("Очистка по расписанию включена")
                                : QStringLiteral("Очистка по расписанию выключена"));
    return lines;
}

QString AdminTexts::candidate(const CleanupCandidate& file)
{
    QString line = file.rel + QStringLiteral(" · ") + bytes(file.size) + QStringLiteral(" · ") + decimal(file.ageHours)
        + QStringLiteral(" ч");
    // An empty reason would leave a separator dangling at the end of the line, so the whole part
    // is dropped.
    if (!file.reason.isEmpty())
        line += QStringLiteral(" · ") + cleanupReason(file.reason);
    return line;
}

QString AdminTexts::folder(const QString& dir)
{
    // Built on the first call and kept. The match is exact, letter case included: "chat" is
    // translated, "Chat" is shown as it came.
    static const QHash<QString, QString> words{
        {QStringLiteral("avatars"), QStringLiteral("Аватары")},
        {QStringLiteral("chat"), QStringLiteral("Файлы чатов")},
        {QStringLiteral("statuses"), QStringLiteral("Статусы")},
        {QStringLiteral("heritage"), QStringLiteral("Фоновые картинки")},
    };
    return words.value(dir, dir);
}

QString AdminTexts::cleanupReason(const QString& reason)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("unreferenced"), QStringLiteral("нигде не используется")},
        {QStringLiteral("expired"), QStringLiteral("срок хранения истёк")},
    };
    return words.value(reason, reason);
}

AdminStats AdminStats::fromJSON(const JSONValue& json)
{
    AdminStats s;
    // An answer that is not an object yields six zeros, not a failure.
    if (!json.object())
        return s;
    s.users = intAt(json, u"users");
    s.families = intAt(json, u"families");
    s.posts = intAt(json, u"posts");
    s.events = intAt(json, u"events");
    s.chats = intAt(json, u"chats");
    s.messages = intAt(json, u"messages");
    return s;
}

std::vector<std::pair<QString, qint64>> AdminStats::tiles() const
{
    // The order of this list is the order the caller gets, and a counter at zero keeps its tile.
    return {{QStringLiteral("Пользователи"), users}, {QStringLiteral("Фамилии"), families},
            {QStringLiteral("Посты"), posts},        {QStringLiteral("Мероприятия"), events},
            {QStringLiteral("Чаты"), chats},         {QStringLiteral("Сообщения"), messages}};
}

std::optional<AdminUser> AdminUser::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return std::nullopt;
    // The id is the one required field. The name, login, phone and avatar fields stay unset when
    // absent, which the text methods below allow for.
    const std::optional<QString> id = textAt(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    AdminUser u;
    u.id = *id;
    u.firstName = textAt(json, u"firstName");
    u.lastName = textAt(json, u"lastName");
    u.middleName = textAt(json, u"middleName");
    u.maidenName = textAt(json, u"maidenName");
    u.login = textAt(json, u"login");
    u.phone = textAt(json, u"phone");
    u.avatarUrl = textAt(json, u"avatarUrl");
    // Both flags need an explicit true. Without "isActive" the account reads as blocked:
    // subtitle() adds the suffix and activeActionTitle() offers to unblock.
    u.isAdmin = json["isAdmin"].isTrue();
    u.isActive = json["isActive"].isTrue();
    // A time without a zone is the device's local time, as the server's dates elsewhere.
    u.createdAt = HumanDate::parseServerDate(json.find(u"createdAt"), QTimeZone::systemTimeZone());
    return u;
}

QString AdminUser::name() const
{
    return User::composeFullName(lastName, firstName, middleName, maidenName);
}

// Looks at the last name alone; a missing or empty one gives "?" even when a first name is known.
QString AdminUser::initial() const
{
    // The first character as the user sees it: a letter with its accent, an emoji whole.
    return lastName && !lastName->isEmpty() ? ChatRecordText::firstCharacters(*lastName, 1).toUpper()
                                            : QStringLiteral("?");
}

QString AdminUser::subtitle() const
{
    return u'@' + login.value_or(QString()) + (isActive ? QString() : AdminTexts::blockedSuffix);
}

// Names the change on offer, not the present state: an administrator gets the title for removing
// the right.
QString AdminUser::adminActionTitle() const
{
    return isAdmin ? AdminTexts::removeAdmin : AdminTexts::makeAdmin;
}

QString AdminUser::activeActionTitle() const
{
    return isActive ? AdminTexts::block : AdminTexts::unblock;
}

} // namespace qelt
