/*
 * Moves one attachment between the server's object, the send request and the database form, and
 * answers questions about its preview, local path and kind. Outside data comes in through fromJSON
 * or make, which share the cleaning helpers below; json and stored write it out. fromStored trusts
 * the database and cleans nothing, so json and contactCard110 build the contact card afresh
 * instead of relying on the fields. localFileURL and localPathOf are a pair: a path escaped by one
 * is restored by the other.
 */
#include "Chats/Attachment.h"

#include "Chats/ChatRecordText.h"
#include "Chats/StoredForm.h"
#include "Media/MediaRules.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// Both bounds are accepted: 1 and 100000 pass, while 0, -5 and 100001 become absent. A bad size is
// dropped, not clamped.
std::optional<qint64> dimension(std::optional<qint64> value)
{
    if (value && *value >= 1 && *value <= Attachment::maxDimension)
        return value;
    return std::nullopt;
}

// Text that is not blank comes back untouched, with its surrounding spaces.
std::optional<QString> unlessBlank(std::optional<QString> text)
{
    if (text && ChatRecordText::isBlank(*text))
        return std::nullopt;
    return text;
}

// A sample that JSON cannot carry ("nan", "inf" and overflowing texts read as such)
// would make every later write of the attachment fail, so it is left out.
void dropNonFinite(std::vector<double>& samples)
{
    // The samples left keep their order. If none are left, the waveform is empty but still set,
    // which is not the same as absent.
    samples.erase(std::remove_if(samples.begin(), samples.end(), [](double d) { return !std::isfinite(d); }),
                  samples.end());
}

// Both contact fields are written from one ContactCard110 result or both are reset, so one is
// never left here without the other.
void setContactCard(Attachment& attachment, const QString& name, const QStringList& phones)
{
    if (std::optional<ContactCard110> card = ContactCard110::fromName(name, phones)) {
        attachment.contactName = std::move(card->name);
        attachment.contactPhones = std::move(card->phones);
    } else {
        attachment.contactName.reset();
        attachment.contactPhones.reset();
    }
}

// Filters again although fromJSON and make already do, because waveform is a public field and can
// be filled without them. {1, nan, 2} is written as [1, 2].
JSONValue numbersJSON(const std::vector<double>& numbers)
{
    JSONArray items;
    items.reserve(numbers.size());
    for (double d : numbers) {
        if (std::isfinite(d))
            items.emplace_back(d);
    }
    return JSONValue(std::move(items));
}

// Space separators and the tab; line breaks stay.
bool isSpace(char32_t c)
{
    // The separator category takes in the no-break space too. A line feed is a control character,
    // so it does not match.
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Steps by whole code points, so a surrogate pair is never cut in half. For a text of nothing but
// spaces begin reaches end, the second loop does not run and the result is empty.
QString trimmedSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype length = 0;
    while (begin < end && isSpace(ChatRecordText::scalarAt(text, begin, &length)))
        begin += length;
    while (end > begin && isSpace(ChatRecordText::scalarBefore(text, end, &length)))
        end -= length;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

Attachment Attachment::fromJSON(const JSONValue& json)
{
    Attachment attachment;
    // Only a kind that cannot be read as text becomes "file"; an unfamiliar word is kept as it
    // came.
    attachment.kind = json["kind"].stringValue().value_or(QStringLiteral("file"));
    attachment.url = json["url"].stringValue().value_or(QString());
    attachment.name = json["name"].stringValue();
    attachment.size = json["size"].intValue();
    attachment.mime = json["mime"].stringValue();
    attachment.durationMs = json["durationMs"].intValue();

    // Without an array the waveform stays absent; an array with no usable entry gives an empty
    // one.
    if (const JSONArray* items = json["waveform"].array()) {
        std::vector<double> samples;
        samples.reserve(items->size());
        for (const JSONValue& item : *items) {
            // Strings are tried as numbers too. Other kinds, such as null or a nested array, are
            // skipped and do not spoil the rest of the waveform.
            switch (item.kind()) {
            case JSONValue::Kind::Int:
            case JSONValue::Kind::Double:
            case JSONValue::Kind::String:
                if (std::optional<double> d = item.doubleValue())
                    samples.push_back(*d);
                break;
            default: break;
            }
        }
        dropNonFinite(samples);
        attachment.waveform = std::move(samples);
    }

    // Entries that are not text are skipped. An empty array gives a set but empty list, which
    // isListenedByOtherThan treats like an absent one.
    if (const JSONArray* items = json["listenedBy"].array()) {
        QStringList listeners;
        for (const JSONValue& item : *items) {
            if (std::optional<QString> text = item.stringValue())
                listeners.append(*text);
        }
        attachment.listenedBy = std::move(listeners);
    }

    attachment.width = dimension(json["width"].intValue());
    attachment.height = dimension(json["height"].intValue());
    attachment.thumbUrl = unlessBlank(json["thumbUrl"].stringValue());

    QStringList phones;
    if (const JSONArray* items = json["contactPhones"].array()) {
        // The limit counts positions in the array, not accepted phones: an entry that is not text
        // still uses up one of the maxPhones places.
        for (std::size_t i = 0; i < items->size() && i < std::size_t(ContactCard110::maxPhones); ++i) {
            if (std::optional<QString> text = (*items)[i].stringValue())
                phones.append(*text);
        }
    }
    // Runs even when there is no contactName, with an empty name; ContactCard110 decides whether
    // that makes a card.
    setContactCard(attachment, json["contactName"].stringValue().value_or(QString()), phones);
    return attachment;
}

// Works on its own copy of the fields, so an object passed as an lvalue stays as it was.
Attachment Attachment::make(Attachment fields)
{
    fields.thumbUrl = unlessBlank(std::move(fields.thumbUrl));
    fields.width = dimension(fields.width);
    fields.height = dimension(fields.height);
    if (fields.waveform)
        dropNonFinite(*fields.waveform);
    // Absent fields stand in as an empty name and an empty list, just as fromJSON passes them, so
    // both ways in lead to the same card.
    const QString name = fields.contactName.value_or(QString());
    const QStringList phones = fields.contactPhones.value_or(QStringList());
    setContactCard(fields, name, phones);
    fields.listenedBy.reset();
    return fields;
}

JSONValue Attachment::json() const
{
    StoredWriter out;
    out.set(QStringLiteral("kind"), kind).set(QStringLiteral("url"), url);
    out.setText(QStringLiteral("name"), name)
        .setInteger(QStringLiteral("size"), size)
        .setText(QStringLiteral("mime"), mime)
        .setInteger(QStringLiteral("durationMs"), durationMs)
        .setInteger(QStringLiteral("width"), width)
        .setInteger(QStringLiteral("height"), height)
        .setText(QStringLiteral("thumbUrl"), thumbUrl);
    if (waveform)
        out.set(QStringLiteral("waveform"), numbersJSON(*waveform));
    if (kind == u"file") {
        // The card is built again from the fields, so contact data read back from the database is
        // cleaned before it is sent. When no card results, neither key is written.
        if (std::optional<ContactCard110> card = contactCard110()) {
            out.set(QStringLiteral("contactName"), card->name);
            out.set(QStringLiteral("contactPhones"), textsJSON(card->phones));
        }
    }
    return std::move(out).value();
}

// Unlike json, this keeps listenedBy and writes the contact fields whatever the kind and without
// cleaning them, so that fromStored gives back the same attachment (non-finite samples aside). The
// two must agree on the keys: one written here but not read there is lost on reload.
JSONValue Attachment::stored() const
{
    StoredWriter out;
    out.set(QStringLiteral("kind"), kind).set(QStringLiteral("url"), url);
    out.setText(QStringLiteral("name"), name)
        .setInteger(QStringLiteral("size"), size)
        .setText(QStringLiteral("mime"), mime)
        .setInteger(QStringLiteral("durationMs"), durationMs);
    if (waveform)
        out.set(QStringLiteral("waveform"), numbersJSON(*waveform));
    out.setTexts(QStringLiteral("listenedBy"), listenedBy)
        .setInteger(QStringLiteral("width"), width)
        .setInteger(QStringLiteral("height"), height)
        .setText(QStringLiteral("thumbUrl"), thumbUrl)
        .setText(QStringLiteral("contactName"), contactName)
        .setTexts(QStringLiteral("contactPhones"), contactPhones);
    return std::move(out).value();
}

Attachment Attachment::fromStored(const JSONValue& stored) { return fromStored(stored, {}); }

// path is where the attachment sits inside a larger record. ChatMessage::fromStored passes its
// "attachments" key and the index, so that an error can point to the element at fault.
Attachment Attachment::fromStored(const JSONValue& stored, const QStringList& path)
{
    const StoredReader in(stored, path);
    Attachment attachment;
    attachment.kind = in.requiredText(QStringLiteral("kind"));
    attachment.url = in.requiredText(QStringLiteral("url"));
    attachment.name = in.text(QStringLiteral("name"));
    attachment.size = in.integer(QStringLiteral("size"));
    attachment.mime = in.text(QStringLiteral("mime"));
    attachment.durationMs = in.integer(QStringLiteral("durationMs"));
    attachment.waveform = in.numbers(QStringLiteral("waveform"));
    attachment.listenedBy = in.texts(QStringLiteral("listenedBy"));
    attachment.width = in.integer(QStringLiteral("width"));
    attachment.height = in.integer(QStringLiteral("height"));
    attachment.thumbUrl = in.text(QStringLiteral("thumbUrl"));
    attachment.contactName = in.text(QStringLiteral("contactName"));
    attachment.contactPhones = in.texts(QStringLiteral("contactPhones"));
    return attachment;
}

std::optional<QString> Attachment::localPath() const
{
    // This check is needed because localPathOf also accepts an address without the prefix and
    // would pass a remote one off as a path.
    if (!isLocal())
        return std::nullopt;
    return localPathOf(url);
}

// The first attachment alone decides the wording; the others matter only for the photo count.
QString Attachment::previewText(const std::vector<Attachment>& attachments)
{
    if (attachments.empty())
        return {};
    const Attachment& first = attachments.front();
    if (first.kind == u"image") {
        if (attachments.size() == 1)
            return QStringLiteral("Фото");
        // The count takes in the whole list, whatever the kinds: a photo followed by two documents
        // reads "Фото (3)".
        return QStringLiteral("Фото (%1)").arg(attachments.size());
    }
    if (first.kind == u"video")
        return QStringLiteral("Видео");
    if (first.kind == u"audio" || first.kind == u"voice")
        return QStringLiteral("Голосовое сообщение");
    // A name of spaces and tabs alone counts as no name and gives "Файл".
    const QString name = trimmedSpaces(first.name.value_or(QString()));
    return name.isEmpty() ? QStringLiteral("Файл") : name;
}

QString Attachment::localFileURL(const QString& path)
{
    QString out = localFilePrefix;
    out.reserve(out.size() + path.size());
    for (const QChar c : path) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'#')
            out += QStringLiteral("%23");
        else if (c == u'?')
            out += QStringLiteral("%3F");
        else
            out += c;
    }
    return out;
}

// The prefix is optional, so a bare path is accepted too. Decoding is a single pass: "%2523" gives
// "%" from "%25", then copies "23", and ends as "%23" instead of going on to "#".
QString Attachment::localPathOf(const QString& fileURL)
{
    const QStringView rest = QStringView(fileURL).mid(fileURL.startsWith(localFilePrefix) ? localFilePrefix.size() : 0);
    if (!rest.contains(u'%'))
        return rest.toString();
    QString out;
    out.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // Two characters must follow the percent sign; in "50%" or "a%2" it is copied as it
        // stands. So is the one in "%20", since localFileURL never writes that escape. After a
        // match, i += 2 and the loop's own step pass over the three characters together.
        if (rest[i] == u'%' && i + 2 < rest.size()) {
            const QStringView code = rest.mid(i + 1, 2);
            if (code == u"25") {
                out += u'%';
                i += 2;
                continue;
            }
            if (code == u"23") {
                out += u'#';
                i += 2;
                continue;
            }
            if (code.compare(u"3F", Qt::CaseInsensitive) == 0) {
                out += u'?';
                i += 2;
                continue;
            }
        }
        out += rest[i];
    }
    return out;
}

std::optional<double> Attachment::bubbleRatio() const
{
    return MediaRules::bubbleRatio(width, height);
}

namespace {

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is returned. A
// path that ends in a slash gives an empty name.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The text after the last dot of the last component, lower-cased; a name that only
// begins with a dot has none.
QString extensionOf(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "photo.tar.GIF" gives "gif". ".gif" has its dot at 0 and gives nothing, and "photo." gives
    // an empty text as well.
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

} // namespace

// Tries the mime, then the address, then the name, and one match is enough. A different mime does
// not rule a GIF out: "image/png" with the name "cat.gif" is still one.
bool Attachment::isGIF116() const
{
    if (kind != u"image" && kind != u"file")
        return false;
    if (mime) {
        // Parameters after ";" are cut off and the spaces around the type trimmed, so " image/GIF
        // ; a=b" matches. A mime that is empty or only semicolons has no pieces, hence the check
        // before front().
        const QStringList pieces = mime->split(u';', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            QStringView first(pieces.front());
            while (!first.isEmpty() && (first.front() == u' ' || first.front() == u'\t'))
                first = first.mid(1);
            while (!first.isEmpty() && (first.back() == u' ' || first.back() == u'\t'))
                first.chop(1);
            if (first.compare(u"image/gif", Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    // Only the path part of the address is looked at, so "cat.gif?size=2" still ends in "gif".
    const QUrl address(url);
    if (address.isValid() && extensionOf(address.path()) == u"gif")
        return true;
    return name && extensionOf(*name) == u"gif";
}

bool Attachment::isLocalSticker116() const
{
    if (kind != u"image")
        return false;
    QString fileName;
    // A set name wins even when it is empty; the address is consulted only when there is no name
    // at all.
    if (name) {
        fileName = *name;
    } else if (const QUrl address(url); address.isValid()) {
        fileName = lastComponent(address.path());
    }
    return fileName.startsWith(localStickerPrefix116);
}

// With the listeners {"u1"} and userId "u1" the answer is false; with {"u1", "u2"} it is true. An
// empty list gives false.
bool Attachment::isListenedByOtherThan(const QString& userId) const
{
    if (!listenedBy)
        return false;
    return std::any_of(listenedBy->begin(), listenedBy->end(), [&](const QString& id) { return id != userId; });
}

// Does not look at kind; json checks for "file" itself before calling this.
std::optional<ContactCard110> Attachment::contactCard110() const
{
    return ContactCard110::fromName(contactName.value_or(QString()), contactPhones.value_or(QStringList()));
}

} // namespace qelt
