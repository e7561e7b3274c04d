#include "write_check.h"

#include "member_data.h"
#include "public/unlha32.h"

#include <vector>

namespace unlha {

namespace {

// The archive file as it will be once the withheld byte is in place.
class WithheldReader final : public ByteReader {
public:
    WithheldReader(int fd, std::optional<WithheldByte> withheld) : m_file(fd), m_withheld(withheld) {}
    uint64_t size() const override { return m_file.size(); }
    bool readAt(uint64_t offset, uint8_t *buf, size_t n) override {
        if (!m_file.readAt(offset, buf, n))
            return false;
        if (m_withheld && m_withheld->offset >= offset && m_withheld->offset - offset < n)
            buf[m_withheld->offset - offset] = m_withheld->value;
        return true;
    }

private:
    FdReader m_file;
    std::optional<WithheldByte> m_withheld;
};

Failure refused(const WrittenMember &w, const std::string &why) {
    return {UNLHA_ERROR_VERIFY, w.name + ": the member written does not read back as the file (" + why +
                                    "); the archive is left as it was"};
}

} // namespace

std::optional<Failure> checkWritten(int fd, const std::vector<WrittenMember> &written,
                                    std::optional<WithheldByte> withheld) {
    WithheldReader reader(fd, withheld);
    for (const WrittenMember &w : written) {
        HeaderWalker walk(reader, false, w.offset);
        auto next = walk.next();
        if (!next || !*next)
            return refused(w, next ? "no header where it was written" : next.error().message);
        const MemberInfo &m = **next;
        if (m.originalSize != w.originalSize || m.crc != w.crc || m.packedSize != w.packedSize)
            return refused(w, "its header does not say what was written");
        auto checked = checkMemberData(fd, m, nullptr, true);
        if (!checked) {
            if (checked.error().kind == MemberFault::ReadFailed)
                return Failure{UNLHA_ERROR_WRITE,
                               w.name + ": cannot read back the member written: " + checked.error().message};
            return refused(w, checked.error().message);
        }
    }
    return std::nullopt;
}

bool SeamSink::write(const uint8_t *buf, size_t n) {
    const uint64_t at = m_at;
    m_at += n;
    if (!m_bit || *m_bit / 8 < at || *m_bit / 8 - at >= n)
        return m_inner.write(buf, n);
    std::vector<uint8_t> copy(buf, buf + n);
    flipDataBit(copy.data(), n, at, *m_bit);
    return m_inner.write(copy.data(), n);
}

} // namespace unlha
