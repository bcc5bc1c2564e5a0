/*
 * Reads complaints and pages of them from the server's JSON, and maps filters, actions and
 * complaint targets to wire names and Russian labels. A complaint is refused only when it is not
 * an object or has no usable id; other gaps are filled from a chain of fallbacks, since the same
 * fact may sit in several places of the answer. The parsed fields then decide which actions are
 * offered, so a change in the fallbacks can change the buttons an administrator sees.
 */
#include "SafetyStores/AdminReport.h"

#include "Account/BlockedUser.h"
#include "SafetyStores/ReportRequest.h"

namespace qelt {

namespace {

// Accepts the null pointer find() gives for a missing key, so lookups can be passed in directly
// and chained as fallbacks.
std::optional<QString> textOf(const JSONValue* value)
{
    return value ? value->nonEmptyString() : std::nullopt;
}

// A value of another type counts as absent, so after a null check the result can be searched as an
// object.
const JSONValue* objectAt(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value && value->object() ? value : nullptr;
}

// The address of an image of the thing: its thumbnail, else its media when that is a picture.
std::optional<QString> thumbOf(const JSONValue& preview)
{
    if (auto thumb = textOf(preview.find(u"thumbUrl")))
        return thumb;
    const std::optional<QString> media = textOf(preview.find(u"mediaUrl"));
    if (!media)
        return std::nullopt;
    // "contentKind" wins over "kind". The test below looks for a part of the word, so "image/png"
    // passes as well as "image".
    std::optional<QString> kind = preview["contentKind"].stringValue();
    if (!kind)
        kind = preview["kind"].stringValue();
    const QString lower = kind.value_or(QString()).toLower();
    if (lower.contains(u"image") || lower.contains(u"photo"))
        return media;
    // Cutting at the last slash first keeps a dot in a folder name from being taken for the
    // extension: "/v1.2/photo.JPG" gives "photo.JPG", then "jpg", while "/v1.2/photo" gives none.
    const QString last = media->section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    static const QStringList pictures{"jpg", "jpeg", "png", "heic", "webp", "gif"};
    return pictures.contains(ext) ? media : std::nullopt;
}

} // namespace

QString rawValue(AdminReportFilter filter)
{
    // There is no default branch, so compilers that check switches over enums can point out a
    // newly added value; the empty string after it covers a number outside the enum.
    switch (filter) {
    case AdminReportFilter::open: return QStringLiteral("open");
    case AdminReportFilter::resolved: return QStringLiteral("resolved");
    case AdminReportFilter::dismissed: return QStringLiteral("dismissed");
    case AdminReportFilter::all: return QStringLiteral("all");
    }
    return {};
}

QString rawValue(AdminReportAction action)
{
    switch (action) {
    case AdminReportAction::dismiss: return QStringLiteral("dismiss");
    // The wire name is not the enumerator's spelling, so the two cannot be derived from each
    // other.
    case AdminReportAction::deleteContent: return QStringLiteral("delete_content");
    case AdminReportAction::banUser: return QStringLiteral("ban_user");
    }
    return {};
}

QString title(AdminReportAction action)
{
    switch (action) {
    case AdminReportAction::dismiss: return QStringLiteral("Оставить");
    case AdminReportAction::deleteContent: return QStringLiteral("Удалить содержимое");
    case AdminReportAction::banUser: return QStringLiteral("Заблокировать автора");
    }
    return {};
}

QString doneText(AdminReportAction action)
{
    switch (action) {
    case AdminReportAction::dismiss: return QStringLiteral("Жалоба закрыта, содержимое оставлено");
    case AdminReportAction::deleteContent: return QStringLiteral("Содержимое удалено");
    case AdminReportAction::banUser: return QStringLiteral("Автор заблокирован");
    }
    return {};
}

std::optional<AdminReport> AdminReport::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = textOf(json.find(u"id"));
    if (!id)
        return std::nullopt;
    AdminReport r;
    r.id = *id;
    // The raw word is kept next to the parsed type: for a type this program does not know,
    // targetLabel() can still show it, and AdminReportsStore::resolve() compares targets by it.
    r.targetTypeRaw = json["targetType"].stringValue().value_or(QString());
    r.targetType = fromRawValue<ReportTargetType>(r.targetTypeRaw);
    r.targetId = json["targetId"].stringValue().value_or(QString());
    r.reasonCode = json["reason"].stringValue().value_or(QString());
    // A known code gets the program's own label, ahead of the one the server sent. An unknown code
    // takes the server's label, then the code itself, and an empty code ends as "Без причины".
    if (const auto reason = reportReasonFromCode(r.reasonCode))
        r.reasonLabel = label(*reason);
    else if (auto given = textOf(json.find(u"reasonLabel")))
        r.reasonLabel = *given;
    else
        r.reasonLabel = r.reasonCode.isEmpty() ? QStringLiteral("Без причины") : r.reasonCode;
    // A comment of nothing but spaces stays unset, so no empty comment is shown.
    if (auto comment = json["comment"].stringValue()) {
        const QString trimmed = comment->trimmed();
        if (!trimmed.isEmpty())
            r.comment = trimmed;
    }
    r.status = json["status"].stringValue().value_or(QStringLiteral("open"));
    if (auto created = json["createdAt"].stringValue())
        r.createdAt = JSONValue::parseISODate(*created);

    const JSONValue* reporter = objectAt(json, u"reporter");
    r.reporterName = personName(reporter).value_or(QStringLiteral("Пользователь"));
    r.reporterAvatar = reporter ? textOf(reporter->find(u"avatarUrl")) : std::nullopt;

    const JSONValue* owner = objectAt(json, u"owner");
    const JSONValue* preview = objectAt(json, u"preview");
    // Three places are tried in turn: the owner object, the complaint itself, the preview's
    // author. Without an id from one of them actions() does not offer the ban.
    r.ownerId = owner ? textOf(owner->find(u"id")) : std::nullopt;
    if (!r.ownerId)
        r.ownerId = textOf(json.find(u"targetOwnerId"));
    if (!r.ownerId && preview)
        r.ownerId = textOf(preview->find(u"authorId"));
    r.ownerName = personName(owner);
    // The preview's "author" may be plain text or an object with name parts; the text is tried
    // first.
    if (!r.ownerName && preview) {
        r.ownerName = textOf(preview->find(u"author"));
        if (!r.ownerName)
            r.ownerName = personName(objectAt(*preview, u"author"));
    }
    r.ownerAvatar = owner ? textOf(owner->find(u"avatarUrl")) : std::nullopt;
    r.ownerDeleted = owner && (*owner)["deleted"].isTrue();

    // Without a preview contentExists keeps its default of true, so deleting may still be offered.
    if (preview) {
        r.previewText = textOf(preview->find(u"text"));
        r.previewThumb = thumbOf(*preview);
        const JSONValue* exists = preview->find(u"exists");
        // A non-null "exists" decides alone. Otherwise "deleted" is consulted: with neither key
        // the content counts as present, with "deleted": true as gone.
        r.contentExists = exists && !exists->isNull() ? exists->isTrue() : !(*preview)["deleted"].isTrue();
        if (const JSONValue* chat = objectAt(*preview, u"chat"))
            r.chatTitle = textOf(chat->find(u"title"));
        else
            r.chatTitle = textOf(preview->find(u"chat"));
    }
    // The default of 1 stands for this complaint itself.
    r.openOnTarget = json["openReportsOnTarget"].intValue().value_or(1);
    return r;
}

QString AdminReport::targetLabel() const
{
    if (targetType) {
        switch (*targetType) {
        case ReportTargetType::message: return QStringLiteral("Сообщение");
        case ReportTargetType::status: return QStringLiteral("Статус");
        case ReportTargetType::post: return QStringLiteral("Запись в ленте");
        case ReportTargetType::comment: return QStringLiteral("Комментарий");
        case ReportTargetType::user: return QStringLiteral("Пользователь");
        }
    }
    return targetTypeRaw.isEmpty() ? QStringLiteral("Содержимое") : targetTypeRaw;
}

std::vector<AdminReportAction> AdminReport::actions() const
{
    // Dismissing is offered whatever was parsed, and first. Deleting needs a known type other than
    // a user, with content still there; banning needs an owner's id and an account not deleted. A
    // complaint about a user with a known owner thus gives dismiss and ban.
    std::vector<AdminReportAction> list{AdminReportAction::dismiss};
    if (targetType && *targetType != ReportTargetType::user && contentExists)
        list.push_back(AdminReportAction::deleteContent);
    if (ownerId && !ownerDeleted)
        list.push_back(AdminReportAction::banUser);
    return list;
}

QString AdminReport::banMessage() const
{
    return ownerName.value_or(QStringLiteral("Автор")) + QStringLiteral(" больше не сможет войти в VAMO.");
}

AdminReportsPage AdminReportsPage::fromJSON(const JSONValue& json)
{
    AdminReportsPage page;
    // The answer may be a bare array or an object with "items". A bare array carries no cursor, so
    // it reads as the last page.
    const JSONArray* entries = json.array();
    if (!entries && json.object()) {
        entries = json["items"].array();
        page.nextBefore = textOf(json.find(u"nextBefore"));
    }
    // Entries without a usable id are dropped one by one, so a page may hold fewer complaints than
    // the server sent.
    if (entries)
        for (const JSONValue& entry : *entries)
            if (auto report = AdminReport::fromJSON(entry))
                page.items.push_back(std::move(*report));
    return page;
}

QString AdminReportsTexts::badge(qint64 count, bool more)
{
    return QString::number(count) + (more ? QStringLiteral("+") : QString());
}

} // namespace qelt
