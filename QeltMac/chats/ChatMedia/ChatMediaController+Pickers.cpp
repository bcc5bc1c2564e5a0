// Media from the system: the file panels, the paste command and drops. Each turns
// what it got into local files for the common intake; pasted and dropped picture data
// is written to the temporary media folder on the media worker first.

#include "ChatMedia/ChatMediaController.h"

#include "Media/MacPhotoSelection.h"
#include "Media/TempMedia.h"
#include "ViewKit/FilePanels.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>

namespace qelt {

namespace {

// Keeps the local files in their order and skips web addresses among them. Null data or data
// without addresses gives an empty list, which paste and readDrop take as the cue to look at the
// data itself.
QList<QUrl> localFiles(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

// The first format of the drop under the given top-level type ("video", "image").
QString firstFormat(const QMimeData* data, QStringView top)
{
    for (const QString& format : data->formats()) {
        // The slash must follow directly, so "image" finds "image/png" but not a longer word that
        // begins the same way. The size test comes first because it guards the index.
        if (format.startsWith(top) && format.size() > top.size() && format[top.size()] == u'/')
            return format;
    }
    return {};
}

QString extensionFor(const QString& mime)
{
    static const QMimeDatabase mimes;
    // A type the database does not know has no suffix and ends as "bin".
    const QString suffix = mimes.mimeTypeForName(mime).preferredSuffix();
    return suffix.isEmpty() ? QStringLiteral("bin") : suffix;
}

// Under the name the source gave (a url's file name, else x-moz-url's), with the
// extension of the delivered type; "dropped" without one.
QString droppedName(const QMimeData* data, const QString& mime)
{
    QString base;
    for (const QUrl& url : data->urls()) {
        // An address ending in a slash has no file name and is passed over for the next one.
        if (!url.fileName().isEmpty()) {
            base = url.fileName();
            break;
        }
    }
    if (base.isEmpty() && data->hasFormat(QStringLiteral("text/x-moz-url"))) {
        const QByteArray raw = data->data(QStringLiteral("text/x-moz-url"));
        // The format comes as UTF-16 or UTF-8. An address begins with an ASCII letter, whose
        // second byte is zero in little-endian UTF-16: "h" is 68 00. In UTF-8 the second byte is
        // already the next letter.
        const QString text = raw.size() >= 2 && raw[1] == 0
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2)
                                 : QString::fromUtf8(raw);
        // The first line holds the address and the next the title; only the address gives a name.
        base = QUrl(text.section(QLatin1Char('\n'), 0, 0).trimmed()).fileName();
    }
    const QString ext = extensionFor(mime);
    if (base.isEmpty())
        return QStringLiteral("dropped.") + ext;
    // Only the last extension is replaced: "cat.small.webp" delivered as image/png becomes
    // "cat.small.png". A name such as ".png" has no stem and becomes "dropped.png".
    const QString stem = QFileInfo(base).completeBaseName();
    return (stem.isEmpty() ? QStringLiteral("dropped") : stem) + QLatin1Char('.') + ext;
}

// Names every picture and video type the system knows, for the photo and video panel.
QString mediaNameFilter()
{
    // Walking all types is done once; later panels reuse the finished string.
    static const QString filter = [] {
        QStringList globs;
        for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
            const QString name = type.name();
            // The prefix leaves out the plain and the compressed SVG type alike.
            const bool picture = name.startsWith(u"image/") && !name.startsWith(u"image/svg");
            if (picture || name.startsWith(u"video/")) {
                for (const QString& glob : type.globPatterns()) {
                    // Several types can share a pattern, which is listed once.
                    if (!globs.contains(glob))
                        globs.append(glob);
                }
            }
        }
        return ChatMediaController::mediaPanelTitle + QStringLiteral(" (") + globs.join(QLatin1Char(' '))
               + QLatin1Char(')');
    }();
    return filter;
}

// The chosen files as addresses. A panel of Qt's own widgets tells only filesSelected
// (urlsSelected comes from the system's panels alone); both tell it.
void onChosen(QFileDialog* dialog, QObject* context, std::function<void(QList<QUrl>)> chosen)
{
    // The connection belongs to the context object, so the callback no longer runs once that
    // object is destroyed.
    QObject::connect(dialog, &QFileDialog::filesSelected, context, [chosen = std::move(chosen)](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(file));
        chosen(urls);
    });
}

} // namespace

// The two modes differ in title, starting folder, name filter and the flag handed to add, which is
// true for the file panel and false for media.
void ChatMediaController::pickFiles(bool media, QWidget* window)
{
    QFileDialog* dialog = makeOpenPanel(window, media ? mediaPanelTitle : filePanelTitle,
                                        media ? FileFolder::pictures : FileFolder::documents, choosePrompt);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (media)
        dialog->setNameFilter(mediaNameFilter());
    QPointer<ChatMediaController> self(this);
    onChosen(dialog, this, [self, media](const QList<QUrl>& urls) {
        if (self)
            self->add(urls, !media);
    });
    // Returns at once; the choice arrives later through the signal.
    dialog->open();
}

void ChatMediaController::pickPhotos(QWidget* window)
{
    QFileDialog* dialog = makeOpenPanel(window, mediaPanelTitle, FileFolder::pictures, choosePrompt);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(mediaNameFilter());
    QPointer<ChatMediaController> self(this);
    onChosen(dialog, this, [self](const QList<QUrl>& urls) {
        // The cap applies before anything is copied, so only the first maxGalleryItems choices
        // reach the import.
        if (self)
            self->importPickedPhotos(urls.mid(0, maxGalleryItems));
    });
    dialog->open();
}

QCoro::Task<void> ChatMediaController::importPickedPhotos(QList<QUrl> picked)
{
    // Each wait below returns control to the event loop, where another pick can arrive. The flag
    // stays set through the whole loop, and a pick made meanwhile is dropped.
    if (picked.isEmpty() || m_importingPhotos)
        co_return;
    QPointer<ChatMediaController> self(this);
    m_importingPhotos = true;
    Q_EMIT importingPhotosChanged();
    QList<QUrl> copies;
    for (const QUrl& item : picked) {
        // The address is captured by value because the job runs on the worker, apart from this
        // loop's variables.
        std::function<std::optional<MacPhotoSelection>()> job = [item] { return MacPhotoSelection::importFile(item); };
        auto importing = onChatMediaWorker(std::move(job));
        const std::optional<MacPhotoSelection> copy = co_await std::move(importing);
        // The controller can be destroyed during the wait, so this is tested before any member is
        // touched.
        if (!self) {
            removeTempMediaLater(copy ? QList<QUrl>{copy->url} : QList<QUrl>{});
            co_return;
        }
        // One failure does not stop the rest: of five files with one that cannot be imported, four
        // go on and a toast tells of the fifth.
        if (copy)
            copies.append(copy->url);
        else
            setToast(importFailedText);
    }
    // Cleared before the files are added, so the flag covers the copying alone and a new pick may
    // start while add is still running.
    m_importingPhotos = false;
    Q_EMIT importingPhotosChanged();
    if (copies.isEmpty())
        co_return;
    auto adding = add(copies, false);
    co_await std::move(adding);
}

void ChatMediaController::pickGIF(QWidget* window)
{
    QFileDialog* dialog = makeOpenPanel(window, QStringLiteral("GIF"), FileFolder::pictures, chooseGIFPrompt);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("GIF (*.gif *.GIF)"));
    // A panel of its own beside the window, not a sheet over it: the chat stays usable.
    dialog->setWindowModality(Qt::NonModal);
    QPointer<ChatMediaController> self(this);
    onChosen(dialog, this, [self](const QList<QUrl>& urls) {
        // The panel allows one file; any other number is ignored.
        if (self && urls.size() == 1)
            self->stageGIF(urls.front());
    });
    dialog->show();
}

QCoro::Task<void> ChatMediaController::stageGIF(QUrl url)
{
    QPointer<ChatMediaController> self(this);
    std::function<std::optional<QUrl>()> job = [url] { return stageCopy(url); };
    auto copying = onChatMediaWorker(std::move(job));
    const std::optional<QUrl> staged = co_await std::move(copying);
    if (!self) {
        // The copy has not reached a draft yet and the controller is gone, so it is handed over
        // for removal here. A failed copy gives an empty list.
        removeTempMediaLater(staged ? QList<QUrl>{*staged} : QList<QUrl>{});
        co_return;
    }
    if (!staged) {
        setToast(gifOpenFailedText);
        co_return;
    }
    auto adding = add({*staged}, false);
    co_await std::move(adding);
}

// The result says whether the paste was taken, not whether it worked: staging goes on after the
// return and reports a failure by toast. False leaves the paste to the caller.
bool ChatMediaController::paste(const QMimeData* data)
{
    if (!data)
        return false;
    const QList<QUrl> files = localFiles(data);
    if (!files.isEmpty()) {
        add(files, false);
        return true;
    }
    // Text wins over a picture. Programs often put a rendering of copied text beside it, and such
    // a paste should arrive as text.
    if (data->hasText())
        return false;
    // PNG bytes are stored as they came, without the decoding and encoding that other pictures go
    // through.
    if (data->hasFormat(QStringLiteral("image/png"))) {
        stagePastedImage(data->data(QStringLiteral("image/png")), QStringLiteral("png"));
        return true;
    }
    if (!data->hasImage())
        return false;
    // A picture that turns out null still counts as taken; stageImage answers it with a toast.
    stageImage(qvariant_cast<QImage>(data->imageData()));
    return true;
}

QCoro::Task<void> ChatMediaController::stageImage(QImage image)
{
    QPointer<ChatMediaController> self(this);
    if (image.isNull()) {
        setToast(photoFailedText);
        co_return;
    }
    // Encoding a large picture takes long: not on the main thread.
    std::function<QByteArray()> job = [image] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoding may fail after some bytes were written. Clearing them lets the empty array
        // stand for failure after the wait.
        if (!image.save(&buffer, "PNG"))
            png.clear();
        return png;
    };
    auto encoding = onChatMediaWorker(std::move(job));
    QByteArray png = co_await std::move(encoding);
    if (!self)
        co_return;
    if (png.isEmpty()) {
        setToast(photoFailedText);
        co_return;
    }
    // From here the picture takes the same path as pasted PNG bytes.
    auto staging = stagePastedImage(std::move(png), QStringLiteral("png"));
    co_await std::move(staging);
}

QCoro::Task<void> ChatMediaController::stagePastedImage(QByteArray data, QString ext)
{
    QPointer<ChatMediaController> self(this);
    std::function<std::optional<QUrl>()> job = [data, ext]() -> std::optional<QUrl> {
        // No folder and a failed write both come back as an empty optional, and so as the same
        // toast.
        if (tempMediaDirectory().isEmpty())
            return std::nullopt;
        const QUrl url = tempMediaURL(QStringLiteral("pasted"), ext);
        if (!writePrivateFile(url.toLocalFile(), data))
            return std::nullopt;
        return url;
    };
    auto writing = onChatMediaWorker(std::move(job));
    const std::optional<QUrl> url = co_await std::move(writing);
    if (!self) {
        // A file written before the controller went away is in no draft, so it is handed over for
        // removal.
        removeTempMediaLater(url ? QList<QUrl>{*url} : QList<QUrl>{});
        co_return;
    }
    if (!url) {
        setToast(photoFailedText);
        co_return;
    }
    // A photo of the draft at once, without a second copy.
    stage({*url}, {}, {});
}

bool ChatMediaController::accepts(const QMimeData* data)
{
    if (!data)
        return false;
    // Admits each kind of content readDrop looks for. The binder asks at every drag move, so this
    // reads addresses and format names but no picture or video bytes.
    return !localFiles(data).isEmpty() || data->hasImage() || !firstFormat(data, u"image").isEmpty()
           || !firstFormat(data, u"video").isEmpty();
}

// Fills the files, the raw bytes or the decoded image, in that order of preference, and at most
// one of them. All three empty means the drop held nothing usable.
ChatMediaController::Dropped ChatMediaController::readDrop(const QMimeData* data)
{
    Dropped dropped;
    if (!data)
        return dropped;
    dropped.files = localFiles(data);
    if (!dropped.files.isEmpty())
        return dropped;
    // Without a file: the data itself, a video before a picture; remote addresses are
    // never fetched.
    for (const QStringView top : {u"video", u"image"}) {
        const QString format = firstFormat(data, top);
        if (format.isEmpty())
            continue;
        const QByteArray bytes = data->data(format);
        // A source may announce a format and deliver nothing; the next kind is tried, and last the
        // decoded image.
        if (bytes.isEmpty())
            continue;
        dropped.bytes = bytes;
        dropped.name = droppedName(data, format);
        return dropped;
    }
    if (data->hasImage()) {
        dropped.image = qvariant_cast<QImage>(data->imageData());
        // The name gets the PNG extension because loadDropped encodes a decoded image as PNG.
        dropped.name = droppedName(data, QStringLiteral("image/png"));
    }
    return dropped;
}

bool ChatMediaController::drop(const QMimeData* data)
{
    if (!accepts(data))
        return false;
    // The drop's data goes with the event: what it carries is read now.
    loadDropped(readDrop(data));
    // True means the drop was taken over; loading may still be running and can end in a toast.
    return true;
}

// The drop is taken by value, so the coroutine holds its own copy across the wait after the event
// is gone.
QCoro::Task<void> ChatMediaController::loadDropped(Dropped dropped)
{
    QPointer<ChatMediaController> self(this);
    QList<QUrl> files = dropped.files;
    // Staging is needed only for bare data. Local files skip it, and an empty drop falls through
    // to the toast below.
    if (files.isEmpty() && !(dropped.bytes.isEmpty() && dropped.image.isNull())) {
        std::function<std::optional<QUrl>()> job = [dropped]() -> std::optional<QUrl> {
            QByteArray bytes = dropped.bytes;
            // Delivered bytes are written unchanged; the image is encoded only when there are
            // none.
            if (bytes.isEmpty()) {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (!dropped.image.save(&buffer, "PNG"))
                    return std::nullopt;
            }
            const QUrl staged = stagingURL(dropped.name);
            if (writePrivateFile(staged.toLocalFile(), bytes))
                return staged;
            // A failed write can leave part of a file behind, so the staged address is removed
            // before failure is reported.
            removeTempMedia(staged);
            return std::nullopt;
        };
        auto writing = onChatMediaWorker(std::move(job));
        const std::optional<QUrl> staged = co_await std::move(writing);
        if (!self)
            co_return;
        if (staged)
            files.append(*staged);
    }
    // An empty drop and a failed staging meet here and show the same message.
    if (files.isEmpty()) {
        setToast(openFailedText);
        co_return;
    }
    auto adding = add(files, false);
    co_await std::move(adding);
}

} // namespace qelt
