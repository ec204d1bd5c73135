#pragma once
// Tests only: storage of a test's own for one object of a type that wipes itself, so
// that a test can read the bytes the object lay in after its destructor ran.

#include <cstddef>
#include <cstdint>
#include <new>

namespace rr::test_support {

template <typename T>
class ObjectStorage {
 public:
  ObjectStorage() = default;
  ObjectStorage(const ObjectStorage&) = delete;
  ObjectStorage& operator=(const ObjectStorage&) = delete;

  /// A T made here and handed to `fill`; the compiler must store every byte that
  /// `fill` wrote, as if something read them. The test ends the object's life itself
  /// (by its destructor), before it makes the next one here.
  template <typename Fill>
  T* make(const Fill& fill) {
    T* object = new (bytes_) T;
    fill(*object);
    asm volatile("" : : "r"(object) : "memory");
    return object;
  }

  /// A T made here as a copy of `original`, for a type that only its factories make;
  /// otherwise as make.
  T* make_copy(const T& original) {
    T* object = new (bytes_) T(original);
    asm volatile("" : : "r"(object) : "memory");
    return object;
  }

  /// How many of the `size` bytes at `part`, which lies in this storage (a member of
  /// the object, taken while it lived), are not zero, read one by one as the compiler
  /// must (volatile), whatever it knows of what lay there. SIZE_MAX when `part` is
  /// not in this storage.
  [[nodiscard]] size_t bytes_left(const void* part, size_t size) const {
    const auto at = reinterpret_cast<uintptr_t>(part);
    const auto start = reinterpret_cast<uintptr_t>(bytes_);
    if (at < start || at - start > sizeof bytes_ || size > sizeof bytes_ - (at - start)) return SIZE_MAX;
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(part);
    size_t left = 0;
    for (size_t i = 0; i < size; ++i) left += bytes[i] != 0 ? 1 : 0;
    return left;
  }
  /// The same for the whole storage.
  [[nodiscard]] size_t bytes_left() const { return bytes_left(bytes_, sizeof bytes_); }

 private:
  alignas(T) unsigned char bytes_[sizeof(T)];
};

}  // namespace rr::test_support
