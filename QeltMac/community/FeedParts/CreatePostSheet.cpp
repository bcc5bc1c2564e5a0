/*
 * Shows a modal form for a new post and keeps it in step with a PostComposer, which holds the
 * text, the chosen audience and the saving state. Edits and pill clicks go into the composer; its
 * changed signal comes back through follow, which sets the text, button, spinner and pills from
 * it. The sheet itself remembers only which pills it last showed, to avoid rebuilding them on each
 * keystroke. The composer's published signal closes the dialog, and failed raises a toast over it.
 */
#include "FeedParts/CreatePostSheet.h"

#include "Feed/FeedTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SocialPill.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

CreatePostSheet::CreatePostSheet(std::shared_ptr<PostComposer> composer, std::optional<FeedFamily> presetFamily,
                                 QWidget* parent)
    : QDialog(parent), m_composer(std::move(composer)), m_preset(std::move(presetFamily))
{
    setWindowTitle(FeedTexts::newPost);
    setFixedSize(kWidth, kHeight);
    setWindowModality(Qt::WindowModal);
    const KitColors& colors = ViewTheme::current().colors();
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(kitLabel(FeedTexts::newPost, KitTextStyle::title3, QFont::DemiBold, colors.text, this));
    titleRow->addStretch(1);
    m_cancel = new TextButton(FeedTexts::cancel, TextButtonLook::secondary, this);
    // QDialog makes its push buttons auto-default, so Return pressed outside the text could click
    // one; both buttons opt out.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_cancel);
    m_publish = new TextButton(FeedTexts::publish, TextButtonLook::primary, this);
    m_publish->setAutoDefault(false);
    m_publish->setToolTip(FeedTexts::publish + QStringLiteral(" (Ctrl+↩)"));
    m_spinner = new KitSpinner(13, m_publish);
    m_spinner->hide();
    connect(m_publish, &QPushButton::clicked, this, &CreatePostSheet::publish);
    titleRow->addWidget(m_publish);
    column->addLayout(titleRow);

    auto* pills = new QScrollArea(this);
    pills->setFrameShape(QFrame::NoFrame);
    pills->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pills->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pills->setWidgetResizable(true);
    pills->setFixedHeight(SocialPill::kHeight + 4);
    // Made without a parent: setWidget below hands the row to the scroll area, which then owns it.
    m_pillRow = new QWidget;
    m_pillLayout = new QHBoxLayout(m_pillRow);
    m_pillLayout->setContentsMargins(0, 0, 0, 0);
    m_pillLayout->setSpacing(6);
    pills->setWidget(m_pillRow);
    column->addWidget(pills);

    m_editor = new QPlainTextEdit(this);
    m_editor->setPlaceholderText(FeedTexts::postHint);
    // Qt does not read a multi-line field's hint as its name.
    m_editor->setAccessibleName(FeedTexts::postHint);
    m_editor->setMinimumHeight(220);
    // With the border and the document's margin, the text (and its hint) starts 8 from the
    // top and 13 from the side.
    followTextStyle(m_editor, KitTextStyle::body);
    // In the theme in force, that of a theme switched while the sheet is open too.
    const auto restyle = [this] {
        const KitColors& now = ViewTheme::current().colors();
        m_spinner->setColor(now.onPrimary);
        // Border, padding and the document's own margin of 4 add up to 1 + 3 + 4 = 8 at the top
        // and 1 + 8 + 4 = 13 at the side. HexArgb keeps a colour's alpha: a half-clear black is
        // written #80000000.
        m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                               "border-radius: 12px; padding: 3px 8px; }")
                                    .arg(now.surface.name(QColor::HexArgb), now.inputBorder.name(QColor::HexArgb)));
        // The text's colours by the palette: a style sheet's colour would draw the hint at half of it.
        // After the sheet: polished again, the field takes back the palette it had before.
        QPalette inks = m_editor->palette();
        inks.setColor(QPalette::Text, now.text);
        inks.setColor(QPalette::PlaceholderText, now.textSecondary);
        m_editor->setPalette(inks);
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // follow may have just put the composer's own text here; passing it back would start
        // another round of changed and follow.
        if (m_editor->toPlainText() != m_composer->text())
            m_composer->setText(m_editor->toPlainText());
    });
    column->addWidget(m_editor, 1);

    // Return and the keypad's Enter are different keys to Qt, so each gets a shortcut.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // A disabled button does not stop a shortcut, and publish makes no check of its own,
            // so the test stands here.
            if (m_composer->canSubmit())
                publish();
        });
    }
    m_toast = new Toast(this);
    connect(m_composer.get(), &PostComposer::changed, this, &CreatePostSheet::follow);
    connect(m_composer.get(), &PostComposer::published, this, &QDialog::accept);
    connect(m_composer.get(), &PostComposer::failed, this, [this](const QString& message) {
        m_toast->setMessage(message);
        m_toast->raise();
    });
    // No signal has come yet: this first pass takes over any text the composer already holds and
    // builds the first pills. It needs every widget above to exist.
    follow();
}

CreatePostSheet::~CreatePostSheet() = default;

void CreatePostSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_editor->setFocus();
    // A show event comes again when the window is restored or shown anew; the families are asked
    // for on the first one only, the focus is set each time.
    if (m_loaded)
        return;
    m_loaded = true;
    m_composer->loadFamilies();
}

void CreatePostSheet::publish()
{
    m_composer->publish();
}

void CreatePostSheet::follow()
{
    // Only a real difference is written: setPlainText moves the cursor to the start and drops the
    // undo history, which would spoil typing.
    if (m_editor->toPlainText() != m_composer->text())
        m_editor->setPlainText(m_composer->text());
    const bool saving = m_composer->isSaving();
    m_publish->setEnabled(m_composer->canSubmit());
    m_publish->setText(saving ? QString() : FeedTexts::publish);
    m_spinner->setVisible(saving);
    // Centred by hand, as the spinner is a plain child of the button: a button 100 wide and a
    // spinner 14 wide give x = (100 - 14) / 2 = 43.
    if (saving)
        m_spinner->move((m_publish->width() - m_spinner->width()) / 2, (m_publish->height() - m_spinner->height()) / 2);
    const std::vector<FeedFamily>& loaded = m_composer->families();
    std::vector<FeedFamily> shown = loaded;
    // Until families arrive the preset stands in for them: public and A at first, then public, A
    // and B once A and B are loaded. It adds a pill only; which one is selected comes from the
    // composer.
    if (shown.empty() && m_preset)
        shown.push_back(*m_preset);
    // The last test matters on the first pass: with no families and no chosen one, the first two
    // find nothing changed and the public pill would not be built.
    if (shown != m_shownFamilies || m_composer->familyId() != m_shownFamilyId || m_pills.empty()) {
        m_shownFamilies = std::move(shown);
        m_shownFamilyId = m_composer->familyId();
        rebuildPills();
    }
}

void CreatePostSheet::rebuildPills()
{
    for (SocialPill* pill : m_pills)
        delete pill;
    m_pills.clear();
    // Deleting a pill takes its item out of the layout, so what is left is the stretch. takeAt
    // gives the item to the caller, who must delete it.
    while (QLayoutItem* item = m_pillLayout->takeAt(0))
        delete item;
    auto add = [&](const QString& title, std::optional<QString> id) {
        auto* pill = new SocialPill(title, m_pillRow);
        pill->setSelected(m_composer->familyId() == id);
        connect(pill, &QAbstractButton::clicked, this, [this, id] { m_composer->setFamilyId(id); });
        m_pillLayout->addWidget(pill);
        m_pills.push_back(pill);
    };
    // The public audience is an empty id, so its pill is the selected one while the composer has
    // no family.
    add(FeedTexts::publicAudience, std::nullopt);
    for (const FeedFamily& family : m_shownFamilies)
        add(family.name, family.id);
    m_pillLayout->addStretch(1);
}

} // namespace qelt
