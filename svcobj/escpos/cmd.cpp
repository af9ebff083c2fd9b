/*
 * Cmd owns one heap buffer that starts at 2048 bytes and only grows, while m_length marks how much
 * of it holds commands. Append is the path that adds bytes. Each refusal goes through Refuse,
 * which sets the mark that Failed reports until Clear. Swap exchanges whole buffers without
 * copying.
 */
#include "svcobj/escpos/cmd.h"

#include <cstring>
#include <new>
#include <utility>

#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"

namespace {
constexpr int kInitialCapacity = 2048;
constexpr long long kMaxCapacity = 0x7FFFFFFF;
}  // namespace

Cmd::Cmd() : m_data(new std::uint8_t[kInitialCapacity]), m_length(0), m_capacity(kInitialCapacity) {}

Cmd::~Cmd() { delete[] m_data; }

int Cmd::Refuse() {
    m_failed = true;
    return OPOS_E_FAILURE;
}

void Cmd::Swap(Cmd& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_length, other.m_length);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_failed, other.m_failed);
}

int Cmd::Append(const void* bytes, int count) {
    if (count < 0 || (count > 0 && bytes == nullptr)) return Refuse();
    // The test uses the space left, so adding length and count can never overflow an int.
    if (m_capacity - m_length < count) {
        // Grow to the request plus twice the old size, so a run of small
        // appends copies the buffer only a few times.
        long long wanted = static_cast<long long>(count) + 2LL * m_capacity;
        // Example: with capacity 2048, length 2000 and count 100 the request is 4196. Only when
        // the doubled request passes the int limit does it fall back to exactly length plus count.
        if (wanted > kMaxCapacity) {
            wanted = static_cast<long long>(m_length) + count;
            if (wanted > kMaxCapacity) return Refuse();
        }
        // nothrow turns a failed allocation into a refusal, with the old buffer and length left
        // intact.
        std::uint8_t* grown = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(wanted)];
        if (grown == nullptr) return Refuse();
        if (m_length > 0) std::memcpy(grown, m_data, static_cast<std::size_t>(m_length));
        delete[] m_data;
        m_data = grown;
        m_capacity = static_cast<int>(wanted);
    }
    // A zero count skips the copy, which is why a null pointer is accepted with count 0.
    if (count > 0) std::memcpy(m_data + m_length, bytes, static_cast<std::size_t>(count));
    m_length += count;
    return OPOS_SUCCESS;
}

void dumpCmd(const Cmd& cmd) { dumpCmd(cmd.Data(), static_cast<std::size_t>(cmd.Length())); }
