#pragma once
// The sheet in which a relative is added to the kin tree or edited: a form over the draft
// of its model (relation, gender, names, birth, the account switch, visibility), the
// accounts that the typed surname and first name match, and the footer. It saves nothing
// and never closes itself: cancel and a valid submit go to the opener, which closes it.

#include "Trees/KinPersonDraft.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class BirthDateField;
class FormField;
class HubSwitch;
class KinPersonSheetModel;
class TreeChoiceChip;
class TreeSheetFooter;

// One relation of the grid, in its gender's tint; bold with a check when chosen.
class KinRelationChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 34;

    KinRelationChip(KinRelation relation, QWidget* parent = nullptr);
    KinRelation relation() const { return m_relation; }
    QColor tint() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double markSide();

    KinRelation m_relation;
};

// One account found for the typed names: its name and "@login"; a check when picked.
class KinMatchRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 42;

    KinMatchRow(KinUserMatch match, QWidget* parent = nullptr);
    const KinUserMatch& match() const { return m_match; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The name and the login wrap onto as many lines as they need in the row's text room.
    QRectF nameRect(double width) const;
    QRectF loginRect(double width) const;
    KinUserMatch m_match;
};

class KinSheetView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 680;
    static constexpr int maxVisibilityWidth = 320;

    KinSheetView(std::shared_ptr<KinPersonSheetModel> model, std::function<void()> onCancel,
                 std::function<void(KinPersonDraft)> onSubmit, QWidget* parent = nullptr);
    ~KinSheetView() override;

    KinPersonSheetModel& model() const { return *m_model; }
    // The footer's submit: hands the draft over when it can be submitted, else nothing.
    void submit();

    QLabel* titleLabel() const { return m_title; }
    QWidget* relationRow() const { return m_relationRow; }
    const std::vector<KinRelationChip*>& relationChips() const { return m_relationChips; }
    QWidget* genderRow() const { return m_genderRow; }
    TreeChoiceChip* maleChip() const { return m_male; }
    TreeChoiceChip* femaleChip() const { return m_female; }
    QLineEdit* lastNameEdit() const { return m_lastName; }
    QLineEdit* maidenNameEdit() const { return m_maidenName; }
    FormField* maidenNameField() const { return m_maidenField; }
    QLineEdit* firstNameEdit() const { return m_firstName; }
    QLineEdit* middleNameEdit() const { return m_middleName; }
    QLineEdit* secondNameEdit() const { return m_secondName; }
    BirthDateField* birthField() const { return m_birth; }
    QWidget* showInTreeRow() const { return m_showInTreeRow; }
    HubSwitch* showInTreeSwitch() const { return m_showInTree; }
    QComboBox* visibilityBox() const { return m_visibility; }
    QProgressBar* searchProgress() const { return m_progress; }
    QWidget* matchesBlock() const { return m_matchesBlock; }
    const std::vector<KinMatchRow*>& matchRows() const { return m_matchRows; }
    TreeSheetFooter* footer() const { return m_footer; }

    void pickBirthDate(const CalendarMonth::Day& day);
    void pickBirthYear(qint64 year);
    // Escape and the window's close control cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* caption(const QString& text, QWidget* parent) const;
    QLineEdit* nameEdit(FormField*& field, const QString& title, QString KinPersonDraft::*member, bool searches,
                        QWidget* parent);
    void refresh();
    void refreshNames();
    void refreshMatches();
    BirthDateField* makeBirthField(QWidget* parent);

    std::shared_ptr<KinPersonSheetModel> m_model;
    std::function<void()> m_onCancel;
    std::function<void(KinPersonDraft)> m_onSubmit;
    QLabel* m_title = nullptr;
    QWidget* m_relationRow = nullptr;
    std::vector<KinRelationChip*> m_relationChips;
    QWidget* m_genderRow = nullptr;
    TreeChoiceChip* m_male = nullptr;
    TreeChoiceChip* m_female = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_maidenName = nullptr;
    FormField* m_maidenField = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_middleName = nullptr;
    QLineEdit* m_secondName = nullptr;
    BirthDateField* m_birth = nullptr;
    QWidget* m_showInTreeRow = nullptr;
    HubSwitch* m_showInTree = nullptr;
    QComboBox* m_visibility = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_progressRow = nullptr;
    QWidget* m_matchesBlock = nullptr;
    QVBoxLayout* m_matchesColumn = nullptr;
    std::vector<KinMatchRow*> m_matchRows;
    TreeSheetFooter* m_footer = nullptr;
};

} // namespace qelt
