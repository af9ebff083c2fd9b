#pragma once
// What the scripted pty printer received, read from its record file
// (ZV_PTY_RECORD, a Wine path) once at least `atLeast` bytes are there.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string PtyPort() {
    const char* port = std::getenv("ZV_PTY_PORT");
    return port ? port : "";
}

inline std::string PtyRecord(size_t atLeast) {
    const char* path = std::getenv("ZV_PTY_RECORD");
    std::string bytes;
    for (int i = 0; path != nullptr && i < 100; ++i) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes = s.str();
        if (bytes.size() >= atLeast) break;
        Sleep(10);
    }
    return bytes;
}
