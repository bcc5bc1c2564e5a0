/*
 * Shows what is about to be sent, large on a stage and small in a strip, and lets the user
 * caption, edit, remove, add and send. The draft and its photo session hold the truth; the widgets
 * write to them and are refreshed by their signals. A change of items or photos goes through
 * rebuildStrip, followSelection and updateStage in turn, while a change of selection starts at
 * followSelection. Pictures and posters are decoded on a worker, kept by photo id or file URL, and
 * bring the strip up to date when they arrive. Closing and sending are left to the media
 * controller.
 */
#include "ChatMedia/SendPreviewSheet.h"

#include "ChatFeed/MessageAttachments.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/PhotoStageView.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/SendPreviewPhotoTools.h"
#include "Media/MediaProbe.h"
#include "Media/TempMedia.h"
#include "Media/VideoTranscoder.h"
#include "ViewKit/IconButton.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// A video's poster is decoded no larger than this.
constexpr int stageSide = 1600;

// A photo is named by its place in the session, not by its id: with ids 7 and 9 the second is
// «Фото 2», and removing the first makes it «Фото 1».
QString displayName(const SendDraft::Item& item, const SendDraft& draft)
{
    if (const auto* video = item.as<SendDraft::Video>())
        return video->file.name;
    if (const auto* file = item.as<SendDraft::File>())
        return file->file.name;
    const int id = item.as<SendDraft::Photo>()->photoId;
    const auto& photos = draft.session().photos();
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (photos[i].id == id)
            return QStringLiteral("Фото %1").arg(i + 1);
    return {};
}

} // namespace

SendPreviewStage::SendPreviewStage(QWidget* parent)
    : QWidget(parent)
    , m_photo(new PhotoStageView(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(240);
    m_photo->hide();
}

void SendPreviewStage::resizeEvent(QResizeEvent*)
{
    // The photo view covers the whole stage, so it must be hidden for anything this widget paints
    // itself to be seen.
    m_photo->setGeometry(rect());
}

void SendPreviewStage::showNothing()
{
    m_photo->hide();
    m_image = {};
    m_video = false;
    m_lines.clear();
    update();
}

// A null image that is not broken belongs to a photo still being decoded: the stage stays black,
// without words.
void SendPreviewStage::showPhoto(const QImage& image, bool broken)
{
    m_image = image;
    m_video = false;
    m_lines = broken ? QStringList{SendPreviewSheet::photoBrokenText} : QStringList{};
    m_photo->setImage(image);
    // The photo stage draws the photo; the words stay on this stage's own black.
    m_photo->setVisible(!image.isNull());
    update();
}

// The order of the lines matters, because paintEvent styles them by index: name, size, warning.
// updateStage makes a warning only from a known size, so the warning gets the third place.
void SendPreviewStage::showFile(const QString& name, const QString& size, const QString& warning)
{
    m_photo->hide();
    m_image = {};
    m_video = false;
    m_lines = {name};
    if (!size.isEmpty())
        m_lines << size;
    if (!warning.isEmpty())
        m_lines << warning;
    update();
}

// updateStage comes here only once the poster is decoded; until then a video is shown by showFile.
void SendPreviewStage::showVideo(const QImage& poster, const QString& name, const QString& size)
{
    m_photo->hide();
    m_image = poster;
    m_video = true;
    m_lines = {name};
    if (!size.isEmpty())
        m_lines << size;
    update();
}

void SendPreviewStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_video && !m_image.isNull()) {
        // The poster keeps at least 16 pixels free on each side: on an 832 by 632 stage, one of
        // 1600 by 900 is drawn 800 by 450, centred.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()) - QSizeF(32, 32), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QRectF(rect()).center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                    m_image);
    }
    const bool poster = m_video && !m_image.isNull();
    if (poster) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawEllipse(c, 32, 32);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({c + QPointF(-10, -15), c + QPointF(17, 0), c + QPointF(-10, 15)}));
    }
    if (m_lines.isEmpty())
        return;
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QRect box = rect().adjusted(24, 0, -24, 0);
    const int lineHeight = p.fontMetrics().height() + 6;
    // Centres the block of lines: at height 600, two lines of 26 start at 274.
    int y = height() / 2 - lineHeight * int(m_lines.size()) / 2;
    if (poster) {
        // Along the bottom, on a shade, so that the picture stays in view.
        y = height() - 16 - lineHeight * int(m_lines.size());
        // In the same example y is now 532, and the shade runs from 522 to the lower edge.
        p.fillRect(QRect(0, y - 10, width(), height() - y + 10), QColor(0, 0, 0, 140));
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        p.setPen(i == 0 ? QColor(255, 255, 255, m_image.isNull() ? 255 : 204)
                        : (i == 2 ? QColor::fromRgbF(1, 0.55f, 0.5f) : QColor(255, 255, 255, 153)));
        // The warning may wrap over three line heights. It is the last line, so its taller box
        // covers nothing below.
        p.drawText(QRect(box.left(), y, box.width(), lineHeight * (i == 2 ? 3 : 1)),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_lines[i]);
        y += lineHeight;
    }
}

SendPreviewSheet::SendPreviewSheet(SendDraft& draft, QString recipient, ChatMediaController& media, QWidget* parent)
    : QDialog(parent)
    , m_draft(&draft)
    , m_media(&media)
{
    setObjectName(QStringLiteral("sendPreviewSheet"));
    setMinimumSize(760, 600);
    resize(900, 700);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(255, 255, 255, 26));
    dark.setColor(QPalette::Button, QColor(255, 255, 255, 31));
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 11, 16, 11);
    top->setSpacing(12);
    auto* closeButton =
        new IconButton(QStringLiteral("xmark"), closeTip, 14, std::nullopt, [this] { requestClose(); }, this);
    m_recipient = new QLabel(recipientText(recipient), this);
    // Plain text, so a name holding markup is shown as written.
    m_recipient->setTextFormat(Qt::PlainText);
    m_hd = new QCheckBox(hdText, this);
    // updateStage blocks this signal when it sets the box, so showing the session's state does not
    // write it back.
    connect(m_hd, &QCheckBox::toggled, this, [this](bool on) {
        if (m_draft)
            m_draft->session().setHD(on);
    });
    top->addWidget(closeButton);
    top->addWidget(m_recipient);
    top->addStretch(1);
    top->addWidget(m_hd);
    column->addLayout(top);

    m_stage = new SendPreviewStage(this);
    column->addWidget(m_stage, 1);
    m_tools = new SendPreviewPhotoTools(draft.session(), *m_stage->photoStage(), [this] {
        if (!m_draft)
            return;
        if (const std::optional<SendDraft::Item> item = m_draft->selectedItem(); item && item->as<SendDraft::Photo>())
            m_draft->remove(*item);
    }, this);
    column->addWidget(m_tools);

    m_caption = new QLineEdit(this);
    m_caption->setPlaceholderText(captionPlaceholder);
    m_caption->setAccessibleName(captionPlaceholder);
    m_caption->setContentsMargins(16, 4, 16, 0);
    // textEdited comes from the user's editing, not from setText, so filling the field in
    // updateStage does not write a caption back.
    connect(m_caption, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<int> id = currentPhotoId(); id && m_draft)
            m_draft->session().setCaption(*id, text);
    });
    // Return finishes a drawing or a crop first; in view mode it sends.
    connect(m_caption, &QLineEdit::returnPressed, this, [this] {
        if (!m_tools->done())
            send();
    });
    column->addWidget(m_caption);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 10, 16, 10);
    bottom->setSpacing(12);
    m_strip = new QListWidget(this);
    // What is being sent, one item each; the sheet shows no caption over it.
    m_strip->setAccessibleName(QStringLiteral("Отправляемые файлы"));
    m_strip->setViewMode(QListView::IconMode);
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setWrapping(false);
    m_strip->setIconSize(QSize(56, 56));
    m_strip->setFixedHeight(84);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rebuilding the strip and following the selection also change the current item; m_rebuilding
    // keeps that from being taken for a choice of the user. A real choice goes to the draft, whose
    // selectedIdChanged leads to followSelection.
    connect(m_strip, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_rebuilding || !item || !m_draft)
            return;
        m_draft->setSelectedId(item->data(Qt::UserRole).toString());
    });
    m_remove = new IconButton(QStringLiteral("xmark"), removeTip, 12, std::nullopt, [this] {
        if (!m_draft)
            return;
        if (const std::optional<SendDraft::Item> item = m_draft->selectedItem())
            m_draft->remove(*item);
    }, this);
    m_addMore = new IconButton(QStringLiteral("plus"), addMoreTip, 18, std::nullopt, [this] {
        if (m_media)
            m_media->pickFiles(true, this);
    }, this);
    m_send = new QPushButton(this);
    m_send->setToolTip(sendText + QStringLiteral(" (Ctrl+Return)"));
    m_send->setMinimumHeight(40);
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: #21C063; color: black; border-radius: 20px; "
                                         "padding: 0 18px; font-weight: 600; }"));
    // A dialog could otherwise press this button on a plain Return, and the Return that only
    // finishes a crop from the caption field would send the draft too.
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &SendPreviewSheet::send);
    for (IconButton* button : {closeButton, m_remove, m_addMore})
        button->setSymbolColor(QColor(Qt::white));
    bottom->addWidget(m_strip, 1);
    bottom->addWidget(m_remove);
    bottom->addWidget(m_addMore);
    bottom->addWidget(m_send);
    column->addLayout(bottom);

    connect(&draft, &SendDraft::itemsChanged, this, [this] {
        if (m_draft && m_draft->items().empty()) {
            // The last item went: nothing is left to send.
            if (m_media)
                m_media->discardDraft();
            return;
        }
        rebuildStrip();
    });
    connect(&draft, &SendDraft::selectedIdChanged, this, &SendPreviewSheet::followSelection);
    connect(&draft.session(), &PhotoEditorSession::photosChanged, this, [this] {
        rebuildStrip();
    });
    // The quality changes neither the tiles nor their order, so the strip is not rebuilt.
    connect(&draft.session(), &PhotoEditorSession::qualityChanged, this, &SendPreviewSheet::updateStage);
    rebuildStrip();
}

// Goes by the draft's selected item and then looks in the session, so an item whose photo is no
// longer there gives no id. Files, videos and an empty selection give none either.
std::optional<int> SendPreviewSheet::currentPhotoId() const
{
    if (!m_draft)
        return std::nullopt;
    const std::optional<SendDraft::Item> item = m_draft->selectedItem();
    const SendDraft::Photo* photo = item ? item->as<SendDraft::Photo>() : nullptr;
    if (!photo)
        return std::nullopt;
    for (const EditorPhoto& p : m_draft->session().photos())
        if (p.id == photo->photoId)
            return p.id;
    return std::nullopt;
}

// Makes the strip anew from the draft, then asks for the decodes and shows the selection. It can
// run inside itself when a decode answers at once; the loaders start one decode per picture, which
// ends the recursion.
void SendPreviewSheet::rebuildStrip()
{
    if (!m_draft)
        return;
    m_rebuilding = true;
    m_strip->clear();
    // Started after the rows are made: a decode that is already done answers at once and
    // rebuilds the strip, which must not happen halfway through this loop.
    std::vector<std::pair<int, QUrl>> pictures;
    std::vector<QUrl> posters;
    for (const SendDraft::Item& item : m_draft->items()) {
        auto* row = new QListWidgetItem(displayName(item, *m_draft), m_strip);
        // The item's id ties the row to the draft; the strip's handler and followSelection go by
        // it, not by the row number.
        row->setData(Qt::UserRole, item.id());
        if (const auto* photo = item.as<SendDraft::Photo>()) {
            for (const EditorPhoto& p : m_draft->session().photos()) {
                if (p.id != photo->photoId)
                    continue;
                // The tile shows the photo as it will be sent, edits and all.
                if (const QIcon tile = stripTile(p.id, p.edits); !tile.isNull())
                    row->setIcon(tile);
                pictures.emplace_back(p.id, p.source);
            }
        } else if (const auto* video = item.as<SendDraft::Video>()) {
            // A video shows its name alone until the poster arrives and the strip is rebuilt. 112
            // is twice the icon side of 56: 1600 by 900 becomes 112 by 63.
            if (const auto found = m_posters.find(video->file.url); found != m_posters.end())
                row->setIcon(QIcon(QPixmap::fromImage(found->second.scaled(112, 112, Qt::KeepAspectRatio))));
            posters.push_back(video->file.url);
        }
    }
    // Cleared before the loads, since one that answers at once runs this method again, and that
    // run ends with the flag cleared too.
    m_rebuilding = false;
    for (const auto& [id, source] : pictures)
        loadPicture(id, source);
    for (const QUrl& poster : posters)
        loadPoster(poster);
    if (!m_draft)
        return;
    const int count = int(m_draft->items().size());
    // The number shows from two items on: three items give the send text with a 3 after it.
    m_send->setText(count >= 2 ? sendText + QStringLiteral("  %1").arg(count) : sendText);
    m_hd->setVisible(!m_draft->session().photos().empty());
    followSelection();
}

// Gives a null icon until the small picture is decoded. A tile is drawn again only when the
// picture or the edits differ from those it was made with, or when the last drawing failed; a
// rebuild for another photo's sake reuses it.
QIcon SendPreviewSheet::stripTile(int photoId, const PhotoEdits& edits)
{
    const auto small = m_small.find(photoId);
    if (small == m_small.end())
        return {};
    StripTile& tile = m_tiles[photoId];
    if (tile.icon.isNull() || tile.picture != small->second.cacheKey() || tile.edits != edits) {
        const std::optional<QImage> drawn = PhotoStage::renderSquareThumbnail(small->second, edits, 112);
        tile = {small->second.cacheKey(), edits, drawn ? QIcon(QPixmap::fromImage(*drawn)) : QIcon()};
    }
    return tile.icon;
}

// Carries the draft's selection to the strip and the photo session, then to the stage. The flag is
// set because setCurrentRow fires currentItemChanged, which would write the id back to the draft.
void SendPreviewSheet::followSelection()
{
    if (!m_draft)
        return;
    const std::optional<SendDraft::Item> selected = m_draft->selectedItem();
    m_rebuilding = true;
    for (int i = 0; i < m_strip->count(); ++i) {
        if (selected && m_strip->item(i)->data(Qt::UserRole).toString() == selected->id())
            m_strip->setCurrentRow(i);
    }
    m_rebuilding = false;
    if (selected) {
        if (const auto* photo = selected->as<SendDraft::Photo>())
            m_draft->session().select(photo->photoId);
    }
    updateStage();
}

void SendPreviewSheet::updateStage()
{
    if (!m_draft)
        return;
    const PhotoEditorSession& session = m_draft->session();
    // Without the block, setChecked could fire toggled and set the quality on the session again in
    // the middle of showing it.
    m_hd->blockSignals(true);
    m_hd->setChecked(session.hd());
    m_hd->blockSignals(false);
    m_hd->setToolTip(session.quality() == PhotoQuality::hd ? hdOnTip : hdOffTip);
    const std::optional<SendDraft::Item> selected = m_draft->selectedItem();
    const std::optional<int> photoId = currentPhotoId();
    m_caption->setVisible(bool(photoId));
    const auto small = photoId ? m_small.find(*photoId) : m_small.end();
    m_tools->setPhoto(photoId, small != m_small.end() ? small->second : QImage());
    if (!selected) {
        m_stage->showNothing();
        return;
    }
    if (photoId) {
        for (const EditorPhoto& p : session.photos()) {
            if (p.id != *photoId)
                continue;
            // While the user types, the session already holds the same text and the field is left
            // alone; setText would throw the cursor to the end.
            if (m_caption->text() != p.caption)
                m_caption->setText(p.caption);
            const auto found = m_pictures.find(p.id);
            m_stage->showPhoto(found != m_pictures.end() ? found->second : QImage(), m_broken.count(p.id) > 0);
        }
        return;
    }
    // A photo item whose photo is not in the session; it has no file for the code below to show.
    if (selected->as<SendDraft::Photo>()) {
        m_stage->showNothing();
        return;
    }
    const auto* video = selected->as<SendDraft::Video>();
    const PickedFile& file = video ? video->file : selected->as<SendDraft::File>()->file;
    const QString size = file.size && *file.size > 0 ? AttachmentRules::sizeText(*file.size) : QString();
    if (video) {
        // Without a poster the video falls through to showFile, with its name and size and no
        // warning.
        if (const auto found = m_posters.find(file.url); found != m_posters.end()) {
            m_stage->showVideo(found->second, file.name, size);
            return;
        }
    }
    const QString warning = !video && file.size && *file.size > fileWarningBytes
                                ? ChatMediaController::fileTooLargeText(*file.size)
                                : QString();
    m_stage->showFile(file.name, size, warning);
}

void SendPreviewSheet::loadPoster(const QUrl& video)
{
    // Asked once: a poster that does not decode leaves the plain tile for good.
    if (!m_posterRequested.insert(video).second)
        return;
    // The sheet and the URL go in as parameters, which the coroutine keeps in its frame. Captures
    // would belong to the lambda, which is gone when loadPoster returns while the decoding may
    // still run.
    auto decoding = [](QPointer<SendPreviewSheet> self, QUrl url) -> QCoro::Task<void> {
        std::function<QImage()> job = [url] { return VideoTranscoder::posterFrame(url.toLocalFile(), stageSide); };
        auto running = onChatMediaWorker(std::move(job));
        const QImage image = co_await std::move(running);
        if (!self || image.isNull())
            co_return;
        self->m_posters[url] = image;
        self->rebuildStrip();
    };
    decoding(QPointer<SendPreviewSheet>(this), video);
}

void SendPreviewSheet::loadPicture(int photoId, const QUrl& source)
{
    // The photo is decoded, being decoded or known as broken; no second decode starts then,
    // however often the strip is rebuilt.
    if (m_pictures.count(photoId) || m_loading.count(photoId) || m_broken.count(photoId))
        return;
    m_loading.insert(photoId);
    QPointer<SendPreviewSheet> self(this);
    auto decoding = [](QPointer<SendPreviewSheet> self, int id, QUrl url) -> QCoro::Task<void> {
        // The stage's preview and the tiles' small copy, both decoded on the worker.
        using Pictures = std::optional<std::pair<QImage, QImage>>;
        // Runs on the worker, so it captures the URL alone and touches nothing of the sheet.
        std::function<Pictures()> job = [url]() -> Pictures {
            const std::optional<QImage> preview = PhotoStage::loadImage(url.toLocalFile(), PhotoStage::previewSide);
            const std::optional<QImage> small = PhotoStage::loadImage(url.toLocalFile(), PhotoStage::thumbnailSide);
            // Both sizes or none: with one of them missing the photo counts as broken, so the
            // stage and the tile do not disagree.
            if (!preview || !small || preview->isNull() || small->isNull())
                return std::nullopt;
            return std::pair{*preview, *small};
        };
        auto running = onChatMediaWorker(std::move(job));
        const Pictures pictures = co_await std::move(running);
        if (!self)
            co_return;
        // The outcome is noted before rebuildStrip, which calls loadPicture for this id again; if
        // the id were in none of the three collections, that call would start the decoding anew.
        self->m_loading.erase(id);
        if (pictures) {
            self->m_pictures[id] = pictures->first;
            self->m_small[id] = pictures->second;
        } else {
            self->m_broken.insert(id);
        }
        self->rebuildStrip();
    };
    decoding(self, photoId, source);
}

bool SendPreviewSheet::hasChanges() const
{
    if (!m_draft)
        return false;
    return m_draft->session().hasChanges();
}

void SendPreviewSheet::requestClose()
{
    if (!m_media)
        return;
    if (!hasChanges()) {
        m_media->discardDraft();
        return;
    }
    // One question at a time: a second close request leaves the open box as it is.
    if (m_confirm)
        return;
    auto* box = new QMessageBox(QMessageBox::Question, discardTitle, discardText, QMessageBox::NoButton, this);
    QPushButton* yes = box->addButton(discardYes, QMessageBox::DestructiveRole);
    box->addButton(discardNo, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_confirm = box;
    // open() returns at once and the answer comes later, so the controller is tested again here.
    connect(box, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton* button) {
        if (button == yes && m_media)
            m_media->discardDraft();
    });
    box->open();
}

void SendPreviewSheet::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Return sends from anywhere in the sheet.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        send();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The button, the caption field and the shortcut end here, so an empty draft is refused in one
// place.
void SendPreviewSheet::send()
{
    if (!m_media || !m_draft || m_draft->items().empty())
        return;
    m_media->sendDraft();
}

} // namespace qelt
