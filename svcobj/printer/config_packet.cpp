/*
 * Builds the printer-settings frame: a 13-byte header, then the data, with a CRC-16/MODBUS over
 * both stored in header bytes 11 and 12. BuildCharacterSetPacket fills such a frame for one code
 * table through ConfigInterfaceCode and BuildConfigPacket.
 */
#include "svcobj/printer/config_packet.h"

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // Bit by bit, lowest bit first: when the bit shifted out is set, the rest is folded with
        // the reflected polynomial.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

int ConfigInterfaceCode(int interfaceIndex) {
    switch (interfaceIndex) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 7;
    // Index 3 and any unknown index give 2.
    default: return 2;
    }
}

std::vector<std::uint8_t> BuildConfigPacket(int interfaceCode, int command, const std::vector<std::uint8_t>& data) {
    const std::size_t length = data.size();
    // The data length goes in bytes 7 and 8, low byte first, as its low 16 bits.
    const std::uint8_t header[] = {0x1B, 0x1B, 0x45, 0x02, static_cast<std::uint8_t>(interfaceCode), 0x02,
                                   static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(length & 0xFF),
                                   static_cast<std::uint8_t>((length >> 8) & 0xFF), 0x00, 0x00, 0x00, 0x00};
    // Sized once and filled by index: GCC 12 misreads a growing insert here.
    std::vector<std::uint8_t> frame(sizeof header + length);
    for (std::size_t i = 0; i < sizeof header; ++i) frame[i] = header[i];
    for (std::size_t i = 0; i < length; ++i) frame[sizeof header + i] = data[i];
    // Computed while bytes 11 and 12 are still zero, then stored low byte first.
    const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame[11] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[12] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

std::vector<std::uint8_t> BuildCharacterSetPacket(int interfaceIndex, int table) {
    return BuildConfigPacket(ConfigInterfaceCode(interfaceIndex), 0x02, {static_cast<std::uint8_t>(table & 0xFF), 0x00});
}
