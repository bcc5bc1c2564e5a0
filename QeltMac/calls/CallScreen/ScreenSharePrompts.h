#pragma once
// The two sheets around a screen share that the system must allow: the prompt that says
// why before the system asks, and the sheet shown when it refused. Return takes the
// prominent button, Escape "Отмена". They decide nothing: the call screen gives their
// actions. Main thread only.

#include <QtWidgets/QDialog>

#include <functional>

class QPushButton;

namespace qelt {

class ScreenSharePromptView final : public QDialog {
    Q_OBJECT
public:
    static inline const QString heading = QStringLiteral("Показ экрана");
    static inline const QString text =
        QStringLiteral("Чтобы родные видели ваш экран, система спросит, что показать. VAMO показывает только то, "
                       "что вы выберете, и только пока идёт звонок.");

    ScreenSharePromptView(std::function<void()> onContinue, std::function<void()> onCancel,
                          QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* continueButton() const { return m_continue; }

private:
    QPushButton* m_cancel = nullptr;
    QPushButton* m_continue = nullptr;
};

// The desktop has no settings page that grants a screen share: the sheet says what to
// check and closes.
class ScreenShareDeniedView final : public QDialog {
    Q_OBJECT
public:
    static inline const QString heading = QStringLiteral("Показ экрана недоступен");
    static inline const QString text =
        QStringLiteral("Система не дала показать экран. Проверьте, что запущен сервис показа экрана "
                       "(xdg-desktop-portal), и попробуйте снова.");

    explicit ScreenShareDeniedView(std::function<void()> onClose, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

private:
    QPushButton* m_close = nullptr;
};

} // namespace qelt
