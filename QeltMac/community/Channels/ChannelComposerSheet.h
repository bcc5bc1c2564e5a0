#pragma once
// "Новая публикация": the text, one line per attached item (its kind), the
// busy bar while picked files are prepared and uploaded, "Фото или видео", "Отмена" (the
// draft stays with the pane) and "Опубликовать". The draft and the upload belong to the pane.

#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class KitSpinner;
class MacChannelPane;

class ChannelComposerSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString fileFilter =
        QStringLiteral("Фото и видео (*.jpg *.jpeg *.png *.heic *.webp *.gif *.mp4 *.mov *.m4v *.webm)");

    static constexpr int kWidth = 540;

    ChannelComposerSheet(MacChannelPane& pane, QWidget* parent = nullptr);

    QPlainTextEdit* textField() const { return m_text; }
    QPushButton* pickButton() const { return m_pick; }
    QPushButton* publishButton() const { return m_publish; }
    QLabel* errorLabel() const { return m_error; }
    void pickMedia();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void fitHeight();

    MacChannelPane& m_pane;
    QPlainTextEdit* m_text = nullptr;
    QVBoxLayout* m_items = nullptr;
    KitSpinner* m_busy = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_publish = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qelt
