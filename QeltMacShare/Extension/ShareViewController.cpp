/*
 * Drives one share from the first window to the hand-over, and wakes the application that sends
 * it. load() starts reading the kept chats on a worker and builds the model and window meanwhile;
 * start() gives the model the snapshot before items are copied. The start's items and later drops
 * both pass through loadInto(), which adds to a running total and hands the model that total. The
 * coroutines can resume after the controller is gone, so after their waits they check it first and
 * the model second.
 */
#include "Extension/ShareViewController.h"

#include "Share/ShareRules.h"
#include "Extension/ShareWindowView.h"
#include "Shell/InstanceClient.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace qelt {

void ShareWake::notifyShareJob(const QString& instanceFolder, const QString& application, const Start& start)
{
    if (!instanceFolder.isEmpty()
        && InstanceClient::handOver(instanceFolder, {argument}, std::chrono::milliseconds(handOverMs)))
        return;
    // Without a program to start, the call ends silently; applicationPath() gives an empty string
    // when it finds none.
    if (application.isEmpty() || !start)
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    start(application, {background, argument}, environment);
}

void ShareWake::notifyShareJob()
{
    notifyShareJob(InstanceClient::defaultFolder(), applicationPath(), &ShareWake::startDetached);
}

QString ShareWake::applicationPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/QeltMac");
    if (QFileInfo(beside).isExecutable())
        return beside;
    // The build tree keeps the two programs in sibling folders.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../QeltMac/QeltMac");
    // The canonical path removes the "..": "/b/QeltMacShare/../QeltMac/QeltMac" becomes
    // "/b/QeltMac/QeltMac".
    if (QFileInfo(built).isExecutable())
        return QFileInfo(built).canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("QeltMac"));
}

bool ShareWake::startDetached(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // The member function, unlike the static one, uses the environment and input set above. The
    // started program lives on after `process` is destroyed.
    return process.startDetached();
}

ShareViewController::ShareViewController(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
}

ShareViewController::~ShareViewController()
{
    // The window holds a reference to the model, so it has to go first.
    m_window.reset();
    m_model.reset();
}

void ShareViewController::load(ShareInputs inputs)
{
    // A thousand kept chats take about as long to read and decode as the window takes to
    // build: the worker reads them meanwhile, and the model takes them once the window shows.
    QCoro::Task<std::optional<ShareSnapshot>> reading = read();
    MacShareModel::Dependencies deps;
    if (m_setup.root)
        deps.jobs = ShareJobStore(*m_setup.root);
    deps.media = m_setup.media;
    deps.handOff = m_setup.handOff;
    deps.now = m_setup.now;
    m_model = std::make_unique<MacShareModel>(std::move(deps));
    m_window = std::make_unique<ShareWindowView>(*m_model, m_setup.images, m_setup.dark);
    connect(m_model.get(), &MacShareModel::closingChanged, this, [this] {
        if (const std::optional<MacShareModel::Closing> closing = m_model->closing())
            Q_EMIT finished(*closing);
    });
    m_window->onDrop = [this](const QMimeData& data) {
        // Dropped while the kept chats are still read: it goes in with the start's items.
        if (std::holds_alternative<MacShareModel::Checking>(m_model->access())) {
            ShareInputs dropped = ShareInputs::fromMimeData(data);
            for (ShareInput& item : dropped.items)
                m_heldDrops.push_back(std::move(item));
            return;
        }
        // A drop joins the staging folder already in use; a new one is begun only when there is
        // none, and if that gives nothing the drop is ignored.
        const std::optional<QString> staging = m_model->staging() ? m_model->staging() : m_model->beginCopying();
        if (staging)
            loadInto(*staging, ShareInputs::fromMimeData(data));
    };
    m_window->show();
    start(std::move(reading), std::move(inputs));
}

QCoro::Task<std::optional<ShareSnapshot>> ShareViewController::read()
{
    if (!m_setup.root)
        co_return std::nullopt;
    // The root is copied into the closure, so the worker does not touch the controller's members.
    auto reading = awaitOnWorker(m_reader, [root = *m_setup.root] { return ShareSnapshot::load(root); });
    co_return co_await std::move(reading);
}

QCoro::Task<void> ShareViewController::start(QCoro::Task<std::optional<ShareSnapshot>> reading, ShareInputs inputs)
{
    QPointer<ShareViewController> self(this);
    std::optional<ShareSnapshot> snapshot = co_await std::move(reading);
    if (!self || !m_model)
        co_return;
    // The model has to know the snapshot before beginCopying() is asked for a folder. Held drops
    // are put behind the items from the start, and without a folder neither is loaded.
    m_model->start(std::move(snapshot));
    for (ShareInput& item : m_heldDrops)
        inputs.items.push_back(std::move(item));
    m_heldDrops.clear();
    if (const std::optional<QString> staging = m_model->beginCopying())
        loadInto(*staging, std::move(inputs));
}

QCoro::Task<void> ShareViewController::loadInto(QString staging, ShareInputs inputs)
{
    QPointer<ShareViewController> self(this);
    ++m_loads;
    // Lives in the coroutine's frame, because load() is a member coroutine that may use it until
    // its result is there.
    const ShareIncomingLoader loader(staging);
    auto loading = loader.load(std::move(inputs));
    ShareIncomingLoader::Loaded got = co_await std::move(loading);
    if (!self || !m_model)
        co_return;
    // A drop adds to what came before.
    m_sofar.items.insert(m_sofar.items.end(), got.items.begin(), got.items.end());
    if (got.text)
        m_sofar.text = ShareText::merge(QStringList{m_sofar.text.value_or(QString()), *got.text});
    m_sofar.tooBig.insert(m_sofar.tooBig.end(), got.tooBig.begin(), got.tooBig.end());
    m_sofar.failed += got.failed;
    m_sofar.unreadable << got.unreadable;
    std::vector<std::pair<std::optional<QString>, qint64>> tooBig;
    for (const ShareIncomingLoader::TooBig& big : m_sofar.tooBig)
        tooBig.emplace_back(big.name, big.bytes);
    // The model gets the whole total, not the latest load: 2 items and 1 failure at the start,
    // then a drop of 1 item, gives 3 items and 1 failure. Nothing is awaited between adding and
    // handing over, so overlapping loads on this thread do not mix.
    m_model->setIncoming(m_sofar.items, m_sofar.text, tooBig, m_sofar.failed, m_sofar.unreadable);
    // Set before the signal, so a slot that asks isLoaded() gets true. The signal comes once per
    // finished load, drops included.
    m_loaded = true;
    Q_EMIT loaded();
}

} // namespace qelt
