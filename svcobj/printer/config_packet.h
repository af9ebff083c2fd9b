#pragma once
// The printer-settings frame: 1B 1B 45 02, interface code, 02, command,
// length, 00 00, CRC-16/MODBUS (low byte first), data. The printer takes
// code page, font and paper width through it.
#include <cstddef>
#include <cstdint>
#include <vector>


// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF, no final XOR.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t length);

// The frame's interface code for the driver's interface index
// (0 Ethernet, 1 USB, 2 parallel, 3 serial): 3, 1, 7, 2.
int ConfigInterfaceCode(int interfaceIndex);

// The whole frame; the checksum covers the frame with its own two bytes at 0.
std::vector<std::uint8_t> BuildConfigPacket(int interfaceCode, int command,
                                                      const std::vector<std::uint8_t>& data);

// The character-set frame of the printer service object: command 02 with
// the two data bytes (the printer's code table number, 00).
std::vector<std::uint8_t> BuildCharacterSetPacket(int interfaceIndex, int table);
