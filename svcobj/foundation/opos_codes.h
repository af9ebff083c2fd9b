#pragma once
// OPOS result codes, with their standard names and values.

constexpr long OPOS_SUCCESS = 0;
constexpr long OPOS_E_CLOSED = 101;
constexpr long OPOS_E_CLAIMED = 102;
constexpr long OPOS_E_NOTCLAIMED = 103;
constexpr long OPOS_E_NOSERVICE = 104;
constexpr long OPOS_E_DISABLED = 105;
constexpr long OPOS_E_ILLEGAL = 106;
constexpr long OPOS_E_NOHARDWARE = 107;
constexpr long OPOS_E_OFFLINE = 108;
constexpr long OPOS_E_NOEXIST = 109;
constexpr long OPOS_E_EXISTS = 110;
constexpr long OPOS_E_FAILURE = 111;
constexpr long OPOS_E_TIMEOUT = 112;
constexpr long OPOS_E_BUSY = 113;
constexpr long OPOS_E_EXTENDED = 114;

constexpr long OPOS_ORS_CONFIG = 403;

// Time-out that waits without limit
constexpr long OPOS_FOREVER = -1;

// State
constexpr long OPOS_S_CLOSED = 1;
constexpr long OPOS_S_IDLE = 2;
constexpr long OPOS_S_BUSY = 3;
constexpr long OPOS_S_ERROR = 4;

// CheckHealth levels.
constexpr long OPOS_CH_INTERNAL = 1;
constexpr long OPOS_CH_EXTERNAL = 2;
constexpr long OPOS_CH_INTERACTIVE = 3;

// ErrorEvent: where the error arose and the application's answers.
constexpr long OPOS_EL_OUTPUT = 1;
constexpr long OPOS_ER_RETRY = 11;
constexpr long OPOS_ER_CLEAR = 12;

// PowerState
constexpr long OPOS_PS_UNKNOWN = 2000;
constexpr long OPOS_PS_ONLINE = 2001;
constexpr long OPOS_PS_OFF_OFFLINE = 2004;
// PowerNotify, CapPowerReporting, and the power status updates.
constexpr long OPOS_PN_DISABLED = 0;
constexpr long OPOS_PN_ENABLED = 1;
constexpr long OPOS_PR_STANDARD = 1;
constexpr long OPOS_SUE_POWER_ONLINE = 2001;
constexpr long OPOS_SUE_POWER_OFF_OFFLINE = 2004;
