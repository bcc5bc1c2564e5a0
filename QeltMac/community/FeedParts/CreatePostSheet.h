#pragma once
// The sheet of a new post: the audience as pills (public first, then the families),
// the text, and «Опубликовать» (Ctrl+Return), which does nothing while the text is
// blank or a publication runs. Publishing closes the sheet; a failure stays in it as
// a toast with the text kept. A publication that is under way when the sheet goes
// still reaches the feed: it is the port's work, not the sheet's.

#include "Feed/Post.h"
#include "Feed/PostComposer.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class KitSpinner;
class SocialPill;
class Toast;

class CreatePostSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 540, kHeight = 420;

    CreatePostSheet(std::shared_ptr<PostComposer> composer, std::optional<FeedFamily> presetFamily,
                    QWidget* parent = nullptr);
    ~CreatePostSheet() override;

    PostComposer& composer() const { return *m_composer; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPlainTextEdit* editor() const { return m_editor; }
    const std::vector<SocialPill*>& pills() const { return m_pills; }
    Toast* toast() const { return m_toast; }
    // What the publish button and Ctrl+Return do.
    void publish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void rebuildPills();

    std::shared_ptr<PostComposer> m_composer;
    std::optional<FeedFamily> m_preset;
    QPushButton* m_publish = nullptr;
    KitSpinner* m_spinner = nullptr;
    QPushButton* m_cancel = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QWidget* m_pillRow = nullptr;
    QHBoxLayout* m_pillLayout = nullptr;
    std::vector<SocialPill*> m_pills;
    std::vector<FeedFamily> m_shownFamilies;
    std::optional<QString> m_shownFamilyId;
    Toast* m_toast = nullptr;
    bool m_loaded = false;
};

} // namespace qelt
