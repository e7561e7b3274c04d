#pragma once
// The check after writing: before new members become part of an archive, each is read back
// from the file that holds it (its header and its data, not the bytes still in memory) and
// decoded, and its length and CRC-16 compared with what was read from the target. A write
// that went wrong on its way to the disk is caught as well as an encoder fault.

#include "archive_update.h"
#include "test_seam.h"

#include <optional>
#include <vector>

namespace unlha {

// Checks every member of `written` in the file `fd`. `withheld`: a header byte not yet in the
// file (an append writes the first one last, over the old end mark) and where it goes.
struct WithheldByte {
    uint64_t offset = 0;
    uint8_t value = 0;
};
std::optional<Failure> checkWritten(int fd, const std::vector<WrittenMember> &written,
                                    std::optional<WithheldByte> withheld = std::nullopt);

// The encoder's output on its way to the file. Passes every byte through, except in the test
// build, where the seam may name a bit to flip (faultBit).
class SeamSink final : public ByteSink {
public:
    explicit SeamSink(ByteSink &inner) : m_inner(inner), m_bit(faultBit()) {}
    bool write(const uint8_t *buf, size_t n) override;

private:
    ByteSink &m_inner;
    std::optional<uint64_t> m_bit;
    uint64_t m_at = 0;
};

} // namespace unlha
