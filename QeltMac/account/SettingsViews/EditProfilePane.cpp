/*
 * Lets the user edit the profile in a scrolling form: the names, the gender, the birth date and
 * the bio. The store's form is the one source of truth: an edit copies it, changes one field and
 * sets it back, and formChanged leads to refresh(), which brings the widgets in line. The birth
 * date goes through a popup calendar, whose choice reaches the form when it is confirmed. Saving
 * is a request to the store; the answer comes back through saveAnswered(), which shows a toast
 * and, after a success and a delay, calls the owner's callback and lets the store finish.
 */
#include "SettingsViews/EditProfilePane.h"

#include "Account/ProfileEditPort.h"
#include "Account/ProfileForm.h"
#include "Account/ProfileTexts.h"
#include "Dates/HumanDate.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SocialPill.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// No date gives a dash. Day and month are padded to two digits, so 5 March starts with "05.03.",
// and the year follows as HumanDate writes it.
QString birthDayText(const std::optional<BirthDay>& day)
{
    if (!day)
        return QStringLiteral("—");
    return QStringLiteral("%1.%2.").arg(day->day, 2, 10, QChar(u'0')).arg(day->month, 2, 10, QChar(u'0'))
           + HumanDate::zeroPadded(day->year);
}

namespace {

// The birth date's button: the gift, the date, and the calendar at the far end.
class DateButton final : public QAbstractButton {
public:
    explicit DateButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(260, 34);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(ProfileTexts::birthDate);
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitColors& colors = ViewTheme::current().colors();
        p.setPen(QPen(hasFocus() ? colors.primary : colors.inputBorder, 1));
        p.setBrush(colors.surface);
        // Half a pixel in on each side, so the 1 wide outline covers whole pixels and is not cut
        // off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const double icon = EditProfilePane::dateSymbolSide();
        const double top = (height() - icon) / 2;
        KitIcons::paint(p, QStringLiteral("gift"), QRectF(10, top, icon, icon), colors.textSecondary);
        KitIcons::paint(p, QStringLiteral("calendar"), QRectF(width() - 10 - icon, top, icon, icon), colors.textSecondary);
        p.setFont(ViewTheme::current().styleFont(KitTextStyle::body));
        p.setPen(colors.text);
        // The text keeps clear of both icons by the same amount: with an icon of 20 it starts at
        // 38 and is 260 - 2 * 38 = 184 wide.
        p.drawText(QRectF(10 + icon + 8, 0, width() - 2 * (10 + icon + 8), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QLineEdit* lineEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

} // namespace

// Worked out at each call from the body size and the text scale, so the icons grow with the date
// beside them; the repaint on a theme change picks up the new side.
double EditProfilePane::dateSymbolSide()
{
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

EditProfilePane::EditProfilePane(std::shared_ptr<ProfileEditPort> store, std::function<void()> saved, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("editProfilePane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = plainScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    const auto title = [this, content](const QString& text) {
        auto* label = new QLabel(text, content);
        m_titles.push_back(label);
        return label;
    };

    m_lastName = lineEdit(content);
    m_lastNameField = new FormField(ProfileTexts::lastName, std::nullopt, m_lastName, content);
    column->addWidget(m_lastNameField);
    m_firstName = lineEdit(content);
    m_firstNameField = new FormField(ProfileTexts::firstName, std::nullopt, m_firstName, content);
    column->addWidget(m_firstNameField);
    m_secondName = lineEdit(content);
    auto* second = new QVBoxLayout;
    second->setSpacing(4);
    second->addWidget(new FormField(ProfileTexts::secondName, std::nullopt, m_secondName, content));
    // This must stay the first label made through title(): restyle() knows the helper by its place
    // at the front of m_titles and gives it the footnote style, the others the subheadline one.
    QLabel* helper = title(ProfileTexts::secondNameHelper);
    helper->setWordWrap(true);
    second->addWidget(helper);
    column->addLayout(second);
    m_middleName = lineEdit(content);
    column->addWidget(new FormField(ProfileTexts::middleName, std::nullopt, m_middleName, content));

    auto* gender = new QVBoxLayout;
    gender->setSpacing(6);
    gender->addWidget(title(ProfileTexts::gender));
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (const auto& [value, text] : ProfileTexts::genderOptions) {
        auto* pill = new SocialPill(text, content);
        const QString stored = value;
        connect(pill, &QAbstractButton::clicked, this, [this, stored] {
            ProfileForm form = m_store->form();
            form.gender = stored;
            m_store->setForm(form);
        });
        pills->addWidget(pill);
        // Kept in the order of genderOptions; refresh() matches pills to options by index.
        m_pills.push_back(pill);
    }
    pills->addStretch(1);
    gender->addLayout(pills);
    column->addLayout(gender);

    auto* date = new QVBoxLayout;
    date->setSpacing(6);
    date->addWidget(title(ProfileTexts::birthDate));
    m_dateButton = new DateButton(content);
    connect(m_dateButton, &QAbstractButton::clicked, this, &EditProfilePane::openDate);
    date->addWidget(m_dateButton);
    column->addLayout(date);

    auto* bio = new QVBoxLayout;
    bio->setSpacing(6);
    bio->addWidget(title(ProfileTexts::bio));
    m_bio = new QPlainTextEdit(content);
    m_bio->setAccessibleName(ProfileTexts::bio);
    m_bio->setMinimumHeight(90);
    // Tab leaves the text for "Сохранить", as in the other fields; a tab in it says nothing.
    m_bio->setTabChangesFocus(true);
    m_bio->setObjectName(QStringLiteral("bioEditor"));
    bio->addWidget(m_bio);
    column->addLayout(bio);

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    m_save = new PrimaryButton(ProfileTexts::save, false, [this] { save(); }, content);
    m_save->setFixedWidth(200);
    m_save->setToolTip(ProfileTexts::save + QStringLiteral(" (Ctrl+S)"));
    saveRow->addWidget(m_save);
    column->addSpacing(6);
    column->addLayout(saveRow);
    column->addStretch(1);
    scroll->setWidget(content);
    m_toast = new Toast(this);

    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut does not pass through the button, so it checks for a save in progress itself.
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (!m_store->isSaving())
            save();
    });

    // Every keystroke writes the store's form.
    const auto bind = [this](QLineEdit* edit, QString ProfileForm::*member) {
        // textEdited, unlike textChanged, stays silent when refresh() calls setText(), so the
        // store's own value is not written back.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            ProfileForm form = m_store->form();
            form.*member = text;
            m_store->setForm(form);
        });
    };
    bind(m_lastName, &ProfileForm::lastName);
    bind(m_firstName, &ProfileForm::firstName);
    bind(m_secondName, &ProfileForm::secondName);
    bind(m_middleName, &ProfileForm::middleName);
    // This editor has no signal for user edits alone: textChanged also fires when refresh() sets
    // the text. The comparison ends that case before it reaches setForm().
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        if (m_bio->toPlainText() == m_store->form().bio)
            return;
        ProfileForm form = m_store->form();
        form.bio = m_bio->toPlainText();
        m_store->setForm(form);
    });
    connect(m_store.get(), &ProfileEditPort::formChanged, this, &EditProfilePane::refresh);
    connect(m_store.get(), &ProfileEditPort::showErrorsChanged, this, &EditProfilePane::refresh);
    connect(m_store.get(), &ProfileEditPort::isSavingChanged, this, &EditProfilePane::refresh);
    connect(m_store.get(), &ProfileEditPort::saveAnswered, this, &EditProfilePane::saveAnswered);

    const auto restyle = [this] {
        const ViewTheme& theme = ViewTheme::current();
        for (QLabel* label : m_titles) {
            followTextStyle(label, label == m_titles.front() ? KitTextStyle::footnote : KitTextStyle::subheadline);
            setTextColor(label, theme.colors().textSecondary);
        }
        followTextStyle(m_bio, KitTextStyle::body);
        // The selector names this editor, so the rule does not reach its child widgets, such as
        // the scroll bars. HexArgb keeps the alpha of the background and border colours.
        m_bio->setStyleSheet(QStringLiteral("QPlainTextEdit#bioEditor { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: 8px; padding: 6px; }")
                                 .arg(theme.colors().surface.name(QColor::HexArgb), theme.colors().text.name(),
                                      theme.colors().inputBorder.name(QColor::HexArgb)));
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    refresh();
}

EditProfilePane::~EditProfilePane()
{
    // The popup is a child of the pane, but it goes here, while the pane's members still exist.
    // Deleting null does nothing.
    delete m_popover;
}

void EditProfilePane::refresh()
{
    const ProfileForm& form = m_store->form();
    // A text is set only when it differs, because setText() moves the cursor to the end. After a
    // keystroke in the middle of a name the store already holds the same text, so the field is
    // left alone and the cursor stays.
    for (const auto& [edit, text] : {std::pair{m_lastName, &form.lastName}, std::pair{m_firstName, &form.firstName},
                                     std::pair{m_secondName, &form.secondName}, std::pair{m_middleName, &form.middleName}})
        if (edit->text() != *text)
            edit->setText(*text);
    // The same rule, with more at stake: setPlainText() also clears the undo history.
    if (m_bio->toPlainText() != form.bio)
        m_bio->setPlainText(form.bio);
    for (std::size_t i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setSelected(form.gender == ProfileTexts::genderOptions[i].first);
    m_dateButton->setText(birthDayText(form.birthDay));
    m_dateButton->update();
    m_lastNameField->setError(m_store->error(ProfileForm::Field::lastName));
    m_firstNameField->setError(m_store->error(ProfileForm::Field::firstName));
    m_save->setLoading(m_store->isSaving());
}

void EditProfilePane::openDate()
{
    if (m_popover)
        return;
    // The default day just tells the calendar where to open; the form gets no date until one is
    // confirmed.
    const BirthDay day = m_store->form().birthDay.value_or(ProfileForm::defaultPickerDay);
    // A Qt::Popup closes on a click outside it, which leaves the form as it was, and
    // WA_DeleteOnClose then frees it with its calendar.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("birthDatePopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // Days only: the day picked is the day stored, in any time zone.
    auto* calendar = new QCalendarWidget(popover);
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const BirthDay first = ProfileForm::firstBirthDay;
    calendar->setMinimumDate(QDate(first.year, first.month, first.day));
    calendar->setMaximumDate(QDate::currentDate());
    const QDate shown(day.year, day.month, day.day);
    // A stored date that does not exist, such as 31 February, would be an invalid QDate; today is
    // selected instead.
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, popover);
    auto* done = new TextButton(QStringLiteral("Готово"), TextButtonLook::primary, popover);
    done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, popover, &QWidget::close);
    connect(done, &QPushButton::clicked, this, &EditProfilePane::confirmDate);
    connect(calendar, &QCalendarWidget::activated, this, &EditProfilePane::confirmDate);
    // A default button answers Enter just in a QDialog; this popup is a QFrame, so the key needs
    // its own shortcut.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), popover);
    connect(enter, &QShortcut::activated, this, &EditProfilePane::confirmDate);
    m_popover = popover;
    m_calendar = calendar;
    // The size must be settled before the move, which uses the width: with a button of 260 and a
    // popup of 300 the left edge goes to (260 - 300) / 2 = -20 from the button's.
    popover->adjustSize();
    // Below the button and centred on it, where a popover's arrow points.
    popover->move(m_dateButton->mapToGlobal(QPoint((m_dateButton->width() - popover->width()) / 2,
                                                   m_dateButton->height())));
    popover->show();
}

// Reached from the done button, the calendar and the Return key. The day is read before the popup
// closes, as closing deletes the calendar; setForm() brings the new date to the button through
// formChanged.
void EditProfilePane::confirmDate()
{
    if (!m_calendar)
        return;
    const QDate picked = m_calendar->selectedDate();
    if (picked.isValid()) {
        ProfileForm form = m_store->form();
        form.birthDay = BirthDay{picked.year(), picked.month(), picked.day()};
        m_store->setForm(form);
    }
    if (m_popover)
        m_popover->close();
}

void EditProfilePane::save()
{
    m_store->requestSave();
}

void EditProfilePane::saveAnswered(const ProfileSaveResult& result)
{
    // A failure shows its message and stops here: the owner's callback is not called and the form
    // is not touched.
    if (const auto* failed = std::get_if<ProfileSaveResult::Failed>(&result.value)) {
        m_toast->setMessage(failed->message);
        return;
    }
    const auto* done = std::get_if<ProfileSaveResult::Saved>(&result.value);
    if (!done)
        return;
    m_toast->setMessage(done->message);
    // The delay leaves time to read the toast. With the pane as context the timer's call is
    // dropped if the pane is destroyed meanwhile.
    QTimer::singleShot(savedDelay, this, [this] {
        // `saved` may take the pane away; nothing of it is touched then.
        const QPointer<EditProfilePane> self(this);
        // Held on the stack, so the store lives through the callback even if the pane goes and
        // drops its own share.
        const std::shared_ptr<ProfileEditPort> store = m_store;
        if (m_saved)
            m_saved();
        // Still shown after its `saved`: the form is usable again instead of busy for good.
        if (self)
            store->finishSave();
    });
}

} // namespace qelt
