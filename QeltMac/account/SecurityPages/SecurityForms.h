#pragma once
// The small sheets of the account's security: a new login, and the current and new
// password. They only collect the input and hand it over (none when cancelled); the
// caller closes them first and then carries out the change. And what the two security
// pages share beside them.

#include "ViewKit/ViewTheme.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class SecurityPort;
class Toast;

// The settings page's sheet for a new login: `onSave` gets the text exactly as typed (the
// button, or Return in the field), `onCancel` Escape and "Отмена".
class ChangeLoginSheet : public QDialog {
    Q_OBJECT
public:
    ChangeLoginSheet(QString login, std::function<void(QString)> onSave, std::function<void()> onCancel,
                     QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }

    void reject() override;

private:
    void finish(std::optional<QString> login);

    QLineEdit* m_field;
    QPushButton* m_save;
    std::function<void(QString)> m_onSave;
    std::function<void()> m_onCancel;
    bool m_finished = false;
};

class ChangePasswordForm final : public QDialog {
    Q_OBJECT
public:
    using Pair = std::pair<QString, QString>; // current, new
    // `done` gets the pair as typed, or none when cancelled.
    explicit ChangePasswordForm(std::function<void(std::optional<Pair>)> done, QWidget* parent = nullptr);
    QLineEdit* currentField() const { return m_current; }
    QLineEdit* newField() const { return m_new; }
    QPushButton* confirmButton() const { return m_confirm; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<Pair> pair);

    QLineEdit* m_current;
    QLineEdit* m_new;
    QPushButton* m_confirm;
    std::function<void(std::optional<Pair>)> m_done;
    bool m_finished = false;
};

// The security pages' question before a sign-out: "Отмена" first and the default, the
// destructive action named by `yes`; `confirmed` runs only for it.
struct SecurityConfirmation {
    static QMessageBox* ask(QWidget* over, const QString& title, const QString& message, const QString& yes,
                            std::function<void()> confirmed);
};

// What both security pages offer alike: the new login and password sheets and the
// question before signing out everywhere, each starting its change on the port, whose
// answer the page tells (SecurityPageFrame::follow).
struct SecurityActions {
    static QDialog* changeLogin(QWidget* over, std::shared_ptr<SecurityPort> security);
    static QDialog* changePassword(QWidget* over, std::shared_ptr<SecurityPort> security);
    static QMessageBox* signOutEverywhere(QWidget* over, const QString& title, const QString& message,
                                          std::shared_ptr<SecurityPort> security);
};

// What the two security pages draw alike: a plain label in a text style and colour, the
// danger red readable on a card, the «Выйти везде» button of a list's header, and the
// emptying of a list before it is filled again.
struct SecurityPageParts {
    static QLabel* label(const QString& text, KitTextStyle style, QColor color, QWidget* parent,
                         std::optional<QFont::Weight> weight = std::nullopt);
    // The same on one line, cut with «…» where the row is narrower: a user agent names a
    // device at any length.
    static QLabel* oneLine(const QString& text, KitTextStyle style, QColor color, QWidget* parent,
                           std::optional<QFont::Weight> weight = std::nullopt);
    static QColor readableDanger();
    // Flat. `color` gives the title's colour in the theme in force (the danger made readable on the
    // card when absent); it is asked again on a switch of theme.
    static QPushButton* everywhereButton(QWidget* parent, std::function<QColor()> color = {});
    static void clear(QVBoxLayout* rows);
};

// What both security pages hold alike: the notice, and the one question and the one
// sheet open over the page at a time, which end with it. The page makes its notice last,
// over what it shows.
class SecurityPageFrame : public QWidget {
    Q_OBJECT
public:
    ~SecurityPageFrame() override;

    // Tests and screenshots.
    Toast* toast() const { return m_toast; }
    QMessageBox* dialog() const { return m_dialog; }
    QDialog* sheet() const { return m_sheet; }

protected:
    using QWidget::QWidget;
    void say(const QString& text);
    // Tells every answer of the port's actions.
    void follow(SecurityPort& security);

    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_dialog;
    QPointer<QDialog> m_sheet;
};

} // namespace qelt
