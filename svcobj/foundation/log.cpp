#include <chrono>
#include <ctime>
#ifdef _WIN32
#include <process.h>
#endif

#include "svcobj/foundation/log.h"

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

CFileLog::CFileLog(const std::string& /*unusedPath*/) {}

// The writer starts with the first line or file, never while the module is
// being loaded: a thread created inside DllMain waits for the loader lock,
// and if the module were unloaded before it ran it would run into unmapped
// code. Waiting here until it runs makes the unload wait safe.
void CFileLog::StartWriter() {
    std::call_once(m_writerOnce, [this] {
        std::unique_lock<std::timed_mutex> lock(m_lock);
        if (m_shutDown) return;
        m_writer = std::thread([this] { WriterLoop(); });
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
    m_file.setf(std::ios::left, std::ios::adjustfield);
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
        m_finishedEvent.notify_all();
    }
#ifdef _WIN32
    // Shutdown runs inside the DLL's unload and returns once it sees
    // m_finished; the module is unmapped right after. Returning from here
    // would run the thread's exit path in this DLL's static runtime, which
    // waits for the loader lock and then resumes in unmapped code. End the
    // thread in the system runtime instead, which never comes back here.
    _endthreadex(0);
#endif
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
        if (m_writer.joinable()) m_finishedEvent.wait_until(lock, deadline, [this] { return m_finished; });
        m_shutDown = true;
        finished = m_finished;
    }
    // The writer still runs a few instructions of this module after it
    // reports finished (the unlock, then the call that ends it); during an
    // unload they must be done before our caller unmaps the module.
    if (finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseFile();
    // Never join: inside DLL unload the ending thread needs the loader lock
    // that our caller holds. The thread function has returned or is abandoned.
    if (m_writer.joinable()) m_writer.detach();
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
    if (m_writer.joinable()) m_writer.detach();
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
