// driver_service.h - the system service through which the capture driver is loaded.
//
// On Windows the WinDivert kernel driver beside the executable is registered as a
// kernel-driver service with the Service Control Manager; capture repairs it by deleting
// and re-creating that service. Linux captures through libpcap, which needs no driver file
// and no service: there applicable() is false and open_manager() refuses.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace qnvx::platform {

// An open service; closed when destroyed. The outcome of each control is not reported.
class Service {
public:
  virtual ~Service() = default;
  virtual void stop() = 0;
  // Marks it for deletion (a running one is gone once it has stopped).
  virtual void remove() = 0;
  virtual void start() = 0;
};

// A connection to the service manager with all access; closed when destroyed.
class ServiceManager {
public:
  virtual ~ServiceManager() = default;
  // Null when the service cannot be opened (it does not exist, or access is refused).
  virtual std::unique_ptr<Service> open(std::string_view name) = 0;
  // Registers a demand-start kernel-driver service with normal error control for `driver`;
  // null when the manager refuses (for example because the service exists).
  virtual std::unique_ptr<Service> create_kernel_driver(std::string_view name,
                                                        std::string_view display_name,
                                                        const std::filesystem::path& driver) = 0;
};

class DriverService {
public:
  virtual ~DriverService() = default;
  // Whether capture on this platform depends on a driver file and its service.
  virtual bool applicable() const = 0;
  // Null when the manager refuses the connection (administrator rights are required).
  virtual std::unique_ptr<ServiceManager> open_manager() = 0;
};

} // namespace qnvx::platform
