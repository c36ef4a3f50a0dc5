// corpus_scene.h - the packet corpus switched on over a fake platform.
#pragma once

#include <memory>

#include "capture/decode_diagnostics.h"
#include "fake_platform.h"

namespace qnvx::testing {

// The platform faked and the corpus switch on, with the diagnostics of a capture made
// afresh: the corpus's channel and writer are theirs, and go with them.
struct CorpusScene {
  FakePlatform fake;
  std::shared_ptr<capture::DecodeDiagnostics> diagnostics;
  CorpusScene() {
    fake.env.set("QNVX_CORPUS", "1");
    diagnostics = std::make_shared<capture::DecodeDiagnostics>();
  }
  ~CorpusScene() { diagnostics.reset(); } // the writer ends before the fakes go
};

} // namespace qnvx::testing
