#pragma once

#include "weft/app.hpp"

namespace weft::detail {

// An executor of one background thread, started at the first work, that runs work in the order
// it was given. Once the last copy of the executor is gone the thread ends after the work in
// hand; work still queued then is dropped uncalled.
Executor worker_executor();

} // namespace weft::detail
