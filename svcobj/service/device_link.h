#pragma once
// What belongs to one printer logical device in this process: its channel
// (connection settings and channel object), the status record its printer
// object's polls fill in, and the last status answer. The printer object
// opened on a logical device and a cash drawer whose Uses names it hold the
// same link; a drawer whose printer no object of the process has open holds
// one of its own. Two printers of one application never share a link, so
// each one's bytes, polls and states stay its own.
#include <memory>
#include <string>

#include "svcobj/foundation/comm_arbiter.h"
#include "svcobj/transport/printer_channel.h"

struct DeviceLink {
    explicit DeviceLink(std::string printerName) : name(std::move(printerName)) {}
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    const std::string name;  // the printer's logical device name; empty: private
    // A connect the printer does not answer keeps the settings: the device
    // reaches the printer by itself once it answers.
    PrinterChannel channel{PrinterChannel::OnFailure::Keep};
    SharedPrinterStatus status;
    CCommArbiter lastStatus;
};

// The link of the printer logical device printerName (case-insensitive, as
// the registry's keys): the one an object of this process holds, else a new
// one. An empty name gives a private link nobody else shares.
std::shared_ptr<DeviceLink> AcquireDeviceLink(const std::string& printerName);
