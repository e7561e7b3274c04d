#include "bit_writer.h"

namespace unlha {

void BitWriter::padToByte() {
    if (const int rest = m_pending % 8)
        put(0, 8 - rest);
    while (m_pending >= 8) {
        m_pending -= 8;
        m_out.push_back(uint8_t(m_acc >> m_pending));
    }
}

void BitWriter::dropBytes() {
    m_flushedBits += m_out.size() * 8;
    m_out.clear();
}

} // namespace unlha
