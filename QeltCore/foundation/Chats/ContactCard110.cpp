/*
 * Cleans a name and phone numbers into a contact card, tells whether an attachment is one, and
 * turns cards into JSON and back. The cleaning happens in fromName alone; isContact calls it just
 * to see whether anything would be left, and fromJSON goes without it.
 */
#include "Chats/ContactCard110.h"

#include "Chats/Attachment.h"
#include "Chats/ChatRecordText.h"
#include "Values/JSONValue.h"

#include <QtCore/QChar>
#include <QtCore/QSet>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUrl>

namespace qelt {

namespace {

// "Characters" are grapheme clusters: an emoji with its modifiers counts once.
QString cutToCharacters(const QString& text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended before the limit was reached, so it is returned whole.
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return position >= text.size() ? text : text.first(position);
}

// Strips first, then trims, then cuts, so that invisible characters neither shield white space
// from the trimming nor use up the character limit.
QString cleaned(const QString& text, qsizetype characterLimit)
{
    QString visible;
    visible.reserve(text.size());
    qsizetype scalars = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size() && scalars < ContactCard110::maxNameScalars; i += length) {
        const char32_t scalar = ChatRecordText::scalarAt(text, i, &length);
        // Counted before the test below, so dropped scalars use up the limit too: a name behind
        // 512 control characters comes out empty.
        ++scalars;
        const QChar::Category category = QChar::category(scalar);
        // The zero-width joiner is a format character, so a joined emoji falls into its parts here
        // and each part counts in the cut.
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (QChar::requiresSurrogates(scalar)) {
            visible.append(QChar(QChar::highSurrogate(scalar)));
            visible.append(QChar(QChar::lowSurrogate(scalar)));
        } else {
            visible.append(QChar(char16_t(scalar)));
        }
    }
    return cutToCharacters(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(visible), characterLimit);
}

bool holdsNumeric(const QString& text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); i += length) {
        // Takes any Unicode number, not just 0 to 9.
        if (QChar::isNumber(ChatRecordText::scalarAt(text, i, &length)))
            return true;
    }
    return false;
}

QString suffixOf(const QString& name)
{
    // The path extension: after the last dot of the last path component, unless that
    // dot begins the component.
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString component = slash >= 0 ? name.mid(slash + 1) : name;
    const qsizetype dot = component.lastIndexOf(u'.');
    // Covers no dot (-1) and a leading one (0): "a/b.vcf" gives "vcf", ".vcf" gives nothing.
    if (dot <= 0)
        return {};
    return component.mid(dot + 1);
}

} // namespace

std::optional<ContactCard110> ContactCard110::fromName(const QString& name, const QStringList& phones)
{
    ContactCard110 card;
    card.name = cleaned(name, maxNameCharacters);
    QSet<QString> seen;
    // The limit is on phones looked at, not kept: a good ninth number is not reached even if the
    // first eight are dropped.
    for (qsizetype i = 0; i < phones.size() && i < maxPhones; ++i) {
        const QString phone = cleaned(phones[i], maxPhoneCharacters);
        // Duplicates are compared after cleaning, so "12 " repeats "12", but "1-2" does not.
        if (phone.isEmpty() || !holdsNumeric(phone) || seen.contains(phone))
            continue;
        seen.insert(phone);
        card.phones.append(phone);
    }
    if (card.name.isEmpty() && card.phones.isEmpty())
        return std::nullopt;
    return card;
}

bool ContactCard110::isContact(const Attachment& attachment)
{
    if (attachment.kind != u"file")
        return false;
    if (fromName(attachment.contactName.value_or(QString()), attachment.contactPhones.value_or(QStringList())))
        return true;
    if (attachment.mime) {
        // Parameters are cut off: "Text/vCard; charset=utf-8" is compared as "text/vcard". Any
        // other type does not rule a contact out, as the name and address are still tried.
        const QStringList pieces = attachment.mime->toLower().split(u';', Qt::SkipEmptyParts);
        const QString type = pieces.isEmpty() ? QString() : ChatRecordText::trimmedSpacesAndTabs(pieces.first());
        if (type == u"text/vcard" || type == u"text/x-vcard")
            return true;
    }
    if (attachment.name && suffixOf(*attachment.name).toLower() == u"vcf")
        return true;
    // A signed address ("a.vcf?sig=...") still names a vCard by its path.
    const QUrl url(attachment.url, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return suffixOf(url.path()).toLower() == u"vcf";
}

JSONValue ContactCard110::json() const
{
    JSONArray numbers;
    numbers.reserve(phones.size());
    for (const QString& phone : phones)
        numbers.emplace_back(phone);
    return JSONValue::object({{"name", name}, {"phones", JSONValue(std::move(numbers))}});
}

std::optional<ContactCard110> ContactCard110::fromJSON(const JSONValue& json)
{
    const JSONValue* name = json.find(u"name");
    const JSONValue* phones = json.find(u"phones");
    if (!name || name->kind() != JSONValue::Kind::String || !phones || !phones->array())
        return std::nullopt;
    ContactCard110 card;
    card.name = *name->stringValue();
    for (const JSONValue& phone : *phones->array()) {
        // One phone that is not a string refuses the whole card. An empty name with no phones is
        // accepted, though fromName never makes such a card.
        if (phone.kind() != JSONValue::Kind::String)
            return std::nullopt;
        card.phones.append(*phone.stringValue());
    }
    return card;
}

} // namespace qelt
