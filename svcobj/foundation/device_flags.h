/*
 * Each flag is a single bit, combined and tested with | and &; EnabledEventsForFlags reads the
 * open, data-event, async, enabled and both freeze bits to choose which event types may be
 * delivered.
 */
#pragma once
// Bits of the flags word that both service objects keep in CDevice.
#include <cstdint>

constexpr std::uint32_t DEVFLAG_OPEN = 0x1;
constexpr std::uint32_t DEVFLAG_CLAIMED = 0x2;
constexpr std::uint32_t DEVFLAG_ENABLED = 0x4;
constexpr std::uint32_t DEVFLAG_DATA_EVENT_ENABLED = 0x8;
constexpr std::uint32_t DEVFLAG_AUTO_DISABLE = 0x10;
constexpr std::uint32_t DEVFLAG_ASYNC_MODE = 0x40;
constexpr std::uint32_t DEVFLAG_FREEZE_EVENTS = 0x80;
// These three are separate bits.
constexpr std::uint32_t DEVFLAG_BC_NONE = 0x100;
constexpr std::uint32_t DEVFLAG_BC_NIBBLE = 0x200;
constexpr std::uint32_t DEVFLAG_BC_DECIMAL = 0x400;
constexpr std::uint32_t DEVFLAG_CO_FROZEN = 0x4000;
constexpr std::uint32_t DEVFLAG_EVENT_HANDED = 0x8000;
