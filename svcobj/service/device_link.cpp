#include "svcobj/service/device_link.h"

#include <cctype>
#include <map>
#include <mutex>

namespace {

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

std::shared_ptr<DeviceLink> AcquireDeviceLink(const std::string& printerName) {
    if (printerName.empty()) return std::make_shared<DeviceLink>(printerName);
    // Made on first use and never destroyed: objects may let their links go
    // while the DLL's globals are torn down.
    static std::mutex* lock = new std::mutex;
    static auto* links = new std::map<std::string, std::weak_ptr<DeviceLink>>;
    const std::lock_guard<std::mutex> guard(*lock);
    // Links nobody holds any more go first.
    for (auto it = links->begin(); it != links->end();) {
        it = it->second.expired() ? links->erase(it) : std::next(it);
    }
    std::weak_ptr<DeviceLink>& slot = (*links)[FoldedName(printerName)];
    std::shared_ptr<DeviceLink> link = slot.lock();
    if (!link) {
        link = std::make_shared<DeviceLink>(printerName);
        slot = link;
    }
    return link;
}
