/*
 * Keeps a dialog in step with a draft of photos, videos and files, and paints the chosen item on a
 * black stage. Signals from the draft, the photo session and the preview cache lead to
 * rebuildStrip, followSelection or updateStage; the first two run on into the next, so a late
 * decode or a removal refreshes the strip, the outline and the stage. User input goes the other
 * way: clicks, caption edits and the quality switch write to the draft or its session, and the
 * signals bring the result back. These refreshes repeat often, so the stage setters and the poster
 * loading must stand being called again for the same item.
 */
#include "ChatMedia/SendPreviewSheet.h"

#include "ChatFeed/MessageAttachments.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/PhotoPreviewCache.h"
#include "ChatMedia/PhotoStageView.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/SendPreviewPhotoTools.h"
#include "ChatMedia/SendPreviewStrip.h"
#include "Media/MediaProbe.h"
#include "Media/TempMedia.h"
#include "Media/VideoTranscoder.h"
#include "VideoKit/LocalVideoPlayer.h"
#include "VideoKit/VideoSink.h"
#include "VideoKit/VideoSurface.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include <algorithm>

namespace qelt {

namespace {

// The photos' quality switch over the dark stage: its white name, then a small switch;
// the whole of it takes the click and the focus.
// The sheet's close button: the white symbol on a circle of white at 12 %, a plain button
// without the kit's hover plate or its softened ink.
class CloseButton final : public IconButton {
public:
    using IconButton::IconButton;

protected:
    // The circle's diameter is the shorter side of the widget, centred on both axes, so a
    // stretched button still shows a circle. The symbol is then placed by the circle's centre, not
    // by the widget's corner.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        const double side = std::min(width(), height());
        const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
        p.drawEllipse(circle);
        const double box = symbolBox();
        KitIcons::paint(p, systemImage(),
                        QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box),
                        symbolColor().value_or(QColor(Qt::white)), weight());
        // The ring appears when the focus sits here and the window was last moved through by
        // keyboard, so a mouse click leaves the button plain. The inset of 1 keeps the 1.5-wide
        // outline, which reaches 0.75 outwards, from being clipped.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }
};

// Checking, clicks and the space key come from QAbstractButton; this class adds the size and the
// painting. Tab focus without click focus lets the user flip the switch while the caption keeps
// the cursor.
class HDSwitch : public QAbstractButton {
public:
    HDSwitch(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The title follows the text scale while the sheet is open; the size follows the title.
        followTextStyle(this, KitTextStyle::callout);
    }

    // The size has to match what paintEvent lays out: text, gap, track. A title 20 wide and 16
    // high gives 20 + 8 + 32 = 60 by max(16, 18) + 4 = 22.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + gap + track.width(), std::max(metrics.height(), track.height()) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int trackLeft = width() - track.width();
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, trackLeft - gap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        const QRectF box(trackLeft, (height() - track.height()) / 2.0, track.width(), track.height());
        p.setPen(hasFocus() ? QPen(QColor(255, 255, 255, 160), 1.5) : QPen(Qt::NoPen));
        p.setBrush(isChecked() ? ViewTheme::current().colors().primary : QColor(255, 255, 255, 64));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double knob = box.height() - 4;
        // With the 18-high track the knob is 14 across and stays 2 from the edges: off, it starts
        // 2 from the track's left; on, at 32 - 14 - 2 = 16.
        p.drawEllipse(QRectF(isChecked() ? box.right() - knob - 2 : box.left() + 2, box.top() + 2, knob, knob));
    }

private:
    static constexpr int gap = 8;
    static constexpr QSize track{32, 18};
};


// The selected video's first picture is decoded no larger than this.
constexpr int stagePosterSide = 1600;
// The stage's paintEvent draws the icon at its own literal 128, so the two must change together or
// the icon is scaled.
constexpr int fileIconSide = 128;

} // namespace

// Both children start hidden and lie on top of what this widget paints. The show methods hide the
// one that does not belong to the new item, so photo and player are not up together.
SendPreviewStage::SendPreviewStage(QWidget* parent)
    : QWidget(parent)
    , m_photo(new PhotoStageView(this))
    , m_player(new LocalVideoPlayer(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(240);
    m_photo->hide();
    m_player->hide();
}

// The children are in no layout, so their places are set by hand here. The player's place also
// depends on the text lines, which is why showVideo sets it again.
void SendPreviewStage::resizeEvent(QResizeEvent*)
{
    m_photo->setGeometry(rect());
    m_player->setGeometry(videoPlace());
}

// Two headline rows are counted even for a one-line name, so the layout does not jump when the
// name wraps. With a headline 17 high and a callout 15 high, a name with a size takes 34 + 2 + 15
// = 51.
int SendPreviewStage::infoHeight() const
{
    const ViewTheme& theme = ViewTheme::current();
    const QFont headline = theme.styleFont(KitTextStyle::headline);
    const QFont callout = theme.styleFont(KitTextStyle::callout);
    return QFontMetrics(headline).height() * 2 + (m_lines.size() > 1 ? 2 + QFontMetrics(callout).height() : 0);
}

QStringList SendPreviewStage::nameLines() const
{
    const QFont headline = ViewTheme::current().styleFont(KitTextStyle::headline);
    // The 48 is the 24 that paintEvent leaves on either side; a different margin there would wrap
    // the name at the wrong width. The minimum of 1 covers a stage narrower than its margins, and
    // value(0) gives an empty name when there are no lines.
    return WrappedLines::of(m_lines.value(0), headline, std::max(1, width() - 48), 2).lines;
}

// On a 900 by 500 stage with an info block of 51, the video gets 868 by 407 and ends at 423; the
// block starts at 500 - 16 - 51 = 433. paintEvent repeats the bottom 16 when it places the text.
QRect SendPreviewStage::videoPlace() const
{
    // Padded 16, above the name and size with 10 between.
    return rect().adjusted(16, 16, -16, -16 - 10 - infoHeight());
}

void SendPreviewStage::showNothing()
{
    // Off the screen, the player lets its video go: nothing sounds on.
    m_player->hide();
    m_photo->hide();
    m_image = {};
    m_icon = {};
    m_video = false;
    m_file = false;
    m_lines.clear();
    update();
}

// A null image that is not marked broken means the picture is not there yet: the photo stage is
// hidden, no words are set and plain black shows until a later call brings the image.
void SendPreviewStage::showPhoto(const QImage& image, bool broken)
{
    m_player->hide();
    m_image = image;
    m_icon = {};
    m_video = false;
    m_file = false;
    m_lines = broken ? QStringList{SendPreviewSheet::photoBrokenText} : QStringList{};
    m_photo->setImage(image);
    // The photo stage draws the photo; the words stay on this stage's own black.
    m_photo->setVisible(!image.isNull());
    update();
}

// paintEvent reads the lines by position: name, size, warning. An empty size moves the later text
// up one slot, so a warning needs a size before it; updateStage makes a warning only when the size
// is known.
void SendPreviewStage::showFile(const QPixmap& icon, const QString& name, const QString& size, const QString& warning)
{
    m_player->hide();
    m_photo->hide();
    m_image = {};
    m_icon = icon;
    m_video = false;
    m_file = true;
    m_lines = {name};
    if (!size.isEmpty())
        m_lines << size;
    if (!warning.isEmpty())
        m_lines << warning;
    update();
}

void SendPreviewStage::showVideo(const QUrl& video, const QImage& poster, const QString& name, const QString& size)
{
    m_photo->hide();
    m_image = poster;
    m_icon = {};
    m_video = true;
    m_file = false;
    m_lines = {name};
    if (!size.isEmpty())
        m_lines << size;
    // The lines must be filled before this, because videoPlace takes the height of the info block
    // from them.
    m_player->setGeometry(videoPlace());
    m_player->show();
    // The same file keeps its player and its place in it.
    m_player->setVideo(video, false);
    // This method runs again on each stage refresh, so the poster goes in only while the surface
    // has no picture. Without the test, a strip update would paint the poster over a frame of the
    // video.
    if (!poster.isNull() && m_player->surface()->frame().isNull())
        m_player->surface()->sink()->setVideoFrame(poster);
    update();
}

// Three cases share the black ground: a video's text at the bottom, a file as a centred column,
// and otherwise the note, if there is one. A visible photo needs nothing here, as its own child
// widget covers the whole stage.
void SendPreviewStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The name in the headline style, the size and the warning in the callout style.
    const ViewTheme& theme = ViewTheme::current();
    const QFont headline = theme.styleFont(KitTextStyle::headline);
    const QFont callout = theme.styleFont(KitTextStyle::callout);
    const int headlineHeight = QFontMetrics(headline).height();
    const int calloutHeight = QFontMetrics(callout).height();
    const QRect box = rect().adjusted(24, 0, -24, 0);
    // Draws the name and size from the given top and returns the y below them, so that the file
    // column can go on with its warning. The size row stands at a fixed offset, however many lines
    // the name has.
    const auto drawInfo = [&](int top) {
        p.setFont(headline);
        p.setPen(Qt::white);
        // Its lines stand on the size line, centred.
        const QStringList name = nameLines();
        // A one-line name skips the first row and starts at top + headlineHeight; a two-line name
        // starts at top.
        int nameTop = top + headlineHeight * int(2 - name.size());
        for (const QString& line : name) {
            p.drawText(QRect(box.left(), nameTop, box.width(), headlineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            nameTop += headlineHeight;
        }
        int y = top + headlineHeight * 2 + 2;
        if (m_lines.size() > 1) {
            p.setFont(callout);
            p.setPen(QColor(255, 255, 255, 153));
            p.drawText(QRect(box.left(), y, box.width(), calloutHeight), Qt::AlignHCenter | Qt::AlignTop, m_lines[1]);
            y += calloutHeight;
        }
        return y;
    };
    if (m_video) {
        // The player is over its place; the name and size under it.
        drawInfo(height() - 16 - infoHeight());
        return;
    }
    if (m_file) {
        // A file: its icon, the info block and the size warning, as one centred column.
        const int iconSide = m_icon.isNull() ? 0 : 128;
        const QString warning = m_lines.value(2);
        const int warningWidth = std::min(420, box.width());
        // The font has to be set before the measuring below, since p.fontMetrics() reads the
        // painter's current font.
        p.setFont(callout);
        // The wrapped height is measured first, because the column can be centred only once its
        // full height is known. The 1000 is just room for the text to wrap into; the returned
        // rectangle holds the real height.
        const QRect warningBox = warning.isEmpty() ? QRect()
                                                   : p.fontMetrics().boundingRect(QRect(0, 0, warningWidth, 1000),
                                                                                  Qt::AlignHCenter | Qt::TextWordWrap,
                                                                                  warning);
        // For example, an icon, an info block of 51 and a warning 30 high make 128 + 14 + 51 + 14
        // + 30 = 237, so on a stage 500 high the column starts at 131. The gaps of 14 must match
        // the steps taken in the drawing below.
        const int total = iconSide + (iconSide ? 14 : 0) + infoHeight() + (warning.isEmpty() ? 0 : 14 + warningBox.height());
        int y = (height() - total) / 2;
        if (iconSide) {
            p.drawPixmap(QRect(width() / 2 - iconSide / 2, y, iconSide, iconSide), m_icon);
            y += iconSide + 14;
        }
        y = drawInfo(y);
        if (!warning.isEmpty()) {
            p.setFont(callout);
            p.setPen(QColor::fromRgbF(1, 0.55f, 0.5f));
            p.drawText(QRect(width() / 2 - warningWidth / 2, y + 14, warningWidth, warningBox.height()),
                       Qt::AlignHCenter | Qt::TextWordWrap, warning);
        }
        return;
    }
    if (!m_lines.isEmpty()) {
        // The broken-photo note, centred.
        p.setFont(theme.styleFont(KitTextStyle::body));
        p.setPen(QColor(255, 255, 255, 204));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_lines.front());
    }
}

// Builds the widgets from top to bottom, then connects the draft, its session and the cache, and
// last fills everything once by hand. The draft and the controller are not owned: they are kept as
// QPointers, so the callbacks test them before use.
SendPreviewSheet::SendPreviewSheet(SendDraft& draft, QString recipient, ChatMediaController& media, QWidget* parent)
    : QDialog(parent)
    , m_draft(&draft)
    , m_media(&media)
    , m_previews(new PhotoPreviewCache(this))
{
    setObjectName(QStringLiteral("sendPreviewSheet"));
    setMinimumSize(760, 600);
    resize(900, 700);
    // Dark whatever the system's look.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    dark.setColor(QPalette::Base, QColor(255, 255, 255, 26));
    dark.setColor(QPalette::Button, QColor(255, 255, 255, 31));
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(52);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(12);
    auto* closeButton =
        new CloseButton(QStringLiteral("xmark"), closeTip, 14, std::nullopt, [this] { requestClose(); }, this);
    closeButton->setSymbolColor(QColor(Qt::white));
    closeButton->setWeight(KitIcons::Weight::semibold);
    // Its symbol is set in a 14-point font, so it grows with the text in its fixed circle.
    closeButton->setFollowsTextScale(true);
    // One line: a long chat title ends in «…» and never widens the sheet.
    m_recipient = new ElidedLabel(recipientText(recipient), this);
    followTextStyle(m_recipient, KitTextStyle::headline);
    m_hd = new HDSwitch(hdText, this);
    // Reached by the user's toggles. updateStage blocks this signal while it copies the session's
    // state into the switch, so a refresh does not write back.
    connect(m_hd, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_draft)
            m_draft->session().setHD(on);
    });
    top->addWidget(closeButton);
    // The line takes the free width itself, so the switch stays at the right edge.
    top->addWidget(m_recipient, 1);
    top->addWidget(m_hd);
    column->addWidget(topBar);

    m_stage = new SendPreviewStage(this);
    column->addWidget(m_stage, 1);
    // The callback looks the selection up when it runs, not when it is created, and removes the
    // item only if it is a photo. The refresh then comes through the draft's itemsChanged.
    m_tools = new SendPreviewPhotoTools(draft.session(), *m_stage->photoStage(), [this] {
        if (!m_draft)
            return;
        if (const std::optional<SendDraft::Item> item = m_draft->selectedItem(); item && item->as<SendDraft::Photo>())
            m_draft->remove(*item);
    }, this);
    // The tools share the sheet's cache, so a picture decoded for one is there for the other.
    m_tools->setPreviews(m_previews);
    connect(m_tools, &SendPreviewPhotoTools::modeChanged, this, &SendPreviewSheet::followMode);
    column->addWidget(m_tools);

    m_caption = new QLineEdit(this);
    m_caption->setPlaceholderText(captionPlaceholder);
    m_caption->setAccessibleName(captionPlaceholder);
    m_caption->setFrame(false);
    m_caption->setTextMargins(12, 9, 12, 9);
    m_caption->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,26); color: white; "
                                            "border-radius: 10px; }"));
    // textEdited fires for typing but not for setText, so when updateStage loads another photo's
    // caption it is not written back to the session.
    connect(m_caption, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<EditorPhoto> photo = currentPhoto(); photo && m_draft)
            m_draft->session().setCaption(photo->id, text);
    });
    // Return finishes a drawing or a crop first; in view mode it sends.
    connect(m_caption, &QLineEdit::returnPressed, this, [this] {
        if (!m_tools->done())
            send();
    });
    auto* captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(16, 4, 16, 0);
    captionRow->addWidget(m_caption);
    column->addLayout(captionRow);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 10, 16, 10);
    bottom->setSpacing(12);
    m_strip = new SendPreviewStrip;
    m_strip->onSelect = [this](int index) { selectTile(index); };
    // The strip reports a place in the row, which is checked against the draft's present items
    // before it is used as an index.
    m_strip->onRemove = [this](int index) {
        if (m_draft && index >= 0 && index < int(m_draft->items().size()))
            m_draft->remove(m_draft->items()[index]);
    };
    m_strip->onAddMore = [this] {
        if (m_media)
            m_media->pickFiles(true, this);
    };
    // Both scroll bars are off and the height is fixed to one row of tiles; followSelection does
    // the scrolling that brings the selected tile into view.
    m_stripScroll = new QScrollArea(this);
    m_stripScroll->setWidget(m_strip);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setFixedHeight(m_strip->sizeHint().height());
    m_stripScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stripScroll->viewport()->setAutoFillBackground(false);
    m_send = new QPushButton(this);
    m_send->setToolTip(sendText + QStringLiteral(" (Ctrl+Return)"));
    m_send->setFixedHeight(40);
    // The label is in the headline style; the paper plane before the text is set in it too,
    // black as the text on the green, and both grow with the text scale.
    followTextStyle(m_send, KitTextStyle::headline);
    // Redraws the icon at the present text scale and pixel ratio: at scale 1.25 the side is 20,
    // and on a screen of ratio 2 the pixmap holds 40 by 40 pixels.
    const auto plane = [send = m_send] {
        const int side = int(std::lround(16 * ViewTheme::current().textScale()));
        QPixmap picture(QSize(side, side) * send->devicePixelRatioF());
        picture.setDevicePixelRatio(send->devicePixelRatioF());
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, QStringLiteral("paperplane.fill"), QRectF(0, 0, side, side), Qt::black);
        // Painting has to be finished before the pixmap is handed to the icon.
        p.end();
        send->setIcon(QIcon(picture));
        send->setIconSize(QSize(side, side));
    };
    plane();
    // The button is the connection's context, so the theme stops calling the lambda, which holds a
    // raw pointer to the button, once the button is gone.
    connect(&ViewTheme::current(), &ViewTheme::changed, m_send, plane);
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: #21C063; color: black; border-radius: 20px; "
                                         "padding: 0 18px; } "
                                         "QPushButton:disabled { background: rgba(33,192,99,90); }"));
    // Push buttons in a QDialog are auto-default, so Return in the caption would also press this
    // one, past the caption's own handling of the key.
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &SendPreviewSheet::send);
    bottom->addWidget(m_stripScroll, 1);
    bottom->addWidget(m_send);
    column->addLayout(bottom);

    // An emptied draft ends here: the controller is told to drop it and the strip is not rebuilt
    // from something that is going away.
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
    connect(&draft.session(), &PhotoEditorSession::photosChanged, this, [this] { rebuildStrip(); });
    connect(&draft.session(), &PhotoEditorSession::qualityChanged, this, &SendPreviewSheet::updateStage);
    // A decode that finished shows where it belongs.
    for (auto changed : {&PhotoPreviewCache::previewsChanged, &PhotoPreviewCache::sourcesChanged,
                         &PhotoPreviewCache::videoThumbsChanged, &PhotoPreviewCache::failedChanged})
        connect(m_previews, changed, this, [this] { rebuildStrip(); });
    // The signals above report later changes only, so the first state has to be pulled in once,
    // after the widgets they touch exist.
    rebuildStrip();
    followMode();
}

// Matches the selected item to the session's photo by id and returns a copy, a snapshot of the
// edits and caption at this moment. It is empty when the draft is gone, when the selection is no
// photo, or when the session has no photo with that id.
std::optional<EditorPhoto> SendPreviewSheet::currentPhoto() const
{
    if (!m_draft)
        return std::nullopt;
    const std::optional<SendDraft::Item> item = m_draft->selectedItem();
    const SendDraft::Photo* photo = item ? item->as<SendDraft::Photo>() : nullptr;
    if (!photo)
        return std::nullopt;
    for (const EditorPhoto& p : m_draft->session().photos())
        if (p.id == photo->photoId)
            return p;
    return std::nullopt;
}

// The side is in logical pixels; the pixmap is made for the sheet's pixel ratio, so 128 at ratio 2
// is 256 pixels across. The fallback sets that ratio before painting, which lets it draw in
// logical units.
QPixmap SendPreviewSheet::fileIcon(const QUrl& file, int side) const
{
    static QFileIconProvider provider;
    QPixmap icon = provider.icon(QFileInfo(file.toLocalFile())).pixmap(QSize(side, side), devicePixelRatioF());
    if (!icon.isNull())
        return icon;
    // A desktop without an icon theme: the kit's document.
    const qreal ratio = devicePixelRatioF();
    icon = QPixmap(QSize(side, side) * ratio);
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    KitIcons::paint(p, QStringLiteral("doc.text"), QRectF(0, 0, side, side), QColor(255, 255, 255, 220));
    return icon;
}

void SendPreviewSheet::selectTile(int index)
{
    if (!m_draft || index < 0 || index >= int(m_draft->items().size()))
        return;
    // A copy, because setting the selection can run followSelection through the draft's signal,
    // and the item is still read after that.
    const SendDraft::Item item = m_draft->items()[index];
    m_draft->setSelectedId(item.id());
    if (const auto* photo = item.as<SendDraft::Photo>())
        m_draft->session().select(photo->photoId);
}

// Makes the tiles anew from the draft in its order, then lets followSelection do the outline, the
// scrolling and the stage. A tile whose picture is not decoded yet goes in without one; the
// cache's signals call this again when it arrives.
void SendPreviewSheet::rebuildStrip()
{
    if (!m_draft)
        return;
    const std::optional<SendDraft::Item> selected = m_draft->selectedItem();
    std::vector<StripTile> tiles;
    const auto& photos = m_draft->session().photos();
    for (const SendDraft::Item& item : m_draft->items()) {
        StripTile tile{item, selected && *selected == item, {}};
        if (const auto* photo = item.as<SendDraft::Photo>()) {
            // The tile shows the photo as it will be sent, edits and all.
            for (const EditorPhoto& p : photos)
                if (p.id == photo->photoId)
                    tile.image = m_previews->thumb(p);
        } else if (const auto* video = item.as<SendDraft::Video>()) {
            tile.image = m_previews->videoThumb(video->file.url);
        } else if (const auto* file = item.as<SendDraft::File>()) {
            tile.image = fileIcon(file->file.url, SendPreviewStrip::side);
        }
        tiles.push_back(std::move(tile));
    }
    m_strip->setTiles(std::move(tiles));
    const int count = int(m_draft->items().size());
    // One item shows the bare word; three items show the word, two spaces and 3.
    m_send->setText(count >= 2 ? sendText + QStringLiteral("  %1").arg(count) : sendText);
    m_hd->setVisible(!photos.empty());
    followSelection();
}

void SendPreviewSheet::followSelection()
{
    if (!m_draft)
        return;
    const std::optional<SendDraft::Item> selected = m_draft->selectedItem();
    if (selected) {
        // The selection may also change without a tile click, as after a removal, so the session's
        // current photo is brought in line here as well.
        if (const auto* photo = selected->as<SendDraft::Photo>())
            m_draft->session().select(photo->photoId);
    }
    // The strip's outline follows the stage.
    std::vector<StripTile> tiles = m_strip->tiles();
    std::optional<int> shown;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].selected = selected && tiles[i].item == *selected;
        if (tiles[i].selected)
            shown = int(i);
    }
    m_strip->setTiles(std::move(tiles));
    // The selected tile in view, however long the row.
    if (shown) {
        const QRect tile = m_strip->tileRect(*shown);
        // The point is the tile's centre, so a margin of half its width plus the spacing brings in
        // the whole tile and the gap beside it. A tile 60 wide asks for 30 plus the spacing on
        // either side.
        m_stripScroll->ensureVisible(tile.center().x(), tile.center().y(), tile.width() / 2 + SendPreviewStrip::spacing, 0);
    }
    updateStage();
}

void SendPreviewSheet::followMode()
{
    // A tool open: neither the caption nor send, until it is left.
    const bool viewing = m_tools->mode() == StageMode::view;
    m_caption->setEnabled(viewing);
    m_send->setEnabled(viewing);
}

// Copies the state of the draft and session into the switch, the caption, the tools and the stage.
// It keeps no record of what changed, so it can be called after any event.
void SendPreviewSheet::updateStage()
{
    if (!m_draft)
        return;
    const PhotoEditorSession& session = m_draft->session();
    m_hd->blockSignals(true);
    m_hd->setChecked(session.hd());
    m_hd->blockSignals(false);
    m_hd->setToolTip(session.quality() == PhotoQuality::hd ? hdOnTip : hdOffTip);
    const std::optional<SendDraft::Item> selected = m_draft->selectedItem();
    const std::optional<EditorPhoto> photo = currentPhoto();
    m_caption->setVisible(photo.has_value());
    m_tools->setPhoto(photo ? std::optional<int>(photo->id) : std::nullopt);
    if (photo) {
        // Stage images stay for this photo and the ones next to it only.
        const auto& photos = session.photos();
        // The list runs: this photo, the next, the previous, the one after next. With five photos
        // and index 2 selected it holds 2, 3, 1, 4; at the last index it holds 4, 3.
        std::vector<EditorPhoto> kept{*photo};
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (photos[i].id != photo->id)
                continue;
            if (i + 1 < photos.size())
                kept.push_back(photos[i + 1]);
            if (i > 0)
                kept.push_back(photos[i - 1]);
            if (i + 2 < photos.size())
                kept.push_back(photos[i + 2]);
        }
        m_previews->keepStages(kept);
    }
    if (!selected) {
        m_stage->showNothing();
        return;
    }
    if (photo) {
        // setText puts the cursor at the end and clears the undo history, so it is skipped when
        // the text is the same; otherwise a refresh during typing would throw the cursor about.
        if (m_caption->text() != photo->caption)
            m_caption->setText(photo->caption);
        m_stage->showPhoto(m_previews->preview(*photo), m_previews->failed().count(photo->id) > 0);
        return;
    }
    // A photo item that the session does not know shows an empty stage. Leaving here also means
    // that what remains is a video or a file, which the unchecked File access below relies on.
    if (selected->as<SendDraft::Photo>()) {
        m_stage->showNothing();
        return;
    }
    const auto* video = selected->as<SendDraft::Video>();
    const PickedFile& file = video ? video->file : selected->as<SendDraft::File>()->file;
    const QString size = AttachmentRules::byteCountText(file.size);
    if (video) {
        // Must come before showVideo: for a new video it clears the old poster, so the stage gets
        // no picture instead of the previous video's.
        loadStagePoster(file.url);
        m_stage->showVideo(file.url, m_stagePosterFor == file.url ? m_stagePoster : QImage(), file.name, size);
        return;
    }
    // The limit itself passes: a file of exactly 24,117,248 bytes gets no warning, one byte more
    // does. An unknown size gives none either.
    const QString warning = file.size && *file.size > fileWarningBytes
                                ? ChatMediaController::fileTooLargeText(*file.size)
                                : QString();
    m_stage->showFile(fileIcon(file.url, fileIconSide), file.name, size, warning);
}

void SendPreviewSheet::loadStagePoster(const QUrl& video)
{
    // One at a time, for the video on the stage; a poster that does not decode leaves
    // the video's place without a picture.
    if (m_stagePosterFor == video)
        return;
    // Set before the work starts, so the refreshes that happen meanwhile return above and do not
    // start a second decode. It stays set after a failure too, so the same video is not tried
    // again until another one has been on the stage.
    m_stagePosterFor = video;
    m_stagePoster = {};
    // The work gets its own copy of the address and touches no member; members are used in the
    // second function, which takes the result.
    onChatMediaWorker<QImage>(
        [url = video] { return VideoTranscoder::posterFrame(url.toLocalFile(), stagePosterSide); }, this,
        [this, url = video](QImage image) {
            // A result for a video that has since been replaced is dropped. If a photo is selected
            // by now, the poster is still kept and serves when the user returns to this video.
            if (m_stagePosterFor != url || image.isNull())
                return;
            m_stagePoster = image;
            updateStage();
        });
}

// Asks the photo session alone, so a draft of untouched photos, videos and files is discarded
// without a question.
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
    // Out of a tool first: a crop being changed is dropped with it.
    if (m_tools->mode() != StageMode::view) {
        m_tools->leaveTool();
        return;
    }
    if (!hasChanges()) {
        m_media->discardDraft();
        return;
    }
    // One question at a time. The box deletes itself on closing, which empties this QPointer, so
    // the next attempt can ask again.
    if (m_confirm)
        return;
    // The question in the box, the message under it: a title bar may not show at all.
    auto* box = new QMessageBox(QMessageBox::Question, discardTitle, discardTitle, QMessageBox::NoButton, this);
    box->setInformativeText(discardText);
    QPushButton* yes = box->addButton(discardYes, QMessageBox::DestructiveRole);
    box->addButton(discardNo, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_confirm = box;
    // The box does not block, so the answer arrives later and the controller is tested again. Any
    // button but the confirming one leaves the draft as it is.
    connect(box, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton* button) {
        if (button == yes && m_media)
            m_media->discardDraft();
    });
    box->open();
}

// Escape is not handled here: QDialog turns it into reject(), which leads to requestClose and its
// order of steps.
void SendPreviewSheet::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Return sends from anywhere in the sheet; Return alone is a tool's "Готово"
    // while one is open (the caption, where Return sends, is off then).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        send();
        return;
    }
    if (enter && m_tools->done())
        return;
    QDialog::keyPressEvent(event);
}

// The conditions are tested here and not left to the disabled button, because Ctrl+Return and the
// caption's Return call this directly.
void SendPreviewSheet::send()
{
    if (!m_media || !m_draft || m_draft->items().empty() || m_tools->mode() != StageMode::view)
        return;
    m_media->sendDraft();
}

} // namespace qelt
