// pcap_source.h - live capture through libpcap on one device ("any" for all of them).
//
// Opening needs the right to capture (root, or the capabilities cap_net_raw and
// cap_net_admin on the executable). libpcap's failures are given the Windows error codes
// that capture acts on: a missing right is 5 ("blocked", with the command that grants it),
// exhausted memory or buffers 1450, a bad filter 87, a missing device 1167, a device that
// is down 21, anything else 31.
#pragma once

#include <string>

#include "platform/packet_source.h"

namespace qnvx::platform {

class PcapSource final : public PacketSource {
public:
  explicit PcapSource(std::string device = "any") : device_(std::move(device)) {}
  std::expected<std::unique_ptr<CaptureHandle>, DriverError>
  open(const std::string& filter) override;
  // With a ring of a few pages instead of the capture's 32 MiB, which the kernel clears
  // page by page at every open (about 40 ms of a core).
  std::expected<void, DriverError> probe(const std::string& filter) override;

private:
  const std::string device_;
};

// The error of an activation that failed with `status` (a PCAP_ERROR value) and libpcap's
// text; `executable` names the binary in the hint on granting capture rights.
DriverError pcap_open_error(int status, const std::string& text, const std::string& executable);

} // namespace qnvx::platform
