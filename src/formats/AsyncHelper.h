#pragma once
#include <future>
#include <type_traits>
#include <utility>

namespace Rov::Uridodu {

// Waits on the calling thread for a task that runs elsewhere.
class AsyncHelper {
public:
    AsyncHelper() = delete;

    // Calls function (which returns a std::future<T>) on a worker thread,
    // waits for that future there, and blocks the caller until the worker is
    // done. Returns the task's value; a failure of the task is rethrown here
    // as the very exception object the source raised, so handlers on the
    // caller's side can tell FormatNotFoundError, FormatServiceError and
    // TimeoutError apart. There is no time limit on the wait: a web request
    // is bounded by its own time-out.
    template <class Function>
    static auto RunSync(Function&& function) {
        using Task = std::invoke_result_t<Function&>;
        using Result = decltype(std::declval<Task&>().get());
        // The function is referenced, not copied: this frame outlives the
        // worker because it waits for it below.
        std::future<Result> worker =
            std::async(std::launch::async, [&function]() -> Result { return function().get(); });
        return worker.get();
    }
};

}  // namespace Rov::Uridodu
