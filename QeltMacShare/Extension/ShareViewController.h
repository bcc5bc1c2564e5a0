#pragma once
// The share program's entry: finds the share folder, makes the model with its
// dependencies, decides who is signed in, shows the window, loads the shared items into
// a staging folder, and ends the program when the model closes the share (status 0
// handed to the application, 1 cancelled). The hand-over wakes the running application
// through its instance socket, or starts it in the background.

#include "Extension/MacShareModel.h"
#include "Extension/ShareIncomingLoader.h"
#include "Support/SerialQueue.h"

#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>

#include <functional>
#include <memory>

namespace qelt {

class KitImageSource;
class ShareMediaPreparing;
class ShareWindowView;

struct ShareWake {
    static inline const QString argument = QStringLiteral("--share-job");
    static inline const QString background = QStringLiteral("--background");
    static constexpr int handOverMs = 1000;

    // Starts a program detached with its own environment; true when it started.
    using Start = std::function<bool(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& environment)>;

    // Tells the application over its instance socket (1 s at most); when nothing answers,
    // starts it with "--background --share-job" without the desktop's activation tokens,
    // so that it takes no focus. The outcome of the start is not awaited.
    static void notifyShareJob(const QString& instanceFolder, const QString& application, const Start& start);
    static void notifyShareJob();
    // QeltMac next to this program, else the one on the PATH.
    static QString applicationPath();
    static bool startDetached(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
};

class ShareViewController final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        // None: no usable share folder (the sign-in panel shows).
        std::optional<QString> root;
        ShareMediaPreparing* media = nullptr;
        std::function<void()> handOff;
        KitImageSource* images = nullptr;
        std::function<bool()> dark;
        std::function<Date()> now;
    };

    explicit ShareViewController(Setup setup, QObject* parent = nullptr);
    ~ShareViewController() override;

    // Builds the model and shows the window while a worker reads the kept chats; once the
    // model has them and someone is signed in, loads `inputs`.
    void load(ShareInputs inputs);
    // 0 once handed off, 1 once cancelled.
    static int exitCode(MacShareModel::Closing closing) { return closing == MacShareModel::Closing::handedOff ? 0 : 1; }

    MacShareModel* model() const { return m_model.get(); }
    ShareWindowView* window() const { return m_window.get(); }
    // The load of the shared items has been handed to the model.
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void finished(MacShareModel::Closing closing);
    void loaded();

private:
    // The kept chats, read on the worker.
    QCoro::Task<std::optional<ShareSnapshot>> read();
    QCoro::Task<void> start(QCoro::Task<std::optional<ShareSnapshot>> reading, ShareInputs inputs);
    QCoro::Task<void> loadInto(QString staging, ShareInputs inputs);

    Setup m_setup;
    // Reads the kept chats; its destructor waits for a read under way.
    SerialQueue m_reader{QStringLiteral("qelt.share.snapshot")};
    // What was dropped on the window before it knew who is signed in.
    std::vector<ShareInput> m_heldDrops;
    std::unique_ptr<MacShareModel> m_model;
    std::unique_ptr<ShareWindowView> m_window;
    // What every load so far gave, so that a drop adds to it.
    ShareIncomingLoader::Loaded m_sofar;
    bool m_loaded = false;
    int m_loads = 0;
};

} // namespace qelt
