#pragma once
// Tells how many times a folder was opened (listed) while it watched, through inotify: the
// real system's own account, no hook in the program. Closes are watched too, only so that the
// queue never holds two like events in a row, which inotify would merge into one.

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace test_support {

class FolderOpens {
public:
    explicit FolderOpens(const QString &hostFolder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(hostFolder).constData(),
                                           IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderOpens() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderOpens(const FolderOpens &) = delete;
    FolderOpens &operator=(const FolderOpens &) = delete;

    bool valid() const { return m_fd >= 0; }

    // Opens of the folder itself since the last call (opens of its files are not counted);
    // -1 when the watch could not be set.
    int take() {
        if (m_fd < 0)
            return -1;
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return opens;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len == 0)
                    ++opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

} // namespace test_support
