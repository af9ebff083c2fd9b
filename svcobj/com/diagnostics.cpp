// Small exported entry points into the process log, for support tools and
// the test suite: they let a plain program write through the same writer.
#include "svcobj/foundation/exports.h"
#include "svcobj/foundation/log.h"

extern "C" ZV_EXPORT void ZV_LogConfigure(int level, int location) {
    g_fileLog.SetLogLevel(level);
    g_fileLog.OpenLogFile(location);
}

extern "C" ZV_EXPORT void ZV_LogWrite(int level, const char* source, const char* message) {
    if (source == nullptr || message == nullptr) return;
    g_fileLog.Log(level, source, message);
}
