/*
 * Presents the profile as a window-modal sheet of stacked pages. open() and pop() keep m_path and
 * the page stack in step, and refreshBar() draws the bar from the path. Given a close callback,
 * the sheet doesn't end itself: the close button, Escape on the root and the window's own close
 * control all call it, and the presenter then hides and deletes the sheet. The host joins the
 * presenter to the router in both directions, and the presenter ignores a value it already has,
 * which ends the echo.
 */
#include "Profile/MyProfileSheet.h"

#include <QtCore/QPointer>

#include <algorithm>

#include "Account/ProfileTexts.h"
#include "Account/SecurityTexts.h"
#include "Account/SettingsTexts.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

MyProfileSheet::MyProfileSheet(MyProfileContext context, std::function<void()> close, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_close(std::move(close))
{
    const ViewTheme& theme = ViewTheme::current();
    setObjectName(QStringLiteral("myProfileSheet"));
    setWindowTitle(ProfileTexts::title);
    setFixedSize(width, height);
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QGridLayout;
    bar->setContentsMargins(12, 10, 12, 6);
    // Back on an inner page, "Закрыть" on the root, as a navigation sheet has them.
    m_backButton = new IconButton(QStringLiteral("chevron.left"), backText + QStringLiteral(" (Esc)"), 16,
                                  std::nullopt, [this] { pop(); }, this);
    m_title = new QLabel(this);
    followTextStyle(m_title, KitTextStyle::headline);
    m_title->setAlignment(Qt::AlignCenter);
    m_closeButton = new TextButton(closeText, TextButtonLook::secondary, this);
    // In a dialog an auto-default button can be pressed by Return, so Return typed on a page could
    // otherwise close the sheet.
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    // Both sides as wide as the wider button, so that the title stays centred on every page.
    const int side = std::max(m_backButton->sizeHint().width(), m_closeButton->sizeHint().width());
    bar->setColumnMinimumWidth(0, side);
    bar->setColumnMinimumWidth(2, side);
    bar->setColumnStretch(1, 1);
    bar->addWidget(m_backButton, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(m_title, 0, 1);
    bar->addWidget(m_closeButton, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_root = new MyProfileView(m_context, [this](ProfileScreen screen) { open(screen); }, m_stack);
    m_stack->addWidget(m_root);
    column->addWidget(m_stack, 1);
    refreshBar();
}

QString MyProfileSheet::title(ProfileScreen screen)
{
    switch (screen) {
    case ProfileScreen::personal:
        return ProfileTexts::personalData;
    case ProfileScreen::security:
        return SecurityTexts::title;
    case ProfileScreen::families:
        return MyProfileView::familiesTitle;
    case ProfileScreen::relatives:
        return relativesTitle;
    }
    // Reached only by a value outside the four listed screens.
    return {};
}

QWidget* MyProfileSheet::currentPage() const { return m_stack->currentWidget(); }

void MyProfileSheet::open(ProfileScreen screen)
{
    if (screen == ProfileScreen::families) {
        // Either presenter: the sheet goes, and the main window shows its section.
        const std::function<void()> showFamilies = m_context.showFamilies;
        // showFamilies was copied out before this call and no member is touched after it, so the
        // section still opens if closing destroys the sheet.
        if (m_close)
            m_close();
        if (showFamilies)
            showFamilies();
        return;
    }
    QWidget* page = m_context.page ? m_context.page(screen, [this] { pop(); }, m_stack) : nullptr;
    // A screen without a page gets a blank one, so that the path and the stack still grow together
    // and pop() has a page to remove.
    if (!page)
        page = new QWidget(m_stack);
    // The stack holds the root plus one page for each entry of m_path, in the same order; pop()
    // relies on this to find the page to drop.
    m_path.push_back(screen);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    refreshBar();
}

void MyProfileSheet::pop()
{
    // On the root there is nothing to go back to, and going on would remove the root page itself.
    if (m_path.empty())
        return;
    m_path.pop_back();
    // The page on top is the last one in the stack. With one screen open the count is 2: index 1
    // is removed and index 0, the root, becomes current.
    QWidget* page = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(page);
    // Later: this may run inside a click of that page.
    page->hide();
    page->deleteLater();
    // The count is read again after the removal, so this is the page below the one removed.
    m_stack->setCurrentIndex(m_stack->count() - 1);
    refreshBar();
}

void MyProfileSheet::refreshBar()
{
    const bool atRoot = m_path.empty();
    m_backButton->setVisible(!atRoot);
    m_closeButton->setVisible(atRoot);
    m_title->setText(atRoot ? ProfileTexts::title : title(m_path.back()));
}

// Escape in a dialog arrives here. It steps back one page at a time and closes only from the root,
// so with two screens open it takes three presses.
void MyProfileSheet::reject()
{
    if (!m_path.empty()) {
        pop();
        return;
    }
    if (m_close)
        m_close();
    else
        QDialog::reject();
}

void MyProfileSheet::closeEvent(QCloseEvent* event)
{
    // The window's own close control: the presenter ends the sheet, and the window goes
    // in any case (a refused close kept the program from quitting).
    if (m_close) {
        // The callback may delete the sheet before it returns, and the QPointer tells whether it
        // did.
        QPointer<MyProfileSheet> self(this);
        m_close();
        if (self)
            event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

ProfileSheetPresenter::ProfileSheetPresenter(QWidget& window, std::function<MyProfileContext()> context,
                                             QObject* parent)
    : QObject(parent), m_window(window), m_context(std::move(context))
{
}

ProfileSheetPresenter::~ProfileSheetPresenter()
{
    if (m_sheet)
        m_sheet->deleteLater();
}

// Asking for the state it already has does nothing, so a listener that answers openChanged by
// setting the same value back causes no second sheet and no endless exchange.
void ProfileSheetPresenter::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (open) {
        // The context is asked for anew at each opening, so the sheet starts from present data and
        // always on its root page. Its close callback comes back to this method with false.
        m_sheet = new MyProfileSheet(m_context ? m_context() : MyProfileContext{}, [this] { setOpen(false); },
                                     &m_window);
        m_sheet->setWindowModality(Qt::WindowModal);
        m_sheet->open();
    } else {
        // Later: this runs inside the sheet's own clicks and keys.
        MyProfileSheet* sheet = m_sheet;
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    // Sent after the sheet is shown or hidden, so listeners find the change already made.
    Q_EMIT openChanged(open);
}

MyProfileSheetHost::MyProfileSheetHost(QWidget& window, ProfileRouter& router,
                                       std::function<MyProfileContext()> context, QObject* parent)
    : QObject(parent), m_router(router), m_presenter(window, std::move(context))
{
    // Both connections are in place before the first setOpen() below, so a router that is already
    // open gets its sheet at once and later changes on either side reach the other.
    connect(&m_router, &ProfileRouter::isOpenChanged, &m_presenter, &ProfileSheetPresenter::setOpen);
    connect(&m_presenter, &ProfileSheetPresenter::openChanged, &m_router, &ProfileRouter::setOpen);
    m_presenter.setOpen(m_router.isOpen());
}

ProfileSettingsRow::ProfileSettingsRow(std::function<MyProfileContext()> context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new ProfileLinkRow(QStringLiteral("person.crop.circle"), SettingsTexts::profile, hint, 20, 10, this);
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // Made at the first click, when the row sits in its final window; in the constructor
        // window() could still be the row itself or a parent not yet placed. The same presenter
        // then serves later clicks.
        if (!m_presenter)
            m_presenter = std::make_unique<ProfileSheetPresenter>(*window(), m_context);
        m_presenter->setOpen(true);
    });
}

// The context function is moved into the row, which passes it on to its presenter; nothing asks
// for a context until the row is clicked.
QWidget* makeProfileSettingsPage(std::function<MyProfileContext()> context, QWidget* parent)
{
    auto* page = new HubPage(640, parent);
    page->alignColumnLeading();
    auto* group = new SettingsGroup(SettingsTexts::profile, page->column());
    group->addRow(new ProfileSettingsRow(std::move(context), group->card()));
    page->addBlock(group);
    return page;
}

} // namespace qelt
