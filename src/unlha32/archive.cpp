#include "archive.h"

#include "archive_reader.h"
#include "archive_update.h"
#include "drives/drives.h"
#include "file_io.h"
#include "header.h"
#include "member_names.h"
#include "public/unlha32.h"

#include <algorithm>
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

// The file a dangling symbolic link (or a chain of them) names, with its folder's real path;
// nullopt when `path` is not such a link. Writing through it makes that file and keeps the
// link, as opening the path for writing would.
std::optional<std::string> danglingLinkTarget(const std::string &path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0)
            return hop == 0 ? std::nullopt : std::optional<std::string>(at);
        if (!S_ISLNK(st.st_mode) || (hop == 0 && stat(at.c_str(), &st) == 0))
            return std::nullopt; // not a link, or one that leads to an existing entry
        char buf[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return std::nullopt;
        const std::string to(buf, size_t(n));
        const size_t slash = at.rfind('/');
        at = to[0] == '/' ? to : at.substr(0, slash + 1) + to;
        const size_t cut = at.rfind('/');
        char real[PATH_MAX];
        if (cut != std::string::npos && cut + 1 < at.size() &&
            realpath(cut == 0 ? "/" : at.substr(0, cut).c_str(), real))
            at = joinHost(real, at.substr(cut + 1));
    }
    return std::nullopt; // a loop of links: the lookup refuses it
}

// A name as a report shows it: control characters as \n, \t or \xNN, so that one report
// line stays one line.
std::string shownName(const std::string &name) {
    std::string out;
    for (const char c : name) {
        const auto b = uint8_t(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// What a report says about a target the lookup did not find: it may exist under a name that
// a drive-form path cannot express (a control character such as a line break, a backslash,
// bytes that are not UTF-8), or its path may pass the system's limits.
std::string whyNotFound(const std::string &text, const std::string &path) {
    const auto host =
        path[0] == '/' ? std::optional<std::string>(path) : drives::DriveMap::current().toHost(path);
    if (!host)
        return "target not found: " + shownName(text);
    struct stat st {};
    if (lstat(host->c_str(), &st) != 0) {
        if (errno == ENAMETOOLONG) {
            const bool longPath = host->size() >= PATH_MAX;
            return shownName(text) + ": " +
                   (longPath ? "the path is longer than the system allows (" + std::to_string(host->size()) +
                                   " bytes, at most " + std::to_string(PATH_MAX - 1) + ")"
                             : std::string("a name in the path is longer than the system allows (at most ") +
                                   std::to_string(NAME_MAX) + " bytes)");
        }
        return "target not found: " + shownName(text);
    }
    for (size_t from = 1; from < host->size();) {
        const size_t to = std::min(host->find('/', from), host->size());
        const std::string part = host->substr(from, to - from);
        if (!part.empty() && !drives::isVisibleName(part))
            return shownName(text) + ": the file exists, but its name part \"" + shownName(part) +
                   "\" holds what a drive-form path cannot express (a control character such as a line "
                   "break, a backslash, or bytes that are not UTF-8)";
        from = to + 1;
    }
    if (S_ISLNK(st.st_mode))
        return "target not found: " + shownName(text) + " (a symbolic link to a missing file)";
    return "target not found: " + shownName(text);
}

// Names matched without regard to letter case, found without comparing against every
// other name (a command can hold thousands): bucketed by drives::hashNoCase, equalsNoCase
// decides inside a bucket. For the names of one command, never for all of an archive's.
class NameIndex {
public:
    void add(const std::string &name, uint64_t id) {
        m_map.emplace(drives::hashNoCase(name), Item{name, id});
    }
    void remove(const std::string &name, uint64_t id) {
        auto [from, to] = m_map.equal_range(drives::hashNoCase(name));
        for (auto it = from; it != to; ++it) {
            if (it->second.id == id) {
                m_map.erase(it);
                return;
            }
        }
    }
    // The lowest id whose name equals `name` (ignoring case), other than `except`.
    std::optional<uint64_t> find(const std::string &name,
                                 std::optional<uint64_t> except = std::nullopt) const {
        std::optional<uint64_t> best;
        auto [from, to] = m_map.equal_range(drives::hashNoCase(name));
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
        uint64_t id;
    };
    std::unordered_multimap<uint64_t, Item> m_map;
};

std::string shownOf(const std::string &sjis) {
    return sjisToUtf8(sjis).value_or(sjis);
}

Failure failureOf(const ReadError &e) {
    if (e.kind == ReadErrorKind::Io)
        return Failure{UNLHA_ERROR_ARCHIVE_READ, "cannot read the archive: " + e.message};
    return Failure{
        UNLHA_ERROR_DAMAGED,
        std::string(e.kind == ReadErrorKind::NotArchive ? "not an LZH archive" : "damaged archive") + " (" +
            e.message + " at offset " + std::to_string(e.offset) + ")"};
}

// Hash queries over the members of a walk: a few names (those of one command), each with
// the number of the thing that asks.
class Queries {
public:
    void add(const std::string &name, size_t asker) { m_items.push_back({drives::hashNoCase(name), asker}); }
    void ready() { std::sort(m_items.begin(), m_items.end()); }
    bool empty() const { return m_items.empty(); }
    template <class F> void forEach(uint64_t hash, F &&f) const {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), std::pair<uint64_t, size_t>{hash, 0});
        for (; it != m_items.end() && it->first == hash; ++it)
            f(it->second);
    }

private:
    std::vector<std::pair<uint64_t, size_t>> m_items;
};

// What a target's name looks for among the existing members.
struct Lookup {
    std::optional<StoredName> stored; // nullopt: the name is not valid UTF-8
    std::string exactField;           // the name field its exact stored name shows; empty for a stand-in
};

// An existing member that a name of the command met.
struct Met {
    MemberInfo member;
    // A stand-in of ours: its name field can change, its exact name is in the 0x44 header.
    bool standIn() const { return member.hasUtf16Name && member.rebuildable; }
    MemberSpan span() const { return {member.headerOffset, member.endOffset() - member.headerOffset}; }
};

// What one walk over the existing archive gathers for a command. The walk keeps only the
// members that the command's names meet, so memory does not grow with the archive.
struct Survey {
    ArchiveEnd end;
    std::vector<std::vector<Met>> byName;  // per target: the members of its name, first to last
    std::vector<std::vector<Met>> byField; // per target: members whose name field is its exact name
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

        // Where the archive is now: an existing one (any letter case) where it really lies,
        // so that its temporary file and rename belong to the folder of the real file; a new
        // one where the name, or a dangling symbolic link of that name, points.
        const std::string askedFolder = m_folder;
        const auto locate = [&]() -> std::string {
            if (const auto e = findByName(askedFolder, split->name)) {
                const std::string p = joinHost(askedFolder, e->name);
                char real[PATH_MAX];
                return realpath(p.c_str(), real) ? std::string(real) : p;
            }
            const std::string p = joinHost(askedFolder, split->name);
            return danglingLinkTarget(p).value_or(p);
        };
        auto lock = ArchiveLock::acquire(locate, lockWaitMs());
        if (!lock) {
            if (lock.error().failure == ArchiveLock::Failure::TimedOut)
                return Failure{UNLHA_ERROR_LOCKED, "the archive is in use by another process"};
            const int err = lock.error().err;
            if (err == ENOENT)
                return Failure{UNLHA_ERROR_CANNOT_WRITE, "archive folder not found: " + locate()};
            return Failure{codeForWriteError(err),
                           "cannot write in the archive folder " + split->folder + ": " + std::strerror(err)};
        }
        m_lock.emplace(std::move(*lock));
        const std::string &locked = m_lock->archivePath();
        const size_t slash = locked.rfind('/');
        m_folder = slash == 0 ? "/" : locked.substr(0, slash);
        const std::string lockName = locked.substr(slash + 1);

        removeStaleTemps(m_folder);
        const std::string work = workFolder();
        if (!work.empty() && work != m_folder)
            removeStaleTemps(work);

        // What the locked path holds (another process may have made it meanwhile).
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
        if (auto f = recover())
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

    std::optional<Failure> recover() {
        auto r = recoverInterruptedAppend(*m_lock);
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
            return tv::unexpected(Failure{UNLHA_ERROR_TARGET_MISSING, whyNotFound(text, path)});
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
        if (uint64_t(st.st_size) > kNarrowSizeLimit && m_cmd.headerLevel != 2)
            return tv::unexpected(
                Failure{UNLHA_ERROR_TOO_LARGE, entry->name + ": 4 GiB or larger needs header level 2"});
        t.mtime = int64_t(st.st_mtime);
        t.device = st.st_dev;
        t.inode = st.st_ino;
        return std::optional<Target>{std::move(t)};
    }

    WriteOptions options() const { return {m_cmd.method, m_cmd.headerLevel}; }

    std::vector<Lookup> lookupsFor(const std::vector<Target> &targets) const {
        std::vector<Lookup> lookups(targets.size());
        for (size_t j = 0; j < targets.size(); ++j) {
            lookups[j].stored = storedNameFor(targets[j].name);
            if (lookups[j].stored && lookups[j].stored->exact())
                lookups[j].exactField = shownOf(lookups[j].stored->sjis);
        }
        return lookups;
    }

    std::optional<Failure> create(const std::string &archivePath, const std::string &work,
                                  const std::vector<Target> &targets) {
        Survey none;
        none.byName.resize(targets.size());
        none.byField.resize(targets.size());
        std::vector<NewMember> members;
        if (auto f = plan(none, targets, lookupsFor(targets), members))
            return f;
        if (members.empty())
            return std::nullopt;
        RewritePlace place;
        place.archivePath = archivePath;
        place.archiveFolder = m_folder;
        place.workFolder = work;
        auto written = rewriteArchive(place, none.end, members, options());
        if (!written)
            return written.error();
        report(*written);
        return std::nullopt;
    }

    // The name field of an existing member as readers show it, into `out`; false when it
    // has none (a member in a folder, or an empty name).
    bool shownField(const MemberInfo &m, std::string &out) {
        if (!m.rawFolder.empty())
            return false;
        if (!m.hasUtf16Name) {
            out = m.name; // the name field is what the name was read from
        } else {
            out.clear();
            if (!m_sjis.append(m.rawName, out))
                out = m.rawName;
        }
        return !out.empty();
    }

    // One walk over every header: finds, per target, the first member of its name and the
    // members whose name field is its exact stored name.
    tv::Expected<Survey, Failure> survey(ByteReader &reader, const std::vector<Target> &targets,
                                         const std::vector<Lookup> &lookups) {
        Survey s;
        s.byName.resize(targets.size());
        s.byField.resize(targets.size());
        Queries names, fields;
        for (size_t j = 0; j < targets.size(); ++j) {
            names.add(targets[j].name, j);
            if (!lookups[j].exactField.empty())
                fields.add(lookups[j].exactField, j);
        }
        names.ready();
        fields.ready();
        // A field list counts up to its first member that stays: one that is not a stand-in
        // and not replaced. Only members of a target's name are replaced, so the list ends at
        // its first other member that is not a stand-in.
        std::vector<bool> plainMet(targets.size(), false);
        HeaderWalker walk(reader, false);
        std::string field;
        while (true) {
            auto next = walk.next();
            if (!next)
                return tv::unexpected(failureOf(next.error()));
            const MemberInfo *m = *next;
            if (!m)
                break;
            const uint64_t nameHash = drives::hashNoCase(m->name);
            bool named = false;
            names.forEach(nameHash, [&](size_t j) {
                if (drives::equalsNoCase(m->name, targets[j].name)) {
                    s.byName[j].push_back(Met{*m});
                    named = true;
                }
            });
            if (fields.empty() || !shownField(*m, field))
                continue;
            // Without a UTF-16 name the name is the field's text.
            fields.forEach(m->hasUtf16Name ? drives::hashNoCase(field) : nameHash, [&](size_t j) {
                if (plainMet[j] || !drives::equalsNoCase(field, lookups[j].exactField))
                    return;
                Met met{*m};
                if (!met.standIn() && !named)
                    plainMet[j] = true;
                s.byField[j].push_back(std::move(met));
            });
        }
        s.end = walk.end();
        return s;
    }

    // For each candidate name field: whether an existing member other than those `removed`
    // (sorted offsets) shows it already, ignoring case. One walk for them all.
    tv::Expected<std::vector<bool>, Failure> takenByExisting(const std::vector<std::string> &candidates,
                                                             const std::vector<uint64_t> &removed) {
        std::vector<bool> taken(candidates.size(), false);
        if (!m_reader || candidates.empty())
            return taken;
        Queries queries;
        for (size_t i = 0; i < candidates.size(); ++i)
            queries.add(candidates[i], i);
        queries.ready();
        HeaderWalker walk(*m_reader, false);
        std::string field;
        while (true) {
            auto next = walk.next();
            if (!next)
                return tv::unexpected(failureOf(next.error()));
            const MemberInfo *m = *next;
            if (!m)
                break;
            if (!shownField(*m, field))
                continue;
            queries.forEach(drives::hashNoCase(field), [&](size_t i) {
                if (!taken[i] && drives::equalsNoCase(field, candidates[i]) &&
                    !std::binary_search(removed.begin(), removed.end(), m->headerOffset))
                    taken[i] = true;
            });
        }
        return taken;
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
        const std::vector<Lookup> lookups = lookupsFor(targets);
        auto found = survey(reader, targets, lookups);
        if (!found)
            return found.error();
        Survey &s = *found;
        // Bytes of our own append that a crash cut short, its journal gone (or kept under
        // another name of the file): recognised from the bytes, they are tidied like the rest.
        auto tidied = tidyOwnBytesAfterEndMark(fd.get(), s.end);
        if (!tidied)
            return tidied.error();
        if (*tidied)
            note("tidied an interrupted update");
        if (s.end.trailingBytes() != 0)
            return Failure{UNLHA_ERROR_DAMAGED, "damaged archive (" + std::to_string(s.end.trailingBytes()) +
                                                    " unexplained bytes after the end mark at offset " +
                                                    std::to_string(s.end.endOffset) + ")"};

        m_reader = &reader;
        std::vector<NewMember> members;
        auto planned = plan(s, targets, lookups, members);
        m_reader = nullptr;
        if (planned)
            return planned;
        if (members.empty())
            return std::nullopt;

        // Without a journal an append could not be undone after a crash: rewrite instead.
        bool replaces = !m_renames.empty();
        for (const NewMember &m : members)
            replaces = replaces || m.replaces.has_value();
        replaces = replaces || !m_lock->canJournal();
        tv::Expected<std::vector<WrittenMember>, Failure> written = std::vector<WrittenMember>{};
        if (replaces) {
            RewritePlace place;
            place.archivePath = archivePath;
            place.archiveFolder = m_folder;
            place.workFolder = work;
            place.archiveFd = fd.get();
            place.archiveStat = st;
            written = rewriteArchive(place, s.end, members, options(), m_renames);
            for (const Rename &r : m_renames)
                note("renamed the stand-in of " + r.member.name + " to " + r.sjis);
            for (const NewMember &m : members)
                if (!m.drops.empty())
                    note("replacing " + std::to_string(m.drops.size() + 1) + " members named " + m.name);
        } else {
            written = appendInPlace(fd.get(), st, s.end, members, options(), *m_lock);
        }
        if (!written)
            return written.error();
        report(*written);
        return std::nullopt;
    }

    // Decides per target: add, replace (a) or replace when newer (u), or skip; and gives each
    // new member a stored name that no other member of the archive carries.
    std::optional<Failure> plan(const Survey &s, const std::vector<Target> &targets,
                                const std::vector<Lookup> &lookups, std::vector<NewMember> &members) {
        NameIndex planned;
        std::vector<bool> superseded;
        std::vector<size_t> targetOf;
        for (size_t j = 0; j < targets.size(); ++j) {
            const Target &t = targets[j];
            const std::vector<Met> &matches = s.byName[j];
            // Of several members of one name (archives joined), readers keep the last.
            if (!matches.empty() && m_cmd.verb == Verb::Update) {
                const Met &shown = matches.back();
                if (storableTime(t.mtime, shown.member.level) <= memberTime(shown.member)) {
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
            if (!matches.empty()) {
                m.replaces = matches.front().span();
                for (size_t d = 1; d < matches.size(); ++d)
                    m.drops.push_back(matches[d].span());
            }
            planned.add(m.name, members.size());
            members.push_back(std::move(m));
            superseded.push_back(false);
            targetOf.push_back(j);
        }
        size_t kept = 0;
        for (size_t k = 0; k < members.size(); ++k) {
            if (superseded[k])
                continue;
            if (kept != k) {
                members[kept] = std::move(members[k]);
                targetOf[kept] = targetOf[k];
            }
            ++kept;
        }
        members.resize(kept);
        targetOf.resize(kept);

        return assignNames(s, lookups, targetOf, members);
    }

    // Gives each new member the bytes of its name field. An exact (Shift-JIS) name is what it
    // is; a stand-in must differ from every other name field of the archive, ignoring letter
    // case as the systems that extract them do. When a new exact name takes the name field of
    // an existing stand-in, that member gets a new stand-in (its header is rebuilt, its data
    // copied as it is).
    std::optional<Failure> assignNames(const Survey &s, const std::vector<Lookup> &lookups,
                                       const std::vector<size_t> &targetOf, std::vector<NewMember> &members) {
        // The name fields of the archive to be: existing members' through the walks (less
        // those `removed`: replaced, or moved to a new stand-in), and in `fields` the new
        // members' (ids kNew + k) and the moved ones' (ids: their offsets).
        constexpr uint64_t kNew = uint64_t(1) << 63;
        std::vector<uint64_t> removed;
        for (const NewMember &m : members) {
            if (m.replaces)
                removed.push_back(m.replaces->offset);
            for (const MemberSpan &d : m.drops)
                removed.push_back(d.offset);
        }
        std::sort(removed.begin(), removed.end());
        const auto isRemoved = [&](uint64_t offset) {
            return std::binary_search(removed.begin(), removed.end(), offset);
        };
        NameIndex fields;
        std::vector<std::string> added(members.size());

        std::vector<const Met *> displaced;
        for (size_t k = 0; k < members.size(); ++k) {
            const Lookup &lookup = lookups[targetOf[k]];
            if (!lookup.stored)
                return Failure{UNLHA_ERROR_NAME, members[k].name + ": not a valid UTF-8 name"};
            if (!lookup.stored->exact()) {
                if (m_cmd.headerLevel == 0)
                    return Failure{UNLHA_ERROR_NAME, members[k].name +
                                                         ": a level-0 header cannot hold this name "
                                                         "exactly (use -h1 or -h2)"};
                continue;
            }
            added[k] = lookup.exactField;
            members[k].stored = *lookup.stored;
            // Existing members of that name field, first to last: stand-ins of ours move
            // aside; any other member simply keeps the same name.
            for (const Met &c : s.byField[targetOf[k]]) {
                if (isRemoved(c.member.headerOffset))
                    continue;
                if (!c.standIn())
                    break;
                displaced.push_back(&c);
                removed.insert(std::upper_bound(removed.begin(), removed.end(), c.member.headerOffset),
                               c.member.headerOffset);
            }
            fields.add(added[k], kNew + k);
        }

        // Stand-ins: for the new members that need one, then for the moved members, the first
        // attempt whose name field no other member of the archive to be shows.
        struct Seeker {
            std::string exact; // the exact name, UTF-8
            int attempt;       // the next attempt to try
            uint64_t id;
            size_t k;         // new member, or
            const Met *moved; // moved member
        };
        std::vector<Seeker> seekers;
        for (size_t k = 0; k < members.size(); ++k)
            if (added[k].empty())
                seekers.push_back({members[k].name, 0, kNew + k, k, nullptr});
        for (const Met *d : displaced) {
            const auto exact = utf16ToUtf8(d->member.utf16Name);
            seekers.push_back(
                {exact.value_or(std::string()), exact ? 1 : 10000, d->member.headerOffset, 0, d});
        }
        // Candidates are judged against the existing members in batches: one walk answers a
        // batch of every seeker at once.
        constexpr int kBatch = 16;
        struct Candidate {
            std::optional<StoredName> stored;
            std::string shown;
        };
        std::vector<std::vector<Candidate>> batch(seekers.size());
        std::vector<std::vector<bool>> takenAlready(seekers.size());
        const auto fill = [&](const std::vector<size_t> &which) -> std::optional<Failure> {
            std::vector<std::string> shown;
            for (size_t i : which) {
                batch[i].clear();
                for (int a = seekers[i].attempt; a < std::min(seekers[i].attempt + kBatch, 10000); ++a) {
                    Candidate c;
                    c.stored = storedNameFor(seekers[i].exact, a);
                    if (c.stored && (seekers[i].moved == nullptr || !c.stored->exact()))
                        c.shown = shownOf(c.stored->sjis);
                    else
                        c.stored.reset();
                    shown.push_back(c.shown);
                    batch[i].push_back(std::move(c));
                }
            }
            auto taken = takenByExisting(shown, removed);
            if (!taken)
                return taken.error();
            size_t at = 0;
            for (size_t i : which) {
                takenAlready[i].assign(taken->begin() + ptrdiff_t(at),
                                       taken->begin() + ptrdiff_t(at + batch[i].size()));
                at += batch[i].size();
            }
            return std::nullopt;
        };
        std::vector<size_t> all(seekers.size());
        for (size_t i = 0; i < seekers.size(); ++i)
            all[i] = i;
        if (auto f = fill(all))
            return f;
        for (size_t i = 0; i < seekers.size(); ++i) {
            Seeker &seeker = seekers[i];
            bool found = false;
            while (!found && seeker.attempt < 10000) {
                for (size_t c = 0; c < batch[i].size() && !found; ++c) {
                    Candidate &cand = batch[i][c];
                    if (!cand.stored || takenAlready[i][c] || fields.find(cand.shown, seeker.id))
                        continue;
                    fields.add(cand.shown, seeker.id);
                    if (seeker.moved)
                        m_renames.push_back({seeker.moved->member, cand.stored->sjis});
                    else
                        members[seeker.k].stored = std::move(*cand.stored);
                    found = true;
                }
                seeker.attempt += kBatch;
                if (!found && seeker.attempt < 10000)
                    if (auto f = fill({i}))
                        return f;
            }
            if (!found)
                return Failure{UNLHA_ERROR_NAME,
                               (seeker.moved ? seeker.moved->member.name : members[seeker.k].name) +
                                   ": no free stand-in name"};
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
    ByteReader *m_reader = nullptr; // the existing archive while its names are planned
    ShiftJisDecoder m_sjis;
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
