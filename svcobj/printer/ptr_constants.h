#pragma once
// POS printer constants with their standard OPOS names and values.

constexpr long PTR_S_JOURNAL = 1;
constexpr long PTR_S_RECEIPT = 2;
constexpr long PTR_S_SLIP = 4;

// The plain, unrotated print and page-mode controls.
constexpr long PTR_TP_NORMAL = 12;
constexpr long PTR_RP_NORMAL = 1;
constexpr long PTR_PM_NORMAL = 3;
