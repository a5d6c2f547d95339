/*
 * Runs one round of a target, turning any exception into a counted failure whose message is given
 * as UTF-8.
 */
#include "publish/upload_target.h"

#include <exception>

#include "core/cp1251.h"

namespace nembra {

namespace {

std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Exception texts are read as Windows-1251 and converted to UTF-8 for the health line.
        return cp1251ToUtf8(e.what());
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

bool UploadTarget::start(const std::atomic<bool>&) { return true; }

std::optional<std::string> UploadTarget::round(std::int32_t temp, const std::atomic<bool>& cancelled) {
    try {
        upload(temp, cancelled);
        return health_.onRound(true);
    } catch (...) {
        // A cancelled round returns before onRound, so it counts as neither a success nor a
        // failure.
        if (cancelled) return std::nullopt;
        return health_.onRound(false, errorText(std::current_exception()));
    }
}

}  // namespace nembra
