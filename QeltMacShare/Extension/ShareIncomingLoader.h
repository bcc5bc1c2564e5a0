#pragma once
// What other programs hand the share program, and its copy into the share's staging
// folder. On this desktop items come as command-line arguments (paths or file:// URIs
// from "Open with" and send-to menus, web addresses, --text and --title) or as a drop
// on the window (files, text, a picture). Files are copied once, on a worker, under
// fresh "in_<UUID>" names; what is missing, not a regular file, empty, or would not fit
// on the disk counts as unreadable, named with why; other files above the size limit are
// named, not copied.

#include "Share/ShareMediaPreparing.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QIODevice;
class QMimeData;

namespace qelt {

class SerialQueue;

struct ShareInput {
    enum class Kind { file, url, text, image };
    Kind kind = Kind::file;
    QString value; // the path, the address or the text
    QImage image;  // a dropped picture
    std::optional<QString> suggestedName;
};

struct ShareInputs {
    std::vector<ShareInput> items;
    std::optional<QString> title;

    // "QeltMacShare <files or addresses> [--text T | --text -] [--title T]"; "--text -"
    // reads the text from `input` (UTF-8). Unknown options are ignored.
    static ShareInputs fromArguments(const QStringList& arguments, QIODevice* input = nullptr);
    static ShareInputs fromMimeData(const QMimeData& data);
    // "--help" or "-h" before any "--text" value: the program prints `usage()` and opens
    // no window (it needs no display for that).
    static bool asksForHelp(const QStringList& arguments);
    static QString usage();
    bool isEmpty() const { return items.empty() && !title; }
};

class ShareIncomingLoader {
public:
    // A shared text longer than this is cut there; no server takes a longer message.
    static constexpr qsizetype maxTextBytes = 1024 * 1024;
    // What a copy must leave free on the disk.
    static constexpr qint64 spareBytes = 64 * 1024 * 1024;

    struct TooBig {
        std::optional<QString> name;
        qint64 bytes = 0;
        friend bool operator==(const TooBig&, const TooBig&) = default;
    };
    struct Loaded {
        std::vector<ShareIncoming> items;
        std::optional<QString> text;
        std::vector<TooBig> tooBig;
        // Every item not taken; those with a name also say which and why.
        int failed = 0;
        QStringList unreadable;
    };

    explicit ShareIncomingLoader(QString staging) : m_staging(std::move(staging)) {}

    // Main thread; the copies run on the loader's worker, one after another.
    QCoro::Task<Loaded> load(ShareInputs inputs) const;

    static SerialQueue& worker();

private:
    QString m_staging;
};

} // namespace qelt
