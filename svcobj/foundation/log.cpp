#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "svcobj/foundation/log.h"

#ifdef _WIN32
#include <windows.h>

// The writer is a plain Win32 thread so that the unload can wait for its
// real end: a thread that signalled "finished" still runs our module's code
// on its way out, and unmapping the module under it crashes the process.
struct CFileLog::WriterThread {
    HANDLE handle = nullptr;
    static DWORD WINAPI Run(LPVOID self) {
        static_cast<CFileLog*>(self)->WriterLoop();
        return 0;
    }
    void Start(CFileLog* log) { handle = CreateThread(nullptr, 0, &Run, log, 0, nullptr); }
    bool Started() const { return handle != nullptr; }
    // Inside DLL unload the exit waits for the loader lock our caller holds,
    // so this times out; by then the thread is inside ExitThread, out of our code.
    void WaitForEnd(std::chrono::steady_clock::time_point deadline) {
        if (!handle) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        WaitForSingleObject(handle, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
        CloseHandle(handle);
        handle = nullptr;
    }
    void Abandon() {
        if (handle) CloseHandle(handle);
        handle = nullptr;
    }
};
#else
struct CFileLog::WriterThread {
    std::thread thread;
    void Start(CFileLog* log) { thread = std::thread([log] { log->WriterLoop(); }); }
    bool Started() const { return thread.joinable(); }
    void WaitForEnd(std::chrono::steady_clock::time_point) {
        if (thread.joinable()) thread.join();
    }
    void Abandon() {
        if (thread.joinable()) thread.detach();
    }
};
#endif

LogTime CurrentLogTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    LogTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

namespace {

class StreamLogFile : public LogFileSink {
public:
    explicit StreamLogFile(const std::string& path) : m_path(path), m_stream(path, std::ios::out | std::ios::app) {}
    bool IsOpen() const { return m_stream.is_open(); }
    bool Append(const std::string& bytes) override {
        m_stream << bytes;
        m_stream.flush();
        const bool ok = !m_stream.fail();
        m_stream.clear();  // a failed write must not silence the lines after it
        return ok;
    }
    std::uint64_t Size() override {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_path, error);
        return error ? 0 : static_cast<std::uint64_t>(size);
    }

private:
    std::string m_path;
    std::ofstream m_stream;
};

}  // namespace

std::unique_ptr<LogFileSink> OpenStreamLogFile(const std::string& path, std::string& /*refusal*/) {
    auto file = std::make_unique<StreamLogFile>(path);
    if (!file->IsOpen()) return nullptr;
    return file;
}

std::string RotatedLogPath(const std::string& path, int index) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : "";
    return stem + "." + std::to_string(index) + extension;
}

CFileLog::CFileLog(const std::string& /*unusedPath*/)
    : m_opener(&OpenStreamLogFile), m_writer(std::make_unique<WriterThread>()) {}

// The writer starts with the first line or file, never while the module is
// being loaded: a thread created inside DllMain waits for the loader lock,
// and if the module were unloaded before it ran it would run into unmapped
// code. Waiting here until it runs makes the unload wait safe.
void CFileLog::StartWriter() {
    std::call_once(m_writerOnce, [this] {
        std::unique_lock<std::timed_mutex> lock(m_lock);
        if (m_shutDown) return;
        m_writer->Start(this);
        m_finishedEvent->wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_running; });
    });
}

CFileLog::~CFileLog() {
    Shutdown(1000);
    if (m_waitsLeftAtExit) {
        (void)m_dataEvent.release();
        (void)m_finishedEvent.release();
    }
}

void CFileLog::SetLogLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

void CFileLog::Log(int level, std::string source, std::string message) {
    // The threshold is checked before the lock: suppressed lines cost nothing more.
    if (level <= 0 || level > m_level.load(std::memory_order_relaxed)) return;
    StartWriter();
    std::lock_guard<std::timed_mutex> guard(m_lock);
    if (m_shutDown) return;
    m_queue.push_back(LogRecord{level, std::move(message), std::move(source)});
    m_dataEvent->notify_one();
}

void CFileLog::OpenLogFile(int location) {
    m_location = location;
    OpenLogFilePath(LogFilePath(location));
}

std::unique_ptr<LogFileSink> CFileLog::OpenSink(const std::string& path, std::string& refusal) {
    refusal.clear();
    if (path.empty() || !m_opener) return nullptr;
    try {
        return m_opener(path, refusal);
    } catch (...) {
        return nullptr;
    }
}

void CFileLog::WriteLine(const LogRecord& record) {
    if (m_file) m_file->Append(FormatLogLine(record, CurrentLogTime()) + "\n");
}

void CFileLog::OpenLogFilePath(const std::string& path) {
    StartWriter();
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    if (m_file) return;  // the first file opened stays in use
    std::string refusal;
    m_file = OpenSink(path, refusal);
    if (m_file) {
        m_path = path;
        return;
    }
    if (m_fallbackPath.empty() || m_fallbackPath == path) return;
    // A standard user may create folders in the root of a drive but no
    // files, and a file that is not what it seems is never written: the log
    // goes where every user may write, and says why.
    std::string fallbackRefusal;
    m_file = OpenSink(m_fallbackPath, fallbackRefusal);
    if (!m_file) return;  // nowhere safe to write: logging stops
    m_path = m_fallbackPath;
    if (GetLogLevel() >= LOG_CRITICAL) {
        const std::string why = refusal.empty() ? "cannot be created" : "is refused (" + refusal + ")";
        WriteLine(LogRecord{LOG_CRITICAL, "Log file " + path + " " + why + "; the log is written here", "CFileLog"});
    }
}

void CFileLog::SetFallbackPath(const std::string& path) {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    m_fallbackPath = path;
}

void CFileLog::SetFileOpener(LogFileOpener opener) {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    m_opener = std::move(opener);
}

void CFileLog::SetMaxFileBytes(std::uint64_t bytes) {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    m_maxBytes = std::clamp(bytes, kLogMinMaxBytes, kLogMaxMaxBytes);
}

std::uint64_t CFileLog::GetMaxFileBytes() {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    return m_maxBytes;
}

std::string CFileLog::CurrentPath() {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    return m_file ? m_path : std::string();
}

bool CFileLog::IsFileOpen() {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    return m_file != nullptr;
}

void CFileLog::Rotate() {
    // The line that reached the limit is in the old file already; the new
    // one starts by naming it, so a reader can follow the trail back.
    m_file.reset();
    std::error_code error;
    std::filesystem::remove(RotatedLogPath(m_path, kLogOlderFilesKept), error);
    for (int index = kLogOlderFilesKept - 1; index >= 1; --index) {
        const std::string from = RotatedLogPath(m_path, index);
        if (std::filesystem::exists(from, error)) std::filesystem::rename(from, RotatedLogPath(m_path, index + 1), error);
    }
    std::error_code renameError;
    std::filesystem::rename(m_path, RotatedLogPath(m_path, 1), renameError);
    std::string refusal;
    m_file = OpenSink(m_path, refusal);
    if (!m_file) return;  // the file was replaced meanwhile: logging stops rather than follow it
    if (renameError) {
        // Another process holds the file without sharing its removal: go on
        // in it (once noted) and try again at the next limit.
        if (m_retryAt == 0)
            WriteLine(LogRecord{LOG_WARNINGS, "Warning: the log could not be rotated (" + renameError.message() + ")",
                                "CFileLog"});
        m_retryAt = m_file->Size() + m_maxBytes;
        return;
    }
    m_retryAt = 0;
    WriteLine(LogRecord{LOG_CRITICAL, "Log continued from " + RotatedLogPath(m_path, 1), "CFileLog"});
}

void CFileLog::WriteRecord(const LogRecord& record) {
    std::unique_lock<std::timed_mutex> guard(m_fileLock, std::chrono::milliseconds(1000));
    if (guard.owns_lock()) WriteRecordLocked(record);
}

void CFileLog::WriteRecordLocked(const LogRecord& record) {
    if (!m_file) return;  // lines without a file are lost
    // Asking costs a file open: every 64 lines is soon enough while lines
    // flow (a rotated file is deleted only after three more rotations), and
    // after any pause, in which other processes may have rotated many times.
    const auto now = std::chrono::steady_clock::now();
    bool moved = false;
    if (++m_linesSinceMovedCheck >= 64 || now - m_movedCheckedAt >= std::chrono::milliseconds(20)) {
        m_linesSinceMovedCheck = 0;
        m_movedCheckedAt = now;
        moved = m_file->Moved();
    }
    if (moved) {
        // Follow the log to its new file (the rotating process began it);
        // the old one may be deleted soon.
        std::string refusal;
        m_file = OpenSink(m_path, refusal);
        if (!m_file) return;
    }
    WriteLine(record);
    // A failed rotation tries again only once another limit's worth is written.
    if (m_file->Size() < (m_retryAt != 0 ? m_retryAt : m_maxBytes)) return;
    // Only the file that still has the log's name is rotated: one that
    // another process rotated away is left, and the new one followed.
    if (m_file->Moved()) {
        std::string refusal;
        m_file = OpenSink(m_path, refusal);
        return;
    }
    Rotate();
}

void CFileLog::WriterLoop() {
    // The C runtime sets up its time zone on the first local-time call, and
    // under Wine that can need the loader lock. Do it now, before we report
    // running, so a line written during DLL unload cannot wait on it.
    (void)CurrentLogTime();
    {
        std::lock_guard<std::timed_mutex> guard(m_lock);
        m_running = true;
    }
    m_finishedEvent->notify_all();
    for (;;) {
        LogRecord record;
        {
            std::unique_lock<std::timed_mutex> lock(m_lock);
            m_dataEvent->wait(lock, [this] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty()) break;  // queued lines win over the stop request
            record = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Written outside the queue lock: producers never wait for the disk,
        // and the unload wait below can always time out.
        WriteRecord(record);
    }
    {
        std::lock_guard<std::timed_mutex> guard(m_lock);
        m_finished = true;
    }
    m_finishedEvent->notify_all();
}

void CFileLog::CloseFile() {
    std::unique_lock<std::timed_mutex> file(m_fileLock, std::try_to_lock);
    if (file.owns_lock()) m_file.reset();
}

void CFileLog::Shutdown(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool finished = false;
    {
        std::unique_lock<std::timed_mutex> lock(m_lock, deadline);
        if (!lock.owns_lock() || m_shutDown) return;
        m_stop = true;
        m_dataEvent->notify_all();
        if (m_writer->Started()) m_finishedEvent->wait_until(lock, deadline, [this] { return m_finished; });
        m_shutDown = true;
        finished = m_finished;
    }
    CloseFile();
    if (finished) {
        m_writer->WaitForEnd(deadline);
    } else {
        m_writer->Abandon();  // stuck in a write: the lines after it are lost
    }
}

void CFileLog::ShutdownAtProcessExit() {
    m_waitsLeftAtExit = true;
    std::deque<LogRecord> rest;
    {
        std::unique_lock<std::timed_mutex> lock(m_lock, std::chrono::milliseconds(100));
        if (!lock.owns_lock() || m_shutDown) return;
        rest.swap(m_queue);
        m_stop = true;
        m_shutDown = true;
    }
    // One bounded wait for the whole rest, not one a line: a writer ended in
    // the middle of a line left the file's lock taken for good, and waiting
    // for it line by line kept the process from ending for a second a line.
    std::unique_lock<std::timed_mutex> file(m_fileLock, std::chrono::milliseconds(100));
    if (file.owns_lock()) {
        for (const LogRecord& record : rest) WriteRecordLocked(record);
        m_file.reset();
    }
    m_writer->Abandon();
}

CFileLog g_fileLog;

void dumpCmd(const std::uint8_t* bytes, std::size_t length) {
    if (g_fileLog.GetLogLevel() < LOG_FUNCTION_DATA) return;
    g_fileLog.Log(LOG_FUNCTION_DATA, "dumpCmd", FormatCmdDump(bytes, length));
}

void dumpData(std::u16string_view text) {
    if (g_fileLog.GetLogLevel() < LOG_FUNCTION_DATA) return;
    g_fileLog.Log(LOG_FUNCTION_DATA, "dumpData", FormatDataDump(text));
}
