// C++20 coroutines' library names on every standard library we build with.
// Some libc++ releases ship them only under std::experimental while the
// compiler already speaks C++20 coroutines; the names are brought into std
// once, here. (The compiler then warns that it takes the experimental
// traits; the browser build turns that warning off.)
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
