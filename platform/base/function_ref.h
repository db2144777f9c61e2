#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace mv2 {

template <typename Signature>
class FunctionRef;

// A callable passed down a call without being copied or owned: a pointer to the
// caller's callable and a function that calls it. Unlike std::function it never
// allocates, whatever the lambda captures, so walks that run every frame can take
// their visitors this way. It must not outlive the callable it was made from: take
// it as a parameter, never keep it.
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_object_v<std::remove_reference_t<F>> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& callable)
    noexcept  // NOLINT: converts from any callable, as std::function does
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object, Args... args) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

}  // namespace mv2
