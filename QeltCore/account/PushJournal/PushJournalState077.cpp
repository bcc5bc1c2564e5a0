/*
 * Turns the push registration journal's state into a JSON file and back, and refuses a state that
 * breaks its rules. fromStored checks shape and types, validate checks how the fields agree with
 * each other, and stored writes the form that fromStored reads. PushJournalDisk077 joins them:
 * write validates, encodes and saves, then goes through read, which decodes and validates again.
 * From read, a missing file gives an empty result, bad content gives the corrupt error, and other
 * file system errors pass through.
 */
#include "PushJournal/PushJournalState077.h"

#include "Support/PrivateFile.h"
#include "Push/ProtectItem.h"
#include "Push/StoredReader077.h"
#include "Push/StrictJSON077.h"
#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace qelt {

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Reader = StoredReader077;

[[noreturn]] void corrupt() { throw J(J::Case::corrupt); }

bool isHex64(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return matchesWholePattern077(text, pattern);
}

// Accepts version 4 UUIDs in lower case: the third group starts with 4, the fourth with 8, 9, a or
// b. The same UUID in capitals is refused.
bool isUUID(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return matchesWholePattern077(text, pattern);
}

bool isTime(double t)
{
    // Zero is a valid time; NaN, infinities and negative values are not.
    return std::isfinite(t) && t >= 0 && t <= distantFutureSeconds077;
}

template<typename E, size_t N>
E caseNamed(const std::array<E, N>& cases, const QString& text)
{
    for (E value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("Cannot initialize from invalid value %1").arg(text));
}

// A case missing from these arrays could still be written by stored, but fromStored would refuse
// the file.
constexpr std::array phases{State::Phase::pending, State::Phase::accepted, State::Phase::terminal, State::Phase::cleared};
constexpr std::array blocks{State::Block::auth, State::Block::terminal, State::Block::suspended};

PushJournalDomain077 domainFrom(const Reader& r)
{
    // Filled by position, so the order must follow the fields of PushJournalDomain077. The form of
    // the strings is left to validate.
    return {r.string("ownerHash"), r.string("bindingHash"), r.string("loginEpoch"), r.string("installationID")};
}

quint64 unsignedFrom(const Reader& r, const char* key)
{
    const qint64 n = r.integer(key);
    // Without this test the cast would wrap: -1 would become 18446744073709551615 and pass as a
    // very high revision.
    if (n < 0)
        throw DecodingError(DecodingError::Kind::dataCorrupted, r.at(key), QStringLiteral("Negative revision."));
    return quint64(n);
}

void protect(const QString& path, bool isDirectory)
{
    if (const int error = protectItem(path, isDirectory); error != 0)
        throw PrivateFileError(QStringLiteral("protect"), error);
}

} // namespace

QString rawValue(PushJournalStatus077 value)
{
    // Indexed by the enumerator's number, so the names must keep the order of the enum, and a new
    // case needs its name at the same position.
    static const char* const names[] = {"disabled",  "waitingDomain",     "noReservation", "dueWait", "busy",
                                        "authWait",  "streamTerminal",    "suspended",     "operationTerminal",
                                        "accepted",  "stale",             "reserved",      "retryWait",
                                        "cancelled"};
    return QString::fromLatin1(names[int(value)]);
}

QString rawValue(State::Phase value)
{
    // These names are stored in the file. Renaming one makes files that hold the old name
    // unreadable.
    static const char* const names[] = {"pending", "accepted", "terminal", "cleared"};
    return QString::fromLatin1(names[int(value)]);
}

QString rawValue(State::Block value)
{
    static const char* const names[] = {"auth", "terminal", "suspended"};
    return QString::fromLatin1(names[int(value)]);
}

void State::validate() const
{
    if (!isHex64(domain.ownerHash) || !isHex64(domain.bindingHash) || !isUUID(domain.loginEpoch)
        || !isUUID(domain.installationID) || schemaVersion != 1)
        corrupt();
    if (nextSequence < 1 || nextSequence > maxNextSequence)
        corrupt();
    if (!isTime(suspendedUntil) || !isTime(rateNotBefore))
        corrupt();
    // With no entry, no sequence number has been used, so the counter must still be at 1. An entry
    // holds the number just before the counter: the first has sequence 1 and leaves nextSequence
    // at 2.
    if (!entry && nextSequence != 1)
        corrupt();
    std::optional<PushGenerationRequest077> request;
    if (entry) {
        request = PushGenerationRequest077::decode(entry->body, entry->revision);
        if (request->installationID != domain.installationID || request->sequence != nextSequence - 1)
            corrupt();
        // The body must be exactly what encoding the decoded request gives. Other spacing or key
        // order is refused even when the values are equal.
        if (request->encoded() != entry->body)
            corrupt();
        if (entry->attempts < 0 || entry->attempts > 4)
            corrupt();
        if (!isTime(entry->dueAt) || (entry->windowStart && !isTime(*entry->windowStart)))
            corrupt();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(entry->retryDelay >= minRetryDelay && entry->retryDelay <= maxRetryDelay))
            corrupt();
        if (entry->attemptID && !isUUID(*entry->attemptID))
            corrupt();
        const bool untried = entry->attempts == 0;
        // attemptID and windowStart exist exactly when attempts is above 0. With 0 attempts and an
        // ID the test reads true == true, with 2 attempts and no ID false == false; both are
        // corrupt.
        if (entry->attemptID.has_value() == untried || entry->windowStart.has_value() == untried)
            corrupt();
        // An accepted entry needs the proof of its own revision; a proof left from an earlier one
        // does not do.
        if (entry->phase == Phase::accepted && (!proof || proof->providerRevision != entry->revision))
            corrupt();
    }
    if (proof) {
        if (proof->domain != domain)
            corrupt();
        if (proof->ack.acceptedSequence <= 0 || proof->ack.acceptedSequence >= nextSequence)
            corrupt();
        if (!isUUID(proof->ack.registrationID) || !entry || proof->providerRevision > entry->revision)
            corrupt();
        // A proof of the entry's revision must match the entry's request. An older proof must also
        // have an older sequence: with nextSequence 6 the entry has 5, so that proof may have 4 at
        // most.
        if (proof->providerRevision == entry->revision)
            proof->ack.checkMatches(PushGenerationRequest077::decode(entry->body, entry->revision));
        else if (proof->ack.acceptedSequence >= nextSequence - 1)
            corrupt();
    }
}

QByteArray State::stored() const
{
    // Optional fields are left out when empty, not written as null. The body goes in as Base64 so
    // that its exact bytes survive, which the comparison in validate depends on.
    std::vector<JSONObject::Member> members{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("domain"), domain.stored()},
        {QStringLiteral("nextSequence"), nextSequence},
        {QStringLiteral("suspendedUntil"), suspendedUntil},
        {QStringLiteral("rateNotBefore"), rateNotBefore},
    };
    if (entry) {
        std::vector<JSONObject::Member> e{
            {QStringLiteral("revision"), qint64(entry->revision)},
            {QStringLiteral("body"), QString::fromLatin1(entry->body.toBase64())},
            {QStringLiteral("phase"), rawValue(entry->phase)},
            {QStringLiteral("attempts"), entry->attempts},
            {QStringLiteral("dueAt"), entry->dueAt},
            {QStringLiteral("retryDelay"), entry->retryDelay},
        };
        if (entry->windowStart)
            e.emplace_back(QStringLiteral("windowStart"), *entry->windowStart);
        if (entry->attemptID)
            e.emplace_back(QStringLiteral("attemptID"), *entry->attemptID);
        members.emplace_back(QStringLiteral("entry"), JSONValue(JSONObject(std::move(e))));
    }
    if (proof)
        members.emplace_back(QStringLiteral("proof"),
                             JSONValue::object({{QStringLiteral("domain"), proof->domain.stored()},
                                                {QStringLiteral("providerRevision"), qint64(proof->providerRevision)},
                                                {QStringLiteral("ack"), proof->ack.stored()}}));
    if (block)
        members.emplace_back(QStringLiteral("block"), rawValue(*block));
    if (configurationKey)
        members.emplace_back(QStringLiteral("configurationKey"), *configurationKey);
    return JSONValue(JSONObject(std::move(members))).encoded();
}

State State::fromStored(const QByteArray& bytes)
{
    const JSONValue document = Reader::document(bytes);
    const Reader r(*document.object(), {});
    State state;
    const qint64 schema = r.integer("schemaVersion");
    // An unknown version becomes 0 and decoding goes on; validate then refuses it.
    state.schemaVersion = (schema == 1) ? 1 : 0;
    state.domain = domainFrom(r.object(r.required("domain"), "domain"));
    state.nextSequence = r.integer("nextSequence");
    if (const JSONValue* value = r.optional("entry")) {
        const Reader e = r.object(*value, "entry");
        Entry entry;
        entry.revision = unsignedFrom(e, "revision");
        const QString text = e.string("body");
        // By default Qt skips invalid Base64 characters silently; this option makes a damaged body
        // fail instead of decoding to other bytes.
        const auto body = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!body)
            throw DecodingError(DecodingError::Kind::dataCorrupted, e.at("body"), QStringLiteral("Not Base64."));
        entry.body = *body;
        entry.phase = caseNamed(phases, e.string("phase"));
        const qint64 attempts = e.integer("attempts");
        // The range is tested before the cast, because 4294967298 cut to 32 bits would pass as 2.
        // The -1 is refused by validate.
        entry.attempts = (attempts >= 0 && attempts <= 4) ? int(attempts) : -1;
        entry.windowStart = e.optionalNumber("windowStart");
        entry.dueAt = e.number("dueAt");
        entry.attemptID = e.optionalString("attemptID");
        entry.retryDelay = e.number("retryDelay");
        state.entry = std::move(entry);
    }
    if (const JSONValue* value = r.optional("proof")) {
        const Reader p = r.object(*value, "proof");
        PushGenerationProof077 proof;
        proof.domain = domainFrom(p.object(p.required("domain"), "domain"));
        proof.providerRevision = unsignedFrom(p, "providerRevision");
        const Reader a = p.object(p.required("ack"), "ack");
        proof.ack.registrationID = a.string("registrationID");
        proof.ack.acceptedSequence = a.integer("acceptedSequence");
        const std::optional<MessageSoundChoice> sound = fromRawValue<MessageSoundChoice>(a.string("messageSound"));
        if (!sound)
            throw DecodingError(DecodingError::Kind::dataCorrupted, a.at("messageSound"), QStringLiteral("Unknown sound."));
        proof.ack.messageSound = *sound;
        state.proof = std::move(proof);
    }
    if (const std::optional<QString> text = r.optionalString("block"))
        state.block = caseNamed(blocks, *text);
    state.suspendedUntil = r.number("suspendedUntil");
    state.rateNotBefore = r.number("rateNotBefore");
    state.configurationKey = r.optionalString("configurationKey");
    return state;
}

PushJournalDisk077::PushJournalDisk077(std::optional<QString> root) : m_root(std::move(root)) {}

QString PushJournalDisk077::fileURL() const
{
    QString folder = QDir::cleanPath(m_root ? *m_root : AppPaths::supportDirectory() + QStringLiteral("/PushRegistration077"));
    // canonicalFilePath is empty while the folder does not exist, and the cleaned path stands
    // then. Links are resolved for the folder alone, so read can still notice that the file itself
    // is a link.
    if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
        folder = canonical;
    return folder + u'/' + fileName;
}

std::optional<PushJournalState077> PushJournalDisk077::read(const QString& path) const
{
    if (!PrivateFile::status(path))
        return std::nullopt;
    beforeRead();
    // Looked up again because the hook has run since the first look. A file that has vanished by
    // now counts as corrupt, not as absent.
    const std::optional<PrivateFile::Status> found = PrivateFile::status(path);
    if (!found || !found->isRegular || found->isSymbolicLink || found->size > maxFileBytes)
        corrupt();
    protect(path, false);
    QByteArray bytes;
    try {
        bytes = PrivateFile::read(path, maxFileBytes);
    } catch (const PrivateFileError& error) {
        // Too large, a symbolic link or an invalid argument means the file is not a usable
        // journal. Other errors, such as denied access, are rethrown so that the caller does not
        // take them for corruption.
        if (error.code() == EFBIG || error.code() == ELOOP || error.code() == EINVAL)
            corrupt();
        throw;
    }
    State state;
    try {
        state = State::fromStored(bytes);
        state.validate();
    } catch (...) {
        // Every decoding or validation error becomes the same corrupt error, whatever its type.
        corrupt();
    }
    return state;
}

void PushJournalDisk077::write(const PushJournalState077& state, const QString& path, const Hook& check) const
{
    // Runs before anything on disk is touched, so an invalid state leaves the existing file as it
    // was.
    state.validate();
    const QByteArray bytes = state.stored();
    // Keeps to the limit that read enforces; a larger file could not be loaded again.
    if (bytes.size() > maxFileBytes)
        throw J(J::Case::storageFailure);
    const QString folder = QFileInfo(path).absolutePath();
    PrivateFile::makeFolder(folder);
    protect(folder, true);
    beforeWrite();
    // The last step before the file changes, so a throw from check still leaves the old content in
    // place. A throw from the second call below comes when the new content is already written.
    if (check)
        check();
    PrivateFile::write(path, bytes);
    protect(path, false);
    if (PrivateFile::read(path, maxFileBytes) != bytes)
        throw J(J::Case::storageFailure);
    // The state it returns is dropped; the call is there to throw if the saved file would not
    // load.
    read(path);
    if (check)
        check();
}

} // namespace qelt
