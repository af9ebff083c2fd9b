#pragma once
// Where the log goes when its file cannot be created in the root of the
// configured drive (a standard user may create folders there, not files).
#include <string>

// The log file in the per-machine application-data folder (created on first
// use, writable by every user); empty when that folder is unknown.
std::string SharedLogFallbackPath();
