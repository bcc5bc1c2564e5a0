#pragma once
// A picture chosen in the system's open panel and prepared for an upload: turned
// upright, reduced to its longest side, written as a JPEG into the application's own
// temporary folder (readable by this user only). The caller removes the file after use.
// The views pick through `PanelImagePicker`, the picker port over these.

#include "Support/Error.h"
#include "Api/TaskOwner.h"
#include "ViewKit/ImagePicker.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qelt {

struct CrestImage {
    // The picture could not be opened, reduced or written.
    class Failure final : public Error {
    public:
        enum class Case { unreadable };
        static Failure unreadable() { return Failure(); }
        QString description() const override { return QStringLiteral("картинка не открылась"); }
    };

    static constexpr int kJPEGQuality = 85;
    static constexpr int kAllocationLimitMB = 256;

    // Blocking: for a worker. "crest-<uuid>.jpg" in temporaryFolder(); throws Failure.
    static QString prepare(const QString& source, int maxSide);
    // The application's private temporary folder, made when missing.
    static QString temporaryFolder();
    // The same folder's path, made or not.
    static QString temporaryFolderPath();
};

// The application-modal panel for one picture, then the picture prepared on a worker. None
// when the panel is cancelled; throws CrestImage::Failure when it cannot be prepared.
QCoro::Task<std::optional<QString>> pickImageFile(QWidget* window, int maxSide);
// The picture prepared on the same worker, for a path already chosen.
QCoro::Task<QString> prepareImageFile(QString source, int maxSide);

// The picker port over the open panel and the preparation; its pick ends with it.
class PanelImagePicker final : public ImagePicker {
    Q_OBJECT
public:
    using Pick = std::function<QCoro::Task<std::optional<QString>>(QWidget* window, int maxSide)>;

    // `pick` stands in for the panel and the preparation (a test's).
    explicit PanelImagePicker(Pick pick = {}, QObject* parent = nullptr);
    ~PanelImagePicker() override;

    void pick(QWidget* window, int maxSide) override;

private:
    Pick m_pick;
    TaskOwner m_tasks;
};

} // namespace qelt
