// Names as Windows file systems compare them: valid UTF-8 only, case-insensitive by simple
// case folding, "*" and "?" wildcards over code points.

#include "drives/drives.h"

namespace drives {
namespace {

// Bytes that do not start a valid sequence decode to a private value of their own, so that
// they still compare equal only to themselves.
constexpr char32_t kInvalidBase = 0x110000;

// Decodes one code point at s[i] and advances i. Returns false for an invalid sequence
// (overlong forms, surrogates and values above U+10FFFF included); then i moves one byte.
bool decode(std::string_view s, size_t &i, char32_t &cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        cp = kInvalidBase + b0;
        ++i;
        return false;
    }
    if (i + len > s.size()) {
        cp = kInvalidBase + b0;
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = kInvalidBase + b0;
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kInvalidBase + b0;
        ++i;
        return false;
    }
    i += len;
    return true;
}

bool inRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// Simple case folding (one code point to one) for the scripts people name files in on a
// Japanese desktop: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic, full-width Latin.
char32_t fold(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c < 0x100) {
        if (c == 0xB5)
            return 0x3BC; // micro sign folds to Greek mu
        if (inRange(c, 0xC0, 0xDE) && c != 0xD7)
            return c + 0x20;
        return c;
    }
    if (c < 0x180) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149)
            return c; // dotted/dotless i and kra have no simple folding
        if (c == 0x178)
            return 0xFF;
        if (c == 0x17F)
            return 's';
        if (inRange(c, 0x139, 0x148) || inRange(c, 0x179, 0x17E))
            return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (inRange(c, 0x370, 0x3FF)) {
        switch (c) {
        case 0x376:
            return 0x377;
        case 0x37F:
            return 0x3F3;
        case 0x386:
            return 0x3AC;
        case 0x38C:
            return 0x3CC;
        case 0x38E:
            return 0x3CD;
        case 0x38F:
            return 0x3CE;
        case 0x3C2:
            return 0x3C3;
        case 0x3CF:
            return 0x3D7;
        case 0x3D0:
            return 0x3B2;
        case 0x3D1:
            return 0x3B8;
        case 0x3D5:
            return 0x3C6;
        case 0x3D6:
            return 0x3C0;
        case 0x3F0:
            return 0x3BA;
        case 0x3F1:
            return 0x3C1;
        case 0x3F4:
            return 0x3B8;
        case 0x3F5:
            return 0x3B5;
        case 0x3F7:
            return 0x3F8;
        case 0x3F9:
            return 0x3F2;
        case 0x3FA:
            return 0x3FB;
        default:
            break;
        }
        if (inRange(c, 0x370, 0x373))
            return (c & 1) ? c : c + 1;
        if (inRange(c, 0x388, 0x38A))
            return c + 37;
        if (inRange(c, 0x391, 0x3AB) && c != 0x3A2)
            return c + 0x20;
        if (inRange(c, 0x3D8, 0x3EF))
            return (c & 1) ? c : c + 1;
        if (inRange(c, 0x3FD, 0x3FF))
            return c - 0x3FD + 0x37B;
        return c;
    }
    if (inRange(c, 0x400, 0x52F)) {
        if (c < 0x410)
            return c + 0x50;
        if (c < 0x430)
            return c + 0x20;
        if (inRange(c, 0x460, 0x481) || inRange(c, 0x48A, 0x4BF) || inRange(c, 0x4D0, 0x52F))
            return (c & 1) ? c : c + 1;
        if (c == 0x4C0)
            return 0x4CF;
        if (inRange(c, 0x4C1, 0x4CE))
            return (c & 1) ? c + 1 : c;
        return c;
    }
    if (inRange(c, 0xFF21, 0xFF3A))
        return c + 0x20;
    return c;
}

} // namespace

bool isVisibleName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        if (!decode(name, i, cp))
            return false;
        if (cp == '\\' || cp < 0x20 || inRange(cp, 0x7F, 0x9F))
            return false;
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca, cb;
        decode(a, i, ca);
        decode(b, j, cb);
        if (ca != cb && fold(ca) != fold(cb))
            return false;
    }
    return i == a.size() && j == b.size();
}

uint64_t hashNoCase(std::string_view name) {
    uint64_t h = 1469598103934665603ull; // FNV-1a over the folded code points
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            cp = (b >= 'A' && b <= 'Z') ? b + 0x20 : b;
            ++i;
        } else {
            decode(name, i, cp);
            cp = fold(cp);
        }
        h = (h ^ cp) * 1099511628211ull;
    }
    return h;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-tracking point: the last "*" seen, retried one code point
    // further on each mismatch. Linear in practice, never exponential; works on byte offsets,
    // decoding as it goes, so a folder scan allocates nothing per name.
    const auto at = [](std::string_view s, size_t i, size_t &next) {
        char32_t cp;
        next = i;
        decode(s, next, cp);
        return fold(cp);
    };
    size_t pi = 0, ni = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (ni < name.size()) {
        size_t pNext = pi, nNext;
        const char32_t n = at(name, ni, nNext);
        const char32_t p = pi < pattern.size() ? at(pattern, pi, pNext) : 0;
        if (pi < pattern.size() && p == U'*') {
            starP = pi;
            pi = pNext;
            starN = ni;
        } else if (pi < pattern.size() && (p == U'?' || p == n)) {
            pi = pNext;
            ni = nNext;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1; // "*" is one byte
            at(name, starN, starN);
            ni = starN;
        } else {
            return false;
        }
    }
    while (pi < pattern.size() && pattern[pi] == '*')
        ++pi;
    return pi == pattern.size();
}

} // namespace drives
