// pcap_capture.h - capture handles over libpcap, and the replay of a recorded capture file.
//
// PcapHandle wraps one activated pcap_t (live or offline): it compiles the filter, strips
// the link header of each frame down to its IPv4 packet and skips frames that are not IPv4
// or were cut short by the snapshot length. A live handle gives the kernel's stamp of each
// packet and its count of packets dropped for want of room. shutdown() breaks a blocked
// receive and every later one fails with error 232 ("capture shut down").
//
// ReplaySource plays a capture file: each open() starts at its first packet, either at the
// pace it was recorded (the gaps between packets are slept through platform::clock()) or as
// fast as possible. After the last packet the handle goes quiet, as a live capture with no
// traffic would, until it is shut down.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/packet_source.h"

using pcap_t = struct pcap;
struct pcap_pkthdr;

namespace qnvx::platform {

// The IPv4 packet inside a frame of libpcap link type `dlt`; none for another protocol or a
// link type without a known header.
std::optional<std::span<const std::uint8_t>> ipv4_in_frame(int dlt,
                                                           std::span<const std::uint8_t> frame);

// Compiles `filter` (BPF) into the handle; fails with error 87 and libpcap's text.
std::expected<void, DriverError> apply_filter(pcap_t* pcap, const std::string& filter);

enum class ReplayPace { recorded, fastest };

// Told when an offline handle has handed over its last packet.
struct ReplayProgress {
  std::mutex mutex;
  std::condition_variable changed;
  int drained = 0; // handles that reached the end of the file
};

class PcapHandle final : public CaptureHandle {
public:
  // Live handle: owns `pcap`.
  explicit PcapHandle(pcap_t* pcap);
  // Offline handle of a replayed file.
  PcapHandle(pcap_t* pcap, ReplayPace pace, std::shared_ptr<ReplayProgress> progress);
  ~PcapHandle() override;
  PcapHandle(const PcapHandle&) = delete;
  PcapHandle& operator=(const PcapHandle&) = delete;

  std::expected<ReceivedPacket, DriverError> receive(std::span<std::uint8_t> buffer) override;
  std::optional<std::uint64_t> kernel_drops() override;
  Status set_param(CaptureParam param, std::uint64_t value) override;
  void shutdown() override;

private:
  std::expected<ReceivedPacket, DriverError> shut_down_error();
  // At the end of a replayed file: waits for shutdown.
  std::expected<ReceivedPacket, DriverError> wait_for_shutdown();
  std::chrono::nanoseconds stamp_of(const pcap_pkthdr& header) const;
  void keep_pace(std::chrono::nanoseconds stamp);

  pcap_t* const pcap_;
  const int dlt_;
  const bool offline_;
  const ReplayPace pace_ = ReplayPace::fastest;
  std::shared_ptr<ReplayProgress> progress_;
  std::optional<std::chrono::nanoseconds> previous_stamp_;
  std::mutex shutdown_mutex_;
  std::condition_variable shutdown_signal_;
  bool shut_down_ = false;
};

class ReplaySource final : public PacketSource {
public:
  ReplaySource(std::filesystem::path file, ReplayPace pace);
  std::expected<std::unique_ptr<CaptureHandle>, DriverError>
  open(const std::string& filter) override;
  // Waits, in real time up to `limit`, until `handles` handles have reached the end.
  bool wait_until_drained(int handles, std::chrono::milliseconds limit) const;

private:
  const std::filesystem::path file_;
  const ReplayPace pace_;
  std::shared_ptr<ReplayProgress> progress_ = std::make_shared<ReplayProgress>();
};

} // namespace qnvx::platform
