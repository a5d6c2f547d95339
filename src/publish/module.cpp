// The entry point of the publishing module (nembra-publish.so).
#include "publish/publishing.h"

namespace {

nembra::Publisher* createPublisher(const nembra::StationState& state) { return new nembra::CurlPublisher(state); }

constexpr nembra::PublishModule kModule{NEMBRA_MODULE_HEADER("publish"), createPublisher};

}  // namespace

NEMBRA_MODULE_ENTRY(kModule)
