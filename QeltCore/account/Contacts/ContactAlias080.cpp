/*
 * Checks contact aliases and the revisions they belong to, and converts them to and from JSON. The
 * factories are the gate: each tests its input and throws ContactAliasValidation080 with the case
 * that failed, so a value they return has passed the rules. Snapshots and writes share
 * checkedEntries, which also sorts, so the same set of entries is written in the same order.
 * Revisions stay decimal text throughout and are never converted to a number.
 */
#include "Contacts/ContactAlias080.h"

#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

namespace {

using V = ContactAliasValidation080;

const QString systemAccountID = QStringLiteral("vamo-system");

[[noreturn]] void fail(V::Case value) { throw V(value); }

bool hasForbiddenScalar(const QString& text)
{
    for (char32_t scalar : text.toUcs4()) {
        switch (QChar::category(scalar)) {
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control: return true;
        case QChar::Other_Format:
            // The zero-width non-joiner and joiner are format characters too, but some scripts and
            // joined emoji need them, so these two pass.
            if (scalar != 0x200C && scalar != 0x200D)
                return true;
            break;
        default: break;
        }
    }
    return false;
}

// Equal to itself with white space and line ends removed from both ends.
bool isTrimmed(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    return scalars.isEmpty() || (!QChar::isSpace(scalars.front()) && !QChar::isSpace(scalars.back()));
}

// Canonically equivalent ids compare equal; order is by scalar value.
QList<uint> compareKey(const QString& text) { return text.normalized(QString::NormalizationForm_C).toUcs4(); }

std::vector<ContactAliasEntry080> checkedEntries(std::vector<ContactAliasEntry080> entries)
{
    for (const auto& entry : entries) {
        if (entry.userId() == systemAccountID)
            fail(V::Case::userID);
    }
    if (entries.size() > std::size_t(ContactAliasSnapshot080::maximumEntries))
        fail(V::Case::entries);
    QSet<QString> ids;
    for (const auto& entry : entries)
        ids.insert(entry.userId().normalized(QString::NormalizationForm_C));
    // The set holds normalized ids, so it ends up smaller when two are equivalent: "é" as U+00E9
    // and as "e" plus U+0301 give one member for two entries.
    if (std::size_t(ids.size()) < entries.size())
        fail(V::Case::duplicate);
    // Scalar order differs from QString's UTF-16 order beyond U+FFFF. U+FF21 sorts before U+1F600
    // here, while in UTF-16 the latter starts with 0xD83D and would come first.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return compareKey(a.userId()) < compareKey(b.userId());
    });
    return entries;
}

JSONValue entriesJSON(const std::vector<ContactAliasEntry080>& entries)
{
    JSONArray array;
    array.reserve(entries.size());
    for (const auto& entry : entries)
        array.push_back(entry.json());
    return JSONValue(std::move(array));
}

bool isSchemaOne(const JSONValue& json)
{
    const JSONValue* schema = json.find(u"schemaVersion");
    return schema && schema->kind() == JSONValue::Kind::Int && *schema->intValue() == 1;
}

const QString* stringMember(const JSONValue& json, QStringView key, QString& storage)
{
    const JSONValue* member = json.find(key);
    if (!member || member->kind() != JSONValue::Kind::String)
        return nullptr;
    storage = *member->stringValue();
    return &storage;
}

} // namespace

QString ContactAliasValidation080::description() const
{
    // Indexed by the numeric value of the case, so the names must stay in the order of the Case
    // enumerators.
    static const char* const names[] = {"schema",   "revision",       "entries",    "duplicate",  "userID",
                                        "displayName", "incompleteBook", "permission", "sourceState"};
    return QStringLiteral("contact alias %1").arg(QLatin1String(names[int(m_case)]));
}

ContactAliasRevision080 ContactAliasRevision080::fromDecimal(const QString& decimal)
{
    const QByteArray bytes = decimal.toUtf8();
    if (bytes.isEmpty() || bytes.size() >= 20)
        fail(V::Case::revision);
    // Tested on UTF-8 bytes, so digits of other scripts fail as well as signs and spaces.
    for (char c : bytes) {
        if (c < '0' || c > '9')
            fail(V::Case::revision);
    }
    // Refusing leading zeros gives each number a single spelling, "7" but not "07". The comparison
    // below relies on that when it goes by length.
    if (bytes != "0" && bytes.startsWith('0'))
        fail(V::Case::revision);
    // Compared as text, with no conversion that could overflow. Between digit strings of equal
    // length, text order is numeric order.
    if (bytes.size() == 19 && bytes > maximumDecimal.toLatin1())
        fail(V::Case::revision);
    return ContactAliasRevision080(decimal);
}

std::strong_ordering operator<=>(const ContactAliasRevision080& a, const ContactAliasRevision080& b)
{
    // The longer number is the larger one: "9" is less than "10" by size 1 against 2, where plain
    // text order would say the opposite.
    if (a.m_decimal.size() != b.m_decimal.size())
        return a.m_decimal.size() <=> b.m_decimal.size();
    const int c = QString::compare(a.m_decimal, b.m_decimal);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

ContactAliasEntry080 ContactAliasEntry080::fromUserId(const QString& userId, const QString& displayName)
{
    // The id's limit counts UTF-16 units, the display name's counts scalars. 96 emoji of one
    // surrogate pair each make 192 units and fail as an id, but are 96 of the 160 allowed in a
    // name.
    if (userId.isEmpty() || userId.size() > 191 || !isTrimmed(userId) || hasForbiddenScalar(userId))
        fail(V::Case::userID);
    if (displayName.isEmpty() || !isTrimmed(displayName) || displayName.toUcs4().size() > 160
        || hasForbiddenScalar(displayName))
        fail(V::Case::displayName);
    return ContactAliasEntry080(userId, displayName);
}

bool operator==(const ContactAliasEntry080& a, const ContactAliasEntry080& b)
{
    const auto same = [](const QString& x, const QString& y) {
        // Equality ignores how accents are composed, as the duplicate test does. The entries keep
        // the spelling they were given, and json() writes that.
        return x == y || x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
    };
    return same(a.m_userId, b.m_userId) && same(a.m_displayName, b.m_displayName);
}

JSONValue ContactAliasEntry080::json() const
{
    return JSONValue::object({{QStringLiteral("userId"), m_userId}, {QStringLiteral("displayName"), m_displayName}});
}

ContactAliasSnapshot080 ContactAliasSnapshot080::fromRevision(ContactAliasRevision080 revision,
                                                              std::vector<ContactAliasEntry080> entries)
{
    return ContactAliasSnapshot080(std::move(revision), checkedEntries(std::move(entries)));
}

ContactAliasSnapshot080 ContactAliasSnapshot080::fromJSON(const JSONValue& json)
{
    if (!isSchemaOne(json))
        fail(V::Case::schema);
    QString revisionText;
    if (!stringMember(json, u"revision", revisionText))
        fail(V::Case::revision);
    const JSONValue* list = json.find(u"entries");
    // The count is tested before the elements are read, so an oversized list is refused without
    // building its entries.
    if (!list || !list->array() || list->array()->size() > std::size_t(maximumEntries))
        fail(V::Case::entries);
    std::vector<ContactAliasEntry080> entries;
    entries.reserve(list->array()->size());
    for (const JSONValue& element : *list->array()) {
        QString userId;
        QString displayName;
        // An element that is no object is reported as a bad user id.
        if (!element.object() || !stringMember(element, u"userId", userId))
            fail(V::Case::userID);
        if (!stringMember(element, u"displayName", displayName))
            fail(V::Case::displayName);
        entries.push_back(ContactAliasEntry080::fromUserId(userId, displayName));
    }
    // The revision's digits are checked only after the entries were read, so a body with both a
    // bad name and a malformed revision reports the name.
    return fromRevision(ContactAliasRevision080::fromDecimal(revisionText), std::move(entries));
}

JSONValue ContactAliasSnapshot080::json() const
{
    // The revision is written as a string, so a 19-digit value keeps all its digits in readers
    // that hold JSON numbers as doubles.
    return JSONValue::object({{QStringLiteral("schemaVersion"), schemaVersion},
                              {QStringLiteral("revision"), m_revision.decimal()},
                              {QStringLiteral("entries"), entriesJSON(m_entries)}});
}

ContactAliasWrite080 ContactAliasWrite080::fromBaseRevision(ContactAliasRevision080 baseRevision,
                                                            std::vector<ContactAliasEntry080> entries)
{
    // The base is tested first, so an unusable one is reported even when the entries are wrong
    // too.
    if (!baseRevision.canBeWriteBase())
        fail(V::Case::revision);
    return ContactAliasWrite080(std::move(baseRevision), checkedEntries(std::move(entries)));
}

JSONValue ContactAliasWrite080::json() const
{
    return JSONValue::object({{QStringLiteral("schemaVersion"), 1},
                              {QStringLiteral("baseRevision"), m_baseRevision.decimal()},
                              {QStringLiteral("entries"), entriesJSON(m_entries)}});
}

ContactAliasSourceState080 ContactAliasSourceState080::fromRevision(ContactAliasRevision080 revision, bool selected,
                                                                    bool isCurrentSource, bool canWrite)
{
    // Being the current source requires being selected, and a selected source may be writable only
    // when current. Selected and writable but not current fails; writable alone, with the other
    // two false, passes.
    if ((isCurrentSource && !selected) || (selected && canWrite && !isCurrentSource))
        fail(V::Case::sourceState);
    return ContactAliasSourceState080{std::move(revision), selected, isCurrentSource, canWrite};
}

ContactAliasSourceState080 ContactAliasSourceState080::fromJSON(const JSONValue& json)
{
    if (!isSchemaOne(json))
        fail(V::Case::schema);
    QString revisionText;
    if (!stringMember(json, u"revision", revisionText))
        fail(V::Case::revision);
    const auto flag = [&](QStringView key) {
        // A missing flag is an error and is not read as false; neither is a number or a string
        // accepted in its place.
        const JSONValue* member = json.find(key);
        if (!member || member->kind() != JSONValue::Kind::Bool)
            fail(V::Case::sourceState);
        return member->isTrue();
    };
    const bool selected = flag(u"selected");
    const bool isCurrentSource = flag(u"isCurrentSource");
    const bool canWrite = flag(u"canWrite");
    return fromRevision(ContactAliasRevision080::fromDecimal(revisionText), selected, isCurrentSource, canWrite);
}

ContactAliasSourceSelection080 ContactAliasSourceSelection080::fromBaseRevision(ContactAliasRevision080 baseRevision)
{
    if (!baseRevision.canBeWriteBase())
        fail(V::Case::revision);
    return ContactAliasSourceSelection080(std::move(baseRevision));
}

JSONValue ContactAliasSourceSelection080::json() const
{
    return JSONValue::object(
        {{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("baseRevision"), m_baseRevision.decimal()}});
}

} // namespace qelt
