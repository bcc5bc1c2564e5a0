#pragma once
// The own personal data: names, gender, birth date and the text about oneself, edited in the
// editor store's form and saved with the button or Ctrl+S; the outcome in a toast, and after
// a save the page goes. The store checks and sends; the pane lays out and binds. Main thread.

#include "Account/BirthDay.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>



class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class FormField;
class PrimaryButton;
class ProfileEditPort;
struct ProfileSaveResult;
class SocialPill;
class Toast;

// "07.03.1985", or "—" without a day.
QString birthDayText(const std::optional<BirthDay>& day);

class EditProfilePane final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds savedDelay{700};
    // The side of the date button's gift and calendar, set in the date's body text: it grows
    // with the text scale.
    static double dateSymbolSide();

    // `saved` takes the page off its stack; it runs only while the pane is still there.
    EditProfilePane(std::shared_ptr<ProfileEditPort> store, std::function<void()> saved, QWidget* parent = nullptr);
    ~EditProfilePane() override;

    ProfileEditPort& store() const { return *m_store; }
    QLineEdit* lastName() const { return m_lastName; }
    QLineEdit* firstName() const { return m_firstName; }
    QLineEdit* secondName() const { return m_secondName; }
    QLineEdit* middleName() const { return m_middleName; }
    FormField* lastNameField() const { return m_lastNameField; }
    FormField* firstNameField() const { return m_firstNameField; }
    const std::vector<SocialPill*>& genderPills() const { return m_pills; }
    QAbstractButton* dateButton() const { return m_dateButton; }
    QPlainTextEdit* bio() const { return m_bio; }
    PrimaryButton* saveButton() const { return m_save; }
    Toast* toast() const { return m_toast; }
    // The open calendar, null while closed.
    QFrame* datePopover() const { return m_popover; }
    QCalendarWidget* calendar() const { return m_calendar; }

    void openDate();
    // "Готово": the day picked goes into the form.
    void confirmDate();
    void save();

private:
    void refresh();
    void saveAnswered(const ProfileSaveResult& result);

    std::shared_ptr<ProfileEditPort> m_store;
    std::function<void()> m_saved;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_secondName = nullptr;
    QLineEdit* m_middleName = nullptr;
    FormField* m_lastNameField = nullptr;
    FormField* m_firstNameField = nullptr;
    std::vector<SocialPill*> m_pills;
    QAbstractButton* m_dateButton = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    PrimaryButton* m_save = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QFrame> m_popover;
    QPointer<QCalendarWidget> m_calendar;
    std::vector<QLabel*> m_titles;
};

} // namespace qelt
