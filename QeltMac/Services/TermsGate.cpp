/*
 * Builds a page that asks the user to accept the renewed terms, and keeps it in line with
 * LegalStore. Clicking accept only calls the store; the store's signals then lead to refresh,
 * which rewrites the links, the button state and the error. The gate does not close itself here,
 * so whoever shows it must take it away.
 */
#include "Services/TermsGate.h"

#include "Account/LegalStore.h"
#include "Account/LegalTexts.h"
#include "ViewKit/CentredColumn.h"
#include "ViewKit/FormControls.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

QString link(const QString& address, const QString& text)
{
    // Both values are escaped because the label reads rich text: an ampersand or a quote in an
    // address would otherwise disturb the markup. The two-value arg fills both places in one pass,
    // so a "%2" inside the address is left as it is.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

TermsGate::TermsGate(LegalStore& legal, QWidget* parent, std::function<void()> signOut)
    : QWidget(parent), m_legal(legal)
{
    setObjectName(QStringLiteral("termsGate"));
    // Painted over the interface, so that no click reaches it.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);

    auto* title = new QLabel(QStringLiteral("Правила сервиса обновились"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    auto* text = new QLabel(
        QStringLiteral("Чтобы продолжить, примите пользовательское соглашение и политику конфиденциальности."), this);
    m_links = new QLabel(this);
    m_links->setTextFormat(Qt::RichText);
    m_links->setOpenExternalLinks(true);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("termsError"));
    // Every text wraps: a narrow window keeps all of it.
    for (QLabel* label : {title, text, m_links, m_error}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
    }
    m_accept = new TextButton(QStringLiteral("Принимаю"), TextButtonLook::primary, this);
    m_accept->setDefault(true);
    QVBoxLayout* column = setCentredColumn(this, {title, text, m_links, m_error, m_accept}, 420);
    // An empty function makes no button, and m_signOut stays null.
    if (signOut) {
        m_signOut = new TextButton(LegalTexts::logout, TextButtonLook::secondary, this);
        m_signOut->setObjectName(QStringLiteral("termsSignOut"));
        column->addWidget(m_signOut, 0, Qt::AlignHCenter);
        // Once asked, it stays "Выходим…": the gate goes with the signed-in page.
        connect(m_signOut, &QPushButton::clicked, this, [this, signOut = std::move(signOut)] {
            // The button is disabled and relabelled before signOut runs, so a second click cannot
            // start it again and nothing here touches the gate after the call.
            m_signOut->setEnabled(false);
            m_signOut->setText(LegalTexts::loggingOut);
            signOut();
        });
    }

    connect(m_accept, &QPushButton::clicked, this, [this] { m_legal.acceptTerms(); });
    connect(&m_legal, &LegalStore::acceptingChanged, this, &TermsGate::refresh);
    connect(&m_legal, &LegalStore::acceptErrorChanged, this, &TermsGate::refresh);
    connect(&m_legal, &LegalStore::metaChanged, this, &TermsGate::refresh);
    // The signals tell only of later changes, so the first state is read here.
    refresh();
}

void TermsGate::refresh()
{
    const LegalLinks links = m_legal.links();
    m_links->setText(link(links.terms, QStringLiteral("Пользовательское соглашение")) + QStringLiteral(" · ")
                     + link(links.privacy, QStringLiteral("Политика конфиденциальности")));
    // Disabled while an acceptance is running, so a second click sends no other.
    m_accept->setEnabled(!m_legal.accepting());
    m_error->setText(m_legal.acceptError().value_or(QString()));
    m_error->setVisible(m_legal.acceptError().has_value());
}

} // namespace qelt
