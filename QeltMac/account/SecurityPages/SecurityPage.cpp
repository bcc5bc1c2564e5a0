/*
 * Builds the security page from cards for the login and password, the signed-in devices and the
 * account's deletion, and keeps it in step with two shared ports. The page holds no copy of the
 * devices: reload() asks the devices port to load, and its signals lead to rebuildDevices(), which
 * draws the list again from the port's state. The login row is likewise replaced when the user
 * changes. Clicks open one question or one sheet at a time, tracked by m_dialog and m_sheet, and
 * confirmed actions go to the ports, whose answers come back as signals.
 */
#include "SecurityPages/SecurityPage.h"

#include "Account/LegalTexts.h"
#include "Account/SecurityPort.h"
#include "Account/SecurityTexts.h"
#include "Appearance/Palette.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SecurityPages/SecurityForms.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

using Parts = SecurityPageParts;

// Indigo for a computer, grey for the rest.
QColor kindTile(const LinkedDevice& device)
{
    // The kind is optional and is checked before it is read; a device without one gets the grey
    // tile, as does any spelling other than exactly "desktop".
    return device.kind && *device.kind == u"desktop" ? HubTint::indigo() : HubTint::gray();
}

} // namespace

// Puts the device's title in quotes before the fixed sentence: Ноутбук gives «Ноутбук» больше не
// сможет… The title is inserted unescaped, which relies on the confirmation box showing plain
// text.
QString SecurityPage::oneMessage(const QString& title)
{
    return u'«' + title + QStringLiteral("» больше не сможет читать и отправлять сообщения, пока там снова не войдут.");
}

// The order matters: the holders and the notice are made first, then the signals are connected,
// and only then are the login row and the list filled. The rebuild methods use m_loginHolder and
// m_rows without checking them.
SecurityPage::SecurityPage(std::shared_ptr<SecurityPort> security, std::shared_ptr<LinkedDevicesPort> devices,
                           Links links, PaneNavigator* navigator, QWidget* parent)
    : SecurityPageFrame(parent), m_security(std::move(security)), m_devices(std::move(devices)), m_links(std::move(links))
{
    setObjectName(QStringLiteral("securityPage"));
    const KitColors& colors = ViewTheme::current().colors();
    const QColor danger = Parts::readableDanger();
    auto* page = new HubPage(620);

    // The login and the password.
    auto* account = new HubSection(std::nullopt, std::nullopt, page->column());
    // An own holder keeps the login row's place above the divider, since rebuildLoginRow() deletes
    // the row and adds a new one.
    m_loginHolder = new QWidget(account->card());
    (new QVBoxLayout(m_loginHolder))->setContentsMargins(0, 0, 0, 0);
    account->addRow(m_loginHolder);
    account->addRow(new HubDivider(36, account->card()));
    HubRowContent password;
    password.title = SecurityTexts::password;
    password.systemImage = QStringLiteral("lock.fill");
    password.color = HubTint::gray();
    password.value = SecurityTexts::changePasswordHint;
    password.chevron = true;
    account->addRow(new HubLinkRow(password, [this] { editPassword(); }, account->card()));
    page->addBlock(account);

    // The devices.
    auto* block = new QWidget(page->column());
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 12, 0);
    header->addWidget(Parts::label(devicesHeader, KitTextStyle::footnote, withOpacity(colors.text, 0.75), block,
                                   QFont::DemiBold));
    header->addStretch(1);
    auto* everywhere = Parts::everywhereButton(block);
    connect(everywhere, &QPushButton::clicked, this, &SecurityPage::confirmEverywhere);
    header->addWidget(everywhere);
    blockColumn->addLayout(header);
    auto* list = new HubSection(std::nullopt, std::nullopt, block);
    // Only the contents of this widget change on a rebuild; the header, the card and the footer
    // around it stay.
    m_list = new QWidget(list->card());
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    list->addRow(m_list);
    blockColumn->addWidget(list);
    auto* footer = new HubFooter(devicesFooter, block);
    footer->setContentsMargins(12, 0, 12, 0);
    blockColumn->addWidget(footer);
    page->addBlock(block);

    // The deletion.
    auto* deletion = new HubSection(std::nullopt, std::nullopt, page->column());
    HubRowContent remove;
    remove.title = LegalTexts::deleteRow;
    remove.systemImage = QStringLiteral("trash");
    remove.color = danger;
    remove.titleColor = danger;
    deletion->addRow(new HubLinkRow(remove, [this] { showDeletion(); }, deletion->card()));
    page->addBlock(deletion);

    // The button takes the same path as showing the page, so a manual refresh and an automatic one
    // cannot differ.
    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Обновить"), 16, std::nullopt,
                                   [this] { reload(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, SecurityTexts::title, std::nullopt, refresh, page, this));
    // Has to exist before the connections below, because say() uses it without a check.
    m_toast = new Toast(this);

    // A changed list and a changed busy state both redraw all rows, as the busy state decides
    // whether a row has its button or a spinner.
    connect(m_devices.get(), &LinkedDevicesPort::devicesChanged, this, &SecurityPage::rebuildDevices);
    connect(m_devices.get(), &LinkedDevicesPort::busyChanged, this, &SecurityPage::rebuildDevices);
    connect(m_devices.get(), &LinkedDevicesPort::signedOut, this,
            [this](const QString&, const std::optional<QString>& failure) {
                // A sign-out of one device that succeeds gives no notice here; only a failure text
                // is shown.
                if (failure)
                    say(*failure);
            });
    follow(*m_security);
    // The row shows the login the account has now, also after it was changed here.
    if (m_links.followUser)
        m_links.followUser(this, [this] { rebuildLoginRow(); });
    // Fills the row for the first time; this does not depend on followUser, which may be absent.
    rebuildLoginRow();
    // The devices are read again after signing out everywhere, whatever its answer.
    connect(m_security.get(), &SecurityPort::answered, this, [this](SecurityAction action) {
        // A changed login or password leaves the device list as it is. This connection was made
        // after the one in follow(), so the notice is set before the reload starts.
        if (action == SecurityAction::everywhere)
            reload();
    });
    // Draws what the port holds already, which may be a list loaded earlier or just the spinner.
    // The loading itself waits for showEvent().
    rebuildDevices();
}

void SecurityPage::rebuildLoginRow()
{
    HubRowContent login;
    login.title = SecurityTexts::login;
    login.systemImage = QStringLiteral("at");
    login.color = HubTint::blue();
    // Without the link the row shows a bare "@".
    login.value = m_links.loginLabel ? m_links.loginLabel() : QStringLiteral("@");
    login.chevron = true;
    // Null on the first call, which delete accepts. Deleting the widget also takes it out of the
    // holder's layout. It goes at once, so pointers from loginRow() end here, and this must not
    // run inside the row's own click; a click only opens the sheet, and the change comes later.
    delete m_login;
    m_login = new HubLinkRow(login, [this] { editLogin(); }, m_loginHolder);
    m_loginHolder->layout()->addWidget(m_login);
}

// Reads the devices each time the page appears, so coming back to it refreshes the list. Qt also
// sends this event when a minimised window is restored.
void SecurityPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

// Only starts the loading; the list changes when the port reports through devicesChanged.
void SecurityPage::reload()
{
    // The answer lands in the store even after the page has gone.
    m_devices->loadDevices();
}

// Empties the list and draws exactly one of four states, tested in this order: an error, not
// loaded yet, loaded but empty, and loaded with devices. The first three return early.
void SecurityPage::rebuildDevices()
{
    Parts::clear(m_rows);
    const KitColors& colors = ViewTheme::current().colors();
    const LinkedDevicesPort::Devices& state = m_devices->devices();
    // An error takes the place of the whole list, so no device rows stand beside the message.
    if (const auto message = state.errorMessage()) {
        QLabel* failure = Parts::label(*message, KitTextStyle::body, colors.text, m_list);
        failure->setWordWrap(true);
        failure->setContentsMargins(0, 12, 0, 12);
        m_rows->addWidget(failure);
        return;
    }
    const auto* loaded = std::get_if<LinkedDevicesPort::Devices::Loaded>(&state.state);
    // With errors handled above, whatever is not Loaded is shown as waiting. An empty list is a
    // loaded state of its own and must not end up as a spinner.
    if (!loaded) {
        auto* holder = new QWidget(m_list);
        holder->setMinimumHeight(60);
        auto* centre = new QHBoxLayout(holder);
        centre->addWidget(new KitSpinner(16, holder), 0, Qt::AlignCenter);
        m_rows->addWidget(holder);
        return;
    }
    if (loaded->value.empty()) {
        QLabel* none = Parts::label(noDevices, KitTextStyle::body, withOpacity(colors.text, 0.75), m_list);
        none->setObjectName(QStringLiteral("noDevices"));
        none->setContentsMargins(0, 12, 0, 12);
        m_rows->addWidget(none);
        return;
    }
    bool first = true;
    for (const LinkedDevice& device : loaded->value) {
        // std::exchange gives the old value and stores false, so only the first row goes without a
        // divider: three devices get two dividers.
        if (!std::exchange(first, false))
            m_rows->addWidget(new HubDivider(36, m_list));
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("deviceRow"));
        auto* h = new QHBoxLayout(row);
        // The card already insets its rows 12 at the sides; the divider's 36 then meets the text.
        h->setContentsMargins(0, 8, 0, 8);
        h->setSpacing(12);
        // The icon's 24 and the spacing of 12 add up to the divider's 36; change them together or
        // the line no longer starts under the text.
        h->addWidget(new HubIcon(device.systemImage(), kindTile(device), 24, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = Parts::oneLine(device.title(), KitTextStyle::body, colors.text, row, QFont::DemiBold);
        title->setObjectName(QStringLiteral("deviceTitle"));
        // The row speaks for its texts (its name below): they are not read again one by one.
        setAccessibleHidden(title);
        texts->addWidget(title);
        const QString subtitle = device.subtitle(m_devices->zone());
        // Without a subtitle no second label is made, so the title stands alone and the accessible
        // name below gets no trailing comma.
        if (!subtitle.isEmpty()) {
            QLabel* line = Parts::oneLine(subtitle, KitTextStyle::footnote, withOpacity(colors.text, 0.75), row);
            line->setObjectName(QStringLiteral("deviceSubtitle"));
            setAccessibleHidden(line);
            texts->addWidget(line);
        }
        // The stretch gives the texts all the spare width, which keeps the button or spinner at
        // the right edge.
        h->addLayout(texts, 1);
        h->addSpacing(8);
        // While a session's sign-out is running, the spinner replaces its button, so the row
        // offers no second request. The next busyChanged brings the button back once the id is
        // gone from the set.
        if (m_devices->busyIds().contains(device.session.id)) {
            h->addWidget(new KitSpinner(13, row));
        } else {
            auto* out = new QPushButton(signOutOne, row);
            out->setObjectName(QStringLiteral("deviceSignOut"));
            out->setToolTip(signOutOneHelp);
            // The device is captured by copy: the loop's reference points into the port's list,
            // which may be replaced before the click.
            connect(out, &QPushButton::clicked, this, [this, device] { confirmSignOut(device); });
            h->addWidget(out);
        }
        // Joins the two texts that were hidden from accessibility: Ноутбук with the subtitle
        // Москва reads as "Ноутбук, Москва".
        row->setAccessibleName(device.title() + (subtitle.isEmpty() ? QString() : QStringLiteral(", ") + subtitle));
        m_rows->addWidget(row);
    }
}

// Shares m_dialog with confirmSignOut(), so a click while either question exists is ignored. The
// pointer clears itself when the box is deleted.
void SecurityPage::confirmEverywhere()
{
    if (m_dialog)
        return;
    m_dialog = SecurityActions::signOutEverywhere(this, everywhereTitle, everywhereMessage, m_security);
}

// The callback takes its own copy of the device and a share of the port, so neither a rebuilt list
// nor the page's state matters to it.
void SecurityPage::confirmSignOut(const LinkedDevice& device)
{
    if (m_dialog)
        return;
    // Every session is asked about alike, this computer's own included.
    m_dialog = SecurityConfirmation::ask(this, oneTitle, oneMessage(device.title()), signOutOne,
                            [device, devices = m_devices] { devices->signOutDevice(device); });
}

// Login, password and deletion share m_sheet, so only one of them can be open. The sheet does not
// touch the login row; that follows from followUser.
void SecurityPage::editLogin()
{
    if (m_sheet)
        return;
    m_sheet = SecurityActions::changeLogin(this, m_security);
}

void SecurityPage::editPassword()
{
    if (m_sheet)
        return;
    m_sheet = SecurityActions::changePassword(this, m_security);
}

// Does nothing while another sheet exists or when no deletion view was supplied, so the row is
// then without effect.
void SecurityPage::showDeletion()
{
    if (m_sheet || !m_links.deletion)
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("deletionSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(LegalTexts::deleteTitle);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 0);
    header->addWidget(Parts::label(LegalTexts::deleteTitle, KitTextStyle::title3, ViewTheme::current().colors().text,
                                   sheet, QFont::DemiBold));
    header->addStretch(1);
    auto* cancel = new QPushButton(SecurityTexts::cancel, sheet);
    // Otherwise this button could become the dialog's default, and Return pressed in the deletion
    // view would close the sheet.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    header->addWidget(cancel);
    column->addLayout(header);
    // The view is created with the sheet as its parent and so is destroyed with it; the stretch
    // gives it the height left under the header.
    column->addWidget(m_links.deletion(sheet), 1);
    sheet->resize(520, 520);
    // Stored before opening, so the checks above already see this sheet and the frame's destructor
    // can delete it.
    m_sheet = sheet;
    sheet->open();
}

} // namespace qelt
