#include "ChatInfo/ChatInfoHeader.h"

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ImagePreviewSheet.h"
#include "ChatInfo/InfoParts.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>


namespace qelt {

namespace {

QLabel* cardLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The large avatar is a plain button around the avatar view.
class AvatarButton : public QAbstractButton {
public:
    explicit AvatarButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void setAvatar(UserAvatar* avatar)
    {
        delete m_avatar;
        m_avatar = avatar;
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(avatar);
        avatar->show();
        updateGeometry();
    }
    QSize sizeHint() const override { return m_avatar ? m_avatar->sizeHint() : QSize(112, 112); }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    UserAvatar* m_avatar = nullptr;
};

} // namespace

ChatInfoHeader::ChatInfoHeader(ChatInfoPort* store, ChatPanels* panels, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_panels(panels)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(0);
    auto* avatar = new AvatarButton(this);
    m_avatarButton = avatar;
    connect(avatar, &QAbstractButton::clicked, this, &ChatInfoHeader::showAvatar);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    m_photoButton = new QPushButton(changePhotoTitle, this);
    m_photoButton->setAutoDefault(false);
    connect(m_photoButton, &QPushButton::clicked, this, &ChatInfoHeader::changeGroupPhoto);
    column->addSpacing(8);
    column->addWidget(m_photoButton, 0, Qt::AlignHCenter);
    // The upload's bar keeps the default padding of 16 from the card's sides.
    m_photoProgressRow = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_photoProgressRow);
    progressRow->setContentsMargins(progressPadding, 0, progressPadding, 0);
    m_photoProgress = new QProgressBar(m_photoProgressRow);
    m_photoProgress->setTextVisible(false);
    m_photoProgress->setFixedHeight(6);
    progressRow->addWidget(m_photoProgress);
    column->addWidget(m_photoProgressRow);

    m_name = cardLabel(this);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addSpacing(12);
    column->addWidget(m_name);
    m_subtitle = cardLabel(this);
    m_subtitle->setContentsMargins(0, 3, 0, 0);
    column->addWidget(m_subtitle);
    m_hint = cardLabel(this);
    m_hint->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_hint);
    m_phone = cardLabel(this);
    m_phone->setContentsMargins(0, 3, 0, 0);
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_phone);
    m_presence = cardLabel(this);
    m_presence->setContentsMargins(0, 2, 0, 0);
    column->addWidget(m_presence);

    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatInfoHeader::refresh);
    if (m_store) {
        connect(m_store, &ChatInfoPort::avatarChanged, this, &ChatInfoHeader::refreshAvatar);
        connect(m_store, &ChatInfoPort::cardChanged, this, [this] {
            refreshAvatar();
            refresh();
        });
        for (auto changed : {&ChatInfoPort::presenceChanged, &ChatInfoPort::membersChanged,
                             &ChatInfoPort::summaryChanged, &ChatInfoPort::avatarUploadChanged})
            connect(m_store, changed, this, &ChatInfoHeader::refresh);
    }
    refreshAvatar();
    refresh();
}

void ChatInfoHeader::setNames(ConversationPeople::NameLookup names)
{
    m_names = std::move(names);
    refresh();
}

void ChatInfoHeader::refreshAvatar()
{
    if (!m_store)
        return;
    const InfoKind kind = m_store->kind();
    const ChatRoute& route = m_store->route();
    UserAvatarInput input;
    input.url = m_store->avatarURL();
    input.firstName = m_store->avatarFirstName();
    if (kind == InfoKind::contact && m_store->card())
        input.lastName = m_store->card()->lastName;
    input.radius = 56;
    switch (kind) {
    case InfoKind::group: input.fallbackSystemImage = QStringLiteral("person.2.fill"); break;
    case InfoKind::familyHub: input.fallbackSystemImage = QStringLiteral("figure.2.and.child.holdinghands"); break;
    case InfoKind::section: input.fallbackSystemImage = QStringLiteral("number"); break;
    case InfoKind::contact: input.colorUserID = route.peerId; break;
    }
    if (m_avatar && m_avatar->input().url == input.url && m_avatar->input().firstName == input.firstName &&
        m_avatar->input().lastName == input.lastName)
        return;
    m_avatar = new UserAvatar(input);
    static_cast<AvatarButton*>(m_avatarButton)->setAvatar(m_avatar);
    m_avatarButton->setEnabled(input.url.has_value());
    const bool ownPicture = route.avatarURL && !route.avatarURL->isEmpty();
    m_avatarButton->setToolTip(ownPicture ? openPhotoHelp : QString());
    m_avatarButton->setAccessibleName(ownPicture ? openPhotoHelp : route.title);
}

void ChatInfoHeader::refresh()
{
    if (!m_store)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const InfoKind kind = m_store->kind();
    const ChatRoute& route = m_store->route();

    const bool canChange = m_store->canChangeGroupAvatar();
    const bool uploading = m_store->avatarUploading();
    m_photoButton->setVisible(canChange);
    m_photoButton->setText(uploading ? uploadingPhotoTitle : changePhotoTitle);
    m_photoButton->setEnabled(!uploading);
    m_photoProgressRow->setVisible(canChange && uploading);
    if (const std::optional<double>& progress = m_store->avatarProgress()) {
        m_photoProgress->setRange(0, 1000);
        m_photoProgress->setValue(int(std::clamp(*progress, 0.0, 1.0) * 1000));
    } else {
        // Not known yet: the bar that only says work is going on.
        m_photoProgress->setRange(0, 0);
    }

    // A person's chat is named as the user's contacts know them.
    const bool direct = route.type == u"direct" && route.peerId && m_names;
    m_name->setText(direct ? m_names(*route.peerId, route.title) : route.title);
    followTextSize(m_name, 20, QFont::Bold);
    setTextColor(m_name, colors.text);

    const auto show = [](QLabel* label, const std::optional<QString>& text) {
        label->setVisible(text.has_value());
        label->setText(text.value_or(QString()));
    };
    std::optional<QString> subtitle, hint, phone, presence;
    if (kind != InfoKind::contact) {
        subtitle = ChatInfoRules::subtitle(kind, m_store->membersCount());
        if (kind == InfoKind::section) {
            const std::optional<User> me = m_store->me();
            hint = ChatInfoRules::sectionHint(route, me && me->isAdmin);
        }
    } else {
        const std::optional<PublicProfile>& card = m_store->card();
        if (card && card->phone && !card->phone->trimmed().isEmpty())
            phone = ChatInfoRules::readablePhone(*card->phone);
        presence = m_store->presenceText();
    }
    show(m_subtitle, subtitle);
    show(m_hint, hint);
    show(m_phone, phone);
    show(m_presence, presence);
    followTextStyle(m_subtitle, KitTextStyle::subheadline);
    setTextColor(m_subtitle, colors.textSecondary);
    followTextStyle(m_hint, KitTextStyle::footnote);
    setTextColor(m_hint, colors.primary);
    followTextStyle(m_phone, KitTextStyle::body);
    setTextColor(m_phone, colors.textSecondary);
    followTextStyle(m_presence, KitTextStyle::subheadline);
    setTextColor(m_presence, colors.textSecondary);
}

QList<QLabel*> ChatInfoHeader::lines() const
{
    QList<QLabel*> lines;
    for (QLabel* label : {m_subtitle, m_hint, m_phone, m_presence}) {
        if (!label->isHidden())
            lines << label;
    }
    return lines;
}

void ChatInfoHeader::showAvatar()
{
    if (!m_store || m_avatarSheet || !m_store->avatarURL())
        return;
    auto* sheet = new ImagePreviewSheet(m_store->avatarURL(), m_store->route().title,
                                        [self = QPointer<ChatInfoHeader>(this)] {
                                            if (self)
                                                self->hideAvatar();
                                        },
                                        this);
    m_avatarSheet = sheet;
    InfoParts::present(sheet);
}

void ChatInfoHeader::hideAvatar()
{
    InfoParts::dismiss(m_avatarSheet);
}

void ChatInfoHeader::changeGroupPhoto()
{
    if (!m_store || !m_store->canChangeGroupAvatar() || m_store->avatarUploading())
        return;
    QPointer<ChatInfoPort> store(m_store);
    const auto chosen = [store](QString path) {
        if (!path.isEmpty() && store)
            store->changeGroupAvatar(std::move(path));
    };
    if (m_pickPhoto) {
        m_pickPhoto(this, chosen);
        return;
    }
    QFileDialog* dialog = makeOpenPanel(window(), changePhotoTitle, FileFolder::pictures);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(groupPhotoNameFilter);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    dialog->open();
}

} // namespace qelt
