/*
 * Keeps an installation identifier and a report state as two protected files under one root
 * folder. The identifier is created on first demand and then read back strictly; the report state
 * is validated on both save and load. The two are tied: creating an identifier removes the report
 * state first, and loading can discard a state that belongs to another identifier or binding. A
 * process-wide mutex guards the entry points that lock.
 */
#include "PushJournal/InstallationContainer077.h"

#include "Support/PrivateFile.h"
#include "Push/PushGenerationRecords077.h"
#include "Push/ProtectItem.h"
#include "Push/StrictJSON077.h"
#include "Support/AppPaths.h"

#include <QtCore/QStringDecoder>

#include <cerrno>

namespace qelt {

namespace {

using V = InstallationValidation077;

// Turns the error number of protectItem into an exception, so a file that cannot be protected
// fails the whole operation.
void protect(const QString& path, bool isDirectory)
{
    if (const int error = protectItem(path, isDirectory); error != 0)
        throw PrivateFileError(QStringLiteral("protect"), error);
}

// Makes only the parent folder; the root itself is made and protected by ensureRoot().
QString defaultRoot()
{
    const QString support = AppPaths::supportDirectory();
    PrivateFile::makeFolder(support);
    return support + QStringLiteral("/Installation077");
}

} // namespace

InstallationContainer077::InstallationContainer077(std::optional<QString> root, RandomBytes random)
    : m_root(root ? *root : defaultRoot())
    , m_random(std::move(random))
{
}

// One mutex for all containers in the process, whatever their root. It is not recursive: code
// already holding it must call loadOrCreateInstallationID(), since installationID() would lock
// again.
std::mutex& InstallationContainer077::installationLock()
{
    static std::mutex lock;
    return lock;
}

QString InstallationContainer077::newIdentifier(const RandomBytes& random)
{
    std::array<unsigned char, 16> bytes{};
    // A missing or failing random source throws; the zeroed array is never turned into an
    // identifier.
    if (!random || !random(bytes.data(), bytes.size()))
        throw V(V::Case::value);
    return lowercaseUUIDText077(bytes);
}

QString InstallationContainer077::installationID() const
{
    std::lock_guard guard(installationLock());
    return loadOrCreateInstallationID();
}

// Removes the report state but leaves the identifier, so the installation keeps its identity.
void InstallationContainer077::clearAccountState() const
{
    std::lock_guard guard(installationLock());
    removeReportState();
}

void InstallationContainer077::ensureRoot() const
{
    PrivateFile::makeFolder(m_root);
    protect(m_root, true);
}

QString InstallationContainer077::readIdentifier() const
{
    const QString file = path(identifierName);
    // The kind is checked as well as the size: a link is never read or protected.
    const std::optional<PrivateFile::Status> found = PrivateFile::status(file);
    if (!found || !found->isRegular || found->isSymbolicLink || found->size != identifierBytes)
        throw V(V::Case::value);
    const QByteArray bytes = PrivateFile::read(file, identifierBytes);
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || !InstallationPayload077::validID(text))
        throw V(V::Case::value);
    return text;
}

QString InstallationContainer077::loadOrCreateInstallationID() const
{
    ensureRoot();
    const QString file = path(identifierName);
    // Anything present under this name is read, never replaced: a damaged identifier throws from
    // readIdentifier() and no new one is made.
    if (PrivateFile::status(file)) {
        const QString text = readIdentifier();
        protect(file, false);
        return text;
    }
    const QString identifier = newIdentifier(m_random);
    // A report state never outlives the identifier it was written for.
    removeReportState();
    // Written after the state is gone. If this write fails, no old state is left to be paired with
    // a later identifier.
    PrivateFile::write(file, identifier.toUtf8());
    protect(file, false);
    return identifier;
}

// Only looks: unlike loadOrCreateInstallationID(), it makes neither the folder nor an identifier.
std::optional<QString> InstallationContainer077::storedInstallationID() const
{
    if (!PrivateFile::status(path(identifierName)))
        return std::nullopt;
    return readIdentifier();
}

std::optional<InstallationReportState077> InstallationContainer077::loadReportState(
    const std::optional<QString>& expectedInstallationID, const std::optional<QString>& expectedBindingKey) const
{
    ensureRoot();
    const QString file = path(reportStateName);
    const std::optional<PrivateFile::Status> found = PrivateFile::status(file);
    if (!found)
        return std::nullopt;
    // protectItem opens without following a link, so a link planted here fails
    // before anything is changed on the file it points at.
    protect(file, false);
    if (found->size > maxReportStateBytes)
        throw V(V::Case::bodySize);
    QByteArray bytes;
    try {
        bytes = PrivateFile::read(file, maxReportStateBytes);
    } catch (const PrivateFileError& error) {
        // The file can grow after its size was taken, so the bounded read reports the same
        // bodySize failure as the check above.
        if (error.code() == EFBIG)
            throw V(V::Case::bodySize);
        throw;
    }
    // Compared only when both expectations are given, and before the full decoding, so a state of
    // another installation or binding is dropped even if the rest of it would not validate.
    if (expectedInstallationID && expectedBindingKey) {
        const JSONObject object = decodeJSONObject077(bytes, maxReportStateBytes);
        const JSONValue* id = object.find(u"installationID");
        if (!id || id->kind() != JSONValue::Kind::String)
            throw V(V::Case::value);
        // A mismatch deletes the file and reads as no state, whereas a missing or non-string
        // member throws and leaves the file in place.
        if (*id->stringValue() != *expectedInstallationID) {
            PrivateFile::remove(file);
            return std::nullopt;
        }
        const JSONValue* key = object.find(u"bindingKey");
        if (!key || key->kind() != JSONValue::Kind::String)
            throw V(V::Case::value);
        if (*key->stringValue() != *expectedBindingKey) {
            PrivateFile::remove(file);
            return std::nullopt;
        }
    }
    InstallationReportState077 state = InstallationReportState077::fromStored(bytes);
    state.validate();
    return state;
}

void InstallationContainer077::saveReportState(const InstallationReportState077& state) const
{
    ensureRoot();
    // Checked before the write, so an invalid state leaves the stored file untouched.
    state.validate();
    const QString file = path(reportStateName);
    PrivateFile::write(file, state.stored());
    protect(file, false);
}

void InstallationContainer077::removeReportState() const
{
    PrivateFile::remove(path(reportStateName));
}

} // namespace qelt
