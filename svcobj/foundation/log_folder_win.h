#pragma once
// Where the log goes when its file cannot be created in the root of the
// configured drive (a standard user may create folders there, not files),
// and how the log's files are opened on Windows.
#include <memory>
#include <string>

#include "svcobj/foundation/log.h"

// The log file in the per-machine application-data folder (created on first
// use with its own access list: administrators and the system full, every
// user may create files and append to any, none may replace or delete
// another's); empty when that folder is unknown or belongs to someone else.
std::string SharedLogFallbackPath();

// Opens a log file for appending without following what may have been put
// in its place: a symbolic link, junction or other reparse point, a file
// with other names (hard links), or a path that resolves elsewhere is
// refused (`refusal` says which), and nothing is written to it.
std::unique_ptr<LogFileSink> OpenSecureLogFile(const std::string& path, std::string& refusal);
