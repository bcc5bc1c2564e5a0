/*
 * Shows the signed-in user as read afresh from the profile port, and leads a new photo from choice
 * to upload. A click on the avatar or the photo row goes to pickPhoto and a drop goes to
 * handleDrop; both end in openPicture, which loads the picture, shows the crop sheet and gets its
 * result back in cropFinished. From there upload owns the cut file until the port reports on it.
 * The page keeps no copy of the user: showUser and refreshBusy pull the state from the port at
 * construction and at each change signal. Row clicks leave through the open callback, so the page
 * knows nothing of navigation.
 */
#include "Profile/MyProfileView.h"

#include "Account/MyProfilePort.h"
#include "Account/ProfileTexts.h"
#include "Account/SecurityTexts.h"
#include "Account/SettingsTexts.h"
#include "Camera/AvatarCropSheet.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// The first local file a drop offers.
std::optional<QString> droppedFile(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    // Links that are not local are passed over, not treated as the end: a web link followed by the
    // file /tmp/a.png gives /tmp/a.png. Further files in the same drop are ignored.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return std::nullopt;
}

// Takes file drops for the view, outside the avatar button so that it stays a target
// while the button is disabled.
class AvatarDropTarget final : public QWidget {
public:
    // Without setAcceptDrops Qt sends this widget no drag events at all.
    AvatarDropTarget(MyProfileView& view, QWidget* parent) : QWidget(parent), m_view(view) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Accepting the enter is what lets the drop arrive later, so a drag with no local file is
        // turned away here, before dropEvent.
        if (event->mimeData() && droppedFile(*event->mimeData()))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (event->mimeData() && m_view.handleDrop(*event->mimeData()))
            event->acceptProposedAction();
    }

private:
    MyProfileView& m_view;
};

// Keeps a box's content at most `width` wide, centred, by its side margins.
class CappedWidth final : public QObject {
public:
    // The box is the parent, so the filter goes with it. The constructor does not install the
    // filter; the caller does, once the box has a layout, because eventFilter uses that layout
    // unchecked.
    CappedWidth(int width, QWidget* box) : QObject(box), m_width(width) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* box = static_cast<QWidget*>(watched);
            // A box 512 wide with a cap of 420 gets (512 - 420) / 2 = 46 on each side. A box 300
            // wide would give a negative margin, so it gets 0 and the content takes the full
            // width.
            const int side = std::max(0, (box->width() - m_width) / 2);
            const QMargins margins = box->layout()->contentsMargins();
            // Setting margins makes the layout run again, so it is done only when the side really
            // changes. The top and bottom margins are kept as the box's maker set them.
            if (margins.left() != side)
                box->layout()->setContentsMargins(side, margins.top(), side, margins.bottom());
        }
        // The event must go on to the box, whose own layout also needs the resize.
        return false;
    }

private:
    int m_width;
};

} // namespace

// The picker's dim disc, spinner and camera badge, over the avatar.
class PickerOverlay final : public QWidget {
public:
    explicit PickerOverlay(ProfileAvatarPicker& picker) : QWidget(&picker), m_picker(picker)
    {
        // The overlay covers the whole picker, so without this it would take the clicks meant for
        // the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        const double r = m_picker.radius();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_picker.isBusy()) {
            painter.setPen(Qt::NoPen);
            // The dim is 45 percent black: 0.45 * 255 = 114.75, rounded to an alpha of 115.
            painter.setBrush(QColor(0, 0, 0, int(std::lround(0.45 * 255))));
            painter.drawEllipse(QRectF(0, 0, 2 * r, 2 * r));
            paintSpinner(painter, QPointF(r, r), 5, 10, 2, m_picker.m_angle, Qt::white);
        }
        // The camera is set in the system font, so it grows with the text scale; its padding does not.
        const double symbol = ProfileAvatarPicker::badgeSymbolSize(r) * ViewTheme::current().textScale();
        // At radius 52 and text scale 1 the symbol is 14.56 and the padding 6.76, so the disc is
        // 14.56 + 13.52 = 28.08 wide and starts at 104 - 28.08 = 75.92, flush with the lower right
        // corner.
        const double side = symbol + 2 * ProfileAvatarPicker::badgePadding(r);
        const QRectF badge(2 * r - side, 2 * r - side, side, side);
        painter.setPen(QPen(colors.surface, 2));
        painter.setBrush(colors.primary);
        // The pen is 2 wide and centred on the outline; the inset of 1 keeps its outer half inside
        // the overlay, whose edge the badge touches.
        painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
        const double box = KitIcons::boxFor(symbol);
        KitIcons::paint(painter, QStringLiteral("camera.fill"),
                        QRectF(badge.center().x() - box / 2, badge.center().y() - box / 2, box, box), colors.onPrimary);
    }

private:
    ProfileAvatarPicker& m_picker;
};

ProfileLinkRow::ProfileLinkRow(const QString& symbol, const QString& title, const QString& hint, int symbolFrame,
                               int spacing, QWidget* parent)
    : QAbstractButton(parent)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(hint);
    // paintEvent never draws this text; the title the user sees is the label below.
    setText(title);
    // The settings group's card gives the row its room.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // No font of its own: body text's size, growing with the text scale; its frame widens
    // only once the symbol no longer fits it.
    auto* mark = SymbolMark::atBodySize(symbol, colors.primary, symbolFrame, this);
    mark->setObjectName(QStringLiteral("rowSymbol"));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = kitLabel(title, KitTextStyle::body, std::nullopt, colors.text, this);
    m_hint = kitLabel(hint, KitTextStyle::footnote, std::nullopt, colors.textSecondary, this);
    for (QLabel* label : {m_title, m_hint}) {
        // Clicks on the texts must fall through to the button, since the whole row is the target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    // The texts take all spare width, which keeps the chevron at the right edge and gives the
    // wrapped labels room.
    row->addLayout(texts, 1);
    auto* chevron = new SymbolMark(QStringLiteral("chevron.right"), colors.textSecondary, 14, KitIcons::boxFor(11), this);
    chevron->setObjectName(QStringLiteral("rowChevron"));
    chevron->setWeight(KitIcons::Weight::semibold);
    // Set in points like the row's texts, so it grows with the text scale as they do.
    const auto scaleChevron = [chevron] {
        const double scale = ViewTheme::current().textScale();
        // At a text scale of 1.25 the frame is 14 * 1.25 = 17.5, rounded to 18, and the symbol's
        // box is the one for 13.75.
        chevron->setSize(int(std::lround(14 * scale)), KitIcons::boxFor(11 * scale));
    };
    scaleChevron();
    // The chevron is the connection's receiver, so the connection ends with it and the captured
    // pointer is never used after that.
    connect(&ViewTheme::current(), &ViewTheme::changed, chevron, scaleChevron);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

QSize ProfileLinkRow::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

void ProfileLinkRow::paintEvent(QPaintEvent*)
{
    // A plain button: no fill under the pointer or while held down.
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 2 wide focus ring from being cut off at the row's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

ProfileAvatarPicker::ProfileAvatarPicker(double radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius)
{
    // Rounded up so that a fractional diameter still fits: 52 gives 104, while 40.3 gives 80.6 and
    // so 81.
    const int side = int(std::ceil(2 * radius));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(helpText);
    setAccessibleName(helpText);
    // Must exist before the setUser call below, because showAvatar raises the overlay over each
    // avatar it makes.
    m_overlay = new PickerOverlay(*this);
    m_overlay->setGeometry(0, 0, side, side);
    m_spin = new QTimer(this);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms; the angle stays within 0 to 11.
        m_angle = (m_angle + 1) % 12;
        m_overlay->update();
    });
    setUser(std::nullopt);
    // The faint disc is the primary of the theme in force, a theme switched while the profile is open too.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // The input is passed by value, so it outlives the avatar it was taken from, which
        // showAvatar may delete. A changed primary colour alters the background, and that alone
        // makes showAvatar rebuild.
        showAvatar(m_avatar->input());
        m_overlay->update();
    });
}

// The floor takes over below a radius of about 43: radius 52 gives 14.56, while radius 40 would
// give 11.2 and gets 12.
double ProfileAvatarPicker::badgeSymbolSize(double radius) { return std::max(0.28 * radius, 12.0); }
// The floor takes over below a radius of about 46: radius 52 gives 6.76, while radius 40 would
// give 5.2 and gets 6.
double ProfileAvatarPicker::badgePadding(double radius) { return std::max(0.13 * radius, 6.0); }

QSize ProfileAvatarPicker::sizeHint() const { return size(); }

void ProfileAvatarPicker::setUser(const std::optional<User>& user)
{
    // With no user the input keeps its defaults, and showAvatar still makes an avatar from it, so
    // m_avatar is set from the constructor on.
    UserAvatarInput input;
    if (user) {
        input.url = user->avatarUrl;
        input.firstName = user->firstName;
        input.lastName = user->lastName;
    }
    showAvatar(std::move(input));
}

void ProfileAvatarPicker::showAvatar(UserAvatarInput input)
{
    // Radius and background are set here for every caller, whatever the input brought. The radius
    // never changes after construction, which is why the comparison below leaves it out.
    input.radius = m_radius;
    input.background = withOpacity(ViewTheme::current().colors().primary, 0.2);
    // No user id: the own photo here wears no presence glow and no story ring.
    if (m_avatar && m_avatar->input().url == input.url && m_avatar->input().firstName == input.firstName
        && m_avatar->input().lastName == input.lastName && m_avatar->input().background == input.background)
        return;
    // Reached only for the first avatar or when the photo, a name or the background differs, so
    // repeated change signals for the same user do not rebuild the picture.
    delete m_avatar;
    m_avatar = new UserAvatar(input, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setGeometry(0, 0, width(), height());
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_avatar->show();
    // A new child is stacked on top of its siblings; without this the avatar would cover the badge
    // and the spinner.
    m_overlay->raise();
}

void ProfileAvatarPicker::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Disabling refuses clicks and keys for the length of the upload. Drops still arrive, because
    // the drop target is the parent and stays enabled.
    setEnabled(!busy);
    // The angle is not reset, so the next upload's spinner goes on from where this one stopped.
    busy ? m_spin->start() : m_spin->stop();
    m_overlay->update();
}

void ProfileLinkRow::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

void ProfileAvatarPicker::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

void ProfileAvatarPicker::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ViewTheme::current().colors().primary, 2));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

MyProfileView::MyProfileView(MyProfileContext context, std::function<void(ProfileScreen)> open, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_open(std::move(open))
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    fillWithBackground(*this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = plainScrollArea(this);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // Wrapped labels claim their narrowest, tallest shape as the minimum; any explicit
    // minimum makes the scroll area size the page by its height at its width instead,
    // so it scrolls only when the rows really overflow.
    content->setMinimumHeight(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    scroll->setWidget(content);

    // The header.
    auto* header = new QVBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(0, 8, 0, 0);
    m_dropTarget = new AvatarDropTarget(*this, content);
    m_picker = new ProfileAvatarPicker(avatarRadius, m_dropTarget);
    auto* dropLayout = new QHBoxLayout(m_dropTarget);
    dropLayout->setContentsMargins(0, 0, 0, 0);
    dropLayout->addWidget(m_picker);
    connect(m_picker, &QAbstractButton::clicked, this, &MyProfileView::pickPhoto);
    header->addWidget(m_dropTarget, 0, Qt::AlignHCenter);
    const auto centred = [](QLabel* label) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    // The header's labels are made empty; showUser at the end of the constructor fills them.
    m_name = centred(kitLabel(QString(), theme.sizeFont(22, QFont::Bold), colors.text, content));
    followTextSize(m_name, 22, QFont::Bold);
    header->addSpacing(14);
    header->addWidget(m_name);
    m_login = centred(kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.textSecondary, content));
    header->addSpacing(3);
    header->addWidget(m_login);
    m_birth = new QWidget(content);
    auto* birth = new QHBoxLayout(m_birth);
    birth->setContentsMargins(0, 8, 0, 0);
    birth->setSpacing(6);
    birth->addStretch(1);
    m_gift = new SymbolMark(QStringLiteral("gift"), colors.textSecondary, 16, KitIcons::boxFor(13), m_birth);
    birth->addWidget(m_gift);
    // The symbol is set in the line's callout font, so it grows with the text scale as the date does.
    const auto scaleGift = [gift = m_gift] {
        const double scale = ViewTheme::current().textScale();
        // At a text scale of 1.1 the frame is 17.6, rounded up to 18, so the symbol is not
        // squeezed; the box is scaled without rounding.
        gift->setSize(int(std::ceil(16 * scale)), KitIcons::boxFor(13) * scale);
    };
    scaleGift();
    connect(&ViewTheme::current(), &ViewTheme::changed, m_gift, scaleGift);
    m_birthText = kitLabel(QString(), KitTextStyle::callout, std::nullopt, colors.textSecondary, m_birth);
    birth->addWidget(m_birthText);
    birth->addStretch(1);
    header->addWidget(m_birth);
    // The bio wraps within 420 points, centred: its box's side margins take the rest.
    auto* bioBox = new QWidget(content);
    auto* bioColumn = new QVBoxLayout(bioBox);
    bioColumn->setContentsMargins(0, 8, 0, 0);
    m_bio = centred(kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.text, bioBox));
    bioColumn->addWidget(m_bio);
    // Installed after the layout is in place, since the filter reads it at the first resize.
    bioBox->installEventFilter(new CappedWidth(420, bioBox));
    header->addWidget(bioBox);
    column->addLayout(header);

    // The sections, in the settings pages' titled card.
    auto* sections = new SettingsGroup(ProfileTexts::title, content);
    struct Row {
        const char* symbol;
        QString title;
        QString hint;
        std::function<void()> click;
    };
    // Calling go(screen) only builds the click handler. Whether there is an open callback is
    // checked at the click, so a page made without one has rows that do nothing.
    const auto go = [this](ProfileScreen screen) {
        return [this, screen] {
            if (m_open)
                m_open(screen);
        };
    };
    // The order here is both the order on the page and the tab order. The photo row is the one
    // that opens no page: it starts the same choice as a click on the avatar.
    const std::vector<Row> rows{
        {"square.and.pencil", ProfileTexts::personalData, ProfileTexts::personalDataHint, go(ProfileScreen::personal)},
        {"photo", photoTitle, photoHint, [this] { pickPhoto(); }},
        {"house", familiesTitle, familiesHint, go(ProfileScreen::families)},
        {"person.3", ProfileTexts::familyAndRelatives, ProfileTexts::familyAndRelativesHint,
         go(ProfileScreen::relatives)},
        {"lock", SecurityTexts::title, SettingsTexts::securityHint, go(ProfileScreen::security)},
    };
    for (const Row& row : rows) {
        // A divider goes before every row but the first, so five rows get four dividers.
        if (!m_rows.empty())
            sections->addRow(new HubDivider(0, sections->card()));
        auto* button = new ProfileLinkRow(QString::fromLatin1(row.symbol), row.title, row.hint, 22, 12, sections->card());
        connect(button, &QAbstractButton::clicked, this, row.click);
        sections->addRow(button);
        m_rows.push_back(button);
    }
    column->addWidget(sections);
    column->addStretch(1);

    m_toast = new Toast(this);
    if (m_context.profile)
        connect(m_context.profile, &MyProfilePort::isUploadingAvatarChanged, this, [this] {
            // The user is read again along with the busy state, so the photo also follows the port
            // when no followUser is given.
            refreshBusy();
            showUser();
        });
    if (m_context.followUser)
        m_context.followUser(this, [this] { showUser(); });
    // The signals tell only of later changes, so the state at opening has to be read once here.
    // All the widgets these two calls touch must exist by now.
    showUser();
    refreshBusy();
    // front() needs at least one row, which the fixed list above provides. The focus goes from the
    // avatar down through the rows.
    setTabOrder(m_picker, m_rows.front());
    for (std::size_t i = 1; i < m_rows.size(); ++i)
        setTabOrder(m_rows[i - 1], m_rows[i]);
}

MyProfileView::~MyProfileView()
{
    // m_crop is a QPointer, so a crop sheet that is already gone reads as null and is not touched.
    if (m_crop)
        m_crop->deleteLater();
}

void MyProfileView::showUser()
{
    // No port and nobody signed in are shown alike: a dash for the name, a bare "@" for the login,
    // and no birthday or bio.
    const std::optional<User> user = m_context.profile ? m_context.profile->signedInUser() : std::nullopt;
    m_picker->setUser(user);
    m_name->setText(user ? user->fullName() : QStringLiteral("—"));
    m_login->setText(QStringLiteral("@") + (user ? user->login : QString()));
    const bool hasBirth = user && user->birthDate;
    m_birthText->setText(hasBirth ? User::formatBirth(user->birthDate, user->birthYearOnly) : QString());
    // The whole row is hidden, not just its text, so that the gift symbol and the 8 points above
    // it go too.
    m_birth->setVisible(hasBirth);
    const bool hasBio = user && user->bio && !user->bio->isEmpty();
    m_bio->setText(hasBio ? *user->bio : QString());
    m_bio->setVisible(hasBio);
    // The label's box has a top margin of its own, which would leave a gap if only the label were
    // hidden.
    m_bio->parentWidget()->setVisible(hasBio);
}

void MyProfileView::refreshBusy()
{
    // Without a port the picker is never busy.
    m_picker->setBusy(m_context.profile && m_context.profile->isUploadingAvatar());
}

void MyProfileView::pickPhoto()
{
    // The chooser may answer after the page is gone; the guarded pointer turns that answer into
    // nothing.
    QPointer<MyProfileView> self(this);
    auto chosen = [self](std::optional<QString> path) {
        if (self && path)
            self->openPicture(*path);
    };
    if (m_context.choosePhoto) {
        m_context.choosePhoto(this, std::move(chosen));
        return;
    }
    // One filter of every picture the image readers take, so no format hides behind another.
    QFileDialog* dialog = makeOpenPanel(window(), photoTitle, FileFolder::pictures);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(pictureNameFilter());
    // Cancelling the dialog emits no fileSelected, so nothing more happens then.
    connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString& file) { chosen(file); });
    dialog->open();
}

bool MyProfileView::handleDrop(const QMimeData& data)
{
    const std::optional<QString> file = droppedFile(data);
    if (!file)
        return true;
    // This also runs while an upload has the picker disabled, so the crop sheet can open during an
    // upload.
    openPicture(*file);
    return true;
}

void MyProfileView::openPicture(const QString& path)
{
    loadAvatarPicture(path, this, [this](std::optional<QImage> picture) {
        // The check for an open crop sheet comes after loading, because two pictures can be
        // loading at once: the first to arrive opens the sheet and the second is dropped. A
        // picture that could not be loaded ends here as well.
        if (!picture || m_crop)
            return;
        QPointer<MyProfileView> self(this);
        // The callback owns the cut file. If the page is gone by then, nobody is left to upload
        // it, so the file is discarded on the spot.
        m_crop = new AvatarCropSheet(*picture, [self](std::optional<QString> file) {
            if (self)
                self->cropFinished(std::move(file));
            else if (file)
                discardCroppedFile(*file);
        }, this);
        m_crop->setWindowModality(Qt::WindowModal);
        m_crop->open();
    });
}

void MyProfileView::cropFinished(std::optional<QString> file)
{
    // This runs from the crop sheet's own callback, so the sheet is hidden at once but deleted
    // later; deleting it directly would destroy an object whose code is still running. Clearing
    // the pointer lets openPicture show a new sheet.
    if (m_crop) {
        m_crop->hide();
        m_crop->deleteLater();
        m_crop = nullptr;
    }
    // No file means the crop gave no square, so there is nothing to upload or remove.
    if (!file)
        return;
    if (!m_context.profile) {
        // Past this point upload sees to the file's removal; without a port that has to be done
        // here.
        discardCroppedFile(*file);
        return;
    }
    // During another upload the store refuses this one without a word; the square goes all the same.
    upload(*file);
}

void MyProfileView::upload(QString file)
{
    // The upload is not the page's: closing the sheet lets it finish, and the file goes
    // when it ends.
    MyProfilePort* profile = m_context.profile;
    // The lambda needs its own connection to end it, but connect returns that only after the
    // lambda is made. The shared pointer is captured first and filled afterwards.
    auto discarding = std::make_shared<QMetaObject::Connection>();
    *discarding = connect(profile, &MyProfilePort::avatarUploaded, profile, [file, discarding](const QString& path) {
        // The signal reports on uploads by path, so a report for another file leaves this
        // connection waiting for its own.
        if (path != file)
            return;
        // One report is enough. Qt keeps a running slot's captures alive until it returns, so the
        // file name is still valid on the next line.
        QObject::disconnect(*discarding);
        discardCroppedFile(file);
    });
    // A second connection, because this one has the page as its receiver and ends with it, so the
    // toast is never reached after the page is destroyed. The first hangs on the port and still
    // removes the file.
    auto telling = std::make_shared<QMetaObject::Connection>();
    *telling = connect(profile, &MyProfilePort::avatarUploaded, this,
                       [this, file, telling](const QString& path, const std::optional<QString>& message) {
                           if (path != file)
                               return;
                           QObject::disconnect(*telling);
                           // A report without a message shows no toast.
                           if (message)
                               m_toast->setMessage(*message);
                       });
    // Called last, so that a report sent from within the call itself already finds both
    // connections.
    profile->changeAvatar(file);
}

void discardCroppedFile(const QString& path)
{
    MacStatusMedia::discardLater(path);
}

} // namespace qelt
