#pragma once
// The sheet that proposes a new person for a family's formal tree, or a change to one:
// the person's card when editing, the names (the two required ones marked after the first
// submit), the gender, the birth and a few lines about the person. Submitting sends the
// draft to the family's moderators through the store; the tree changes only when they
// accept it. The sheet keeps what was typed when sending fails and shows why.
//
// Both callbacks carry the id the sheet was opened with, so that an opener that has
// meanwhile opened another sheet can tell a late answer of the old one from the new one's.

#include "Trees/TreeChangeRequest.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace qelt {

class BirthDateField;
class FormField;
class FormalTreePort;
class QMultilineField;
class Toast;
class TreeChoiceChip;
class TreeSheetFooter;

class PersonSheetView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 540;
    static constexpr int height = 660;
    using Done = std::function<void(const QUuid& id, const QString& text)>;
    using Cancel = std::function<void(const QUuid& id)>;

    PersonSheetView(FormalTreePort& tree, std::optional<TreePerson> person, QUuid id, Done onDone, Cancel onCancel,
                    QWidget* parent = nullptr);
    ~PersonSheetView() override;

    const QUuid& id() const { return m_id; }
    const TreePersonDraft& draft() const { return m_draft; }
    bool showsErrors() const { return m_showErrors; }
    bool isSaving() const { return m_saving; }

    // The footer's submit: marks the required fields, and sends a valid draft once.
    void submit();
    void pickBirthDate(const CalendarMonth::Day& day);
    void pickBirthYear(qint64 year);

    QWidget* personCard() const { return m_card; }
    QLabel* titleLabel() const { return m_title; }
    FormField* lastNameField() const { return m_lastNameField; }
    FormField* firstNameField() const { return m_firstNameField; }
    FormField* maidenNameField() const { return m_maidenField; }
    QLineEdit* lastNameEdit() const { return m_lastName; }
    QLineEdit* firstNameEdit() const { return m_firstName; }
    QLineEdit* middleNameEdit() const { return m_middleName; }
    QLineEdit* maidenNameEdit() const { return m_maidenName; }
    const std::vector<TreeChoiceChip*>& genderChips() const { return m_genderChips; }
    BirthDateField* birthField() const { return m_birth; }
    QMultilineField* bioField() const { return m_bio; }
    TreeSheetFooter* footer() const { return m_footer; }
    Toast* toast() const { return m_toast; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeCard(const TreePerson& person, QWidget* parent);
    QLineEdit* textField(FormField*& field, const QString& title, const QString& placeholder, QString TreePersonDraft::*member,
                         QWidget* parent);
    void refresh();

    QPointer<FormalTreePort> m_store;
    std::optional<TreePerson> m_person;
    QUuid m_id;
    Done m_onDone;
    Cancel m_onCancel;
    TreePersonDraft m_draft;
    bool m_showErrors = false;
    bool m_saving = false;
    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    FormField* m_lastNameField = nullptr;
    FormField* m_firstNameField = nullptr;
    FormField* m_maidenField = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_middleName = nullptr;
    QLineEdit* m_maidenName = nullptr;
    std::vector<TreeChoiceChip*> m_genderChips;
    BirthDateField* m_birth = nullptr;
    QMultilineField* m_bio = nullptr;
    TreeSheetFooter* m_footer = nullptr;
    Toast* m_toast = nullptr;
};

} // namespace qelt
