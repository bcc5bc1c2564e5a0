#include "Services/UserCardHost.h"

#include "ViewKit/FormControls.h"

#include "Services/FeatureLinks.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

UserCardHost::UserCardHost(QWidget& window, UserCardRouter& router, CardFactory makeCard)
    : QObject(&window), m_window(window), m_router(router), m_makeCard(std::move(makeCard))
{
    connect(&m_router, &UserCardRouter::userIdChanged, this, &UserCardHost::follow);
    follow();
}

UserCardHost::~UserCardHost()
{
    delete m_sheet.data();
}

QDialog* UserCardHost::sheet() const
{
    return m_sheet && m_sheet->isVisible() ? m_sheet.data() : nullptr;
}

void UserCardHost::follow()
{
    const std::optional<QString> id = m_router.userId();
    if (id == m_shown)
        return;
    m_shown = id;
    // A new user gets a new card; none closes the sheet. Later, not now: this may run
    // inside the sheet's own signal.
    if (QDialog* old = m_sheet.data()) {
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!id)
        return;
    auto* sheet = new QDialog(&m_window);
    sheet->setObjectName(QStringLiteral("personCardSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    auto closeCard = [this] { close(); };
    if (m_makeCard) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_makeCard(*id, closeCard, sheet));
    } else {
        layout->addWidget(new PendingScreen(QStringLiteral("Профиль"), sheet), 1);
        auto* done = new TextButton(QStringLiteral("Закрыть"), TextButtonLook::secondary, sheet);
        connect(done, &QPushButton::clicked, this, closeCard);
        layout->addWidget(done, 0, Qt::AlignRight);
    }
    // Closed by the window's own means (Esc, its close button): the router forgets it too.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            close();
    });
    m_sheet = sheet;
    sheet->resize(420, 520);
    sheet->show();
}

void UserCardHost::close()
{
    m_router.setUserId(std::nullopt);
}

} // namespace qelt
