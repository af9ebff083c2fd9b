#pragma once
// The process-wide diagnostic log: callers queue lines, one writer thread
// stamps them with the local time and appends them to the log file.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

enum LogLevel : int {
    LOG_NONE = 0,
    LOG_CRITICAL = 1,
    LOG_WARNINGS = 2,
    LOG_INFO = 3,
    LOG_FUNCTION_TRACE = 4,
    LOG_FUNCTION_DATA = 5,
    LOG_FUNCTION_ALL = 6,
};

struct LogRecord {
    int level = 0;
    std::string message;
    std::string source;
};

struct LogTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "MM/DD/YYYY HH:MM:SS.mmm  L   Source          message" (no newline).
std::string FormatLogLine(const LogRecord& record, const LogTime& time);
LogTime CurrentLogTime();

// Log file for a LogLocation value: drives C: to I:, anything else is C:.
std::string LogFilePath(int location);

// Hex dumps of outgoing command bytes and of received UTF-16 text.
std::string FormatCmdDump(const std::uint8_t* bytes, std::size_t length);
std::string FormatDataDump(std::u16string_view text);

// Where the writer puts its lines: an open log file. The default opens a
// stream; the Windows layer installs one that refuses links (SetFileOpener).
class LogFileSink {
public:
    virtual ~LogFileSink() = default;
    // Appends the bytes at the end of the file; false when the write failed.
    virtual bool Append(const std::string& bytes) = 0;
    // The file's size now (other processes may append to it too).
    virtual std::uint64_t Size() = 0;
    // Another process rotated the log: the path names another file now.
    virtual bool Moved() { return false; }
};
// Opens (creates) the file for appending; null with `refusal` set when it
// will not (a link in its place, say), null with `refusal` empty when it
// cannot.
using LogFileOpener = std::function<std::unique_ptr<LogFileSink>(const std::string& path, std::string& refusal)>;
std::unique_ptr<LogFileSink> OpenStreamLogFile(const std::string& path, std::string& refusal);

// The older files of a rotated log: "X.log" keeps "X.1.log" (the newest) to
// "X.<kept>.log".
std::string RotatedLogPath(const std::string& path, int index);

// A log that is only ever appended to fills the disk: at this size the
// file is renamed and a new one begun. Four files of 10 MB at most by
// default; the registry may choose another size within the limits.
constexpr std::uint64_t kLogDefaultMaxBytes = 10ull * 1024 * 1024;
constexpr std::uint64_t kLogMinMaxBytes = 16ull * 1024;
constexpr std::uint64_t kLogMaxMaxBytes = 24ull * 1024 * 1024;
constexpr int kLogOlderFilesKept = 3;

class CLog {
public:
    virtual ~CLog() = default;
    virtual void SetLogLevel(int level) = 0;
    virtual void Log(int level, std::string source, std::string message) = 0;
};

class CFileLog : public CLog {
public:
    explicit CFileLog(const std::string& unusedPath = LogFilePath(0));
    ~CFileLog() override;
    CFileLog(const CFileLog&) = delete;
    CFileLog& operator=(const CFileLog&) = delete;

    void SetLogLevel(int level) override;
    void Log(int level, std::string source, std::string message) override;
    virtual void OpenLogFile(int location);

    // Opens an explicit path; OpenLogFile maps the location to its drive.
    // A path that cannot be created falls back to the fallback path, if set.
    void OpenLogFilePath(const std::string& path);
    // The log file used when the preferred one cannot be created.
    void SetFallbackPath(const std::string& path);
    // How files are opened (the default: OpenStreamLogFile).
    void SetFileOpener(LogFileOpener opener);
    // The size at which the file is rotated (clamped to the limits above).
    void SetMaxFileBytes(std::uint64_t bytes);
    std::uint64_t GetMaxFileBytes();
    // The file in use; empty when none is open.
    std::string CurrentPath();
    int GetLogLevel() const { return m_level.load(std::memory_order_relaxed); }
    int GetLocation() const { return m_location; }
    bool IsFileOpen();
    // Stops the writer: queued lines are written if that takes less than
    // timeoutMs, the rest are lost. Called by the destructor.
    void Shutdown(int timeoutMs = 1000);
    // At process exit Windows has already ended the writer thread: write
    // what is queued on the caller's thread instead of waiting for it, and
    // leave the writer's wait objects undestroyed.
    void ShutdownAtProcessExit();

private:
    void StartWriter();
    void WriterLoop();
    void WriteRecord(const LogRecord& record);
    void WriteRecordLocked(const LogRecord& record);  // with m_fileLock held
    void CloseFile();
    // With the file lock held: the sink for a path, and a note line for
    // the one that took its place.
    std::unique_ptr<LogFileSink> OpenSink(const std::string& path, std::string& refusal);
    void WriteLine(const LogRecord& record);
    void Rotate();

    std::deque<LogRecord> m_queue;
    std::unique_ptr<LogFileSink> m_file;
    std::string m_path;
    LogFileOpener m_opener;
    std::uint64_t m_maxBytes = kLogDefaultMaxBytes;
    std::uint64_t m_retryAt = 0;
    std::chrono::steady_clock::time_point m_movedCheckedAt{};
    int m_linesSinceMovedCheck = 0;  // after a failed rotation: the size of the next try
    std::atomic<int> m_level{0};
    int m_location = 0;
    std::string m_fallbackPath;
    std::timed_mutex m_lock;      // queue and flags
    std::timed_mutex m_fileLock;  // the stream
    // Held on the heap so that the process-exit path can leave them: Windows
    // ends the writer wherever it is, possibly inside a wait, and destroying
    // a condition that still counts that waiter blocks for good.
    std::unique_ptr<std::condition_variable_any> m_dataEvent = std::make_unique<std::condition_variable_any>();
    std::unique_ptr<std::condition_variable_any> m_finishedEvent = std::make_unique<std::condition_variable_any>();
    bool m_waitsLeftAtExit = false;
    bool m_stop = false;
    bool m_finished = false;
    bool m_shutDown = false;
    bool m_running = false;
    std::once_flag m_writerOnce;
    struct WriterThread;
    std::unique_ptr<WriterThread> m_writer;
};

extern CFileLog g_fileLog;

// The lines of one source (a class name) at the levels the code uses.
// Member names rather than free functions: a file-local Data() would
// clash with the OPOS methods' Data parameters.
class LogSource {
public:
    explicit constexpr LogSource(const char* name) : m_name(name) {}
    const char* Name() const { return m_name; }
    void Log(int level, const std::string& line) const { g_fileLog.Log(level, m_name, line); }
    void Critical(const std::string& line) const { Log(LOG_CRITICAL, line); }
    void Warn(const std::string& line) const { Log(LOG_WARNINGS, line); }
    void Trace(const std::string& line) const { Log(LOG_FUNCTION_TRACE, line); }
    void Data(const std::string& line) const { Log(LOG_FUNCTION_DATA, line); }
    // Worth building a costly level-5 line at all.
    static bool LogsData() { return g_fileLog.GetLogLevel() >= LOG_FUNCTION_DATA; }

private:
    const char* m_name;
};

// Level-5 dumps through g_fileLog (sources "dumpCmd" and "dumpData").
void dumpCmd(const std::uint8_t* bytes, std::size_t length);
void dumpData(std::u16string_view text);
