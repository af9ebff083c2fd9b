#pragma once
// How status answers reach a service object, and the record through which a
// printer object passes what it has read to the cash drawer object beside
// it, so that the drawer does not query while that printer polls. Each
// printer logical device of a process has its own (svcobj/service/device_link.h).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CCommData {
public:
    virtual ~CCommData() = default;
    // The answer bytes of a status query; may contain zero bytes.
    virtual void ProcessCommData(std::string& bytes) = 0;
};

class CCommArbiter {
public:
    CCommArbiter();
    ~CCommArbiter();
    CCommArbiter(const CCommArbiter&) = delete;
    CCommArbiter& operator=(const CCommArbiter&) = delete;

    // The printer's last status answer; empty until the first one.
    void SetLastStatus(const std::string& bytes);
    std::string GetLastStatus() const;

private:
    // The printer and drawer objects may live on different threads of one
    // process, so the text is copied in and out under the lock.
    mutable std::mutex m_lock;
    std::string m_lastStatus;
};

// The shared printer-status record: single words, last writer wins.
struct SharedPrinterStatus {
    std::atomic<std::int32_t> printerEnabled{0};  // 1 while a printer object polls
    std::atomic<std::int32_t> drawerState{0};     // 1 open, 0 closed, as last seen by the printer
    std::atomic<std::int32_t> printerAnswering{1};  // 0 while the printer leaves its polls unanswered

    // No printer object polls (after its open, release or close).
    void Clear() {
        printerEnabled = 0;
        drawerState = 0;
        printerAnswering = 1;
    }
};
