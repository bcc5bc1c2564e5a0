#include "Notifications/NotificationSettingsPage.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include "Notifications/NotificationPermission.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

NotificationSettingsPage::NotificationSettingsPage(NotificationPermission& permission, Switch notices, Switch preview,
                                                   QWidget* sound, QWidget* parent)
    : QWidget(parent), m_permission(permission), m_noticesSwitch(notices), m_previewSwitch(preview)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignTop);
    auto* heading = new QLabel(QStringLiteral("Уведомления"), this);
    m_heading = heading;
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    m_problem = new QLabel(this);
    // A problem may quote the system's own words.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_allow = new TextButton(QStringLiteral("Разрешить…"), TextButtonLook::primary, this);
    m_notices = new QCheckBox(QStringLiteral("Уведомления о новых сообщениях"), this);
    m_preview = new QCheckBox(QStringLiteral("Показывать текст сообщения"), this);
    column->addWidget(heading);
    column->addWidget(m_problem);
    column->addWidget(m_allow, 0, Qt::AlignLeft);
    column->addWidget(m_notices);
    column->addWidget(m_preview);
    if (sound) {
        sound->setParent(this);
        column->addWidget(sound);
        m_sound = sound;
    }

    m_notices->setChecked(notices.read && notices.read());
    m_preview->setChecked(preview.read && preview.read());
    connect(m_notices, &QCheckBox::toggled, this, [this, write = notices.write](bool on) {
        if (write)
            write(on);
        // The text switch keeps its value while notices are off.
        m_preview->setEnabled(on);
    });
    m_preview->setEnabled(m_notices->isChecked());
    connect(m_preview, &QCheckBox::toggled, this, [write = preview.write](bool on) {
        if (write)
            write(on);
    });
    connect(m_allow, &QPushButton::clicked, this, [this] { m_permission.requestAuthorization(); });
    connect(&m_permission, &NotificationPermission::authorizedChanged, this, &NotificationSettingsPage::refresh);
    refresh();
    // The service may have come or gone since the answer was last read.
    m_permission.refreshAuthorization();
}

void NotificationSettingsPage::addDoNotDisturb(Switch doNotDisturb)
{
    if (m_doNotDisturb)
        return;
    m_dndSwitch = std::move(doNotDisturb);
    m_doNotDisturb = new QCheckBox(doNotDisturbTitle, this);
    m_doNotDisturb->setToolTip(doNotDisturbHelp);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_notices) + 1, m_doNotDisturb);
    m_doNotDisturb->setChecked(m_dndSwitch.read && m_dndSwitch.read());
    connect(m_doNotDisturb, &QCheckBox::toggled, this, [this](bool on) {
        if (m_dndSwitch.write)
            m_dndSwitch.write(on);
    });
}

void NotificationSettingsPage::setGrouped()
{
    if (m_permissionRow)
        return;
    m_heading->hide();
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // In a group the card gives the height; an aligned layout would take its widest height
    // and squeeze the wrapped note at narrow widths.
    column->setAlignment(Qt::Alignment());
    // In the group: the sound first, then the switches, then why notices do not show.
    if (m_sound) {
        column->removeWidget(m_sound);
        column->insertWidget(0, m_sound);
    }
    column->removeWidget(m_problem);
    column->removeWidget(m_allow);
    m_permissionRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_permissionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_problem->setParent(m_permissionRow);
    followTextStyle(m_problem, KitTextStyle::footnote);
    setTextColor(m_problem, ViewTheme::current().colors().textSecondary);
    m_allow->setParent(m_permissionRow);
    if (auto* button = qobject_cast<TextButton*>(m_allow)) {
        button->setLook(TextButtonLook::link);
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    row->addWidget(m_problem, 1);
    row->addWidget(m_allow, 0, Qt::AlignVCenter);
    column->addWidget(m_permissionRow);
    refresh();
}

void NotificationSettingsPage::reread()
{
    const auto show = [](QCheckBox* box, const Switch& value) {
        if (!box || !value.read)
            return;
        const QSignalBlocker quiet(box);
        box->setChecked(value.read());
    };
    show(m_notices, m_noticesSwitch);
    show(m_preview, m_previewSwitch);
    show(m_doNotDisturb, m_dndSwitch);
    m_preview->setEnabled(m_notices->isChecked());
}

void NotificationSettingsPage::refresh()
{
    const std::optional<QString> problem = m_permission.problem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    // Allowing helps only where a service is there to show them.
    m_allow->setVisible(problem && m_permission.state() != NotificationPermission::State::authorized
                        && problem != NotificationPermission::noServiceText);
    if (m_permissionRow)
        m_permissionRow->setVisible(problem.has_value());
}

} // namespace qelt
