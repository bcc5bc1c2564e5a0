/*
 * Asks for one text in a dialog, with a single-line field or a multi-line editor, and reports the
 * answer to one callback. Edits go through textChanged, which cuts the field, toggles the editor's
 * hint and updates the counter. The action button and Ctrl+Return in the editor lead to confirm,
 * while Cancel, Escape and closing the window lead to reject; both go through tell, which hands
 * over the trimmed text or nullopt. After a confirm the sheet stays open until the callback closes
 * it; a cancel closes it here.
 */
#include "SectionKit/SectionTextSheet.h"

#include "SectionKit/SectionStates.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// Counts graphemes, not UTF-16 units: "e" followed by a combining accent is 1 here but 2 by
// QString::size(). The finder starts at 0 and gives the end of each grapheme, so "ab" yields 1, 2,
// then -1, and an empty text counts 0.
int SectionTextSheet::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Cuts on a grapheme boundary, so a surrogate pair or a combining mark is never split. For "abc"
// and limit 2, `at` goes to 1, then 2, and left(2) gives "ab". A text with fewer graphemes than
// the limit comes back whole; a limit of 0 gives an empty string.
QString SectionTextSheet::firstCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        at = next;
        ++count;
    }
    return text.left(at);
}

SectionTextSheet::SectionTextSheet(const QString& title, const QString& placeholder, const QString& actionTitle,
                                   bool multiline, std::optional<int> maxLength, Done onDone, QWidget* parent)
    : QDialog(parent)
    , m_maxLength(maxLength)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("sectionTextSheet"));
    setWindowTitle(title);
    setFixedWidth(500);
    fillWithBackground(*this);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(kitLabel(title, KitTextStyle::title3, QFont::DemiBold, colors.text, this));
    // Reads the theme when called, not when created, so the same lambda serves later theme
    // changes.
    const auto inputStyle = [multiline] {
        const KitColors& now = ViewTheme::current().colors();
        return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: %3;")
            .arg(now.surface.name(QColor::HexArgb), now.inputBorder.name(QColor::HexArgb),
                 multiline ? QStringLiteral("6px") : QStringLiteral("0 10px"));
    };
    if (multiline) {
        m_editor = new QPlainTextEdit(this);
        m_editor->setFixedHeight(170);
        m_editor->setAccessibleName(placeholder);
        column->addWidget(m_editor);
        // The hint over the empty editor lets clicks through to it.
        m_placeholder = kitLabel(placeholder, KitTextStyle::body, std::nullopt, colors.textSecondary, m_editor);
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The editor already carries the placeholder as its name.
        setAccessibleHidden(m_placeholder);
        m_placeholder->move(11, 6);
        connect(m_editor, &QPlainTextEdit::textChanged, this, &SectionTextSheet::textChanged);
        // The editor would take Return itself before the dialog's keyPressEvent saw it, so
        // Ctrl+Return has to be caught by a filter.
        m_editor->installEventFilter(this);
    } else {
        m_field = new QLineEdit(this);
        m_field->setFixedHeight(34);
        m_field->setPlaceholderText(placeholder);
        m_field->setAccessibleName(placeholder);
        column->addWidget(m_field);
        connect(m_field, &QLineEdit::textChanged, this, &SectionTextSheet::textChanged);
    }
    // The input's ground, outline and body text are those of the theme in force (its text
    // scale too), the new theme's as well.
    auto restyleInput = [this, inputStyle] {
        const QFont body = ViewTheme::current().styleFont(KitTextStyle::body);
        if (m_editor) {
            m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(inputStyle()));
            m_editor->setFont(body);
        }
        if (m_field) {
            m_field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(inputStyle()));
            m_field->setFont(body);
        }
        if (m_placeholder)
            m_placeholder->setFont(body);
    };
    restyleInput();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyleInput);
    // m_counter exists only when there is a limit; textChanged relies on that when it dereferences
    // m_maxLength.
    if (maxLength) {
        m_counter = kitLabel(QString(), KitTextStyle::footnote, std::nullopt, colors.textSecondary, this);
        m_counter->setAlignment(Qt::AlignRight);
        setAccessibleHidden(m_counter);
        column->addWidget(m_counter);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new TextButton(SectionTexts::cancel, TextButtonLook::secondary, this);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Return over from the action button.
    cancel->setAutoDefault(false);
    m_action = new TextButton(actionTitle, TextButtonLook::primary, this);
    // Return in the field reaches the default button; the editor keeps Return for its lines.
    m_action->setDefault(!multiline);
    m_action->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_action);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &SectionTextSheet::reject);
    connect(m_action, &QPushButton::clicked, this, &SectionTextSheet::confirm);
    // Sets the first state of the hint and the counter, "0/200" for a limit of 200, so both must
    // exist by now.
    textChanged();
}

// The constructor makes exactly one of the two inputs, so without the field there is an editor.
QString SectionTextSheet::text() const { return m_field ? m_field->text() : m_editor->toPlainText(); }

void SectionTextSheet::textChanged()
{
    QString current = text();
    // Only the single-line field is cut at its limit; the editor's counter may pass it.
    if (m_field && m_maxLength && characterCount(current) > *m_maxLength) {
        current = firstCharacters(current, *m_maxLength);
        // Without the blocker, setText would emit textChanged and enter this method again. With
        // limit 5, pasting "abcdefg" leaves "abcde" and the counter at "5/5"; the same text in the
        // editor stays and shows "7/5".
        const QSignalBlocker quiet(m_field);
        m_field->setText(current);
    }
    if (m_placeholder)
        m_placeholder->setVisible(current.isEmpty());
    if (m_counter)
        m_counter->setText(QStringLiteral("%1/%2").arg(characterCount(current)).arg(*m_maxLength));
}

// A text of spaces alone arrives as an empty string, which the callback can tell from the nullopt
// of a cancel.
void SectionTextSheet::confirm()
{
    tell(text().trimmed());
}

void SectionTextSheet::reject()
{
    // A cancel closes the sheet also when the presenter does not, so that it never holds
    // the window or the program's quit.
    QPointer<SectionTextSheet> self(this);
    tell(std::nullopt);
    // The callback may already have deleted the sheet, which nulls `self`, or closed it, which
    // makes it invisible; in both cases there is nothing left to close.
    if (self && isVisible())
        QDialog::reject();
}

void SectionTextSheet::tell(std::optional<QString> text)
{
    // The presenter's close from inside the callback comes back here as a cancel: not told.
    if (m_telling || !m_onDone)
        return;
    QPointer<SectionTextSheet> self(this);
    // The flag is cleared afterwards so that a sheet left open can report again, but only if it
    // still exists: writing the member of a deleted sheet would be undefined behaviour.
    m_telling = true;
    m_onDone(std::move(text));
    if (self)
        m_telling = false;
}

void SectionTextSheet::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Covers Ctrl+Return when the focus is outside the editor, for example on a button.
    if (enter && m_editor && event->modifiers().testFlag(Qt::ControlModifier)) {
        confirm();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Plain Return ends up here, and QDialog clicks the default button, which only the single-line
    // form has.
    QDialog::keyPressEvent(event);
}

bool SectionTextSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return adds a line in the editor; Ctrl+Return confirms.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            confirm();
            // Consuming the event keeps the editor and then keyPressEvent from handling the same
            // key, so confirm runs once. No member is touched after confirm, since the callback
            // may have deleted the sheet.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SectionTextSheet::showEvent(QShowEvent* event)
{
    // The input takes the focus at each show, so typing can start without a click.
    QDialog::showEvent(event);
    if (m_field)
        m_field->setFocus();
    else
        m_editor->setFocus();
}

} // namespace qelt
