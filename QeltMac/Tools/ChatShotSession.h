#pragma once
// The start the screenshot programs of a chat's info share: the application (on the
// offscreen platform unless another is given), the folder named on the command line, the
// theme, and an empty message database in a scratch folder that goes with the session.
// Make it first in main(); what the program builds after it goes before it.

#include "ChatStore/ChatStore.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt {

class ChatShotSession {
public:
    ChatShotSession(int& argc, char** argv, const char* program)
        : m_app((preferOffscreenPlatform(), argc), argv), m_shots(shotFolder(argc, argv, program))
    {
        if (m_shots.exitCode != 0)
            return;
        m_theme.emplace();
        m_scratch.emplace();
        m_db = QCoro::waitFor(ChatStore::openInMemory(m_scratch->filePath(QStringLiteral("outbox"))));
    }
    ChatShotSession(const ChatShotSession&) = delete;
    ChatShotSession& operator=(const ChatShotSession&) = delete;

    // Not zero: the program ends with it; there is then neither theme nor database.
    int exitCode() const { return m_shots.exitCode; }
    const QDir& folder() const { return m_shots.dir; }
    ShotTheme& theme() { return *m_theme; }
    ChatStore* db() const { return m_db.get(); }

private:
    QApplication m_app;
    ShotFolder m_shots;
    std::optional<ShotTheme> m_theme;
    std::optional<QTemporaryDir> m_scratch;
    std::unique_ptr<ChatStore> m_db;
};

} // namespace qelt
