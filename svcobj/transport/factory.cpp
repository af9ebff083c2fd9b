// Builds the channel object for a connection record.
#include "svcobj/transport/device.h"

// Assignment copies nothing and returns the target unchanged.
DeviceFactory& DeviceFactory::operator=(const DeviceFactory&) { return *this; }

// Builds a new channel object owned by the caller and released with destory. A null record, or any
// type outside the five cases, gives null; Send and Query report that as not connected.
Device* DeviceFactory::create(_t_CONFIG_STATE* state) {
    if (state == nullptr) return nullptr;
    Device* device = nullptr;
    switch (state->type) {
    case CHANNEL_SERIAL: device = new ComDevice(state->name); break;
    case CHANNEL_PARALLEL: device = new LPTDevice(state->name); break;
    case CHANNEL_NETWORK: device = new ENetDevice(nullptr); break;
    case CHANNEL_USB: device = new USBDevice(state->name); break;
    case CHANNEL_SPOOLER: device = new PrinterDevice(state->name); break;
    default: return nullptr;
    }
    // The device gets the record pointer, not a copy. ComDevice::open reads its DCB through
    // m_config->params, so the record must outlive the device.
    device->SetConfigState(state);
    return device;
}

void DeviceFactory::destory(Device* device) { delete device; }
