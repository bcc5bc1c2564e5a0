/*
 * Moves the chats and messages cached as JSON files in an earlier folder into the database, until
 * a marker in the defaults says it is done. runIfNeeded() drives it: gather() parses the files on
 * a serial queue and notes the local attachments of pending messages, their files are stashed in
 * the store's outbox, and a single database write saves the rows. The marker is set only when
 * there is no cache folder or after that write succeeded, so a failed write leaves the import to
 * be tried again at the next call.
 */
#include "ChatImport/FlutterChatImport.h"

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Database/Database.h"
#include "Settings/UserDefaults.h"
#include "Support/SerialQueue.h"
#include "Values/JSONValue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcChatImport, "ru.soluvan.qelt.chat-import")

namespace {

SerialQueue& importQueue()
{
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.chat-import"));
    return queue;
}

// Runs the job on the import's worker and resumes the caller with its value.
template<typename R, typename F>
QCoro::Task<R> onImportQueue(F job)
{
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    importQueue().submit([promise, job = std::move(job)]() mutable {
        // An exception from the job travels to the caller through the future instead of escaping
        // on the worker. finish() runs on both paths; without it the awaiting caller would never
        // resume.
        try {
            promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

bool isRegularFile(const QString& path, bool followLinks)
{
    // A NUL would end the C string early, and stat would then look at a shorter path than the one
    // given.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    // With stat a link to a regular file passes; with lstat the link itself is examined, so it is
    // refused.
    const int status = followLinks ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st);
    return status == 0 && S_ISREG(st.st_mode);
}

// The last component, trailing slashes ignored ("/a/b/" gives "b").
QString lastComponent(QString path)
{
    // The size check keeps a lone "/", whose last section is empty and which isPlainName() then
    // refuses.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.section(u'/', -1);
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll() returns whatever it got before an error, so a file that broke off midway is
    // dropped here and not parsed in part.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// Gives nothing both for bytes that do not parse and for JSON whose top level is not an array; an
// empty array is still a value.
std::optional<JSONArray> arrayIn(const QByteArray& data)
{
    try {
        const JSONValue value = JSONValue::fromData(data);
        if (const JSONArray* array = value.array())
            return *array;
    } catch (const std::exception&) {
        // not JSON: skipped
    }
    return std::nullopt;
}

// One attachment of a pending local message whose file was found.
struct Rehoming {
    // Positions in Gathered::files, in that file's messages and in that message's attachments.
    // They hold only while these vectors keep their order, so runIfNeeded() applies them before it
    // sorts the messages.
    std::size_t file = 0;
    std::size_t message = 0;
    std::size_t attachment = 0;
    QString source;
    QString name;
};

struct MessageFile {
    QString chatId;
    std::vector<ChatMessage> messages; // oldest first
};

struct Gathered {
    // None when the list was not asked for, could not be read or is no array; an empty vector
    // means it was read but gave no chat.
    std::optional<std::vector<ChatSummary>> chats;
    std::vector<MessageFile> files;
    std::vector<Rehoming> rehomings;
    qint64 pending = 0;
    qint64 lostFiles = 0;
};

// Where an attachment's file is to be taken from: its own path when a regular file
// lies there, else the file of that name directly in the previous outbox (a plain
// name and not a link, so the lookup cannot lead out of that folder).
std::optional<QString> sourceOf(const QString& path, const QString& name, const QString& outboxDir)
{
    if (path.startsWith(u'/') && isRegularFile(path, true))
        return path;
    if (isPlainName(name)) {
        // For example, if a message names /old/box/a.jpg and that file is gone, a.jpg directly in
        // outboxDir is taken instead.
        const QString inOutbox = outboxDir + u'/' + name;
        if (isRegularFile(inOutbox, false))
            return inOutbox;
    }
    return std::nullopt;
}

std::optional<MessageFile> readMessageFile(const QString& path)
{
    const std::optional<QByteArray> data = readWhole(path);
    if (!data || data->isEmpty())
        return std::nullopt;
    const std::optional<JSONArray> elements = arrayIn(*data);
    if (!elements)
        return std::nullopt;
    MessageFile file;
    for (const JSONValue& element : *elements) {
        // An element that gives no message is left out alone; the rest of the file still counts.
        if (std::optional<ChatMessage> message = ChatMessage::fromJSON(element, Date::now()))
            file.messages.push_back(std::move(*message));
    }
    // Also what makes front() below valid. The chat id comes from the first message kept, and the
    // later write files all of this file's messages under it.
    if (file.messages.empty())
        return std::nullopt;
    file.chatId = file.messages.front().chatId;
    return file;
}

Gathered gather(const QString& cacheDir, const QString& outboxDir, bool readChatList)
{
    Gathered out;
    if (readChatList) {
        if (const std::optional<QByteArray> data = readWhole(cacheDir + u'/' + FlutterChatImport::chatListFileName)) {
            if (const std::optional<JSONArray> elements = arrayIn(*data)) {
                std::vector<ChatSummary> chats;
                QSet<QString> seen;
                for (const JSONValue& element : *elements) {
                    std::optional<ChatSummary> chat = ChatSummary::fromJSON(element);
                    // A second row of one id would make the whole list fail to save.
                    if (chat && !seen.contains(chat->id)) {
                        seen.insert(chat->id);
                        chats.push_back(std::move(*chat));
                    }
                }
                out.chats = std::move(chats);
            }
        }
    }

    // The entries include folders too; one named like a message file fails to open in readWhole()
    // and is skipped.
    const QStringList names =
        QDir(cacheDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(u"msg_") || !name.endsWith(u".json"))
            continue;
        std::optional<MessageFile> file = readMessageFile(cacheDir + u'/' + name);
        if (!file)
            continue;
        // The position this file takes at the push_back below. It is not the position in names,
        // since skipped entries take none: if the first of three is unreadable, the second gets 0.
        const std::size_t fileIndex = out.files.size();
        for (std::size_t m = 0; m < file->messages.size(); ++m) {
            const ChatMessage& message = file->messages[m];
            if (!message.isPending())
                continue;
            // Counts every pending message, with or without local attachments. Messages that are
            // not pending keep their attachment addresses untouched.
            ++out.pending;
            for (std::size_t a = 0; a < message.attachments.size(); ++a) {
                const QString& url = message.attachments[a].url;
                if (!url.startsWith(Attachment::localFilePrefix))
                    continue;
                const QString path = url.mid(Attachment::localFilePrefix.size());
                const QString fileName = lastComponent(path);
                if (std::optional<QString> source = sourceOf(path, fileName, outboxDir))
                    out.rehomings.push_back(Rehoming{fileIndex, m, a, *source, fileName});
                else
                    ++out.lostFiles;
            }
        }
        out.files.push_back(std::move(*file));
    }
    return out;
}

} // namespace

QCoro::Task<std::optional<FlutterChatImport::Result>> FlutterChatImport::runIfNeeded()
{
    // No value means an earlier run finished the import; a run with nothing to import returns an
    // empty result instead.
    if (defaults.boolValue(marker))
        co_return std::nullopt;

    const QString cacheDir = supportDir + u'/' + cacheFolderName;
    const QString outboxDir = supportDir + u'/' + outboxFolderName;

    auto probing = onImportQueue<bool>([cacheDir] { return QFileInfo::exists(cacheDir); });
    if (!co_await std::move(probing)) {
        defaults.set(marker, true);
        co_return Result{};
    }

    auto loadingChats = store.chatRows().loadChats();
    // When the database already has chats, the list file is not even read, but the message files
    // still are.
    const bool readChatList = (co_await std::move(loadingChats)).empty();

    auto gathering = onImportQueue<Gathered>(
        [cacheDir, outboxDir, readChatList] { return gather(cacheDir, outboxDir, readChatList); });
    Gathered gathered = co_await std::move(gathering);

    Result result;
    result.pending = gathered.pending;
    result.lostFiles = gathered.lostFiles;

    // Copies made here, dropped again when the write below fails.
    QStringList copies;
    // The pointers refer to elements of gathered.rehomings, which must not be changed until the
    // loop over stashed has ended.
    std::vector<std::pair<const Rehoming*, QString>> stashed;
    for (const Rehoming& rehoming : gathered.rehomings) {
        auto stashing = store.outbox().stashOutboxFile(rehoming.source, rehoming.name);
        QString newPath = co_await std::move(stashing);
        // An unchanged path means the file was kept where it lay. It must not count as a copy, or
        // the clean-up after a failed write would drop the source itself.
        if (newPath != rehoming.source)
            copies << newPath;
        stashed.emplace_back(&rehoming, std::move(newPath));
    }
    QStringList newPaths;
    for (const auto& one : stashed)
        newPaths << one.second;
    // Looks on the worker whether a file really lies at each new path. The answers keep the order
    // of stashed, so entry i belongs to stashed[i].
    auto checking = onImportQueue<QList<bool>>([newPaths] {
        QList<bool> present;
        for (const QString& path : newPaths)
            present << isRegularFile(path, true);
        return present;
    });
    const QList<bool> present = co_await std::move(checking);
    for (qsizetype i = 0; i < qsizetype(stashed.size()); ++i) {
        const Rehoming& rehoming = *stashed[i].first;
        // An attachment whose file is missing keeps its old address and is counted as lost, on top
        // of those gather() could not find: one there and one here give 2.
        if (present.value(i)) {
            gathered.files[rehoming.file].messages[rehoming.message].attachments[rehoming.attachment].url =
                Attachment::localFileURL(stashed[i].second);
        } else {
            ++result.lostFiles;
        }
    }

    for (MessageFile& file : gathered.files) {
        // Stable, so messages with the same creation time keep the order they had in the file.
        std::stable_sort(file.messages.begin(), file.messages.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
        result.messages += qint64(file.messages.size());
    }

    // One write: the chat list goes in only while the database still has no chats
    // (checked again here, since a list may have been saved since the read above).
    auto job = [chats = std::move(gathered.chats), files = std::move(gathered.files)](Database& db) -> qint64 {
        qint64 saved = 0;
        // The saved count stays 0 when there is no list or the database has chats by now; the
        // messages below are written either way.
        if (chats) {
            bool hasChats = false;
            {
                Statement s = db.statement(QStringLiteral("SELECT EXISTS (SELECT 1 FROM chat)"));
                hasChats = s.step() && s.int64(0) != 0;
            }
            if (!hasChats) {
                ChatRows::writeChats(db, *chats);
                saved = qint64(chats->size());
            }
        }
        for (const MessageFile& file : files)
            ChatMessageRows::writeMessages(db, file.chatId, file.messages, {}, false, std::nullopt);
        return saved;
    };
    bool written = false;
    try {
        auto writing = store.queue().write(std::move(job));
        result.chats = co_await std::move(writing);
        written = true;
    } catch (const std::exception& e) {
        qCWarning(lcChatImport) << "importing the previous chats failed:" << e.what();
    }
    // The clean-up has to await, which C++ forbids inside a catch handler, so the handler only
    // logs and this flag carries the failure out. The marker stays unset on this path.
    if (!written) {
        for (const QString& copy : copies) {
            auto dropping = store.outbox().dropOutboxFile(copy);
            co_await std::move(dropping);
        }
        co_return result;
    }

    // Set only after the write. If the process ends between the two, the next run writes the
    // messages again but leaves alone a chat table that has rows.
    defaults.set(marker, true);
    co_return result;
}

} // namespace qelt
