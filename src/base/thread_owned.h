// Objects that belong to one thread, kept between calls of that thread.
#ifndef IU_BASE_THREAD_OWNED_H
#define IU_BASE_THREAD_OWNED_H

#include <new>

namespace iu {

// The calling thread's T (one per Tag), made on the thread's first use and
// destroyed when the thread ends. Null without memory, and once the thread's
// destructors have run: a call made from a later destructor does without.
template <class T, class Tag = T>
T* ThreadOwned() {
  // Plain values, so that they outlive the closer below.
  thread_local T* object = nullptr;
  thread_local bool closed = false;
  if (!object && !closed) {
    object = new (std::nothrow) T();
    if (object) {
      struct Closer {
        ~Closer() {
          delete object;
          object = nullptr;
          closed = true;
        }
      };
      thread_local Closer closer;
      (void)closer;
    }
  }
  return object;
}

}  // namespace iu

#endif  // IU_BASE_THREAD_OWNED_H
