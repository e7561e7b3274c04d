#include "archive.h"

#include "archive_reader.h"
#include "archive_update.h"
#include "drives/drives.h"
#include "file_io.h"
#include "header.h"
#include "member_names.h"
#include "public/unlha32.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace unlha {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Drive-form or host path; relative text is taken from the current folder.
std::string absolutePath(const std::string &path) {
    if (!path.empty() && path[0] == '/')
        return path;
    if (path.size() >= 2 && path[1] == ':' && (path.size() == 2 || isSeparator(path[2])))
        return path;
    std::string base = drives::currentFolder();
    if (!base.empty() && !isSeparator(base.back()))
        base += '\\';
    return base + path;
}

struct SplitPath {
    std::string folder; // with its trailing separator for a root ("C:\", "/")
    std::string name;
};

std::optional<SplitPath> splitPath(const std::string &path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= path.size())
        return std::nullopt;
    SplitPath s;
    s.name = path.substr(cut + 1);
    // Keep the separator for roots: "C:\" and "/" name the root, "C:" and "" would not.
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    s.folder = path.substr(0, root ? cut + 1 : cut);
    return s;
}

// An existing entry of `folder` named `name`: the exact name, else one that differs only in
// letter case (no wildcards: this is opening by name).
std::optional<drives::Entry> findByName(const std::string &hostFolder, const std::string &name) {
    auto e = drives::findInFolder(hostFolder, name, drives::Wildcards::No);
    if (!e || !drives::equalsNoCase(e->name, name))
        return std::nullopt;
    return e;
}

std::string joinHost(const std::string &folder, const std::string &name) {
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

// Names matched without regard to letter case, found without comparing against every
// other name (archives and commands can hold thousands). Names are bucketed by a key that two
// equal-ignoring-case names always share: the number of code points and the ASCII letters
// lower-cased, with every other byte and the letters that non-ASCII ones fold to (k, s)
// blurred; equalsNoCase decides inside a bucket.
class NameIndex {
public:
    void add(const std::string &name, size_t id) { m_map.emplace(key(name), Item{name, id}); }
    void remove(const std::string &name, size_t id) {
        auto [from, to] = m_map.equal_range(key(name));
        for (auto it = from; it != to; ++it) {
            if (it->second.id == id) {
                m_map.erase(it);
                return;
            }
        }
    }
    // The lowest id whose name equals `name` (ignoring case), other than `except`.
    std::optional<size_t> find(const std::string &name, std::optional<size_t> except = std::nullopt) const {
        std::optional<size_t> best;
        auto [from, to] = m_map.equal_range(key(name));
        for (auto it = from; it != to; ++it) {
            const Item &item = it->second;
            if (item.id != except && (!best || item.id < *best) && drives::equalsNoCase(item.name, name))
                best = item.id;
        }
        return best;
    }

private:
    struct Item {
        std::string name;
        size_t id;
    };
    static std::string key(std::string_view name) {
        std::string k;
        size_t points = 0;
        for (char c : name) {
            const auto b = uint8_t(c);
            if ((b & 0xC0) != 0x80)
                ++points;
            if (b >= 0x80)
                continue;
            char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            k += (lower == 'k' || lower == 's') ? '\x01' : lower;
        }
        return std::to_string(points) + ":" + k;
    }
    std::unordered_multimap<std::string, Item> m_map;
};

struct Target {
    std::string hostPath;
    std::string name;
    int64_t mtime = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

class Runner {
public:
    explicit Runner(const Command &c) : m_cmd(c) {}

    RunResult run() {
        if (auto f = execute())
            return finish(*f);
        RunResult r;
        r.code = m_skipped > 32767 ? 32767 : m_skipped;
        r.report = m_report;
        if (m_writtenAny == 0 && m_skipped == 0)
            r.report += "nothing to do\n";
        return r;
    }

private:
    RunResult finish(const Failure &f) {
        RunResult r;
        r.code = f.code == 0 ? UNLHA_ERROR_INTERNAL : f.code;
        r.report = m_report + "error: " + f.message + "\n";
        return r;
    }

    void note(const std::string &line) { m_report += line + "\n"; }

    std::optional<Failure> execute() {
        if (m_cmd.archive.empty() || m_cmd.targets.empty())
            return Failure{UNLHA_ERROR_COMMAND, "an archive and at least one target are needed"};
        if (m_cmd.headerLevel < 0 || m_cmd.headerLevel > 2)
            return Failure{UNLHA_ERROR_COMMAND, "header level must be 0, 1 or 2"};

        // The archive's folder must exist; the archive itself may not yet.
        const std::string archiveText = absolutePath(m_cmd.archive);
        const auto split = splitPath(archiveText);
        if (!split)
            return Failure{UNLHA_ERROR_COMMAND, "no archive file name in " + m_cmd.archive};
        const auto folder = drives::resolve(split->folder, drives::Wildcards::No);
        if (!folder || folder->entry.kind != drives::EntryKind::Folder)
            return Failure{UNLHA_ERROR_CANNOT_WRITE, "archive folder not found: " + split->folder};
        m_folder = folder->hostPath;

        // Targets are checked before anything is locked or written: a command either does
        // all its work or none.
        std::vector<Target> targets;
        for (const std::string &t : m_cmd.targets) {
            auto checked = checkTarget(t);
            if (!checked)
                return checked.error();
            if (*checked)
                targets.push_back(std::move(**checked));
        }
        if (targets.empty())
            return std::nullopt;

        const auto seen = findByName(m_folder, split->name);
        std::string lockName = seen ? seen->name : split->name;
        if (seen) {
            // An archive reached through a symbolic link is updated where it lies: its
            // temporary file, rename and lock belong to the folder of the real file.
            char real[PATH_MAX];
            if (realpath(joinHost(m_folder, seen->name).c_str(), real)) {
                const std::string r = real;
                const size_t slash = r.rfind('/');
                m_folder = slash == 0 ? "/" : r.substr(0, slash);
                lockName = r.substr(slash + 1);
            }
        }
        auto lock = ArchiveLock::acquire(m_folder, lockName, lockWaitMs());
        if (!lock) {
            if (lock.error().failure == ArchiveLock::Failure::TimedOut)
                return Failure{UNLHA_ERROR_LOCKED, "the archive is in use by another process"};
            const int err = lock.error().err;
            return Failure{codeForWriteError(err),
                           "cannot write in the archive folder " + split->folder + ": " + std::strerror(err)};
        }
        m_lock.emplace(std::move(*lock));

        removeStaleTemps(m_folder);
        const std::string work = workFolder();
        if (!work.empty() && work != m_folder)
            removeStaleTemps(work);

        // Looked up again under the lock: another process may have made it meanwhile.
        const auto existing = findByName(m_folder, lockName);
        const std::string archivePath = joinHost(m_folder, existing ? existing->name : lockName);
        if (existing) {
            if (existing->kind == drives::EntryKind::Folder)
                return Failure{UNLHA_ERROR_CANNOT_WRITE, "the archive path is a folder: " + m_cmd.archive};
            if (existing->kind != drives::EntryKind::File)
                return Failure{UNLHA_ERROR_DAMAGED, "not an archive (not a regular file): " + m_cmd.archive};
            struct stat link {};
            if (lstat(archivePath.c_str(), &link) != 0 || !S_ISREG(link.st_mode))
                return Failure{UNLHA_ERROR_WRITE, "the archive changed while it was being locked; try again"};
        }
        if (auto f = recover(archivePath, existing.has_value()))
            return f;

        struct stat archiveStat {};
        if (existing && stat(archivePath.c_str(), &archiveStat) == 0) {
            // Reading the archive while appending to it would never end.
            for (const Target &t : targets)
                if (t.inode == archiveStat.st_ino && t.device == archiveStat.st_dev)
                    return Failure{UNLHA_ERROR_TARGET_KIND,
                                   t.name + ": the archive itself cannot be a target"};
        }
        return existing ? update(archivePath, work, targets) : create(archivePath, work, targets);
    }

    std::optional<Failure> recover(const std::string &archivePath, bool exists) {
        auto r = recoverInterruptedAppend(archivePath, exists, *m_lock);
        if (!r)
            return r.error();
        if (*r == Recovery::Tidied)
            note("tidied an interrupted update");
        return std::nullopt;
    }

    // The work folder when it exists and can take files, else empty (the archive's folder).
    std::string workFolder() const {
        if (m_cmd.workFolder.empty())
            return {};
        const auto w = drives::resolve(absolutePath(m_cmd.workFolder), drives::Wildcards::No);
        if (!w || w->entry.kind != drives::EntryKind::Folder)
            return {};
        if (access(w->hostPath.c_str(), W_OK | X_OK) != 0)
            return {};
        return w->hostPath;
    }

    // nullopt inside: skipped (excluded); a failure ends the command.
    tv::Expected<std::optional<Target>, Failure> checkTarget(const std::string &text) {
        const std::string path = absolutePath(text);
        const auto split = splitPath(path);
        if (!split)
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_MISSING, "not a file: " + text});
        const auto folder = drives::resolve(split->folder, drives::Wildcards::No);
        const auto entry = folder && folder->entry.kind == drives::EntryKind::Folder
                               ? findByName(folder->hostPath, split->name)
                               : std::nullopt;
        if (!entry)
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_MISSING, "target not found: " + text});
        for (const std::string &pattern : m_cmd.excludePatterns) {
            if (drives::wildcardMatch(pattern, entry->name)) {
                note("skipped " + entry->name + " (excluded by -jx" + pattern + ")");
                ++m_skipped;
                return std::optional<Target>{};
            }
        }
        if (entry->kind != drives::EntryKind::File)
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_KIND, entry->name + ": not a regular file"});
        if (entry->hidden && !m_cmd.acceptHidden)
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_KIND, entry->name + ": hidden file (use -a1)"});
        Target t;
        t.hostPath = joinHost(folder->hostPath, entry->name);
        t.name = entry->name;
        // Opened without blocking and checked on the descriptor, so that nothing but a
        // regular file is ever read, whatever the path names by now.
        UniqueFd fd(open(t.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid())
            return tv::unexpected(
                Failure{errno == ENOENT ? UNLHA_ERROR_TARGET_MISSING : UNLHA_ERROR_TARGET_READ,
                        entry->name + ": " + std::strerror(errno)});
        struct stat st {};
        if (fstat(fd.get(), &st) != 0)
            return tv::unexpected(
                Failure{UNLHA_ERROR_TARGET_READ, entry->name + ": " + std::strerror(errno)});
        if (!S_ISREG(st.st_mode))
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_KIND, entry->name + ": not a regular file"});
        if (uint64_t(st.st_size) > 0xFFFFFFFFull)
            return tv::unexpected(Failure{UNLHA_ERROR_TOO_LARGE, entry->name + ": 4 GiB or larger"});
        t.mtime = int64_t(st.st_mtime);
        t.device = st.st_dev;
        t.inode = st.st_ino;
        return std::optional<Target>{std::move(t)};
    }

    WriteOptions options() const { return {m_cmd.method, m_cmd.headerLevel}; }

    std::optional<Failure> create(const std::string &archivePath, const std::string &work,
                                  const std::vector<Target> &targets) {
        ArchiveLayout empty;
        std::vector<NewMember> members;
        if (auto f = plan(empty, targets, members))
            return f;
        if (members.empty())
            return std::nullopt;
        RewritePlace place;
        place.archivePath = archivePath;
        place.archiveFolder = m_folder;
        place.workFolder = work;
        auto written = rewriteArchive(place, empty, members, options());
        if (!written)
            return written.error();
        report(*written);
        return std::nullopt;
    }

    std::optional<Failure> update(const std::string &archivePath, const std::string &work,
                                  const std::vector<Target> &targets) {
        // Opening for writing is the permission check: a rename would replace a file the
        // user may not write, which must stay refused.
        UniqueFd fd(open(archivePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            const int err = errno;
            return Failure{err == ENOENT ? UNLHA_ERROR_WRITE : codeForWriteError(err),
                           "cannot write the archive " + m_cmd.archive + ": " + std::strerror(err)};
        }
        struct stat st {};
        if (fstat(fd.get(), &st) != 0)
            return Failure{UNLHA_ERROR_ARCHIVE_READ,
                           std::string("cannot read the archive: ") + std::strerror(errno)};
        if (!S_ISREG(st.st_mode))
            return Failure{UNLHA_ERROR_DAMAGED, "not an archive (not a regular file): " + m_cmd.archive};
        if (access(archivePath.c_str(), W_OK) != 0)
            return Failure{UNLHA_ERROR_CANNOT_WRITE, "cannot write the archive " + m_cmd.archive};
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

        FdReader reader(fd.get());
        auto layout = readArchive(reader);
        if (!layout) {
            const ReadError &e = layout.error();
            if (e.kind == ReadErrorKind::Io)
                return Failure{UNLHA_ERROR_ARCHIVE_READ, "cannot read the archive: " + e.message};
            return Failure{
                UNLHA_ERROR_DAMAGED,
                std::string(e.kind == ReadErrorKind::NotArchive ? "not an LZH archive" : "damaged archive") +
                    " (" + e.message + " at offset " + std::to_string(e.offset) + ")"};
        }
        if (layout->trailingBytes() != 0)
            return Failure{UNLHA_ERROR_DAMAGED, "damaged archive (" +
                                                    std::to_string(layout->trailingBytes()) +
                                                    " unexplained bytes after the end mark)"};

        std::vector<NewMember> members;
        if (auto f = plan(*layout, targets, members))
            return f;
        if (members.empty())
            return std::nullopt;

        // Without a journal an append could not be undone after a crash: rewrite instead.
        bool replaces = !m_renames.empty() || !m_lock->canJournal();
        for (const NewMember &m : members)
            replaces = replaces || m.replaces.has_value();
        tv::Expected<std::vector<WrittenMember>, Failure> written = std::vector<WrittenMember>{};
        if (replaces) {
            RewritePlace place;
            place.archivePath = archivePath;
            place.archiveFolder = m_folder;
            place.workFolder = work;
            place.archiveFd = fd.get();
            place.archiveStat = st;
            written = rewriteArchive(place, *layout, members, options(), m_renames);
            for (const Rename &r : m_renames)
                note("renamed the stand-in of " + layout->members[r.member].name + " to " + r.sjis);
        } else {
            written = appendInPlace(fd.get(), st, *layout, members, options(), *m_lock);
        }
        if (!written)
            return written.error();
        report(*written);
        return std::nullopt;
    }

    // Decides per target: add, replace (a) or replace when newer (u), or skip; and gives each
    // new member a stored name that no other member of the archive carries.
    std::optional<Failure> plan(const ArchiveLayout &layout, const std::vector<Target> &targets,
                                std::vector<NewMember> &members) {
        NameIndex stored;
        for (size_t i = 0; i < layout.members.size(); ++i)
            stored.add(layout.members[i].name, i);
        NameIndex planned;
        std::vector<bool> superseded;
        for (const Target &t : targets) {
            const std::optional<size_t> match = stored.find(t.name);
            if (match && m_cmd.verb == Verb::Update) {
                const MemberInfo &m = layout.members[*match];
                if (storableTime(t.mtime, m.level) <= m.mtime) {
                    note("skipped " + t.name + " (not newer than the stored member)");
                    ++m_skipped;
                    continue;
                }
            }
            // The same name twice in one command: the later target wins.
            if (const auto earlier = planned.find(t.name)) {
                superseded[*earlier] = true;
                planned.remove(members[*earlier].name, *earlier);
            }
            NewMember m;
            m.hostPath = t.hostPath;
            m.name = t.name;
            m.replaces = match;
            planned.add(m.name, members.size());
            members.push_back(std::move(m));
            superseded.push_back(false);
        }
        size_t kept = 0;
        for (size_t k = 0; k < members.size(); ++k) {
            if (superseded[k])
                continue;
            if (kept != k)
                members[kept] = std::move(members[k]);
            ++kept;
        }
        members.resize(kept);

        return assignNames(layout, members);
    }

    // Gives each new member the bytes of its name field. An exact (Shift-JIS) name is what it
    // is; a stand-in must differ from every other name field of the archive, ignoring letter
    // case as the systems that extract them do. When a new exact name takes the name field of
    // an existing stand-in, that member gets a new stand-in (its header is rebuilt, its data
    // copied as it is).
    std::optional<Failure> assignNames(const ArchiveLayout &layout, std::vector<NewMember> &members) {
        const auto shownOf = [](const std::string &sjis) { return sjisToUtf8(sjis).value_or(sjis); };
        // Every name field of the archive to be, as readers show it: existing members by id i,
        // new members by id count + k.
        const size_t count = layout.members.size();
        std::vector<std::string> existing(count);
        NameIndex fields;
        for (size_t i = 0; i < count; ++i)
            if (layout.members[i].rawFolder.empty())
                existing[i] = shownOf(layout.members[i].rawName);
        for (const NewMember &m : members)
            if (m.replaces)
                existing[*m.replaces].clear();
        for (size_t i = 0; i < count; ++i)
            if (!existing[i].empty())
                fields.add(existing[i], i);
        std::vector<std::string> added(members.size());
        const auto taken = [&](const std::string &shown, size_t self) {
            return fields.find(shown, self).has_value();
        };

        std::vector<size_t> displaced;
        for (size_t k = 0; k < members.size(); ++k) {
            auto stored = storedNameFor(members[k].name);
            if (!stored)
                return Failure{UNLHA_ERROR_NAME, members[k].name + ": not a valid UTF-8 name"};
            if (!stored->exact()) {
                if (m_cmd.headerLevel == 0)
                    return Failure{UNLHA_ERROR_NAME, members[k].name +
                                                         ": a level-0 header cannot hold this name "
                                                         "exactly (use -h1 or -h2)"};
                continue;
            }
            added[k] = shownOf(stored->sjis);
            members[k].stored = std::move(*stored);
            while (const auto i = fields.find(added[k])) {
                if (*i >= count)
                    break; // another new member: names of one command are distinct already
                if (!layout.members[*i].hasUtf16Name || !layout.members[*i].rebuildable)
                    break; // not a stand-in of ours: the names are simply the same
                displaced.push_back(*i);
                fields.remove(existing[*i], *i);
                existing[*i].clear();
            }
            fields.add(added[k], count + k);
        }
        for (size_t k = 0; k < members.size(); ++k) {
            if (!added[k].empty())
                continue;
            for (int attempt = 0; attempt < 10000; ++attempt) {
                auto stored = storedNameFor(members[k].name, attempt);
                if (stored && !taken(shownOf(stored->sjis), count + k)) {
                    added[k] = shownOf(stored->sjis);
                    fields.add(added[k], count + k);
                    members[k].stored = std::move(*stored);
                    break;
                }
            }
            if (added[k].empty())
                return Failure{UNLHA_ERROR_NAME, members[k].name + ": no free stand-in name"};
        }
        for (size_t i : displaced) {
            const auto exact = utf16ToUtf8(layout.members[i].utf16Name);
            for (int attempt = 1; exact && attempt < 10000; ++attempt) {
                auto stored = storedNameFor(*exact, attempt);
                if (stored && !stored->exact() && !taken(shownOf(stored->sjis), i)) {
                    existing[i] = shownOf(stored->sjis);
                    fields.add(existing[i], i);
                    m_renames.push_back({i, stored->sjis});
                    break;
                }
            }
            if (existing[i].empty())
                return Failure{UNLHA_ERROR_NAME, layout.members[i].name + ": no free stand-in name"};
        }
        return std::nullopt;
    }

    void report(const std::vector<WrittenMember> &written) {
        for (size_t i = 0; i < written.size(); ++i) {
            const WrittenMember &w = written[i];
            note(std::string(w.replaced ? "replacing " : "adding ") + w.name + " ... done (" +
                 methodLabel(w.method) + ", " + std::to_string(w.originalSize) + " -> " +
                 std::to_string(w.packedSize) + ")");
            ++m_writtenAny;
        }
    }

    const Command &m_cmd;
    std::string m_folder;
    std::optional<ArchiveLock> m_lock;
    std::vector<Rename> m_renames;
    std::string m_report;
    int m_skipped = 0;
    int m_writtenAny = 0;
};

} // namespace

RunResult runCommand(const Command &command) {
    try {
        return Runner(command).run();
    } catch (const std::bad_alloc &) {
        return {UNLHA_ERROR_NO_MEMORY, "error: out of memory\n"};
    } catch (const std::exception &e) {
        return {UNLHA_ERROR_INTERNAL, std::string("error: ") + e.what() + "\n"};
    } catch (...) {
        return {UNLHA_ERROR_INTERNAL, "error: unexpected failure\n"};
    }
}

} // namespace unlha
