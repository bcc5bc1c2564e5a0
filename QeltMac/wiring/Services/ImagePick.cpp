#include "Services/ImagePick.h"

#include "Shell/DialogAnswer.h"
#include "Support/AppPaths.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "ViewKit/FilePanels.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>


namespace qelt {

namespace {

SerialQueue& pictureWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.crest-pictures"), SerialQueue::Priority::utility);
    return worker;
}

} // namespace

QString CrestImage::temporaryFolderPath()
{
    return QDir(AppPaths::cachesDirectory()).filePath(QStringLiteral("picture-uploads"));
}

QString CrestImage::temporaryFolder()
{
    const QString folder = temporaryFolderPath();
    AppPaths::makePrivateDirectory(folder);
    return folder;
}

QString CrestImage::prepare(const QString& source, int maxSide)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    // A small file may claim a huge picture: past the limit it is unreadable, not an abort.
    reader.setAllocationLimit(kAllocationLimitMB);
    // Decoded at the target size where the format can (JPEG scales while decoding); the
    // longer side is the same before and after the orientation is applied.
    const QSize stored = reader.size();
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxSide) {
        const double scale = double(maxSide) / std::max(stored.width(), stored.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                   std::max(1, int(std::lround(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw Failure::unreadable();
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = temporaryFolder();
    const QString path = QDir(folder).filePath(QStringLiteral("crest-") +
                                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                               QStringLiteral(".jpg"));
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha: transparent parts become white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    if (!image.save(path, "JPEG", kJPEGQuality)) {
        QFile::remove(path);
        throw Failure::unreadable();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QCoro::Task<QString> prepareImageFile(QString source, int maxSide)
{
    auto preparing = awaitOnWorker(pictureWorker(), [source, maxSide] { return CrestImage::prepare(source, maxSide); });
    co_return co_await std::move(preparing);
}

QCoro::Task<std::optional<QString>> pickImageFile(QWidget* window, int maxSide)
{
    QFileDialog* dialog = makeOpenPanel(window, QString(), FileFolder::pictures);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(pictureNameFilter());
    QPointer<QFileDialog> guard(dialog);
    // A modal window of its own for the whole application, not one held to the window.
    auto answering = dialogAnswer(dialog, true);
    const int result = co_await std::move(answering);
    const QStringList files = guard && result == QDialog::Accepted ? guard->selectedFiles() : QStringList();
    if (files.isEmpty())
        co_return std::nullopt;
    auto preparing = prepareImageFile(files.front(), maxSide);
    co_return co_await std::move(preparing);
}

PanelImagePicker::PanelImagePicker(Pick pick, QObject* parent)
    : ImagePicker(parent), m_pick(pick ? std::move(pick) : Pick(pickImageFile))
{
}

PanelImagePicker::~PanelImagePicker() = default;

void PanelImagePicker::pick(QWidget* window, int maxSide)
{
    if (isBusy())
        return;
    setBusy(true);
    QPointer<PanelImagePicker> self(this);
    QPointer<QWidget> over(window);
    Pick picking = m_pick;
    m_tasks.start([self, over, maxSide, picking](CancelToken token) -> QCoro::Task<void> {
        std::optional<QString> path;
        std::optional<QString> failure;
        try {
            auto choosing = picking(over.data(), maxSide);
            path = co_await std::move(choosing);
        } catch (const CancellationError&) {
        } catch (const Error& error) {
            failure = error.description();
        } catch (...) {
            failure = CrestImage::Failure::unreadable().description();
        }
        if (token.isCancelled() || !self) {
            // Nobody is left to upload it: the private copy goes.
            if (path)
                QFile::remove(*path);
            co_return;
        }
        self->setBusy(false);
        if (failure)
            Q_EMIT self->failed(*failure);
        else if (path)
            Q_EMIT self->picked(*path);
        else
            Q_EMIT self->cancelled();
    });
}

} // namespace qelt
