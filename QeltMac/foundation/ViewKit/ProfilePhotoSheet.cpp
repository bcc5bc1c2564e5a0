/*
 * Shows two window-modal dialogs that delete themselves on closing. The photo sheet is driven by a
 * phase: its constructor builds the widgets, asks the image source for the picture, and setPhase()
 * then stores the answer and switches between spinner, failure text and painted picture. The
 * painting child reads the sheet's phase and image directly instead of keeping its own. The choice
 * dialog closes itself and then runs the callback of the button pressed.
 */
#include "ViewKit/ProfilePhotoSheet.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Used for both the painted room and the margins of the layout over it, so the spinner and failure
// text centre on the same spot as the picture.
constexpr int kInset = 16;
constexpr int kPlaceholder = 120;

// The picture fitted into the area inside the inset, its proportions kept; the person
// symbol while there is no address.
class PhotoArea final : public QWidget {
public:
    // The image is held by reference to the sheet's own member, so an update() after that member
    // changes is enough to show the new picture. The sheet must outlive any painting here.
    explicit PhotoArea(ProfilePhotoSheet& sheet, const QImage& image, QWidget* parent)
        : QWidget(parent), m_sheet(sheet), m_image(image)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF room = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
        if (m_sheet.phase() == ProfilePhotoSheet::Phase::loaded && !m_image.isNull()) {
            // The scale is the largest that fits both sides, so small pictures are enlarged too. A
            // 1000 by 500 image in a 488 by 400 room becomes 488 by 244, and the box is then
            // centred, leaving 78 above and below.
            const QSizeF fitted = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
            const QRectF box(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            // Nothing is painted while loading or after a failure; the child widgets show those
            // phases.
            p.drawImage(box, m_image);
        } else if (m_sheet.phase() == ProfilePhotoSheet::Phase::none) {
            // A symbol of the system font: it follows the text scale.
            const double side = KitIcons::boxFor(kPlaceholder * ViewTheme::current().textScale());
            KitIcons::paint(p, QStringLiteral("person.crop.circle"),
                            QRectF(room.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                            ViewTheme::current().colors().textSecondary);
        }
    }

private:
    ProfilePhotoSheet& m_sheet;
    const QImage& m_image;
};

} // namespace

ProfilePhotoSheet::ProfilePhotoSheet(const std::optional<QString>& url, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("profilePhotoSheet"));
    setWindowTitle(AvatarOpenChoice::photoText);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(520, 550);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The stack's default spacing between the "Готово" row and the picture.
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addStretch(1);
    m_done = new TextButton(doneText, TextButtonLook::secondary, this);
    m_done->setObjectName(QStringLiteral("photoDone"));
    // In a dialog, push buttons are auto-default, so Enter could press this one without its having
    // the focus.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    column->addLayout(header);

    m_picture = new PhotoArea(*this, m_image, this);
    auto* stack = new QVBoxLayout(m_picture);
    stack->setContentsMargins(kInset, kInset, kInset, kInset);
    m_spinner = new KitSpinner(20, m_picture);
    m_failed = kitLabel(failedText, KitTextStyle::body, std::nullopt, ViewTheme::current().colors().text, m_picture);
    m_failed->setObjectName(QStringLiteral("photoFailed"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setWordWrap(true);
    // At most one of these two is visible in any phase, and a hidden widget takes no room in the
    // layout, so the shown one sits in the middle.
    stack->addWidget(m_spinner, 0, Qt::AlignCenter);
    stack->addWidget(m_failed, 0, Qt::AlignCenter);
    column->addWidget(m_picture, 1);

    const std::optional<QUrl> address = UserAvatar::photoURL(url);
    KitImageSource* source = KitImageSource::current();
    // Without a usable address, or with no image source set, nothing is requested and the person
    // symbol stays.
    if (!address || !source) {
        setPhase(Phase::none);
        return;
    }
    // Set before the request, so an answer delivered during the call itself would not be
    // overwritten by the loading phase.
    setPhase(Phase::loading);
    // Closing deletes the sheet, and the answer may come after that; the guarded pointer is then
    // null and the answer is dropped.
    QPointer<ProfilePhotoSheet> self(this);
    source->load(*address, this, [self](const QImage& image) {
        if (self)
            self->setPhase(image.isNull() ? Phase::failed : Phase::loaded, image);
    });
}

// The one place where phase and image change, so they stay in step: a call without an image clears
// the previous one. The spinner, failure label and picture area must already exist.
void ProfilePhotoSheet::setPhase(Phase phase, QImage image)
{
    m_phase = phase;
    m_image = std::move(image);
    m_spinner->setVisible(phase == Phase::loading);
    m_failed->setVisible(phase == Phase::failed);
    m_picture->update();
}

void ProfilePhotoSheet::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ViewTheme::current().colors().background);
}

AvatarOpenChoice::AvatarOpenChoice(std::function<void()> photo, std::function<void()> status, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("avatarOpenChoice"));
    setWindowTitle(titleText);
    fillWithBackground(*this);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    column->addWidget(kitLabel(titleText, KitTextStyle::headline, QFont::DemiBold, ViewTheme::current().colors().text, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const auto add = [&](const QString& text, const QString& name, std::function<void()> then) {
        auto* button = new TextButton(text, TextButtonLook::secondary, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        // The callback is moved into the button's own handler. Deletion on close is deferred to
        // the event loop, so the handler and its callback still exist after accept() returns. An
        // empty callback just closes the dialog.
        connect(button, &QPushButton::clicked, this, [this, then = std::move(then)] {
            // Closed first: what it opens comes over the window, not over this question.
            accept();
            if (then)
                then();
        });
        buttons->addWidget(button);
    };
    add(photoText, QStringLiteral("choosePhoto"), std::move(photo));
    add(statusText, QStringLiteral("chooseStatus"), std::move(status));
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    cancel->setObjectName(QStringLiteral("chooseCancel"));
    cancel->setAutoDefault(false);
    // Rejecting runs neither callback.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

} // namespace qelt
