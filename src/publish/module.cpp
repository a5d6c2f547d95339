// The entry point of the publishing module (nembra-publish.so).
#include "publish/publishing.h"

extern "C" nembra::Publisher* nembra_create_publisher(const nembra::StationState& state) {
    return new nembra::CurlPublisher(state);
}
