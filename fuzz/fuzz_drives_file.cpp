// The drives file on arbitrary text: parsing never crashes, every drive it keeps is well
// formed (one upper-case letter, an absolute folder without a trailing '/'), C: is always
// there, and the host and drive forms of a kept drive's folders map back onto each other.

#include "drives/drives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);        \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const drives::DriveMap map = drives::DriveMap::fromConfig(text);
    std::set<char> letters;
    bool haveC = false;
    for (const drives::Drive &d : map.drives()) {
        FUZZ_CHECK(d.letter >= 'A' && d.letter <= 'Z');
        FUZZ_CHECK(letters.insert(d.letter).second);
        FUZZ_CHECK(!d.hostRoot.empty() && d.hostRoot.front() == '/');
        FUZZ_CHECK(d.hostRoot == "/" || d.hostRoot.back() != '/');
        FUZZ_CHECK(d.hostRoot.find('\0') == std::string::npos);
        haveC |= d.letter == 'C';
        // The drive's root, in drive form, reaches its folder.
        const std::string root = std::string(1, d.letter) + ":\\";
        const std::optional<std::string> host = map.toHost(root);
        FUZZ_CHECK(host.has_value());
        FUZZ_CHECK(*host == d.hostRoot || *host == d.hostRoot + "/");
        // Its folder in host form lands on a drive whose folder holds it (the longest wins).
        const std::optional<std::string> back = map.toDrive(d.hostRoot);
        FUZZ_CHECK(back.has_value());
        const std::optional<std::string> again = map.toHost(*back);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == d.hostRoot || *again == d.hostRoot + "/");
    }
    FUZZ_CHECK(haveC);
    return 0;
}
