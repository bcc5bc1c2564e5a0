#include "Login/LoginView.h"

#include "Account/AuthSession.h"
#include "Account/LegalTexts.h"
#include "Account/QRLinkModel.h"
#include "Account/ServerSettingsPort.h"
#include "Login/QRCodeLibrary.h"
#include "ViewKit/BraskLogo.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <utility>

QT_BEGIN_NAMESPACE
// The blur of Qt's own drop shadow effect, which QtWidgets exports: the cached shadow
// looks as the effect drew it.
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality,
                                          bool alphaOnly, int transposed);
QT_END_NAMESPACE

namespace qelt {

namespace {

// A borderless button that reads as a link, in the text colour.
QPushButton* linkButton(const QString& text, const QString& systemImage, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    const bool drawn = KitIcons::resourceFor(systemImage).has_value();
    // The symbol and the text in the text colour of the theme in force, the new theme's too;
    // the symbol is set in the text's font, so it grows with the text scale as the text does.
    auto ink = [button, systemImage, drawn] {
        const ViewTheme& theme = ViewTheme::current();
        const QColor& text = theme.colors().text;
        if (drawn) {
            // The symbol fills the icon, 16 px at the plain scale.
            const double side = 16 * theme.textScale();
            button->setIcon(KitIcons::drawnIcon(systemImage, side / KitIcons::boxFor(1), QSizeF(side, side), text,
                                                KitIcons::Weight::medium));
            const int shown = int(std::lround(side));
            button->setIconSize(QSize(shown, shown));
        }
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, text);
        button->setPalette(palette);
    };
    ink();
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, button, ink);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    followTextStyle(button, KitTextStyle::body, QFont::Medium);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-decoration: underline; }"));
    return button;
}

bool isTrimmedSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The white code box; its content is laid out inside, the frame is painted here.
class QRBox final : public QWidget {
public:
    QRBox(QRLinkModel& model, const QRCodeLibrary& codes, QWidget* parent)
        : QWidget(parent), m_model(model), m_codes(codes)
    {
        setFixedSize(QRLoginPanel::kBoxSide, QRLoginPanel::kBoxSide);
        setAccessibleName(QStringLiteral("QR-код для входа"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, Qt::white);
        const QRLinkModel::Phase& phase = m_model.phase();
        if (phase.kind == QRLinkModel::Phase::Kind::showing) {
            // Encoding takes far longer than drawing: once per code, not per spinner frame.
            if (!m_image || m_imagePayload != phase.text) {
                m_imagePayload = phase.text;
                m_image = m_codes.image(phase.text);
            }
            if (m_image) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(QRectF(14, 14, width() - 28, height() - 28), *m_image);
            }
        } else if (phase.kind != QRLinkModel::Phase::Kind::failed) {
            // Progress: an arc that turns with every repaint of the spinner timer.
            painter.setPen(QPen(QColor(0, 0, 0, 110), 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), m_spin * 16, 270 * 16);
        }
        painter.setPen(QPen(ViewTheme::current().colors().divider, 1));
        painter.drawPath(path);
    }
    void timerEvent(QTimerEvent*) override
    {
        m_spin = (m_spin + 30) % 360;
        if (m_model.phase().kind == QRLinkModel::Phase::Kind::loading
            || m_model.phase().kind == QRLinkModel::Phase::Kind::done)
            update();
    }
    void showEvent(QShowEvent*) override { m_timer = startTimer(80); }
    void hideEvent(QHideEvent*) override
    {
        if (m_timer)
            killTimer(m_timer);
        m_timer = 0;
    }

private:
    QRLinkModel& m_model;
    const QRCodeLibrary& m_codes;
    int m_spin = 0;
    int m_timer = 0;
    QString m_imagePayload;
    std::optional<QImage> m_image;
};

// The card round either sign-in method: card colour at 92 %, a divider stroke, radius 16.
class LoginCard final : public QWidget {
public:
    explicit LoginCard(QWidget* parent) : QWidget(parent) {}

    // As wide as its cap where the window allows, narrower in a narrow window.
    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        hint.setWidth(std::max(hint.width(), maximumWidth()));
        return hint;
    }

    static void paintShape(QPainter& painter, const QRectF& rect, const KitColors& colors)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, withOpacity(colors.card, 0.92));
        painter.setPen(QPen(colors.divider, 1));
        painter.drawPath(path);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintShape(painter, QRectF(rect()), ViewTheme::current().colors());
    }
};

// The page the card sits on. It paints the card's soft shadow behind it from an image
// blurred once per card size, pixel ratio and theme, so that a keystroke in the card
// repaints only what it touched instead of the card and its blur.
class CardPage final : public QWidget {
public:
    // Black at 20/255, blurred over 40 device pixels, 6 points down.
    static constexpr int kBlur = 40;
    static constexpr int kDrop = 6;
    static inline const QColor kColor = QColor(0, 0, 0, 20);

    void setCard(QWidget* card)
    {
        m_card = card;
        card->installEventFilter(this);
    }
    void setShadowShown(bool shown)
    {
        m_shown = shown;
        update();
    }
    int shadowsMade() const { return m_made; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The shadow reaches past the card: a card that moves or resizes repaints all of it.
        if (watched == m_card
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                || event->type() == QEvent::Show || event->type() == QEvent::Hide))
            update();
        return false;
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!m_shown || !m_card || !m_card->isVisible())
            return;
        const QRect area = m_card->geometry().marginsAdded(margins());
        if (!event->rect().intersects(area))
            return;
        QPainter painter(this);
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
        const KitColors& colors = ViewTheme::current().colors();
        const Key key{m_card->size(), dpr, colors.card.rgba(), colors.divider.rgba()};
        if (m_shadow.isNull() || !(key == m_key)) {
            m_key = key;
            m_shadow = make(key, colors);
            ++m_made;
        }
        painter.drawImage(area.topLeft(), m_shadow);
    }

private:
    struct Key {
        QSize size;
        qreal dpr = 0;
        QRgb card = 0;
        QRgb divider = 0;
        bool operator==(const Key&) const = default;
    };

    // Where the blur reaches past the card: its radius round the card moved down.
    static QMargins margins() { return QMargins(kBlur, kBlur - kDrop, kBlur, kBlur + kDrop); }

    // The card's shape moved down, its alpha blurred and tinted the shadow's colour.
    static QImage make(const Key& key, const KitColors& colors)
    {
        const QMargins pad = margins();
        const QSize logical = key.size.grownBy(pad);
        QImage shape(logical * key.dpr, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(key.dpr);
        shape.fill(0);
        QPainter shapePainter(&shape);
        LoginCard::paintShape(shapePainter, QRectF(QPointF(pad.left(), pad.top() + kDrop), QSizeF(key.size)), colors);
        shapePainter.end();
        QImage blurred(shape.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.setDevicePixelRatio(key.dpr);
        blurred.fill(0);
        QPainter blurPainter(&blurred);
        qt_blurImage(&blurPainter, shape, kBlur, false, true, 0);
        blurPainter.end();
        QPainter tint(&blurred);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), QSizeF(logical)), kColor);
        tint.end();
        return blurred;
    }

    QPointer<QWidget> m_card;
    bool m_shown = true;
    Key m_key;
    QImage m_shadow;
    int m_made = 0;
};

} // namespace

// MARK: - Password form

PasswordLoginForm::PasswordLoginForm(AuthSession& auth, std::function<void()> switchToQR, QWidget* parent)
    : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("passwordLoginForm"));
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BrandHeader(QStringLiteral("Вход в фамильное сообщество"), this));
    column->addSpacing(28);

    m_identifier = new QLineEdit;
    m_identifier->setObjectName(QStringLiteral("identifier"));
    // A login or phone number: no capitals or word guesses from an input method.
    m_identifier->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_identifierField = new FormField(QStringLiteral("Телефон или логин"), QStringLiteral("person"), m_identifier, this);
    column->addWidget(m_identifierField);
    column->addSpacing(14);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordField = new FormField(QStringLiteral("Пароль"), QStringLiteral("lock"), m_password, this);
    column->addWidget(m_passwordField);
    column->addSpacing(22);
    m_signIn = new PrimaryButton(QStringLiteral("Войти"), false, [this] { submit(); }, this);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    column->addWidget(m_signIn);
    column->addSpacing(16);
    m_qr = linkButton(QStringLiteral("Войти по QR-коду с телефона"), QStringLiteral("qrcode"), this);
    m_qr->setObjectName(QStringLiteral("toQR"));
    connect(m_qr, &QPushButton::clicked, this, [switchToQR = std::move(switchToQR)] {
        if (switchToQR)
            switchToQR();
    });
    column->addWidget(m_qr, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel* hint = kitLabel(QStringLiteral("Нет аккаунта? Зарегистрируйтесь в приложении VAMO на телефоне."),
                         KitTextStyle::footnote, std::nullopt, colors.textSecondary, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    connect(m_identifier, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, &PasswordLoginForm::submit);
    connect(&auth, &AuthSession::loadingChanged, m_signIn, &PrimaryButton::setLoading);
    // Only the form that asked tells the failure; a form that went away hears nothing.
    connect(&auth, &AuthSession::loginAnswered, this, [this](bool signedIn) {
        if (!std::exchange(m_signingIn, false) || signedIn)
            return;
        m_toast->setMessage(m_auth.error().value_or(kFailed));
    });
    m_signIn->setLoading(auth.loading());
    m_toast = new Toast(this);
}

void PasswordLoginForm::keyPressEvent(QKeyEvent* event)
{
    // A line edit hands Return on after its own returnPressed: the fields decide there.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && !qobject_cast<QLineEdit*>(focusWidget())) {
        submit();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PasswordLoginForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_identifier->setFocus();
    }
}

QString PasswordLoginForm::trimmed(const QString& identifier)
{
    qsizetype start = 0;
    qsizetype end = identifier.size();
    while (start < end && isTrimmedSpace(identifier[start]))
        ++start;
    while (end > start && isTrimmedSpace(identifier[end - 1]))
        --end;
    return identifier.mid(start, end - start);
}

void PasswordLoginForm::submit()
{
    m_identifierField->setError(trimmed(m_identifier->text()).isEmpty() ? std::optional(kIdentifierEmpty) : std::nullopt);
    m_passwordField->setError(m_password->text().isEmpty() ? std::optional(kPasswordEmpty) : std::nullopt);
    if (m_identifierField->error() || m_passwordField->error())
        return;
    if (m_auth.loading())
        return;
    m_signingIn = true;
    m_auth.requestLogin(trimmed(m_identifier->text()), m_password->text());
}

// MARK: - QR panel

QRLoginPanel::QRLoginPanel(std::unique_ptr<QRLinkModel> model, std::function<void()> switchToPassword,
                           QWidget* parent, const QRCodeLibrary* codes)
    : QWidget(parent), m_model(std::move(model)), m_codes(codes ? *codes : QRCodeLibrary::shared())
{
    setObjectName(QStringLiteral("qrLoginPanel"));
    const KitColors& colors = ViewTheme::current().colors();
    // The row is as high as its contents need at its width and sits centred in the
    // panel's 300-point minimum; a layout that stretches would ignore the centring.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* rowHost = new QWidget(this);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(40);
    outer->addWidget(rowHost, 0, Qt::AlignVCenter);
    setMinimumHeight(300);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    steps->addWidget(kitLabel(QStringLiteral("Вход в VAMO на компьютере"), KitTextStyle::title2, QFont::DemiBold,
                           colors.text, this));
    steps->addSpacing(20);
    const QStringList texts{QStringLiteral("Откройте VAMO на телефоне"),
                            QStringLiteral("Нажмите «Настройки» → «Связанные устройства»"),
                            QStringLiteral("Нажмите «Привязать устройство»"),
                            QStringLiteral("Наведите телефон на этот экран, чтобы считать код")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* step = new QHBoxLayout;
        step->setSpacing(10);
        step->addWidget(kitLabel(QString::number(i + 1) + u'.', KitTextStyle::body, QFont::DemiBold, colors.textSecondary, this),
                        0, Qt::AlignTop);
        QLabel* text = kitLabel(texts[i], KitTextStyle::body, QFont::Normal, colors.text, this);
        text->setWordWrap(true);
        step->addWidget(text, 1);
        steps->addLayout(step);
        steps->addSpacing(12);
    }
    steps->addStretch(1);
    steps->addSpacing(24);
    m_password = linkButton(QStringLiteral("Войти по номеру телефона или логину"), QStringLiteral("key"), this);
    m_password->setObjectName(QStringLiteral("toPassword"));
    connect(m_password, &QPushButton::clicked, this, [switchToPassword = std::move(switchToPassword)] {
        if (switchToPassword)
            switchToPassword();
    });
    steps->addWidget(m_password, 0, Qt::AlignLeft);
    row->addLayout(steps, 1);

    m_box = new QRBox(*m_model, m_codes, this);
    auto* inside = new QVBoxLayout(m_box);
    inside->setContentsMargins(16, 16, 16, 16);
    inside->setSpacing(12);
    inside->addStretch(1);
    m_message = new QLabel(m_box);
    // A failure may carry the server's own words.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    followTextStyle(m_message, KitTextStyle::callout, QFont::Normal);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 191));
    m_message->setPalette(palette);
    inside->addWidget(m_message);
    auto* retry = new TextButton(QStringLiteral("Повторить"), TextButtonLook::secondary, m_box);
    // The box is white in the dark appearance too: the dark theme's light title vanished on it.
    retry->setInkOverride(QColor(0, 0, 0, 217));
    m_retry = retry;
    m_retry->setObjectName(QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model->start(); });
    inside->addWidget(m_retry, 0, Qt::AlignHCenter);
    inside->addStretch(1);
    row->addWidget(m_box, 0, Qt::AlignTop);

    connect(m_model.get(), &QRLinkModel::phaseChanged, this, &QRLoginPanel::refresh);
    refresh();
}

QRLoginPanel::~QRLoginPanel() = default;

// Minimising the window hides the panel spontaneously and restoring shows it again: the
// code on screen and its wait go on, only leaving the panel ends them.
void QRLoginPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->start();
}

void QRLoginPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->cancel();
}

void QRLoginPanel::refresh()
{
    const bool failed = m_model->phase().kind == QRLinkModel::Phase::Kind::failed;
    // A code that cannot be drawn here says why in its place.
    const QString cannotDraw =
        m_model->phase().kind == QRLinkModel::Phase::Kind::showing ? m_codes.error() : QString();
    m_message->setText(failed ? m_model->phase().text : cannotDraw);
    m_message->setVisible(failed || !cannotDraw.isEmpty());
    m_retry->setVisible(failed);
    m_box->setAccessibleName(m_model->phase().kind == QRLinkModel::Phase::Kind::showing
                                 ? QStringLiteral("QR-код для входа")
                                 : QString());
    m_box->update();
}

// MARK: - Login view

LoginView::LoginView(AuthSession& auth, QRLinkModel::Make makeLink, ServerSettingsPort* settings, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_makeLink(std::move(makeLink))
{
    setObjectName(QStringLiteral("loginView"));
    auto* background = new HeritageBackground(0.11, false, this);
    if (settings) {
        // The picture follows the store's address from now on.
        background->setImageURL(settings->heritageImageURL());
        connect(settings, &ServerSettingsPort::heritageImageURLChanged, background,
                [background, settings] { background->setImageURL(settings->heritageImageURL()); });
    }
    m_background = background;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(m_scroll);
    // The backdrop fills the view behind the scrolling card.
    m_background->lower();
    auto* page = new CardPage;
    m_page = page;
    page->setAutoFillBackground(false);
    // At least 560 high with the card's margins; a taller card makes it taller.
    page->setMinimumHeight(560);
    auto* centre = new QVBoxLayout(page);
    centre->setContentsMargins(40, 40, 40, 40);
    m_card = new LoginCard(page);
    m_card->setObjectName(QStringLiteral("loginCard"));
    page->setCard(m_card);
    auto* cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(32, 32, 32, 32);
    cardColumn->setSpacing(0);
    centre->addWidget(m_card, 0, Qt::AlignCenter);
    m_scroll->setWidget(page);
    // The scroll area fills what it is given; the view's own background shows through.
    page->setAutoFillBackground(false);

    // The banner of a deleted account.
    const KitColors& colors = ViewTheme::current().colors();
    m_banner = new QWidget(m_card);
    m_banner->setObjectName(QStringLiteral("accountDeletedBanner"));
    m_banner->setAutoFillBackground(false);
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(10);
    // Its line gives it no font: body text's size, as its text's.
    auto* check = SymbolMark::atBodySize(QStringLiteral("checkmark.circle.fill"), colors.onPrimary, 18, m_banner);
    bannerRow->addWidget(check);
    bannerRow->addWidget(kitLabel(LegalTexts::accountDeleted, KitTextStyle::body, QFont::DemiBold, colors.onPrimary, m_banner));
    bannerRow->addStretch(1);
    // Nor does the close symbol: body text's size, growing with the text.
    auto* close = new IconButton(QStringLiteral("xmark"), QStringLiteral("Закрыть"),
                                 KitFonts::baseSize(KitTextStyle::body), std::nullopt,
                                 [this] { m_auth.dismissEndNotice(); }, m_banner);
    close->setFollowsTextScale(true);
    close->setObjectName(QStringLiteral("closeBanner"));
    bannerRow->addWidget(close);
    // The ground and the close symbol in the colours of the theme in force, a new theme's too.
    auto tint = [banner = m_banner, close, check] {
        const KitColors& now = ViewTheme::current().colors();
        check->setColor(now.onPrimary);
        close->setSymbolColor(now.onPrimary);
        banner->setStyleSheet(QStringLiteral("#accountDeletedBanner { background: %1; border-radius: 10px; } QLabel, QPushButton { color: %2; border: none; }")
                                  .arg(now.primary.name(), now.onPrimary.name()));
    };
    tint();
    connect(&ViewTheme::current(), &ViewTheme::changed, m_banner, tint);
    m_banner->setAttribute(Qt::WA_StyledBackground);
    cardColumn->addWidget(m_banner);
    cardColumn->addSpacing(20);
    connect(&auth, &AuthSession::endNoticeChanged, this, &LoginView::refreshBanner);
    refreshBanner();

    m_mode = Mode::qr; // so that the first setMode builds the form
    setMode(Mode::password);
}

void LoginView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
}

void LoginView::refreshBanner()
{
    const bool deleted = m_auth.endNotice() == SessionEnd::deleted;
    m_banner->setVisible(deleted);
    if (auto* spacing = m_card->layout()->itemAt(1))
        if (spacing->spacerItem())
            spacing->spacerItem()->changeSize(0, deleted ? 20 : 0);
    m_card->layout()->invalidate();
}

void LoginView::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The child of the other mode goes with everything typed or shown in it.
    delete m_passwordForm;
    delete m_qrPanel;
    if (mode == Mode::password) {
        m_passwordForm = new PasswordLoginForm(m_auth, [this] { QMetaObject::invokeMethod(this, [this] { setMode(Mode::qr); }, Qt::QueuedConnection); }, m_card);
        m_card->layout()->addWidget(m_passwordForm);
        m_card->setMaximumWidth(440);
        m_passwordForm->show();
    } else {
        m_qrPanel = new QRLoginPanel(m_makeLink(), [this] { QMetaObject::invokeMethod(this, [this] { setMode(Mode::password); }, Qt::QueuedConnection); }, m_card);
        m_card->layout()->addWidget(m_qrPanel);
        m_card->setMaximumWidth(760);
        m_qrPanel->show();
    }
}

void LoginView::setCardShadowShown(bool shown)
{
    static_cast<CardPage*>(m_page)->setShadowShown(shown);
}

int LoginView::cardShadowsMade() const
{
    return static_cast<CardPage*>(m_page)->shadowsMade();
}

void LoginView::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
}

} // namespace qelt
