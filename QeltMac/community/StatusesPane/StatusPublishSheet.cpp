/*
 * Lets the user pick one photo or video, add a caption and an audience, and hands the result to a
 * callback as a publish request. A file comes in by drop, through the file dialog or with the
 * constructor. Its kind is worked out from the file, its preview is fetched in the background, and
 * refresh() then brings the widgets in line with the file, kind and busy state. Publishing first
 * prepares the file in the background and then passes the request on; cancelling passes an empty
 * one. Late answers are held back by a guarded pointer to the sheet and by run counters, so state
 * must change before refresh() is called.
 */
#include "StatusesPane/StatusPublishSheet.h"

#include "Statuses/StatusTexts.h"
#include "Support/PrivateFiles.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qelt {

// The hint is lowered because it continues a sentence here instead of starting one.
QString StatusPublishTexts::limits(const QString& photoHint)
{
    return QStringLiteral("Ролик — до 30 секунд · фото: ") + photoHint.toLower();
}

// Picks the first URL that is a local file with a path. A drag holding a web link and then two
// files gives the first of the two files; null data, or data without such a URL, gives nothing.
std::optional<QString> droppedStatusFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return std::nullopt;
}

namespace {

QFont styled(KitTextStyle style, QFont::Weight weight = QFont::Normal)
{
    return ViewTheme::current().styleFont(style, weight);
}

} // namespace


StatusDropZone::StatusDropZone(QString photoHint, QWidget* parent) : QWidget(parent), m_photoHint(std::move(photoHint))
{
    setFixedHeight(height);
    setAcceptDrops(true);
    setAccessibleName(StatusPublishTexts::dropHere);
    // Runs once the hint is stored, because the description without a preview is built from it.
    describe();
}

// A null image brings back the painted prompt, whatever `video` says. The accessible description
// is renewed with the picture so that the two don't drift apart.
void StatusDropZone::setPreview(QImage preview, bool video)
{
    m_preview = std::move(preview);
    m_video = video;
    describe();
    update();
}

// A reader hears what is painted: the limits line without a preview, the badge over a video's.
void StatusDropZone::describe()
{
    setAccessibleDescription(m_preview.isNull() ? StatusPublishTexts::limits(m_photoHint)
                             : m_video          ? StatusPublishTexts::videoBadge
                                                : QString());
}

// Affects only the border, solid with a file and dashed without. It is kept apart from the
// preview, which arrives later than the file.
void StatusDropZone::setHasFile(bool hasFile)
{
    m_hasFile = hasFile;
    update();
}

void StatusDropZone::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the pen: the 2 wide line of a drag target reaches 1 to each
    // side of the path and would be cut at the widget's edge without it.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, colors.surface);
    QPen pen(m_targeted ? colors.primary : colors.inputBorder, m_targeted ? 2 : 1);
    if (!m_hasFile)
        pen.setDashPattern({6, 6});
    painter.setPen(pen);
    painter.drawPath(shape);

    if (!m_preview.isNull()) {
        const QRectF area = box.adjusted(8, 8, -8, -8);
        QSizeF size = m_preview.size();
        // Fits the whole picture inside the area and enlarges small ones too. In an area of 200 by
        // 150, a picture of 400 by 200 becomes 200 by 100, and the centring below leaves 25 free
        // above and under it.
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF picture(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                             size.height());
        QPainterPath clip;
        clip.addRoundedRect(picture, 8, 8);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(picture, m_preview);
        painter.restore();
        if (m_video) {
            const QFont font = styled(KitTextStyle::caption, QFont::DemiBold);
            const QFontMetricsF metrics(font);
            // The symbol is set in the label's caption font, so it follows the text scale with it.
            const double mark = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::caption) * ViewTheme::current().textScale());
            // Padding, symbol, gap, text, padding. The text rectangle further down takes off the
            // same 8 + mark + 4 on the left and 8 on the right, which leaves exactly the text's
            // own width, so these numbers have to change together.
            const double w = 8 + mark + 4 + metrics.horizontalAdvance(StatusPublishTexts::videoBadge) + 8;
            // The taller of text and symbol decides the height, so neither sticks out of the
            // capsule.
            const double h = std::max(metrics.height(), mark) + 8;
            const QRectF badge(picture.left() + 8, picture.bottom() - 8 - h, w, h);
            QPainterPath capsule;
            capsule.addRoundedRect(badge, h / 2, h / 2);
            painter.fillPath(capsule, QColor(0, 0, 0, 140));
            KitIcons::paint(painter, QStringLiteral("video.fill"),
                            QRectF(badge.left() + 8, badge.center().y() - mark / 2, mark, mark), Qt::white);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(badge.adjusted(8 + mark + 4, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             StatusPublishTexts::videoBadge);
        }
        // The prompt below belongs to the empty zone and would otherwise be painted over the
        // picture.
        return;
    }
    const QFont body = styled(KitTextStyle::body);
    const QFont foot = styled(KitTextStyle::footnote);
    const double lineBody = QFontMetricsF(body).height();
    const double lineFoot = QFontMetricsF(foot).height();
    // A symbol of 36 points at a fixed size: the text scale leaves it.
    const double mark = KitIcons::boxFor(36);
    // Height of the symbol and the two lines with their gaps of 8, needed up front to centre the
    // block. The steps of `y` below must add up to the same sum, or the block moves off centre.
    const double total = mark + 8 + lineBody + 8 + lineFoot;
    double y = box.center().y() - total / 2;
    KitIcons::paint(painter, QStringLiteral("photo.on.rectangle.angled"),
                    QRectF(box.center().x() - mark / 2, y, mark, mark), withOpacity(colors.primary, 0.7));
    y += mark + 8;
    painter.setFont(body);
    painter.setPen(colors.text);
    painter.drawText(QRectF(box.left() + 12, y, box.width() - 24, lineBody), Qt::AlignCenter, StatusPublishTexts::dropHere);
    y += lineBody + 8;
    painter.setFont(foot);
    painter.setPen(colors.textSecondary);
    painter.drawText(QRectF(box.left() + 12, y, box.width() - 24, lineFoot), Qt::AlignCenter,
                     StatusPublishTexts::limits(m_photoHint));
}

void StatusDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Leaving the event unaccepted makes Qt refuse the drag here, so no drop follows and the
    // highlight stays off.
    if (!droppedStatusFile(event->mimeData()))
        return;
    m_targeted = true;
    update();
    event->acceptProposedAction();
}

void StatusDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    m_targeted = false;
    update();
}

void StatusDropZone::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
    m_targeted = false;
    update();
    event->acceptProposedAction();
    if (const std::optional<QString> file = droppedStatusFile(event->mimeData()))
        Q_EMIT dropped(*file);
}

// A file handed in doesn't pass through accept(): loadPreview() works out its kind, and without a
// kind the publish button stays disabled.
StatusPublishSheet::StatusPublishSheet(QString photoHint, Done done, std::optional<QString> file, QWidget* parent)
    : QDialog(parent), m_photoHint(std::move(photoHint)), m_done(std::move(done)), m_file(std::move(file))
{
    const KitColors& colors = ViewTheme::current().colors();
    setWindowTitle(StatusPublishTexts::title);
    setFixedWidth(width);
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Ties the dialog to the layout's size hint, so the sheet grows and shrinks as the caption
    // gains lines or the error appears.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(kitLabel(StatusPublishTexts::title, KitTextStyle::title3, QFont::DemiBold, colors.text, this));

    auto* editor = new QVBoxLayout;
    editor->setSpacing(12);
    m_zone = new StatusDropZone(m_photoHint, this);
    // The two side margins of 20 make up the 40 taken off here, so the zone fills the sheet's
    // width exactly.
    m_zone->setFixedWidth(width - 40);
    connect(m_zone, &StatusDropZone::dropped, this, [this](const QString& dropped) { accept(dropped); });
    editor->addWidget(m_zone);
    auto* fileRow = new QHBoxLayout;
    m_choose = new QPushButton(StatusPublishTexts::chooseFile, this);
    // Buttons in a dialog become the default while focused; without this, Enter on this one would
    // open the file dialog instead of leaving Enter to the publish button.
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &StatusPublishSheet::chooseFile);
    fileRow->addWidget(m_choose);
    // One line: a long name ends in «…» inside the sheet's width.
    m_fileName = new ElidedLabel(QString(), this);
    followTextStyle(m_fileName, KitTextStyle::footnote);
    setTextColor(m_fileName, colors.textSecondary);
    fileRow->addWidget(m_fileName, 1);
    editor->addLayout(fileRow);
    auto* captionBlock = new QVBoxLayout;
    captionBlock->setSpacing(5);
    m_captionTitle = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.textSecondary, this);
    captionBlock->addWidget(m_captionTitle);
    m_caption = new QPlainTextEdit(this);
    m_caption->setPlaceholderText(StatusTexts::captionHint);
    // Tab moves on to the next control instead of putting a tab character into the caption.
    m_caption->setTabChangesFocus(true);
    m_caption->setFont(styled(KitTextStyle::body));
    // One line to start with, growing with the text up to three.
    const auto fitCaption = [this] {
        const double line = QFontMetricsF(m_caption->font()).lineSpacing();
        // The layout of a plain text edit reports its height in lines, not pixels. With five lines
        // and a line spacing of 16, the clamp gives 3, and the field becomes 3 * 16 + 14 = 62
        // high.
        const int lines = int(std::ceil(m_caption->document()->documentLayout()->documentSize().height()));
        const int height = int(std::ceil(std::clamp(lines, 1, 3) * line)) + 14;
        // A size signal that doesn't alter the line count within the clamp leaves the layout
        // alone.
        if (m_caption->height() != height || m_caption->minimumHeight() != height)
            m_caption->setFixedHeight(height);
    };
    fitCaption();
    connect(m_caption->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fitCaption);
    connect(m_caption, &QPlainTextEdit::textChanged, this, [this] {
        // Cut on every edit or paste: what is kept is what the server takes.
        const QString text = m_caption->toPlainText();
        const QString kept = limitedStatusCaption(text);
        if (kept == text)
            return;
        // Replacing the text would emit textChanged and enter this handler again. Only the
        // editor's own signals are blocked: the document layout is another object, so the field's
        // height still follows the cut text.
        const QSignalBlocker blocker(m_caption);
        m_caption->setPlainText(kept);
        // setPlainText() puts the cursor at the start, where further typing would land in front of
        // the text.
        m_caption->moveCursor(QTextCursor::End);
    });
    captionBlock->addWidget(m_caption);
    editor->addLayout(captionBlock);
    column->addLayout(editor);

    auto* audienceRow = new QHBoxLayout;
    audienceRow->addWidget(kitLabel(StatusPublishTexts::audienceLabel, KitTextStyle::body, std::nullopt, colors.text, this));
    m_audience = new QComboBox(this);
    // audience() reads the choice by position, so the order of these two items is part of its
    // logic.
    m_audience->addItem(StatusPublishTexts::contactsOnly);
    m_audience->addItem(StatusPublishTexts::everyone);
    m_audience->setAccessibleName(StatusPublishTexts::audienceLabel);
    audienceRow->addWidget(m_audience, 1);
    column->addLayout(audienceRow);

    m_error = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.danger, this);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(StatusTexts::cancel, this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &StatusPublishSheet::reject);
    buttons->addWidget(m_cancel);
    m_publish = new QPushButton(StatusTexts::publish, this);
    m_publish->setDefault(true);
    connect(m_publish, &QPushButton::clicked, this, &StatusPublishSheet::publish);
    // A child of the button, so it is painted over it; refresh() centres it while the button's
    // text is blank.
    m_spinner = new KitSpinner(13, m_publish);
    m_spinner->hide();
    // In the theme in force, that of a theme switched while the sheet is open too.
    const auto restyle = [this] {
        const KitColors& now = ViewTheme::current().colors();
        // The colours are written with their alpha, since the plain form of name() would drop it
        // and the disabled background would look the same as the enabled one.
        m_publish->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 5px 14px; }"
                           "QPushButton:disabled { background: %3; }")
                .arg(now.primary.name(QColor::HexArgb), now.onPrimary.name(QColor::HexArgb),
                     withOpacity(now.primary, 0.4).name(QColor::HexArgb)));
        m_spinner->setColor(now.onPrimary);
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    buttons->addWidget(m_publish);
    column->addLayout(buttons);

    // Goes before refresh(), which reads the kind that loadPreview() sets.
    if (m_file)
        loadPreview();
    refresh();
}

StatusPublishSheet::~StatusPublishSheet() = default;

// Derives the widgets' state from m_file, m_kind and m_busy without changing those, so it can be
// called repeatedly and belongs after each change to them.
void StatusPublishSheet::refresh()
{
    m_zone->setHasFile(m_file.has_value());
    m_fileName->setFullText(m_file ? QFileInfo(*m_file).fileName() : QString());
    // Without a file the kind is empty, which differs from video, so the heading is the one for
    // photos.
    m_captionTitle->setText(StatusTexts::captionTitle(m_kind != StatusFileKind::video));
    // The field is named by its heading, which follows the file.
    m_caption->setAccessibleName(m_captionTitle->text());
    m_publish->setEnabled(!m_busy && canPublish());
    m_publish->setText(m_busy ? QString() : StatusTexts::publish);
    m_spinner->setVisible(m_busy);
    if (m_busy)
        m_spinner->move((m_publish->width() - m_spinner->width()) / 2, (m_publish->height() - m_spinner->height()) / 2);
}

// A file alone isn't enough, its kind must be known too. The busy state isn't part of the answer;
// callers that care test it separately.
bool StatusPublishSheet::canPublish() const
{
    return m_file && m_kind;
}

QString StatusPublishSheet::caption() const
{
    return m_caption->toPlainText();
}

// Takes the same path as typing: the textChanged handler cuts a text that is too long.
void StatusPublishSheet::setCaption(const QString& text)
{
    m_caption->setPlainText(text);
}

StoryContract114::Audience StatusPublishSheet::audience() const
{
    // Anything but the second item, including no selection at all, counts as contacts, the
    // narrower audience.
    return m_audience->currentIndex() == 1 ? StoryContract114::Audience::public_ : StoryContract114::Audience::contacts;
}

std::optional<QString> StatusPublishSheet::error() const
{
    // isHidden() looks at the label's own flag. isVisible() would also be false while the sheet
    // itself isn't on screen, and an error set by then would go unreported.
    return m_error->isHidden() ? std::nullopt : std::optional<QString>(m_error->text());
}

void StatusPublishSheet::setError(std::optional<QString> text)
{
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
}

// A file of an unknown kind only raises the error; the file chosen earlier stays with its preview
// and can still be published.
void StatusPublishSheet::accept(const QString& file)
{
    const std::optional<StatusFileKind> kind = statusFileKind(file);
    if (!kind) {
        setError(StatusPublishTexts::wrongFile);
        return;
    }
    setError(std::nullopt);
    m_file = file;
    m_kind = kind;
    loadPreview();
    refresh();
}

void StatusPublishSheet::loadPreview()
{
    // The former file's picture goes at once instead of standing beside the new name until the new
    // preview arrives.
    m_zone->setPreview(QImage(), false);
    m_kind = m_file ? statusFileKind(*m_file) : std::nullopt;
    if (!m_file || !m_kind)
        return;
    // Numbers each request. If a first file gets run 1 and a second one run 2 before the first
    // picture is ready, that picture comes back with 1 against 2 and is dropped.
    const quint64 run = ++m_previewRun;
    const StatusFileKind kind = *m_kind;
    QPointer<StatusPublishSheet> self(this);
    MacStatusMedia::previewLater(*m_file, kind, this, [self, run, kind](QImage picture) {
        // Only the preview of the file chosen last is shown.
        if (!self || self->m_previewRun != run)
            return;
        self->m_previewDone = run;
        self->m_zone->setPreview(picture, kind == StatusFileKind::video);
    });
}

// Returns as soon as the dialog is open; the outcome comes through its signals. A chosen file goes
// to accept(), as a dropped one does, and the rest of the method returns keyboard focus to the
// sheet.
void StatusPublishSheet::chooseFile()
{
    auto* dialog = new QFileDialog(this, StatusPublishTexts::panelMessage);
    // Closing deletes the dialog, and the destroyed signal that follows starts the second round of
    // focus requests below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Фото и видео (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp "
                                         "*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.3gp)"));
    QPointer<StatusPublishSheet> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self && !file.isEmpty())
            self->accept(file);
    });
    // The closed dialog's window leaves the keys nowhere under some window managers: the sheet
    // takes them back, on the caption once a file is taken, else on the button again. It asks
    // once the dialog's window is gone (a window manager hands a request made while it still
    // shows to the dialog), and again shortly after through its owner window as well: one that
    // refuses the sheet itself gives the keys to the owner's modal sheet.
    // A dialog opened since then has the keys: this one's late requests would take them from it.
    const quint64 run = ++m_dialogRun;
    // Shared by two handlers: `finished` writes the widget to focus and `destroyed` reads it
    // later. It starts as the choose button, and the inner pointer turns null if the widget goes
    // first.
    auto next = std::make_shared<QPointer<QWidget>>(m_choose);
    connect(dialog, &QDialog::finished, this, [self, next, run](int result) {
        if (!self || self->m_dialogRun != run)
            return;
        // canPublish() can still be true because of an earlier file when the new one was refused,
        // so the error is tested too. In that case the focus goes back to the button.
        const bool taken = result == QDialog::Accepted && self->canPublish() && !self->error();
        *next = taken ? static_cast<QWidget*>(self->m_caption) : self->m_choose;
        (*next)->setFocus(Qt::OtherFocusReason);
    });
    connect(dialog, &QObject::destroyed, this, [self, next, run] {
        const auto takeKeys = [self, next, run](bool throughOwner) {
            // Checked on every attempt, as the timers may fire after the sheet was hidden or
            // another dialog was opened.
            if (!self || self->m_dialogRun != run || !self->isVisible() || !*next)
                return;
            if (!self->isActiveWindow()) {
                self->raise();
                self->activateWindow();
                if (QWidget* owner = self->parentWidget(); owner && throughOwner)
                    owner->window()->activateWindow();
            }
            // Where the user has since moved the keys inside the sheet, they stay.
            if (QWidget* focus = QApplication::focusWidget(); !focus || !self->isAncestorOf(focus))
                (*next)->setFocus(Qt::OtherFocusReason);
        };
        takeKeys(false);
        // The sheet is the timers' context, so they are dropped if it is destroyed first.
        for (const int ms : {150, 500})
            QTimer::singleShot(ms, self, [takeKeys] { takeKeys(true); });
        // A busy window manager may still leave the keys nowhere after those: the sheet asks
        // again for a few seconds while no window of the program has them.
        for (int ms = 1000; ms <= 5000; ms += 500)
            QTimer::singleShot(ms, self, [takeKeys] {
                if (!QApplication::activeWindow())
                    takeKeys(true);
            });
    });
    dialog->open();
}

void StatusPublishSheet::publish()
{
    // The button is disabled while busy, but the method can be called directly too, and a second
    // run would prepare the file twice.
    if (m_busy || !canPublish())
        return;
    m_busy = true;
    setError(std::nullopt);
    // The caption, audience, file and kind are copied now, so edits made while the file is
    // prepared don't reach this request. `this->` is needed because the local name hides the
    // method.
    const QString caption = this->caption();
    const StoryContract114::Audience audience = this->audience();
    const QString file = *m_file;
    const StatusFileKind kind = *m_kind;
    refresh();
    QPointer<StatusPublishSheet> self(this);
    MacStatusMedia::prepareLater(file, kind, this,
                                 [self, kind, caption, audience](MacStatusMedia::Prepared prepared) {
                                     if (!self) {
                                         // With the sheet gone nobody is left to take the prepared
                                         // file, so it is discarded here.
                                         MacStatusMedia::discardLater(prepared.file);
                                         return;
                                     }
                                     self->m_busy = false;
                                     // The callback hasn't been used at this point and the busy
                                     // state is over, so the user can try again with the same
                                     // file.
                                     if (prepared.failure || !prepared.file) {
                                         self->setError(prepared.failure);
                                         self->refresh();
                                         return;
                                     }
                                     self->refresh();
                                     // Hands over the prepared file, not the one the user chose.
                                     // The dialog isn't closed here.
                                     self->finish(StatusPublishRequest{kind, *prepared.file, caption, audience});
                                 });
}

void StatusPublishSheet::finish(std::optional<StatusPublishRequest> request)
{
    // Emptied before the call, so the callback runs at most once. If it calls reject() on the
    // sheet, finish() is entered again, finds nothing and returns.
    Done done = std::exchange(m_done, {});
    if (done)
        done(std::move(request));
}

// The cancel button, Escape and closing the window all end up here, since QDialog routes the last
// two to reject(). After a finished publish the callback is already spent, and this just closes
// the sheet.
void StatusPublishSheet::reject()
{
    finish(std::nullopt);
    QDialog::reject();
}

} // namespace qelt
