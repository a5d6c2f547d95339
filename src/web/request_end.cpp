/*
 * Judges completeness from the bytes alone: the request must start as GET or HEAD and end with the
 * blank line that closes the head. Any other method, or a head not yet ended, is not complete.
 */
#include "web/request_end.h"

namespace nembra {

bool requestIsComplete(std::string_view request) {
    return (request.starts_with("GET ") || request.starts_with("HEAD ")) && request.ends_with("\r\n\r\n");
}

}  // namespace nembra
