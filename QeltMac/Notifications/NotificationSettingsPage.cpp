/*
 * Builds the notification settings and keeps their problem text and allow button in step with the
 * permission. The two switches take their state once, through `read`, and pass later changes to
 * `write`. The permission's state flows the other way: its change signal leads to refresh(), which
 * reads it anew. The page holds the permission by reference, so the permission must outlive it.
 */
#include "Notifications/NotificationSettingsPage.h"

#include "ViewKit/FormControls.h"

#include "Notifications/NotificationPermission.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

NotificationSettingsPage::NotificationSettingsPage(NotificationPermission& permission, Switch notices, Switch preview,
                                                   QWidget* sound, QWidget* parent)
    : QWidget(parent), m_permission(permission)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignTop);
    auto* heading = new QLabel(QStringLiteral("Уведомления"), this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_allow = new TextButton(QStringLiteral("Разрешить уведомления"), TextButtonLook::primary, this);
    m_notices = new QCheckBox(QStringLiteral("Показывать уведомления о новых сообщениях"), this);
    m_preview = new QCheckBox(QStringLiteral("Показывать текст сообщения"), this);
    column->addWidget(heading);
    column->addWidget(m_problem);
    column->addWidget(m_allow, 0, Qt::AlignLeft);
    column->addWidget(m_notices);
    column->addWidget(m_preview);
    if (sound) {
        // The page becomes the parent and so deletes the widget with itself.
        sound->setParent(this);
        column->addWidget(sound);
    }

    // Set before the signals are connected, so that showing the stored state does not write it
    // back. A missing `read` shows as off.
    m_notices->setChecked(notices.read && notices.read());
    m_preview->setChecked(preview.read && preview.read());
    // The function is copied into the handler because the `notices` parameter is gone once the
    // constructor returns.
    connect(m_notices, &QCheckBox::toggled, this, [write = notices.write](bool on) {
        if (write)
            write(on);
    });
    connect(m_preview, &QCheckBox::toggled, this, [write = preview.write](bool on) {
        if (write)
            write(on);
    });
    connect(m_allow, &QPushButton::clicked, this, [this] { m_permission.requestAuthorization(); });
    connect(&m_permission, &NotificationPermission::authorizedChanged, this, &NotificationSettingsPage::refresh);
    // Shows the answer known so far; a newer one arrives through authorizedChanged, which is why
    // the connection is made first.
    refresh();
    // The service may have come or gone since the answer was last read.
    m_permission.refreshAuthorization();
}

void NotificationSettingsPage::refresh()
{
    const std::optional<QString> problem = m_permission.problem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    // Allowing helps only where a service is there to show them.
    m_allow->setVisible(problem && m_permission.state() != NotificationPermission::State::authorized
                        && problem != NotificationPermission::noServiceText);
}

} // namespace qelt
