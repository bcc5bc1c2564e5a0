#include "Stories/StoryContract114.h"

#include "Stories/StoryJSON114.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <limits>

namespace qelt {

using namespace story114;

namespace {

// A lower-case version-4 UUID: 8-4-4-4-12 hexadecimal digits, version 4, variant 8-b.
bool isAssetIdentifier(QStringView t)
{
    if (t.size() != 36)
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const char16_t variant = t[19].unicode();
    return t[14] == u'4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

// An internet date-time with fractional seconds and a zone: Z or an offset.
std::optional<Date> fractionalDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{1,9}(Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return Date::fromMilliseconds(parsed.toMSecsSinceEpoch());
}

bool isSchemaOne(const JSONObject& object) { return integer(object.find(u"schemaVersion")) == 1; }

} // namespace

QString rawValue(StoryContract114::Kind kind)
{
    return kind == StoryContract114::Kind::video ? QStringLiteral("video") : QStringLiteral("photo");
}

template<>
std::optional<StoryContract114::Kind> fromRawValue<StoryContract114::Kind>(QStringView raw)
{
    return caseWithRawValue<StoryContract114::Kind>(raw);
}

QString rawValue(StoryContract114::Audience audience)
{
    return audience == StoryContract114::Audience::public_ ? QStringLiteral("public") : QStringLiteral("contacts");
}

template<>
std::optional<StoryContract114::Audience> fromRawValue<StoryContract114::Audience>(QStringView raw)
{
    return caseWithRawValue<StoryContract114::Audience>(raw);
}

std::optional<StoryContract114::StagedAsset> StoryContract114::StagedAsset::read(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->empty() || !isSchemaOne(*object))
        return std::nullopt;
    if (!isTrue(object->find(u"ownerBound")) || !isTrue(object->find(u"privateStaging")))
        return std::nullopt;
    const std::optional<QString> id = text(object->find(u"assetId"));
    if (!id || !isAssetIdentifier(*id))
        return std::nullopt;
    const std::optional<qint64> size = integer(object->find(u"size"));
    if (!size || *size < 1 || *size > maxUploadBytes)
        return std::nullopt;
    const std::optional<QString> kindText = text(object->find(u"kind"));
    const std::optional<Kind> kind = kindText ? fromRawValue<Kind>(*kindText) : std::nullopt;
    if (!kind)
        return std::nullopt;
    return StagedAsset{*id, *size, *kind};
}

std::optional<StoryContract114::ContactSource> StoryContract114::ContactSource::read(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->empty() || !isSchemaOne(*object))
        return std::nullopt;
    const std::optional<QString> revisionText = text(object->find(u"revision"));
    if (!revisionText || !story114::revision(*revisionText))
        return std::nullopt;
    ContactSource source;
    source.revision = *revisionText;
    for (auto [key, field] : {std::pair{u"selected", &source.selected}, {u"isCurrentSource", &source.isCurrentSource},
                              {u"canWrite", &source.canWrite}, {u"available", &source.available},
                              {u"complete", &source.complete}}) {
        const std::optional<bool> flag = boolean(object->find(QStringView(key)));
        if (!flag)
            return std::nullopt;
        *field = *flag;
    }
    const JSONValue* validUntil = object->find(u"validUntil");
    if (!validUntil)
        return std::nullopt;
    if (!validUntil->isNull()) {
        const std::optional<QString> t = text(validUntil);
        source.validUntil = t ? fractionalDate(*t) : std::nullopt;
        if (!source.validUntil)
            return std::nullopt;
    }
    return source;
}

std::optional<StoryContract114::Capabilities> StoryContract114::Capabilities::read(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        return std::nullopt;
    const JSONValue* matching = object->find(u"contactsMatching114");
    const bool keys = matching ? hasExactKeys(*object, {u"schemaVersion", u"privacyEnforced", u"protectedMedia",
                                                        u"authorContacts", u"privateStaging", u"contactsMatching114"})
                               : hasExactKeys(*object, {u"schemaVersion", u"privacyEnforced", u"protectedMedia",
                                                        u"authorContacts", u"privateStaging"});
    if (!keys || !isSchemaOne(*object))
        return std::nullopt;
    for (QStringView key : {u"privacyEnforced", u"protectedMedia", u"authorContacts", u"privateStaging"}) {
        if (!isTrue(object->find(key)))
            return std::nullopt;
    }
    Capabilities capabilities;
    if (matching) {
        const std::optional<bool> flag = boolean(matching);
        if (!flag)
            return std::nullopt;
        capabilities.contactsMatching114 = *flag;
    }
    return capabilities;
}

std::optional<StoryContract114::CreateRequest>
StoryContract114::CreateRequest::make(const StagedAsset& media, const std::optional<StagedAsset>& thumbnail,
                                      const QString& caption, std::optional<qint64> durationMs, Audience audience)
{
    if (caption.size() > 300)
        return std::nullopt;
    if (durationMs && (*durationMs < 0 || *durationMs > 32000))
        return std::nullopt;
    if (thumbnail && thumbnail->kind == Kind::video)
        return std::nullopt;
    JSONObject body{{QStringLiteral("mediaAssetId"), media.id},
                    {QStringLiteral("kind"), rawValue(media.kind)},
                    {QStringLiteral("caption"), caption},
                    {QStringLiteral("audience"), rawValue(audience)}};
    if (thumbnail)
        body = body.setting(QStringLiteral("thumbAssetId"), thumbnail->id);
    if (durationMs)
        body = body.setting(QStringLiteral("durationMs"), *durationMs);
    return CreateRequest{JSONValue(std::move(body))};
}

std::optional<StoryContract114::ContactsSnapshotRequest>
StoryContract114::ContactsSnapshotRequest::make(const QString& baseRevision, bool available, bool complete,
                                                const QStringList& userIDs)
{
    const std::optional<qint64> base = revision(baseRevision);
    if (!base || *base == std::numeric_limits<qint64>::max())
        return std::nullopt;
    if (userIDs.size() > 500 || QSet<QString>(userIDs.begin(), userIDs.end()).size() != userIDs.size())
        return std::nullopt;
    if (available ? !complete : (complete || !userIDs.isEmpty()))
        return std::nullopt;
    JSONArray ids;
    ids.reserve(userIDs.size());
    for (const QString& id : userIDs) {
        if (!isIdentifier(id))
            return std::nullopt;
        ids.push_back(id);
    }
    return ContactsSnapshotRequest{JSONValue::object({{QStringLiteral("schemaVersion"), 1},
                                                      {QStringLiteral("baseRevision"), baseRevision},
                                                      {QStringLiteral("available"), available},
                                                      {QStringLiteral("complete"), complete},
                                                      {QStringLiteral("userIds"), JSONValue(std::move(ids))}})};
}

std::optional<JSONValue> StoryContract114::sourceSelectionBody(const QString& baseRevision)
{
    if (!ContactsSnapshotRequest::make(baseRevision, false, false, {}))
        return std::nullopt;
    return JSONValue::object({{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("baseRevision"), baseRevision}});
}

std::optional<QString> StoryContract114::protectedMediaPath(const JSONValue& value, const QString& storyID, bool thumb)
{
    if (!isIdentifier(storyID))
        return std::nullopt;
    const std::optional<QString> path = text(&value);
    if (!path)
        return std::nullopt;
    const QString expected = prefix + QStringLiteral("/media/") + storyID + (thumb ? QStringLiteral("/thumb") : QStringLiteral("/original"));
    if (*path != expected)
        return std::nullopt;
    return path;
}

} // namespace qelt
