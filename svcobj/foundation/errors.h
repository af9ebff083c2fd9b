#pragma once
// Failures inside the service objects travel as exceptions that carry only a
// message text; the COM methods turn them into OPOS result codes.
#include <stdexcept>
#include <string>

class ZVError : public std::runtime_error {
public:
    explicit ZVError(const std::string& message) : std::runtime_error(message) {}
    ZVError(const ZVError&) = default;
    ~ZVError() override = default;
};

class OposError : public ZVError {
public:
    explicit OposError(const std::string& message) : ZVError(message) {}
    OposError(const OposError&) = default;
    ~OposError() override = default;
};

class OposEventError : public OposError {
public:
    explicit OposEventError(const std::string& message) : OposError(message) {}
    OposEventError(const OposEventError&) = default;
    ~OposEventError() override = default;
};

class OposQueueError : public OposError {
public:
    explicit OposQueueError(const std::string& message) : OposError(message) {}
    OposQueueError(const OposQueueError&) = default;
    ~OposQueueError() override = default;
};

class OposRegistryError : public OposError {
public:
    explicit OposRegistryError(const std::string& message) : OposError(message) {}
    OposRegistryError(const OposRegistryError&) = default;
    ~OposRegistryError() override = default;
};

// Deliberately not a ZVError: the registry steps that catch ZVError must not
// swallow a formatting failure.
class StringError : public std::runtime_error {
public:
    explicit StringError(const std::string& message) : std::runtime_error(message) {}
    StringError(const StringError&) = default;
    ~StringError() override = default;
};
