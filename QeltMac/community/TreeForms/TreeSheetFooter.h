#pragma once
// The bottom bar of the tree person sheets: "Отмена" and the sheet's submit button, 220
// wide, at the trailing edge over the surface with a rule along its top. Escape cancels;
// Return submits as the dialog's default button. While loading the submit button spins
// and takes no press; cancelling still works. The sheet sets the state, never the bar.

#include <QtWidgets/QWidget>

#include <functional>

class QPushButton;

namespace qelt {

class PrimaryButton;

class TreeSheetFooter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int submitWidth = 220;

    TreeSheetFooter(const QString& submitTitle, bool loading, std::function<void()> onCancel,
                    std::function<void()> onSubmit, QWidget* parent = nullptr);

    void setSubmitTitle(const QString& title);
    void setLoading(bool loading);
    bool isLoading() const;

    QPushButton* cancelButton() const { return m_cancel; }
    PrimaryButton* submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_onCancel;
    QPushButton* m_cancel = nullptr;
    PrimaryButton* m_submit = nullptr;
    bool m_escapeMade = false;
};

} // namespace qelt
