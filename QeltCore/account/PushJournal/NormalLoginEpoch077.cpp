#include "PushJournal/NormalLoginEpoch077.h"

#include "Support/PrivateFile.h"
#include "Push/ProtectItem.h"
#include "Push/StrictJSON077.h"
#include "Support/AppPaths.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace qelt {

namespace {

using E = NormalLoginEpochError077;
using Record = NormalLoginEpoch077;

[[noreturn]] void fail(E::Case value) { throw E(value); }

QString ownerHashOf(const QString& ownerID)
{
    return QString::fromLatin1(QCryptographicHash::hash(ownerID.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray encoded(const Record& record)
{
    // Compact, keys ascending; the three texts are hexadecimal or UUID text, so
    // nothing in them needs escaping.
    return "{\"bindingHash\":\"" + record.bindingHash.toLatin1() + "\",\"loginEpoch\":\"" + record.value.toLatin1()
           + "\",\"ownerHash\":\"" + record.ownerHash.toLatin1() + "\",\"schemaVersion\":1}";
}

void protect(const QString& path, bool isDirectory)
{
    if (const int error = protectItem(path, isDirectory); error != 0)
        throw PrivateFileError(QStringLiteral("protect"), error);
}

std::optional<Record> readEpochRecord(const QString& file)
{
    const std::optional<PrivateFile::Status> found = PrivateFile::status(file);
    if (!found)
        return std::nullopt;
    if (!found->isRegular || found->isSymbolicLink || found->size > NormalLoginEpochStore077::maxRecordBytes)
        fail(E::Case::corrupt);
    protect(QFileInfo(file).absolutePath(), true);
    protect(file, false);
    const QByteArray bytes = PrivateFile::read(file, NormalLoginEpochStore077::maxRecordBytes);
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    try {
        const JSONObject object = decodeJSONObject077(bytes, NormalLoginEpochStore077::maxRecordBytes);
        requireExactKeys077(object, {QStringLiteral("schemaVersion"), QStringLiteral("ownerHash"),
                                     QStringLiteral("bindingHash"), QStringLiteral("loginEpoch")});
        auto text = [&](QStringView key) {
            const JSONValue* value = object.find(key);
            if (value->kind() != JSONValue::Kind::String)
                fail(E::Case::corrupt);
            return *value->stringValue();
        };
        Record record{text(u"ownerHash"), text(u"bindingHash"), text(u"loginEpoch")};
        if (jsonSafeInteger077(object.find(u"schemaVersion")) != 1 || !matchesWholePattern077(record.ownerHash, hex64)
            || !matchesWholePattern077(record.bindingHash, hex64) || !matchesWholePattern077(record.value, uuid))
            fail(E::Case::corrupt);
        return record;
    } catch (const E&) {
        throw;
    } catch (...) {
        fail(E::Case::corrupt);
    }
}

// The frame of every file access: the process-wide lock, the cancellation check,
// and every failure that is not the epoch's own becoming storageFailure.
template<typename F>
auto withEpochFile(const CancelToken& cancel, F work)
{
    std::lock_guard guard(NormalLoginEpochStore077::epochFileLock());
    try {
        if (cancel.isCancelled())
            fail(E::Case::cancelled);
        return work();
    } catch (const E&) {
        throw;
    } catch (...) {
        fail(E::Case::storageFailure);
    }
}

} // namespace

QString NormalLoginEpochError077::description() const
{
    switch (m_case) {
    case Case::notCurrent: return QStringLiteral("login epoch not current");
    case Case::cancelled: return QStringLiteral("login epoch cancelled");
    case Case::corrupt: return QStringLiteral("login epoch corrupt");
    case Case::storageFailure: return QStringLiteral("login epoch storage failure");
    }
    return QStringLiteral("login epoch error");
}

std::shared_ptr<NormalLoginEpochAuthority077> NormalLoginEpochAuthority077::make()
{
    return std::shared_ptr<NormalLoginEpochAuthority077>(new NormalLoginEpochAuthority077());
}

void NormalLoginEpochAuthority077::establishedSessionDidChange(const std::optional<InstallationSession077>& session)
{
    std::lock_guard guard(m_lock);
    if (session == m_session)
        return;
    m_session = session;
    m_fence = std::make_shared<NormalLoginFence077>();
    m_pendingNormalLogin = false;
}

std::optional<NormalLoginSuccess077> NormalLoginEpochAuthority077::normalLoginSucceeded(
    const InstallationSession077& session, NormalLoginSuccessKind077, const CancelToken& cancel)
{
    std::lock_guard guard(m_lock);
    if (!m_session || *m_session != session || cancel.isCancelled())
        return std::nullopt;
    m_fence = std::make_shared<NormalLoginFence077>();
    m_pendingNormalLogin = true;
    return NormalLoginSuccess077{shared_from_this(), session, m_fence};
}

std::optional<NormalLoginCurrent077> NormalLoginEpochAuthority077::currentPermit(const InstallationSession077& session,
                                                                               const CancelToken& cancel)
{
    std::lock_guard guard(m_lock);
    if (!m_session || *m_session != session || m_pendingNormalLogin || cancel.isCancelled())
        return std::nullopt;
    return NormalLoginCurrent077{shared_from_this(), session, m_fence};
}

void NormalLoginEpochAuthority077::verifyLocked(const InstallationSession077& session,
                                                const std::shared_ptr<const NormalLoginFence077>& fence, bool pending,
                                                const CancelToken& cancel) const
{
    if (cancel.isCancelled())
        fail(E::Case::cancelled);
    if (!m_session || *m_session != session || m_fence != fence || m_pendingNormalLogin != pending)
        fail(E::Case::notCurrent);
}

void NormalLoginEpochAuthority077::verifyCurrent(const InstallationSession077& session,
                                                 const std::shared_ptr<const NormalLoginFence077>& fence, bool pending,
                                                 const CancelToken& cancel) const
{
    std::lock_guard guard(m_lock);
    verifyLocked(session, fence, pending, cancel);
}

void NormalLoginEpochAuthority077::finishAdmission(const InstallationSession077& session,
                                                   const std::shared_ptr<const NormalLoginFence077>& fence,
                                                   const CancelToken& cancel)
{
    std::lock_guard guard(m_lock);
    verifyLocked(session, fence, true, cancel);
    m_pendingNormalLogin = false;
}

bool NormalLoginEpochAuthority077::isPending() const
{
    std::lock_guard guard(m_lock);
    return m_pendingNormalLogin;
}

PushJournalDomain077 NormalLoginEpoch077::domain(const PushAcknowledgedBinding077& binding) const
{
    PushJournalDomain077 d = PushJournalDomain077::make(binding.session, value, binding.installationID);
    if (d.ownerHash != ownerHash || d.bindingHash != bindingHash)
        fail(E::Case::notCurrent);
    return d;
}

NormalLoginEpochStore077::NormalLoginEpochStore077(std::optional<QString> root, SupportFolder supportFolder)
    : m_root(std::move(root))
    , m_supportFolder(supportFolder ? std::move(supportFolder) : SupportFolder(&AppPaths::supportDirectory))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.login-epoch")))
{
}

NormalLoginEpochStore077::~NormalLoginEpochStore077() = default;

std::mutex& NormalLoginEpochStore077::epochFileLock()
{
    static std::mutex lock;
    return lock;
}

bool NormalLoginEpochStore077::isEnabled() const
{
    std::lock_guard guard(m_readinessLock);
    return m_readiness.has_value();
}

void NormalLoginEpochStore077::setReadiness(std::optional<PushLinkageReadiness077> readiness)
{
    std::lock_guard guard(m_readinessLock);
    m_readiness = std::move(readiness);
}

void NormalLoginEpochStore077::setHooks(Hook beforeWrite, Hook afterWrite, Hook afterRead)
{
    m_beforeWrite = std::move(beforeWrite);
    m_afterWrite = std::move(afterWrite);
    m_afterRead = std::move(afterRead);
}

QString NormalLoginEpochStore077::filePath() const
{
    QString folder;
    if (m_root) {
        folder = QDir::cleanPath(*m_root);
    } else {
        const QString support = m_supportFolder();
        // No support folder to be found: the record has nowhere to go.
        if (support.isEmpty())
            fail(E::Case::storageFailure);
        folder = QDir::cleanPath(support + QStringLiteral("/NormalLoginEpoch077"));
    }
    // Links in the folder's path are resolved once it exists.
    if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
        folder = canonical;
    return folder + u'/' + fileName;
}

template<typename R, typename F>
QCoro::Task<R> NormalLoginEpochStore077::onWorker(F work)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    auto running = awaitOnWorker(*m_worker, std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<NormalLoginEpoch077>> NormalLoginEpochStore077::admitSuccessfulNormalLogin(
    NormalLoginSuccess077 success, CancelToken cancel)
{
    auto work = [this, success = std::move(success), cancel = std::move(cancel)] { return admit(success, cancel); };
    auto running = onWorker<std::optional<NormalLoginEpoch077>>(std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<NormalLoginEpoch077>> NormalLoginEpochStore077::restore(NormalLoginCurrent077 permit,
                                                                                 CancelToken cancel)
{
    auto work = [this, permit = std::move(permit), cancel = std::move(cancel)] { return read(permit, cancel); };
    auto running = onWorker<std::optional<NormalLoginEpoch077>>(std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<bool> NormalLoginEpochStore077::clearCaptured(NormalLoginEpoch077 epoch, CancelToken cancel)
{
    auto work = [this, epoch = std::move(epoch), cancel = std::move(cancel)] { return clear(epoch, cancel); };
    auto running = onWorker<bool>(std::move(work));
    co_return co_await std::move(running);
}

std::optional<NormalLoginEpoch077> NormalLoginEpochStore077::admit(const NormalLoginSuccess077& k,
                                                                    const CancelToken& cancel)
{
    if (!isEnabled())
        return std::nullopt;
    NormalLoginEpochAuthority077& authority = *k.authority;
    auto verify = [&] { authority.verifyCurrent(k.session, k.fence, true, cancel); };
    verify();
    const QString file = filePath();
    const Record written = withEpochFile(cancel, [&] {
        const std::optional<Record> existing = readEpochRecord(file);
        verify();
        Record epoch;
        try {
            epoch = {ownerHashOf(k.session.ownerID), k.session.bindingKey, randomLowercaseUUID077()};
        } catch (...) {
            fail(E::Case::storageFailure);
        }
        const QByteArray bytes = encoded(epoch);
        if (existing) {
            if (readEpochRecord(file) != existing)
                fail(E::Case::notCurrent);
            PrivateFile::remove(file);
        }
        m_beforeWrite();
        verify();
        if (!isEnabled())
            fail(E::Case::notCurrent);
        try {
            const QString folder = QFileInfo(file).absolutePath();
            PrivateFile::makeFolder(folder);
            protect(folder, true);
            PrivateFile::write(file, bytes);
            protect(file, false);
            m_afterWrite();
            if (readEpochRecord(file) != epoch || PrivateFile::read(file, maxRecordBytes) != bytes)
                fail(E::Case::storageFailure);
            verify();
            if (!isEnabled())
                fail(E::Case::notCurrent);
        } catch (...) {
            // Roll back only our own record; a failure here replaces the first one.
            if (readEpochRecord(file) == epoch)
                PrivateFile::remove(file);
            throw;
        }
        return epoch;
    });
    authority.finishAdmission(k.session, k.fence, cancel);
    return written;
}

std::optional<NormalLoginEpoch077> NormalLoginEpochStore077::read(const NormalLoginCurrent077& c,
                                                                   const CancelToken& cancel)
{
    if (!isEnabled())
        return std::nullopt;
    NormalLoginEpochAuthority077& authority = *c.authority;
    authority.verifyCurrent(c.session, c.fence, false, cancel);
    const QString file = filePath();
    std::optional<Record> result = withEpochFile(cancel, [&]() -> std::optional<Record> {
        const std::optional<Record> record = readEpochRecord(file);
        m_afterRead();
        authority.verifyCurrent(c.session, c.fence, false, cancel);
        if (!isEnabled())
            fail(E::Case::notCurrent);
        if (!record || record->ownerHash != ownerHashOf(c.session.ownerID) || record->bindingHash != c.session.bindingKey)
            return std::nullopt;
        return record;
    });
    authority.verifyCurrent(c.session, c.fence, false, cancel);
    return result;
}

bool NormalLoginEpochStore077::clear(const NormalLoginEpoch077& x, const CancelToken& cancel)
{
    if (!isEnabled())
        return false;
    const QString file = filePath();
    return withEpochFile(cancel, [&] {
        if (cancel.isCancelled())
            fail(E::Case::cancelled);
        if (readEpochRecord(file) != x)
            return false;
        m_afterRead();
        if (!isEnabled() || cancel.isCancelled())
            fail(E::Case::cancelled);
        if (readEpochRecord(file) != x)
            return false;
        PrivateFile::remove(file);
        return true;
    });
}

} // namespace qelt
