// qnvx_pcap_writer DESCRIPTION OUT.pcap - writes the capture file of a frame description
// (the format of tests/support/pcap_writer.h) with Ethernet link headers.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pcap_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION OUT.pcap\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto frames = qnvx::testing::parse_frames(text.str());
  if (!frames) {
    std::fprintf(stderr, "%s: %s\n", argv[1], frames.error().c_str());
    return 1;
  }
  if (!qnvx::testing::write_pcap(argv[2], *frames)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
