#include "huffman.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace unlha {

namespace {

// Optimal (unlimited) code lengths for weights sorted ascending, computed in place
// (Moffat and Katajainen's method): a[i] becomes the length of the i-th lightest symbol.
void minimumRedundancyLengths(uint32_t *a, int n) {
    if (n == 1) {
        a[0] = 0;
        return;
    }
    // Pass 1, left to right: a[next] becomes an internal node's weight; the consumed internal
    // nodes turn into parent indices.
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = uint32_t(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = uint32_t(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    // Pass 2, right to left: parent indices into internal node depths.
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next)
        a[next] = a[a[next]] + 1;
    // Pass 3: internal depths into leaf depths.
    int avail = 1, used = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (avail > 0) {
        while (root >= 0 && int(a[root]) == depth) {
            ++used;
            --root;
        }
        while (avail > used) {
            a[next--] = uint32_t(depth);
            --avail;
        }
        avail = 2 * used;
        ++depth;
        used = 0;
    }
}

} // namespace

int buildCodeLengths(const uint32_t *freq, int n, int maxLength, uint8_t *lengths) {
    assert(n <= 1024 && maxLength <= 16);
    // Lightest first; among equals the higher symbol first, so that after reversal the more
    // frequent (and among equals the lower) symbols get the shorter codes. This runs for every
    // block and every cost estimate, so large alphabets go through a two-pass radix sort
    // (frequencies of one block stay below 2^16), small ones through an insertion sort.
    std::array<uint32_t, 1024> order;
    int used = 0;
    uint32_t maxFreq = 0;
    for (int s = n - 1; s >= 0; --s) {
        lengths[s] = 0;
        if (freq[s]) {
            order[size_t(used++)] = uint32_t(s);
            maxFreq = std::max(maxFreq, freq[s]);
        }
    }
    if (used < 2)
        return used;
    // No code of maxLength bits holds more than 2^maxLength symbols: a cap below that is raised
    // to the least that does (a caller trying shorter caps on a large alphabet asks for one).
    while ((1 << maxLength) < used)
        ++maxLength;
    if (used >= 128 && maxFreq < (1u << 16)) {
        std::array<uint32_t, 1024> tmp;
        uint32_t *from = order.data(), *to = tmp.data();
        for (int shift : {0, 8}) {
            std::array<uint32_t, 257> start{};
            for (int i = 0; i < used; ++i)
                ++start[((freq[from[i]] >> shift) & 0xFF) + 1];
            for (int b = 0; b < 256; ++b)
                start[size_t(b) + 1] += start[size_t(b)];
            for (int i = 0; i < used; ++i)
                to[start[(freq[from[i]] >> shift) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        // two passes: the result is back in `order`
    } else {
        for (int i = 1; i < used; ++i) { // stable insertion sort
            const uint32_t sym = order[size_t(i)];
            int j = i;
            for (; j > 0 && freq[order[size_t(j - 1)]] > freq[sym]; --j)
                order[size_t(j)] = order[size_t(j - 1)];
            order[size_t(j)] = sym;
        }
    }
    std::array<uint32_t, 1024> depth;
    for (int i = 0; i < used; ++i)
        depth[size_t(i)] = freq[order[size_t(i)]];
    minimumRedundancyLengths(depth.data(), used);

    // Count leaves per length, clamping the too-long ones to maxLength; this oversubscribes
    // the code by `excess` units of 2^-maxLength.
    std::array<int, 64> count{};
    for (int i = 0; i < used; ++i)
        ++count[std::min<uint32_t>(depth[i], uint32_t(maxLength))];
    uint64_t kraft = 0;
    for (int len = 1; len <= maxLength; ++len)
        kraft += uint64_t(count[len]) << (maxLength - len);
    const uint64_t full = uint64_t(1) << maxLength;
    // Each step removes one unit: a leaf at maxLength goes, and the deepest shorter leaf
    // becomes two one level deeper. The number of leaves stays the same.
    while (kraft > full) {
        --count[maxLength];
        int len = maxLength - 1;
        while (count[len] == 0)
            --len;
        --count[len];
        count[len + 1] += 2;
        --kraft;
    }
    // Hand the lengths out, shortest to the most frequent.
    int i = used - 1;
    for (int len = 1; len <= maxLength; ++len)
        for (int k = 0; k < count[len]; ++k)
            lengths[order[i--]] = uint8_t(len);
    return used;
}

void canonicalCodes(const uint8_t *lengths, int n, uint16_t *codes) {
    std::array<uint32_t, 18> count{}, next{};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < n; ++s)
        codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
}

uint32_t kraftSum(const uint8_t *lengths, int n) {
    uint32_t sum = 0;
    for (int s = 0; s < n; ++s)
        if (lengths[s])
            sum += uint32_t(1) << (16 - lengths[s]);
    return sum;
}

} // namespace unlha
