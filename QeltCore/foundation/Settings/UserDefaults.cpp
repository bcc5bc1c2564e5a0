/*
 * Keeps preferences in memory and mirrors them to one JSON file that other processes may write
 * too. Getters look under the mutex at pending changes first, then at the values last loaded. A
 * change enters the pending map and queues one write; that job locks a side file, reloads what
 * others saved, merges the pending changes over it and replaces the file whole. The watch thread
 * queues a refresh after file events, and changed() is emitted when a refresh brings different
 * values. Without a path there is no queue or watch, and changes go straight into the values.
 */
#include "Settings/UserDefaults.h"

#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUserDefaults, "ru.soluvan.qelt.settings")

namespace qelt {

namespace {

constexpr mode_t kFileMode = 0600;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// --- Normalising values that come in as QVariant trees -------------------------------

std::optional<QVariant> normalized(const QVariant& value)
{
    // Whatever comes in is reduced to bool, qint64, double, QString, list or map, the six forms
    // that appendVariant() writes; other types are refused.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // 9223372036854775808 and above do not fit the signed form and are refused instead of
        // wrapping to a negative number.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no spelling for NaN or infinity.
        if (!std::isfinite(d))
            return std::nullopt;
        return QVariant(d);
    }
    case QMetaType::QString:
        return value;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& element : value.toList()) {
            // One refused element refuses the whole list, so a partly stored list cannot arise.
            auto n = normalized(element);
            if (!n)
                return std::nullopt;
            out.append(*n);
        }
        return QVariant(out);
    }
    case QMetaType::QVariantHash:
    case QMetaType::QVariantMap: {
        QVariantMap out;
        // Held in a variable because both iterators must come from the same map; toMap() returns a
        // new one at each call.
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            auto n = normalized(it.value());
            if (!n)
                return std::nullopt;
            out.insert(it.key(), *n);
        }
        return QVariant(out);
    }
    default:
        return std::nullopt;
    }
}

std::optional<UserDefaults::Value> normalized(const UserDefaults::Value& value)
{
    if (const double* d = std::get_if<double>(&value))
        return std::isfinite(*d) ? std::optional(value) : std::nullopt;
    if (const QVariantList* list = std::get_if<QVariantList>(&value)) {
        auto n = normalized(QVariant(*list));
        return n ? std::optional<UserDefaults::Value>(n->toList()) : std::nullopt;
    }
    if (const QVariantMap* map = std::get_if<QVariantMap>(&value)) {
        auto n = normalized(QVariant(*map));
        return n ? std::optional<UserDefaults::Value>(n->toMap()) : std::nullopt;
    }
    return value;
}

// --- Writing the file ----------------------------------------------------------------

void appendString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Bytes of 0x80 and up are parts of UTF-8 sequences and pass unchanged; the cast to unsigned
    // keeps them from looking like control characters where char is signed.
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (u < 0x20) {
            // Control characters must be escaped in JSON: 0x1F gives the digits 1 and f after the
            // fixed two zeros.
            static const char hex[] = "0123456789abcdef";
            out.append("\\u00").append(hex[u >> 4]).append(hex[u & 0xF]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// Shortest text that reads back to the same double, always with a fraction or an
// exponent so that a reader keeps it a double (1.0 must not come back as 1).
void appendDouble(QByteArray& out, double d)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    out.append(text.data(), qsizetype(text.size()));
    // 5.0 is printed as "5" and gets ".0"; 0.5 and 1e+20 already show that they are doubles.
    if (text.find_first_of(".e") == std::string_view::npos)
        out.append(".0");
}

void appendVariant(QByteArray& out, const QVariant& value);

void appendList(QByteArray& out, const QVariantList& list)
{
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendVariant(out, list[i]);
    }
    out.append(']');
}

void appendMap(QByteArray& out, const QVariantMap& map)
{
    out.append('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, it.key());
        out.append(':');
        appendVariant(out, it.value());
    }
    out.append('}');
}

void appendVariant(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QMetaType::LongLong: out.append(QByteArray::number(value.toLongLong())); break;
    case QMetaType::Double: appendDouble(out, value.toDouble()); break;
    case QMetaType::QString: appendString(out, value.toString()); break;
    case QMetaType::QVariantList: appendList(out, value.toList()); break;
    case QMetaType::QVariantMap: appendMap(out, value.toMap()); break;
    default: out.append("null"); break; // not reached: values are normalised on set
    }
}

void appendValue(QByteArray& out, const UserDefaults::Value& value)
{
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                out.append(v ? "true" : "false");
            else if constexpr (std::is_same_v<T, qint64>)
                out.append(QByteArray::number(v));
            else if constexpr (std::is_same_v<T, double>)
                appendDouble(out, v);
            else if constexpr (std::is_same_v<T, QString>)
                appendString(out, v);
            else if constexpr (std::is_same_v<T, QVariantList>)
                appendList(out, v);
            else
                appendMap(out, v);
        },
        value);
}

// --- Reading the file ----------------------------------------------------------------

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Copies a parsed element into Qt types. A null gives nothing, and the callers leave such an entry
// out: [1, null, 2] is read as a list of 1 and 2.
std::optional<QVariant> toVariant(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::BOOL: return QVariant(bool(element.get_bool().value_unsafe()));
    case element_type::INT64: return QVariant(qint64(element.get_int64().value_unsafe()));
    // simdjson reports this type for integers above the qint64 range; as a double they keep their
    // size but may lose low digits.
    case element_type::UINT64: return QVariant(double(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return QVariant(element.get_double().value_unsafe());
    case element_type::STRING: return QVariant(fromView(element.get_string().value_unsafe()));
    case element_type::ARRAY: {
        QVariantList list;
        simdjson::dom::array array;
        if (element.get_array().get(array) != simdjson::SUCCESS)
            return std::nullopt;
        for (simdjson::dom::element child : array) {
            if (auto v = toVariant(child))
                list.append(*v);
        }
        return QVariant(list);
    }
    case element_type::OBJECT: {
        QVariantMap map;
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS)
            return std::nullopt;
        for (auto field : object) {
            if (auto v = toVariant(field.value))
                map.insert(fromView(field.key), *v);
        }
        return QVariant(map);
    }
    case element_type::NULL_VALUE: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<UserDefaults::Value> toValue(simdjson::dom::element element)
{
    auto v = toVariant(element);
    if (!v)
        return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Bool: return v->toBool();
    case QMetaType::LongLong: return v->toLongLong();
    case QMetaType::Double: return v->toDouble();
    case QMetaType::QString: return v->toString();
    case QMetaType::QVariantList: return v->toList();
    default: return v->toMap();
    }
}

// Answers nothing when the text is not one JSON object.
std::optional<QMap<QString, UserDefaults::Value>> parseFile(const QByteArray& bytes)
{
    // The parser owns the memory behind root, so it must live until the values have been copied
    // out below.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    QMap<QString, UserDefaults::Value> values;
    for (auto field : object) {
        // A null is treated as a key that is not there; a key that occurs twice keeps its last
        // value.
        if (auto v = toValue(field.value))
            values.insert(fromView(field.key), *v);
    }
    return values;
}

std::optional<QByteArray> readAll(int fd)
{
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        // A read may bring fewer bytes than asked for, so the loop runs until 0 marks the end of
        // the file; an interrupted call is repeated.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(n));
    }
}

// --- Text reads in the manner of the platform's preference store -------------------

bool isLeadingSpace(QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; }

qsizetype skipSpaces(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && isLeadingSpace(text[i]))
        ++i;
    return i;
}

bool textBool(const QString& text)
{
    // Spaces, one sign and leading zeros are passed over and the next character decides: "007" and
    // "Yes" are true, "-0", "0.5" and "no" are false.
    qsizetype i = skipSpaces(text);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 textInteger(const QString& text)
{
    // Reads the digits after spaces and one sign and stops at the first other character: "12abc"
    // gives 12, "abc" gives 0.
    qsizetype i = skipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 result = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            // Too many digits stop at the nearest limit; counting downwards lets the lowest qint64
            // itself be reached.
            if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::numeric_limits<qint64>::min();
            result = result * 10 - digit;
        } else {
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::numeric_limits<qint64>::max();
            result = result * 10 + digit;
        }
    }
    return result;
}

double textDouble(const QString& text)
{
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are removed first.
    // "+-1" keeps its plus and so reads as 0, not as -1.
    const QByteArray latin = text.mid(skipSpaces(text)).toLatin1();
    double result = 0;
    const char* begin = latin.constData();
    if (latin.size() > 1 && begin[0] == '+' && begin[1] != '-')
        ++begin;
    const auto parsed = std::from_chars(begin, latin.constData() + latin.size(), result);
    // Text after the number is ignored, so "3.5x" gives 3.5; no number or one out of range gives
    // 0.
    return parsed.ec == std::errc() ? result : 0.0;
}

qint64 saturatedInteger(double d)
{
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(d))
        return 0;
    // As a double this constant is 2 to the power 63, one more than the largest qint64, so
    // everything that passes both tests fits the cast; 2.9 becomes 2.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// An exclusive advisory lock on a side file, held for the object's lifetime.
class FileLock {
public:
    // The lock sits on a side file because a save replaces the preferences file, and a lock on the
    // old file would not hold back someone who opens the new one.
    explicit FileLock(const QString& path)
        : m_fd(::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode))
    {
        int rc = -1;
        if (m_fd >= 0) {
            do
                rc = ::flock(m_fd, LOCK_EX);
            while (rc != 0 && errno == EINTR);
        }
        if (rc != 0)
            qCWarning(lcUserDefaults) << "cannot lock the preferences file:" << qt_error_string(errno);
    }
    ~FileLock()
    {
        // Closing the descriptor releases the lock; the side file stays on disk.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

// --- Watching the file -----------------------------------------------------------------

// Watches the file's folder on a thread of its own and calls `changed` after every
// event that may have replaced, written or removed the file. While the folder is
// missing, the nearest folder above it is watched until the path appears again.
class UserDefaults::Watch {
public:
    Watch(const QString& filePath, std::function<void()> changed)
        : m_folder(nativePath(QFileInfo(filePath).absolutePath()))
        , m_name(nativePath(QFileInfo(filePath).fileName()))
        , m_changed(std::move(changed))
        , m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        // With either descriptor missing no thread starts; the destructor still closes the one
        // that was opened.
        if (m_inotify < 0 || m_stop < 0) {
            qCWarning(lcUserDefaults) << "cannot watch the preferences file:" << qt_error_string(errno);
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Watch()
    {
        // The write makes the event descriptor readable and so ends the poll in run(). The
        // descriptors are closed after the join, when the thread no longer uses them.
        if (m_thread.joinable()) {
            const quint64 one = 1;
            (void)!::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_inotify >= 0)
            ::close(m_inotify);
        if (m_stop >= 0)
            ::close(m_stop);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "qelt.defaults-watch");
        arm();
        // What changed before the watch was placed.
        m_changed();
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                qCWarning(lcUserDefaults) << "stopped watching the preferences file:" << qt_error_string(errno);
                return;
            }
            if (fds[1].revents != 0)
                return;
            // Both flags gather over all events that are waiting, so a burst ends in one call.
            bool concerned = false;
            bool rearm = false;
            for (;;) {
                // The descriptor does not block: the read fails once the events are used up, and
                // that ends the loop.
                const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
                if (length <= 0)
                    break;
                for (ssize_t at = 0; at < length;) {
                    const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                    at += ssize_t(sizeof(struct inotify_event) + event->len);
                    // Events were lost, so the file may have changed unseen. Tested first because
                    // this event carries the watch number -1, which is also the mark for no watch.
                    if (event->mask & IN_Q_OVERFLOW) {
                        concerned = true;
                    } else if (event->wd == m_folderWatch) {
                        // The folder itself was deleted, moved or lost its watch. Events with a
                        // name concern a file in it, and those for the lock file or a temporary
                        // are passed over.
                        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                            rearm = true;
                        else if (event->len > 0 && m_name == event->name)
                            concerned = true;
                    } else if (event->wd == m_ancestorWatch) {
                        // Anything new above may be the missing folder, so arm() looks again.
                        rearm = true;
                    }
                }
            }
            if (rearm) {
                arm();
                concerned = true;
            }
            if (concerned)
                m_changed();
        }
    }

    // A writer puts a finished file in place by a rename (moved to) or a link
    // (created: QSaveFile links its unnamed temporary when there is no file yet), or
    // writes it in place and closes it; opening and reading it announce nothing.
    void arm()
    {
        // Old watches go first, so at most one of the two numbers is set when arm() returns.
        // Events still waiting for a removed watch carry its old number and match neither.
        for (int* watch : {&m_folderWatch, &m_ancestorWatch}) {
            if (*watch >= 0)
                ::inotify_rm_watch(m_inotify, *watch);
            *watch = -1;
        }
        constexpr uint32_t folderEvents =
            IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        constexpr uint32_t ancestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        for (;;) {
            m_folderWatch = ::inotify_add_watch(m_inotify, m_folder.constData(), folderEvents);
            if (m_folderWatch >= 0)
                return;
            QByteArray ancestor = m_folder;
            QByteArray below;
            while (m_ancestorWatch < 0 && ancestor.size() > 1) {
                // For a missing /a/b/c this tries /a/b, /a and / in turn; below ends as the path
                // directly under the watched one.
                below = ancestor;
                const qsizetype slash = ancestor.lastIndexOf('/');
                ancestor.truncate(slash > 0 ? slash : 1);
                m_ancestorWatch = ::inotify_add_watch(m_inotify, ancestor.constData(), ancestorEvents);
            }
            // The folder below may have been made before the watch was placed: then
            // its event is gone, so look again from the top.
            struct stat info {};
            // Done when that path is still missing, as its creation will now raise an event, or
            // when no folder could be watched at all.
            if (m_ancestorWatch < 0 || ::stat(below.constData(), &info) != 0)
                return;
            ::inotify_rm_watch(m_inotify, m_ancestorWatch);
            m_ancestorWatch = -1;
        }
    }

    const QByteArray m_folder;
    const QByteArray m_name;
    const std::function<void()> m_changed;
    const int m_inotify;
    const int m_stop;
    // Touched on the watch thread alone, in arm() and run(), so they need no lock; -1 means no
    // watch.
    int m_folderWatch = -1;
    int m_ancestorWatch = -1;
    std::thread m_thread;
};

// --- UserDefaults ----------------------------------------------------------------------

UserDefaults::UserDefaults()
    : UserDefaults(standardFilePath(), true)
{
    if (m_path.isEmpty())
        qCWarning(lcUserDefaults) << "no config folder; preferences are kept in memory only";
}

UserDefaults::UserDefaults(const QString& filePath)
    : UserDefaults(filePath, false)
{
}

UserDefaults::UserDefaults(const QString& filePath, bool privateFolder)
    : m_path(filePath)
    , m_privateFolder(privateFolder)
{
    if (m_path.isEmpty())
        return;
    // The first screen needs the values: the one read that does not wait for the queue.
    refreshIfChanged();
    // The queue must exist before the watch, whose thread calls queueRefresh() as soon as it
    // starts.
    m_io = std::make_unique<SerialQueue>(QStringLiteral("qelt.user-defaults"));
    m_io->submit([this] { removeLeftovers(); });
    m_watch = std::make_unique<Watch>(m_path, [this] { queueRefresh(); });
}

// Sets neither path nor queue; change() takes a missing queue as memory only.
UserDefaults::UserDefaults(InMemory) {}

UserDefaults::~UserDefaults()
{
    // Writes what is still queued before the members go away; the watch first, so
    // it queues nothing more.
    m_watch.reset();
    m_io.reset();
    // Closed after the queue has ended, since a queued job may still replace the descriptor.
    if (m_loadedFd >= 0)
        ::close(m_loadedFd);
}

QString UserDefaults::standardFilePath()
{
    const QString folder = AppPaths::configDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/defaults.json");
}

UserDefaults::FileStamp UserDefaults::stampOf(const struct stat& info)
{
    // The time is in nanoseconds: 5 s and 20 ns give 5000000020. With the device, the inode and
    // the size it tells one version of the file from another without reading it.
    return {true, info.st_dev, info.st_ino, info.st_size,
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QString UserDefaults::lockFilePath() const { return m_path + QStringLiteral(".lock"); }

void UserDefaults::removeLeftovers()
{
    // A writer holds the file lock from before its temporary exists until after it
    // is renamed or removed. When the lock can be had at once, nobody is writing, so
    // every temporary left beside the file belongs to a writer that died.
    const QFileInfo file(m_path);
    if (!file.dir().exists())
        return;
    const int fd = ::open(nativePath(lockFilePath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return;
    // Taken without waiting, unlike FileLock: if a writer holds it, its temporary is in use and
    // the cleaning is skipped.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name becomes part of a pattern, where the dot of "defaults.json" would otherwise
        // match any character.
        const int removed =
            AppPaths::removeSaveTemporaries(file.absolutePath(), QRegularExpression::escape(file.fileName()));
        if (removed > 0)
            qCInfo(lcUserDefaults) << "removed" << removed << "unfinished preference writes";
    }
    ::close(fd);
}

// Gives nothing when the failure may pass, so that the caller keeps its values. Otherwise the
// descriptor, if open, goes with the result to installLocked(), which keeps it.
std::optional<UserDefaults::Loaded> UserDefaults::readFile()
{
    const int fd = ::open(nativePath(m_path).constData(), O_RDONLY | O_CLOEXEC);
    // Saved at once, because later calls may overwrite errno.
    const int openError = fd < 0 ? errno : 0;
    // A file that is missing, unreadable for good or damaged reads as empty, and the
    // next write replaces it. Any other failure may pass (no descriptors left, an I/O
    // error): keep what we have and try again, so a write cannot wipe the file.
    const bool missing = openError == ENOENT || openError == ENOTDIR;
    if (fd < 0 && !missing && openError != EACCES && openError != EPERM) {
        reportReadFailure(openError);
        return std::nullopt;
    }
    struct stat info {};
    // The stamp is taken before the bytes are read, so a write in place during the reading shows
    // as a different stamp at the next refresh.
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        reportReadFailure(errno);
        ::close(fd);
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    if (fd >= 0) {
        bytes = readAll(fd);
        if (!bytes) {
            reportReadFailure(errno);
            ::close(fd);
            return std::nullopt;
        }
    }

    Loaded loaded;
    loaded.fd = fd;
    if (fd < 0) {
        if (!missing)
            qCWarning(lcUserDefaults) << "cannot open the preferences file:" << qt_error_string(openError);
        // A file that exists but may not be opened still gets its stamp, so it is not tried and
        // logged again until that stamp changes.
        if (::stat(nativePath(m_path).constData(), &info) == 0)
            loaded.stamp = stampOf(info);
        return loaded;
    }
    loaded.stamp = stampOf(info);
    if (bytes->isEmpty())
        return loaded;
    auto parsed = parseFile(*bytes);
    if (!parsed) {
        qCWarning(lcUserDefaults) << "the preferences file is not a JSON object; starting from defaults";
        return loaded;
    }
    loaded.values = std::move(*parsed);
    return loaded;
}

// The caller holds m_mutex and gives up the descriptor. Keeping the file open stops its inode
// number from being used again, so a replacement cannot carry the same stamp by chance.
void UserDefaults::installLocked(Loaded&& loaded)
{
    if (m_loadedFd >= 0)
        ::close(m_loadedFd);
    m_loadedFd = loaded.fd;
    m_loaded = loaded.stamp;
    m_values = std::move(loaded.values);
    // A good read ends the run of failures, so the next one is logged again.
    m_readFailureReported = false;
}

void UserDefaults::reportReadFailure(int error)
{
    {
        // Takes the mutex itself, so it must not be called with it held; repeated failures are
        // logged once.
        std::lock_guard lock(m_mutex);
        if (m_readFailureReported)
            return;
        m_readFailureReported = true;
    }
    qCWarning(lcUserDefaults) << "cannot read the preferences file:" << qt_error_string(error);
}

UserDefaults::Refresh UserDefaults::refreshIfChanged()
{
    if (m_path.isEmpty())
        return Refresh::unchanged;
    // Our own writes hold the version they wrote, so only another writer's file is read.
    FileStamp now;
    struct stat info {};
    if (::stat(nativePath(m_path).constData(), &info) == 0)
        now = stampOf(info);
    {
        std::lock_guard lock(m_mutex);
        if (m_loaded && *m_loaded == now)
            return Refresh::unchanged;
    }
    // The disk is read without the mutex, so getters in other threads do not wait for it.
    std::optional<Loaded> loaded = readFile();
    if (!loaded)
        return Refresh::unreadable;
    // Only the queue (or the constructor, before the queue exists) installs a
    // version, so nothing came between the look and the install.
    std::lock_guard lock(m_mutex);
    // Compared before installLocked() moves the new map away. A file rewritten with the same
    // values gets its new stamp installed but counts as unchanged.
    const bool differs = loaded->values != m_values;
    installLocked(std::move(*loaded));
    return differs ? Refresh::changed : Refresh::unchanged;
}

void UserDefaults::queueRefresh()
{
    // A refresh already waiting will see this event's change too, so a burst of events queues one
    // job.
    if (m_refreshQueued.exchange(true))
        return;
    m_io->submit([this] {
        // Events from here on queue another refresh.
        m_refreshQueued = false;
        if (refreshIfChanged() == Refresh::changed)
            announce();
    });
}

void UserDefaults::announce()
{
    // Called from queued jobs; the queued call carries the signal over to the thread this object
    // lives in.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

std::optional<UserDefaults::Written> UserDefaults::writeFile(const Map& values)
{
    // One key per line with the value in compact form; an empty map gives "{}".
    QByteArray bytes("{");
    bool first = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        bytes.append(first ? "\n  " : ",\n  ");
        first = false;
        appendString(bytes, it.key());
        bytes.append(": ");
        appendValue(bytes, it.value());
    }
    bytes.append(first ? "}\n" : "\n}\n");

    // QSaveFile writes to a temporary and puts it in place on commit, so a reader finds the old
    // file or the new one whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUserDefaults) << "cannot write the preferences file:" << file.errorString();
        return std::nullopt;
    }
    // Before any byte is written: the file is the user's alone.
    if (::fchmod(file.handle(), kFileMode) != 0 || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcUserDefaults) << "cannot write the preferences file:" << file.errorString();
        file.cancelWriting();
        return std::nullopt;
    }
    // Hold the version just written, so the next read does not parse our own file again.
    Written written;
    // A failure here does not undo the save: the result goes back without this file's stamp, and
    // the next refresh reads the file.
    const int fd = ::open(nativePath(m_path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        written.fd = fd;
        written.stamp = stampOf(info);
    } else if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

void UserDefaults::writePending()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // The standard folder is ours to keep private; a caller's folder only when we make it.
    if (m_privateFolder || !QFileInfo::exists(folder))
        AppPaths::makePrivateDirectory(folder);

    // Serialises writers across processes: reload, apply our changes, replace the file.
    const FileLock fileLock(lockFilePath());

    // Another process may have saved since the last look, and merging over old values would drop
    // its keys.
    const Refresh refresh = refreshIfChanged();
    if (refresh == Refresh::unreadable) {
        // Writing now could drop keys we cannot see; the changes stay queued in memory
        // and go with the next write once the file reads again.
        std::lock_guard lock(m_mutex);
        // While this flag is set change() submits nothing, so leaving it set would stop later
        // saves.
        m_writeQueued = false;
        qCWarning(lcUserDefaults) << "preference not saved: the preferences file cannot be read";
        return;
    }
    // Another writer's keys came in with the file.
    if (refresh == Refresh::changed)
        announce();
    Pending taken;
    Map merged;
    bool changed = false;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        // Changes from here on queue another write.
        m_writeQueued = false;
        // Copied, not moved: getters must go on finding the changes in m_pending until they are
        // saved.
        taken = m_pending;
        merged = m_values;
        hook = m_writeHook;
    }
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        // An absent value means that the key is to be removed.
        const std::optional<Value>& value = it.value().first;
        const auto found = merged.constFind(it.key());
        if (value) {
            // Setting what the file already holds leaves changed false, so nothing is written and
            // the pending entry is just cleared below.
            if (found == merged.cend() || !(found.value() == *value)) {
                merged.insert(it.key(), *value);
                changed = true;
            }
        } else if (found != merged.cend()) {
            merged.remove(it.key());
            changed = true;
        }
    }

    std::optional<Written> written;
    if (changed) {
        // Called without the mutex, so the hook may itself read or set preferences.
        if (hook)
            hook();
        written = writeFile(merged);
        // A failed write keeps the changes queued in memory; a later write carries them along.
        if (!written)
            return;
    }
    std::lock_guard lock(m_mutex);
    if (written) {
        if (m_loadedFd >= 0)
            ::close(m_loadedFd);
        m_loadedFd = written->fd;
        m_loaded = written->stamp;
        // Getters switch from the pending entries to the same values in m_values under one lock,
        // so none sees the old value in between.
        m_values = std::move(merged);
    }
    // What was changed again meanwhile stays for the next write.
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const auto current = m_pending.constFind(it.key());
        // The sequence number tells the saved change from a later one: if a key was taken as
        // number 4 and set again as 5 during the write, entry 5 stays for the job that change()
        // queued.
        if (current != m_pending.cend() && current->second == it->second)
            m_pending.erase(current);
    }
}

std::optional<UserDefaults::Value> UserDefaults::lookup(const QString& key) const
{
    // Memory only: the watch brings other writers' changes in on the queue.
    std::lock_guard lock(m_mutex);
    // A pending removal is found here as an absent value, so it hides the key still held in
    // m_values.
    if (const auto pending = m_pending.constFind(key); pending != m_pending.cend())
        return pending->first;
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

void UserDefaults::change(const QString& key, const std::optional<Value>& value)
{
    {
        std::lock_guard lock(m_mutex);
        // Without a queue the preferences live in memory, so the value goes straight into
        // m_values.
        if (!m_io) {
            if (value)
                m_values.insert(key, *value);
            else
                m_values.remove(key);
            return;
        }
        // Visible at once; the file follows on the queue.
        m_pending.insert(key, {value, ++m_sequence});
        // The waiting job will take this change along; three quick sets can end in one write.
        if (m_writeQueued)
            return;
        m_writeQueued = true;
    }
    m_io->submit([this] { writePending(); });
}

void UserDefaults::flush()
{
    if (m_io)
        m_io->drain();
}

void UserDefaults::setWriteHookForTesting(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_writeHook = std::move(hook);
}

std::optional<UserDefaults::Value> UserDefaults::object(const QString& key) const
{
    return lookup(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    // Numbers and booleans are given as text too; a list or a map gives nothing.
    if (const QString* text = std::get_if<QString>(&*value))
        return *text;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    if (const qint64* i = std::get_if<qint64>(&*value))
        return QString::number(*i);
    // The shortest digits that read back the same: 0.1 gives "0.1" and 2.0 gives "2".
    if (const double* d = std::get_if<double>(&*value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

bool UserDefaults::boolValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return *i != 0;
    if (const double* d = std::get_if<double>(&*value))
        return *d != 0;
    if (const QString* text = std::get_if<QString>(&*value))
        return textBool(*text);
    return false;
}

qint64 UserDefaults::integer(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b ? 1 : 0;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return *i;
    // Fractions are cut and values beyond the range stop at its ends, so 1e30 gives the largest
    // qint64.
    if (const double* d = std::get_if<double>(&*value))
        return saturatedInteger(*d);
    if (const QString* text = std::get_if<QString>(&*value))
        return textInteger(*text);
    return 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b ? 1 : 0;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return double(*i);
    if (const double* d = std::get_if<double>(&*value))
        return *d;
    if (const QString* text = std::get_if<QString>(&*value))
        return textDouble(*text);
    return 0;
}

void UserDefaults::set(const QString& key, const Value& value)
{
    auto kept = normalized(value);
    // A refused value leaves the stored one as it was.
    if (!kept) {
        qCWarning(lcUserDefaults) << "refused a preference value that cannot be stored; key" << key;
        return;
    }
    change(key, kept);
}

// Goes the same way as a set, so a key that another process saved meanwhile is still removed from
// the merged file.
void UserDefaults::remove(const QString& key) { change(key, std::nullopt); }

} // namespace qelt
