#pragma once
// The -lh5-/-lh6-/-lh7- bit-stream encoder: one implementation, parameterised by method.
// Streams: memory stays bounded whatever the input size.

#include "command.h"
#include "common/expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace unlha {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buf; 0 at the end; nullopt on a read error.
    virtual std::optional<size_t> read(uint8_t *buf, size_t n) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // All n bytes or false (the caller asks the sink why: disk full, other error).
    virtual bool write(const uint8_t *buf, size_t n) = 0;
};

struct EncodeResult {
    uint64_t originalSize = 0;
    uint64_t packedSize = 0; // bytes written to the sink
    uint16_t crc = 0;        // CRC-16 of the original bytes
};

enum class EncodeError { ReadFailed, WriteFailed, NoMemory };

// Compresses everything `in` gives into `out` with method Lh5, Lh6 or Lh7. Output is
// deterministic: the same input and method give the same bytes. Deciding to store instead
// (stream not smaller than the input) is the caller's job: it compares packedSize with
// originalSize and rewrites the member stored.
tv::Expected<EncodeResult, EncodeError> encodeStream(Method method, ByteSource &in, ByteSink &out);

// CRC-16 (reflected 0xA001, start 0) continued over more bytes.
uint16_t crc16Update(uint16_t crc, const uint8_t *data, size_t n);

} // namespace unlha
