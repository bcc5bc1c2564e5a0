/*
 * Builds the body of a contact match request and checks the receipt that answers it. Both are all
 * or nothing: make returns nothing for one overlong phone, and read throws invalidContract at the
 * first mismatch. The reader needs the number of phones that were sent, since the receipt has to
 * repeat it.
 */
#include "Stories/StoryMatch114.h"

#include "Stories/StoryJSON114.h"
#include "Stories/StoryRead114.h"

namespace qelt {

using namespace story114;

// Lengths count UTF-16 units, and the phones are passed on in their given order without being
// parsed. An empty list gives a request with an empty phones array.
std::optional<StoryMatch114::Request> StoryMatch114::Request::make(const QStringList& phones)
{
    if (phones.size() > maxInputs)
        return std::nullopt;
    JSONArray list;
    list.reserve(phones.size());
    for (const QString& phone : phones) {
        if (phone.size() > maxPhoneUTF16)
            return std::nullopt;
        list.push_back(phone);
    }
    return Request{JSONValue::object({{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("phones"), JSONValue(std::move(list))}})};
}

StoryMatch114::Receipt StoryMatch114::Receipt::read(const JSONValue& json, qint64 inputCount,
                                                    const QString& excludingUserID)
{
    const auto refuse = [] { return StoryReadError114(StoryReadError114::Case::invalidContract); };
    const JSONObject* object = json.object();
    if (!object
        || !hasExactKeys(*object, {u"schemaVersion", u"complete", u"inputCount", u"normalizedCount", u"invalidCount",
                                   u"userIds"}))
        throw refuse();
    if (inputCount < 0 || inputCount > maxInputs || !isIdentifier(excludingUserID))
        throw refuse();
    if (integer(object->find(u"schemaVersion")) != 1 || !isTrue(object->find(u"complete")))
        throw refuse();
    if (integer(object->find(u"inputCount")) != inputCount)
        throw refuse();
    const std::optional<qint64> normalized = integer(object->find(u"normalizedCount"));
    const std::optional<qint64> invalid = integer(object->find(u"invalidCount"));
    // Each count is bounded first, so the sum cannot overflow; for 5 inputs, 3 and 2 pass while 3
    // and 1 are refused.
    if (!normalized || *normalized < 0 || *normalized > inputCount || !invalid || *invalid < 0
        || *invalid > inputCount || *normalized + *invalid != inputCount)
        throw refuse();
    // The exact key check has already proved the key present, so the lookup may be dereferenced.
    const JSONArray* ids = object->find(u"userIds")->array();
    if (!ids || qint64(ids->size()) > maxUserIDs || (*normalized == 0 && !ids->empty()))
        throw refuse();
    Receipt receipt;
    receipt.inputCount = inputCount;
    receipt.normalizedCount = *normalized;
    receipt.invalidCount = *invalid;
    receipt.userIDs.reserve(qsizetype(ids->size()));
    // Ids must rise strictly, which refuses duplicates as well as disorder: "a", "b" passes, "a",
    // "a" does not.
    for (const JSONValue& entry : *ids) {
        const std::optional<QString> id = text(&entry);
        if (!id || !isIdentifier(*id) || *id == excludingUserID || *id == u"vamo-system" || *id == u"vamo-feedback")
            throw refuse();
        // Identifier characters are ASCII, so UTF-16 order is character-code order.
        if (!receipt.userIDs.isEmpty() && !(receipt.userIDs.back() < *id))
            throw refuse();
        receipt.userIDs.append(*id);
    }
    return receipt;
}

} // namespace qelt
