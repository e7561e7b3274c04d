// The drive map: letters onto host folders, from TRESVAN_DRIVES or the per-user drives file,
// and the current folders that go with it.

#include "drives/drives.h"
#include "drives/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drives {
namespace {

constexpr uint64_t kDrivesFileLimit = 1024 * 1024;

std::string_view trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// "/a//b/" -> "/a/b": repeated and trailing slashes removed, "/" kept.
std::string normalizeHostFolder(std::string_view folder) {
    std::string out;
    out.reserve(folder.size());
    for (char c : folder) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string configFilePath() {
    std::string base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd *pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home)
            return {};
        base = std::string(home) + "/.config";
    }
    return base + "/tresvan/drives";
}

DriveMap loadFromEnvironment() {
    if (const char *env = std::getenv("TRESVAN_DRIVES"))
        return DriveMap::fromConfig(env);
    // A drives file that is not a regular file, or is larger than any list of 26 drives can be,
    // counts as missing: a fifo there must not hold up the start, nor /dev/zero fill memory.
    const FileRead file = readRegularFile(configFilePath(), kDrivesFileLimit);
    return DriveMap::fromConfig(file.state == FileState::Read ? file.bytes : std::string());
}

// Maps are replaced by reload() only; old ones stay alive so that references handed out by
// current() never dangle.
struct MapState {
    std::mutex mutex;
    std::deque<std::unique_ptr<DriveMap>> maps;
    std::map<char, std::string> currentFolders; // drive letter -> last folder opened
    bool currentFoldersSeeded = false;
};

MapState &state() {
    static MapState s;
    return s;
}

bool isReadableFolder(const std::string &folder) {
    DIR *d = opendir(folder.c_str());
    if (!d)
        return false;
    closedir(d);
    return true;
}

// Drive form of a host path against a set of (letter, root) pairs, longest root first.
std::optional<std::string> mapToDrive(std::string_view hostPath,
                                      const std::vector<std::pair<char, std::string>> &roots) {
    if (hostPath.empty() || hostPath.front() != '/')
        return std::nullopt;
    const std::pair<char, std::string> *best = nullptr;
    for (const auto &r : roots) {
        const std::string &root = r.second;
        const bool holds = root == "/" || (hostPath.substr(0, root.size()) == root &&
                                           (hostPath.size() == root.size() || hostPath[root.size()] == '/'));
        if (holds && (!best || root.size() > best->second.size()))
            best = &r;
    }
    if (!best)
        return std::nullopt;
    std::string_view rest = best->second == "/" ? hostPath : hostPath.substr(best->second.size());
    std::string out{best->first, ':', '\\'};
    for (char c : rest) {
        if (c == '\\')
            return std::nullopt;
        if (c == '/') {
            if (out.back() != '\\')
                out.push_back('\\');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::pair<char, std::string>> rootsOf(const DriveMap &map) {
    std::vector<std::pair<char, std::string>> roots;
    for (const Drive &d : map.drives())
        roots.emplace_back(d.letter, d.hostRoot);
    return roots;
}

// Every name of a drive-form path after the root is visible.
bool allPartsVisible(std::string_view drivePath) {
    std::string_view rest = drivePath.substr(std::min<size_t>(3, drivePath.size()));
    while (!rest.empty()) {
        const size_t cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (!part.empty() && !isVisibleName(part))
            return false;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return true;
}

std::string rootOf(char letter) {
    return std::string{letter, ':', '\\'};
}

} // namespace

DriveMap DriveMap::fromConfig(std::string_view text) {
    std::map<char, std::string> byLetter;
    while (!text.empty()) {
        const size_t cut = text.find_first_of(";\n");
        const std::string_view entry = trim(text.substr(0, cut));
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view letter = trim(entry.substr(0, eq));
        const std::string_view folder = trim(entry.substr(eq + 1));
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) ||
            static_cast<unsigned char>(letter[0]) >= 0x80 || folder.empty() || folder.front() != '/')
            continue;
        // No folder holds a control character in its name here (a NUL would even cut the path
        // short at the system's door): such an entry is malformed.
        if (std::any_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            continue;
        // A later entry for the same letter wins, so a line appended to the file takes effect.
        byLetter[static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))] =
            normalizeHostFolder(folder);
    }
    byLetter.try_emplace('C', "/");
    DriveMap map;
    for (auto &[letter, root] : byLetter)
        map.m_drives.push_back({letter, std::move(root)});
    return map;
}

const DriveMap &DriveMap::current() {
    MapState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.maps.empty())
        s.maps.push_back(std::make_unique<DriveMap>(loadFromEnvironment()));
    return *s.maps.back();
}

void DriveMap::reload() {
    MapState &s = state();
    std::lock_guard lock(s.mutex);
    s.maps.push_back(std::make_unique<DriveMap>(loadFromEnvironment()));
    s.currentFolders.clear();
    s.currentFoldersSeeded = false;
}

const Drive *DriveMap::find(char letter) const {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Drive &d : m_drives)
        if (d.letter == up)
            return &d;
    return nullptr;
}

bool DriveMap::isReady(char letter) const {
    const Drive *d = find(letter);
    if (!d)
        return false;
    struct stat st;
    return stat(d->hostRoot.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && isReadableFolder(d->hostRoot);
}

std::optional<std::string> DriveMap::toHost(std::string_view drivePath) const {
    if (!drivePath.empty() && drivePath.front() == '/')
        return std::string(drivePath);
    if (drivePath.size() < 2 || drivePath[1] != ':')
        return std::nullopt;
    const Drive *d = find(drivePath[0]);
    if (!d)
        return std::nullopt;
    std::string_view rest = drivePath.substr(2);
    if (!rest.empty() && rest.front() != '\\' && rest.front() != '/')
        return std::nullopt; // "C:foo" is relative to the drive's current folder
    std::string out = d->hostRoot;
    if (!rest.empty())
        rest.remove_prefix(1);
    if (rest.empty())
        return out;
    if (out != "/")
        out.push_back('/');
    for (char c : rest)
        out.push_back(c == '\\' ? '/' : c);
    return out;
}

std::optional<std::string> DriveMap::toDrive(std::string_view hostPath) const {
    return mapToDrive(hostPath, rootsOf(*this));
}

std::string driveLabel(const Drive &drive) {
    return std::string{static_cast<char>(std::tolower(static_cast<unsigned char>(drive.letter))), ':', ' ',
                       '['} +
           drive.hostRoot + "]";
}

std::string currentFolder() {
    const DriveMap &map = DriveMap::current();
    std::string fallback = map.drives().empty() ? std::string("C:\\") : rootOf(map.drives().front().letter);
    for (const Drive &d : map.drives()) {
        if (map.isReady(d.letter)) {
            fallback = rootOf(d.letter);
            break;
        }
    }

    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd || !isReadableFolder(cwd.get()))
        return fallback;
    // getcwd gives the path with links resolved, so compare it with the resolved drive
    // folders too: a drive mapped to a link still holds the folders under its target.
    auto roots = rootsOf(map);
    for (const Drive &d : map.drives()) {
        std::unique_ptr<char, decltype(&std::free)> real(realpath(d.hostRoot.c_str(), nullptr), &std::free);
        if (real && d.hostRoot != real.get())
            roots.emplace_back(d.letter, real.get());
    }
    const auto drivePath = mapToDrive(cwd.get(), roots);
    if (!drivePath || !allPartsVisible(*drivePath))
        return fallback;
    std::string out = *drivePath;
    if (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string driveCurrentFolder(char letter) {
    const DriveMap &map = DriveMap::current();
    const Drive *d = map.find(letter);
    if (!d)
        return {};
    MapState &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.currentFoldersSeeded) {
            const auto it = s.currentFolders.find(d->letter);
            return it != s.currentFolders.end() ? it->second : rootOf(d->letter);
        }
    }
    const std::string cwd = currentFolder(); // outside the lock: it takes the lock itself
    std::lock_guard lock(s.mutex);
    if (!s.currentFoldersSeeded) {
        s.currentFolders.try_emplace(cwd[0], cwd);
        s.currentFoldersSeeded = true;
    }
    const auto it = s.currentFolders.find(d->letter);
    return it != s.currentFolders.end() ? it->second : rootOf(d->letter);
}

void setDriveCurrentFolder(std::string_view drivePath) {
    if (drivePath.size() < 2 || drivePath[1] != ':')
        return;
    const Drive *d = DriveMap::current().find(drivePath[0]);
    if (!d)
        return;
    std::string folder(drivePath);
    folder[0] = d->letter;
    if (folder.size() == 2)
        folder.push_back('\\');
    if (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    // Seed first, so that a later first read does not overwrite what was recorded here.
    driveCurrentFolder(d->letter);
    MapState &s = state();
    std::lock_guard lock(s.mutex);
    s.currentFolders[d->letter] = std::move(folder);
}

} // namespace drives
