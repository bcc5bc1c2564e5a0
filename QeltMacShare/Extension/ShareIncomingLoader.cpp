/*
 * Turns command line arguments or dropped data into a list of inputs, and then into staged files
 * and one message text. Both parsers only sort what they get; the disk is read later, when load
 * sends files and pictures one by one to a worker queue. Each input ends as exactly one outcome of
 * the variant One, which load sorts into items, texts, files too big and failures. Files are
 * copied into the staging folder under fresh names, so the results do not point at the sources.
 */
#include "Extension/ShareIncomingLoader.h"

#include "Share/ShareRules.h"
#include "Support/AwaitOnWorker.h"
#include "Support/PrivateFiles.h"
#include "Support/SerialQueue.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QImageWriter>

#include <cerrno>
#include <sys/stat.h>
#include <variant>

namespace qelt {

namespace {

// The outcome of a blank text: neither an item nor a failure, so nothing is reported.
struct Skip {};
// A file not taken: its name as the user knows it (none for a dropped picture) and why.
struct Failed {
    std::optional<QString> name;
    ShareTexts::Unreadable why = ShareTexts::Unreadable::other;
};
using One = std::variant<ShareIncoming, QString, ShareIncomingLoader::TooBig, Failed, Skip>;

// A new UUID each time lets two sources of the same name stand side by side in the staging folder.
// The extension is kept, so the type can still be told from the name.
QString freshName(const QString& ext)
{
    return QStringLiteral("in_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + ext;
}

// Blocking, on the worker: one local file into the staging folder.
One stageFile(const QString& staging, const QString& source, const std::optional<QString>& suggestedName)
{
    // The checks run before the copy, so a refused file leaves nothing in the staging folder, and
    // their order decides which reason is given. "shown" names the file in failures; "display",
    // made later, is the name sent on and gets an extension if it has none.
    struct stat st {};
    const QFileInfo info(source);
    // A path ending in a slash has no file name, so "/home/docs/" is shown as "docs".
    const QString shown = suggestedName && !suggestedName->isEmpty() ? *suggestedName
                          : info.fileName().isEmpty()                 ? QDir(source).dirName()
                                                                      : info.fileName();
    using Why = ShareTexts::Unreadable;
    // The item itself, its links followed: only a regular file is copied; a folder, a
    // pipe, a device or a socket would never end or make no sense as a file.
    const QByteArray encoded = QFile::encodeName(source);
    if (::stat(encoded.constData(), &st) != 0) {
        // errno is saved at once, since building the result could overwrite it. ENOTDIR means a
        // part of the path is not a folder, so the file cannot exist there and counts as missing.
        const int error = errno;
        return Failed{shown, error == ENOENT || error == ENOTDIR ? Why::missing : Why::other};
    }
    if (S_ISDIR(st.st_mode))
        return Failed{shown, Why::folder};
    if (!S_ISREG(st.st_mode))
        return Failed{shown, Why::other};
    const qint64 size = qint64(st.st_size);
    // Nothing in it to send: said now, not once the send fails.
    if (size == 0)
        return Failed{shown, Why::empty};
    static const QMimeDatabase mimes;
    // Despite the variable's name, the default matching looks at the file's name as well as its
    // content.
    const QMimeType byContent = mimes.mimeTypeForFile(source);
    // The file's own suffix wins, then the one its type prefers, then "bin": a PNG picture named
    // "scan" gets "png".
    QString ext = info.suffix();
    if (ext.isEmpty())
        ext = byContent.preferredSuffix();
    if (ext.isEmpty())
        ext = QStringLiteral("bin");
    // The made-up name asks for the type of the extension alone, so type and extension agree in
    // the staged copy. An extension nobody knows gives the default type, and then the first match
    // is used instead.
    QMimeType type = mimes.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        type = byContent;
    const std::optional<QString> mime = type.isValid() ? std::optional<QString>(type.name()) : std::nullopt;
    const ShareKind kind = shareKindOf(mime);
    QString display = suggestedName && !suggestedName->isEmpty() ? *suggestedName : info.fileName();
    if (QFileInfo(display).suffix().isEmpty())
        display += u'.' + ext;
    // Only plain files are held to this limit here; pictures and videos of any size go on to be
    // copied.
    if (kind == ShareKind::file && size > ShareLimits::maxFileBytes)
        return ShareIncomingLoader::TooBig{display, size};
    // A negative count means the free space is unknown; then, as with an invalid volume, the copy
    // is simply tried. Otherwise spareBytes must stay free beyond the file's own size.
    const QStorageInfo disk(staging);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size + ShareIncomingLoader::spareBytes)
        return Failed{shown, Why::other};
    const QString target = staging + u'/' + freshName(ext);
    if (!copyPrivateFile(source, target))
        return Failed{shown, Why::other};
    return ShareIncoming{target, display, mime, kind, size};
}

// The picture is encoded in memory first, so a failed encoding leaves no file behind. Failures
// carry no name, as there is no file the user could recognise.
One stageImage(const QString& staging, const QImage& image, const std::optional<QString>& suggestedName)
{
    if (image.isNull())
        return Failed{};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    // JPEG has no alpha channel, so a picture with one is made opaque before writing.
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image))
        return Failed{};
    const QString target = staging + u'/' + freshName(QStringLiteral("jpg"));
    if (!writePrivateFile(target, bytes))
        return Failed{};
    return ShareIncoming{target, suggestedName, QStringLiteral("image/jpeg"), ShareKind::image, bytes.size()};
}

// The limit counts UTF-8 bytes, not letters: a Cyrillic letter takes two, so such a text reaches
// it at half as many letters.
QString capped(QString text)
{
    if (text.toUtf8().size() <= ShareIncomingLoader::maxTextBytes)
        return text;
    QByteArray bytes = text.toUtf8().left(ShareIncomingLoader::maxTextBytes);
    return QString::fromUtf8(bytes);
}

} // namespace

// Shared by all loaders, so copies started by different ones go through the same queue.
SerialQueue& ShareIncomingLoader::worker()
{
    static SerialQueue queue(QStringLiteral("qelt.share.copy"));
    return queue;
}

// Reads from index 0, so the program's name must already be taken off. An option that needs a
// value but stands last is dropped by the "--" test below.
ShareInputs ShareInputs::fromArguments(const QStringList& arguments, QIODevice* input)
{
    ShareInputs out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--text" && i + 1 < arguments.size()) {
            QString text = arguments[++i];
            // Reading is bounded, so a huge input is not taken into memory whole; the one byte
            // over the limit is cut by capped. Without an input device the text is empty, and load
            // skips it.
            if (text == u"-")
                text = input ? QString::fromUtf8(input->read(ShareIncomingLoader::maxTextBytes + 1)) : QString();
            out.items.push_back({ShareInput::Kind::text, capped(text), {}, {}});
            continue;
        }
        if (a == u"--title" && i + 1 < arguments.size()) {
            out.title = arguments[++i];
            continue;
        }
        // Unknown options are ignored. A file whose name begins with two dashes has to be given
        // with a path, as in "./--name".
        if (a.startsWith(QLatin1String("--")))
            continue;
        // A scheme other than these three, or none, means a path: "a:b.txt" parses with the scheme
        // "a" and is still taken as a file. Relative paths are resolved against the current
        // folder.
        const QUrl url(a, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (scheme == u"http" || scheme == u"https")
            out.items.push_back({ShareInput::Kind::url, url.toString(QUrl::FullyEncoded), {}, {}});
        else if (scheme == u"file")
            out.items.push_back({ShareInput::Kind::file, url.toLocalFile(), {}, {}});
        else
            out.items.push_back({ShareInput::Kind::file, QFileInfo(a).absoluteFilePath(), {}, {}});
    }
    return out;
}

// Steps over option values as fromArguments does; an option with a value added there must be added
// here, or its value could be mistaken for a call for help.
bool ShareInputs::asksForHelp(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--text" || a == u"--title") {
            ++i; // a value, even one that reads "--help"
            continue;
        }
        if (a == u"--help" || a == u"-h")
            return true;
    }
    return false;
}

QString ShareInputs::usage()
{
    return QStringLiteral(
        "Использование: QeltMacShare [ФАЙЛ или АДРЕС]... [--text ТЕКСТ | --text -] [--title ЗАГОЛОВОК]\n"
        "Отправляет файлы, адреса и текст в чаты VAMO: в окне выберите чаты и нажмите «Отправить».\n"
        "Сообщения отправляет VAMO; если программа закрыта, она запустится в фоне.\n"
        "\n"
        "  ФАЙЛ, АДРЕС      путь к файлу, адрес file://, http:// или https://\n"
        "  --text ТЕКСТ     текст сообщения; «-» читает его из стандартного ввода\n"
        "  --title ЗАГОЛОВОК  заголовок перед текстом\n"
        "  -h, --help       эта справка\n"
        "\n"
        "Код выхода: 0, когда отправка передана VAMO; 1, когда окно закрыли без отправки.\n");
}

// Takes one form of the data only: addresses first, then a picture, then text, so content offered
// in several forms is not shared twice. Addresses of other schemes are left out.
ShareInputs ShareInputs::fromMimeData(const QMimeData& data)
{
    ShareInputs out;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile())
                out.items.push_back({ShareInput::Kind::file, url.toLocalFile(), {}, {}});
            else if (url.scheme() == u"http" || url.scheme() == u"https")
                out.items.push_back({ShareInput::Kind::url, url.toString(QUrl::FullyEncoded), {}, {}});
        }
        return out;
    }
    if (data.hasImage())
        out.items.push_back({ShareInput::Kind::image, {}, qvariant_cast<QImage>(data.imageData()), {}});
    else if (data.hasText())
        out.items.push_back({ShareInput::Kind::text, capped(data.text()), {}, {}});
    return out;
}

// The inputs are taken by value, so they live in the coroutine's frame while the loop's references
// cross the waits. The staging path is copied up front, and nothing after a wait reads a member.
QCoro::Task<ShareIncomingLoader::Loaded> ShareIncomingLoader::load(ShareInputs inputs) const
{
    Loaded out;
    QStringList texts;
    const QString staging = m_staging;
    for (const ShareInput& input : inputs.items) {
        // Set explicitly, because a default-made variant would hold its first alternative, an
        // empty ShareIncoming, and count as an item.
        One one = Skip{};
        switch (input.kind) {
        case ShareInput::Kind::url:
            one = input.value;
            break;
        case ShareInput::Kind::text:
            if (input.value.trimmed().isEmpty())
                one = Skip{};
            else
                one = input.value;
            break;
        case ShareInput::Kind::file: {
            // The job gets its own copies of path and name. Each one is awaited before the next
            // starts, which keeps the items in input order and lets the free space check see what
            // earlier copies took.
            auto staging1 = awaitOnWorker(worker(), [staging, path = input.value, name = input.suggestedName] {
                return stageFile(staging, path, name);
            });
            one = co_await std::move(staging1);
            break;
        }
        case ShareInput::Kind::image: {
            auto staging1 = awaitOnWorker(worker(), [staging, image = input.image, name = input.suggestedName] {
                return stageImage(staging, image, name);
            });
            one = co_await std::move(staging1);
            break;
        }
        }
        // Addresses and texts both arrive as strings and are gathered in input order. Skip matches
        // no branch and leaves no trace.
        if (auto* file = std::get_if<ShareIncoming>(&one))
            out.items.push_back(*file);
        else if (auto* text = std::get_if<QString>(&one))
            texts << *text;
        else if (auto* big = std::get_if<TooBig>(&one))
            out.tooBig.push_back(*big);
        else if (auto* failed = std::get_if<Failed>(&one)) {
            // Every failure is counted, but only a named one gets a line, so failed can be larger
            // than the number of lines in unreadable.
            ++out.failed;
            if (failed->name)
                out.unreadable << ShareTexts::unreadableFile(*failed->name, failed->why);
        }
    }
    // Done after the loop, as the last argument tells whether any file was staged: two addresses
    // and one photo merge two texts and pass false.
    out.text = ShareText::combine(inputs.title, ShareText::merge(texts), out.items.empty());
    co_return out;
}

} // namespace qelt
