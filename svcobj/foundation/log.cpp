#include <chrono>
#include <ctime>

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

CFileLog::CFileLog(const std::string& /*unusedPath*/) : m_writer(std::make_unique<WriterThread>()) {}

// The writer starts with the first line or file, never while the module is
// being loaded: a thread created inside DllMain waits for the loader lock,
// and if the module were unloaded before it ran it would run into unmapped
// code. Waiting here until it runs makes the unload wait safe.
void CFileLog::StartWriter() {
    std::call_once(m_writerOnce, [this] {
        std::unique_lock<std::timed_mutex> lock(m_lock);
        if (m_shutDown) return;
        m_writer->Start(this);
        m_finishedEvent.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_running; });
    });
}

CFileLog::~CFileLog() { Shutdown(1000); }

void CFileLog::SetLogLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

void CFileLog::Log(int level, std::string source, std::string message) {
    // The threshold is checked before the lock: suppressed lines cost nothing more.
    if (level <= 0 || level > m_level.load(std::memory_order_relaxed)) return;
    StartWriter();
    std::lock_guard<std::timed_mutex> guard(m_lock);
    if (m_shutDown) return;
    m_queue.push_back(LogRecord{level, std::move(message), std::move(source)});
    m_dataEvent.notify_one();
}

void CFileLog::OpenLogFile(int location) {
    m_location = location;
    OpenLogFilePath(LogFilePath(location));
}

void CFileLog::OpenLogFilePath(const std::string& path) {
    StartWriter();
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    if (m_file.is_open()) return;  // the first file opened stays in use
    m_file.clear();
    m_file.open(path, std::ios::out | std::ios::app);
    if (!m_file.is_open() && !m_fallbackPath.empty()) {
        // A standard user may create folders in the root of a drive but no
        // files: the log goes where every user may write, and says why.
        m_file.clear();
        m_file.open(m_fallbackPath, std::ios::out | std::ios::app);
        if (m_file.is_open() && GetLogLevel() >= LOG_CRITICAL) {
            const LogRecord note{LOG_CRITICAL, "Log file " + path + " cannot be created; the log is written here",
                                 "CFileLog"};
            m_file << FormatLogLine(note, CurrentLogTime()) << '\n';
            m_file.flush();
        }
    }
    m_file.setf(std::ios::left, std::ios::adjustfield);
}

void CFileLog::SetFallbackPath(const std::string& path) {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    m_fallbackPath = path;
}

bool CFileLog::IsFileOpen() {
    std::lock_guard<std::timed_mutex> guard(m_fileLock);
    return m_file.is_open();
}

void CFileLog::WriteRecord(const LogRecord& record) {
    // Bounded: at process exit the lock may belong to a thread that is gone.
    std::unique_lock<std::timed_mutex> guard(m_fileLock, std::chrono::milliseconds(1000));
    if (!guard.owns_lock() || !m_file.is_open()) return;  // lines without a file are lost
    m_file << FormatLogLine(record, CurrentLogTime()) << '\n';
    m_file.flush();
    m_file.clear();  // a failed write must not silence the lines after it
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
    m_finishedEvent.notify_all();
    for (;;) {
        LogRecord record;
        {
            std::unique_lock<std::timed_mutex> lock(m_lock);
            m_dataEvent.wait(lock, [this] { return !m_queue.empty() || m_stop; });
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
    m_finishedEvent.notify_all();
}

void CFileLog::CloseFile() {
    std::unique_lock<std::timed_mutex> file(m_fileLock, std::try_to_lock);
    if (file.owns_lock() && m_file.is_open()) m_file.close();
}

void CFileLog::Shutdown(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool finished = false;
    {
        std::unique_lock<std::timed_mutex> lock(m_lock, deadline);
        if (!lock.owns_lock() || m_shutDown) return;
        m_stop = true;
        m_dataEvent.notify_all();
        if (m_writer->Started()) m_finishedEvent.wait_until(lock, deadline, [this] { return m_finished; });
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
    std::deque<LogRecord> rest;
    {
        std::unique_lock<std::timed_mutex> lock(m_lock, std::chrono::milliseconds(100));
        if (!lock.owns_lock() || m_shutDown) return;
        rest.swap(m_queue);
        m_stop = true;
        m_shutDown = true;
    }
    for (const LogRecord& record : rest) WriteRecord(record);
    CloseFile();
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
