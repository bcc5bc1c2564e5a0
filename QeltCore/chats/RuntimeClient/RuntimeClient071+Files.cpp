// The client's file work: fingerprints, chunk reads, the answers' checks and the
// record files of the spool. Everything here blocks; the client calls it on its worker.

#include "RuntimeClient/RuntimeClient071.h"

#include "Api/APIError.h"
#include "Support/Error.h"
#include "Support/LateLibrary.h"
#include "Support/PrivateFile.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace qelt {

namespace {

// Owns one open file descriptor for the length of a scope, so that a throw out of a read loop
// still closes it; -1 means there is nothing to close.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Hands out a raw descriptor that the caller must close; both readers below do so through
// Descriptor. O_CLOEXEC keeps it out of programs the process starts meanwhile.
int openForReading(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PrivateFileError(QStringLiteral("open"), errno);
    return fd;
}

QString hex(const unsigned char* bytes, unsigned int size)
{
    // toHex writes lower-case digits, as the Qt branch of Sha256::hex does, so a digest reads the
    // same whichever library made it.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), int(size)).toHex());
}

// Refuses a server answer as a transport error. Being noreturn, it lets applySessionAnswer
// dereference a value right after the check that guards it.
[[noreturn]] void sessionFault(const char* text)
{
    throw APIError::transport(-1, QString::fromLatin1(text));
}

// libcrypto's SHA-256, several times Qt's on large files, opened at the first digest: linked,
// the program loaded it and bound its thousands of symbols before its first window.
struct Crypto {
    // decltype takes the signatures from the OpenSSL header without referring to the functions
    // themselves, so nothing here has to be linked.
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;
    bool ready = false;

    void load()
    {
        static QLibrary lib(QStringLiteral("crypto"), 3);
        if (!lib.load())
            return;
        using LateLibrary::resolve;
        // The chain stops at the first name that is not found and may leave earlier pointers set,
        // so users test ready and not a single pointer.
        ready = resolve(lib, sha256, "EVP_sha256") && resolve(lib, contextNew, "EVP_MD_CTX_new")
                && resolve(lib, contextFree, "EVP_MD_CTX_free") && resolve(lib, init, "EVP_DigestInit_ex")
                && resolve(lib, update, "EVP_DigestUpdate") && resolve(lib, finish, "EVP_DigestFinal_ex");
    }
};

// A SHA-256 digest through libcrypto, or Qt's own where the library cannot be opened.
class Sha256 {
public:
    Sha256() : m_crypto(LateLibrary::loaded<Crypto>())
    {
        if (m_crypto.ready)
            m_context = m_crypto.contextNew();
        // EVP_DigestInit_ex returns 1 on success. After any other result the context is freed and
        // cleared, and the next step falls back to Qt. From then on exactly one of m_context and
        // m_qt is set, which add and hex rely on.
        if (m_context && m_crypto.init(m_context, m_crypto.sha256(), nullptr) != 1) {
            m_crypto.contextFree(m_context);
            m_context = nullptr;
        }
        if (!m_context)
            m_qt.emplace(QCryptographicHash::Sha256);
    }
    ~Sha256()
    {
        if (m_context)
            m_crypto.contextFree(m_context);
    }
    // A copy would hold the same raw context and free it a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qint64 size)
    {
        if (m_context)
            m_crypto.update(m_context, data, size_t(size));
        else
            m_qt->addData(QByteArrayView(data, size));
    }

    // Finishes the digest, so it is called once, after the last add.
    QString hex()
    {
        if (!m_context)
            return QString::fromLatin1(m_qt->result().toHex());
        // The buffer has room for the largest digest libcrypto makes; finish reports the bytes
        // used, 32 for SHA-256, which become 64 hex digits.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        m_crypto.finish(m_context, digest, &size);
        return qelt::hex(digest, size);
    }

private:
    const Crypto& m_crypto;
    EVP_MD_CTX* m_context = nullptr;
    std::optional<QCryptographicHash> m_qt;
};

} // namespace

// The parts are hashed as a JSON array because its quoting keeps their borders: "ab", "c" and "a",
// "bc" would be the same text when simply joined, but give different keys.
QString RuntimeClient071::recordKey(const QStringList& parts)
{
    JSONArray items;
    for (const QString& part : parts)
        items.emplace_back(part);
    const QByteArray encoded = JSONValue(std::move(items)).encoded();
    Sha256 digest;
    digest.add(encoded.constData(), encoded.size());
    return digest.hex();
}

// Size and digest come from the same bytes, read once in blocks of chunkSize, so they agree with
// each other even if the file's metadata says otherwise.
std::pair<qint64, QString> RuntimeClient071::hashFile(const QString& path, const CancelToken& cancel)
{
    Descriptor file{openForReading(path)};
    Sha256 digest;
    QByteArray buffer(int(chunkSize), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PrivateFileError(QStringLiteral("read"), errno);
        }
        if (n == 0)
            break;
        if (cancel.isCancelled())
            throw CancellationError();
        total += n;
        // Checked before the block is digested; a file of exactly hashLimit bytes still passes.
        if (total > hashLimit)
            throw APIError::http(413, JSONValue::object({{QStringLiteral("message"), QStringLiteral("Файл слишком большой.")}}));
        digest.add(buffer.constData(), n);
    }
    return {total, digest.hex()};
}

// Returns exactly `length` bytes or throws. Short reads are continued: with offset 100, length 50
// and a file cut to 120 bytes, the first pread gives 20, the next gives 0, and 20 != 50 reports a
// changed file.
QByteArray RuntimeClient071::readChunk(const QString& path, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0)
        throw PrivateFileError(QStringLiteral("seek"), EINVAL);
    Descriptor file{openForReading(path)};
    QByteArray bytes(int(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(file.fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PrivateFileError(QStringLiteral("read"), errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done != length)
        throw APIError::transport(-1, QStringLiteral("upload file changed"));
    return bytes;
}

// Accepts letters, marks and numbers of any script besides '-' and '_', so "ab-1_Z" passes while
// "a/b" and "a.b" do not; the id becomes a segment of request paths. It walks UTF-32, so a
// surrogate pair is judged as one character. An empty id passes here, and the caller has to refuse
// it.
bool RuntimeClient071::isValidUploadID(const QString& id)
{
    for (const char32_t c : id.toUcs4()) {
        if (c == U'-' || c == U'_')
            continue;
        const QChar::Category category = QChar::category(c);
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        const bool number = category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
        if (!letter && !mark && !number)
            return false;
    }
    return true;
}

// Judges a session answer and takes it over into the record. Id, offset, chunk size and expiry are
// checked before the first assignment, so a fault in them leaves the record as it was. An id the
// record already has must not change.
void RuntimeClient071::applySessionAnswer(const JSONValue& answer, Record& record)
{
    const JSONValue& id = answer[u"id"];
    const std::optional<QString> idText = id.kind() == JSONValue::Kind::String ? id.stringValue() : std::nullopt;
    if (!idText || idText->isEmpty() || !isValidUploadID(*idText) || (record.id && *record.id != *idText))
        sessionFault("upload session");
    const JSONValue& offset = answer[u"offset"];
    if (offset.kind() != JSONValue::Kind::Int)
        sessionFault("upload session");
    const qint64 at = *offset.intValue();
    // An offset is a chunk border or the end of the file. For a size of 2 * chunkSize + 5 that
    // allows 0, chunkSize, 2 * chunkSize and the size itself, but not chunkSize + 1.
    if (at < 0 || at > record.size || (at != record.size && at % chunkSize != 0))
        sessionFault("upload session");
    const JSONValue& chunk = answer[u"chunkSize"];
    if (chunk.kind() != JSONValue::Kind::Int || chunk.intValue() != chunkSize)
        sessionFault("upload session");
    const JSONValue& expires = answer[u"expiresAt"];
    if (expires.kind() != JSONValue::Kind::String || !JSONValue::parseISODate(*expires.stringValue()))
        sessionFault("upload session");
    record.id = idText;
    record.offset = at;
    const JSONValue* result = answer.find(u"result");
    if (!result || result->isNull())
        return;
    const JSONValue& url = (*result)[u"url"];
    // A result counts only with a non-empty url and with all bytes received.
    if (url.kind() != JSONValue::Kind::String || url.stringValue()->isEmpty() || at != record.size)
        sessionFault("upload result");
    record.result = *result;
}

// A file that is already gone is no error here, so cleanup paths may call this without looking
// first.
void RuntimeClient071::removeTemporaryFile(const QString& path)
{
    QFile::remove(path);
}

std::optional<QString> RuntimeClient071::recordPath(const QString& key) const
{
    if (!m_directory)
        return std::nullopt;
    return *m_directory + u'/' + key + QStringLiteral(".json");
}

// Blocking; saveUploadRecord runs it on the worker. Without a spool directory it throws instead of
// skipping the store, so a resumable upload needs one.
void RuntimeClient071::saveUploadRecordNow(const Record& record, const QString& key) const
{
    const std::optional<QString> path = recordPath(key);
    if (!path)
        throw PrivateFileError(QStringLiteral("spool"), ENOENT);
    PrivateFile::makeFolder(*m_directory);
    // Rewritten after every chunk: atomic, without syncing. After a crash an older
    // record resumes through a status request, whose answer the server has right.
    PrivateFile::write(*path, record.toJSON().encoded(), PrivateFile::Sync::atomicOnly);
}

namespace {

// A record read from the spool: regular files of record size only, never followed.
std::optional<RuntimeClient071::Record> readRecord(const QString& path)
{
    try {
        const std::optional<PrivateFile::Status> status = PrivateFile::status(path);
        if (!status || !status->isRegular || status->size > RuntimeClient071::maxRecordBytes)
            return std::nullopt;
        return RuntimeClient071::Record::fromJSON(JSONValue::fromData(PrivateFile::read(path, RuntimeClient071::maxRecordBytes)));
    } catch (const std::exception&) {
        // Any failure reads as "no record", unlike loadRecord in the upload code, which throws:
        // the sweeps below must get past a bad file.
        return std::nullopt;
    }
}

} // namespace

// Keeps the readable records of one account and removes the other .json entries, unreadable ones
// included. Without an account to keep, all of them go.
void RuntimeClient071::pruneRecords(const std::optional<QString>& keeping) const
{
    if (!m_directory)
        return;
    const QDir dir(*m_directory);
    // System also lists entries such as broken links, and Hidden lists dot files, which a plain
    // Files listing leaves out.
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (QFileInfo(name).suffix() != u"json")
            continue;
        const QString path = dir.filePath(name);
        const std::optional<Record> record = readRecord(path);
        if (keeping && record && record->account == *keeping)
            continue;
        try {
            // One entry that cannot be removed must not stop the sweep.
            PrivateFile::remove(path);
        } catch (const std::exception&) {
        }
    }
}

// The reverse choice of pruneRecords: only entries that read as a record of this account go, and
// unreadable ones stay. The content decides, not the suffix.
void RuntimeClient071::removeRecordsOfNow(const QString& account) const
{
    if (!m_directory)
        return;
    const QDir dir(*m_directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        // Entries beyond record size are not records and are not read (readRecord).
        const std::optional<Record> record = readRecord(path);
        if (!record || record->account != account)
            continue;
        try {
            PrivateFile::remove(path);
        } catch (const std::exception&) {
        }
    }
}

} // namespace qelt
