#pragma once
// Collects the lines one logging category writes while the capture lives, from
// whichever thread writes them; with `debug` its debug lines are turned on and kept too.
// One capture at a time.

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <mutex>
#include <vector>

namespace qelt::test {

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    explicit LogCapture(const char* category, bool debug = false)
    {
        {
            std::lock_guard guard(mutex());
            lines().clear();
            name() = category;
        }
        m_previous = qInstallMessageHandler(&handle);
        if (debug) {
            // Known before ours runs, which it does at once for every category.
            s_previousFilter = QLoggingCategory::installFilter(nullptr);
            QLoggingCategory::installFilter(&filter);
            m_debug = true;
        }
    }
    ~LogCapture()
    {
        if (m_debug)
            QLoggingCategory::installFilter(s_previousFilter);
        qInstallMessageHandler(m_previous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> captured() const
    {
        std::lock_guard guard(mutex());
        return lines();
    }
    // The captured lines of one type.
    std::vector<QString> of(QtMsgType type) const
    {
        std::vector<QString> texts;
        for (const Line& line : captured())
            if (line.type == type)
                texts.push_back(line.text);
        return texts;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Line>& lines()
    {
        static std::vector<Line> l;
        return l;
    }
    static QByteArray& name()
    {
        static QByteArray n;
        return n;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard guard(mutex());
        if (context.category && name() == context.category)
            lines().push_back({type, text});
    }
    static void filter(QLoggingCategory* category)
    {
        if (s_previousFilter)
            s_previousFilter(category);
        if (name() == category->categoryName())
            category->setEnabled(QtDebugMsg, true);
    }

    QtMessageHandler m_previous = nullptr;
    bool m_debug = false;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
};

} // namespace qelt::test
