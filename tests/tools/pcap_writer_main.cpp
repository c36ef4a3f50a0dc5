// qnvx_pcap_writer DESCRIPTION... OUT.pcap - writes the capture file of frame descriptions
// (the format of tests/support/pcap_writer.h), one after the other, with Ethernet link
// headers.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pcap_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION... OUT.pcap\n", argv[0]);
    return 2;
  }
  std::stringstream text;
  for (int i = 1; i + 1 < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    text << in.rdbuf() << '\n';
  }
  auto frames = qnvx::testing::parse_frames(text.str());
  if (!frames) {
    std::fprintf(stderr, "%s\n", frames.error().c_str());
    return 1;
  }
  if (!qnvx::testing::write_pcap(argv[argc - 1], *frames)) {
    std::fprintf(stderr, "cannot write %s\n", argv[argc - 1]);
    return 1;
  }
  return 0;
}
