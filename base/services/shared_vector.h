#pragma once
// The array of doubles behind every x and y. Copies share one buffer (the
// Python arrays, the wrappers' copies and the charts' copies all see the same
// elements); every buffer is accounted in the memory budget and gives its count
// back when its last holder lets go, on whatever thread that is.
//
// A vector may also stand for the sample index 0, 1, ..., n - 1 without
// storing it (size n, no buffer): size() and empty() answer at once, and the
// first access to its elements builds it (index_builder(), under a lock), so
// an index nobody reads costs no memory.
//
// The layout (owner, data, capacity, size) is read by object records that embed
// this type; keep it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "base/services/mem.h"
#include "platform/os/large_block.h"

namespace trenka {

template <typename T>
class shared_vector;

// Gives the sample index of n samples for a vector that stands for it: a
// buffer holding at least 0, 1, ..., n - 1.
using index_builder_t = shared_vector<double> (*)(std::uint64_t n);
// The builder of every not-stored index of doubles; null (the default) lets
// each vector write an index of its own.
void set_index_builder(index_builder_t builder) noexcept;
index_builder_t index_builder() noexcept;
// The index of n doubles from the builder, else written into a buffer of its own.
shared_vector<double> build_index(std::uint64_t n);
// Held while a not-stored index is built, so two threads asking at once build
// it once.
std::recursive_mutex& index_build_mutex() noexcept;

template <typename T>
class shared_vector {
 public:
  shared_vector() = default;
  shared_vector(const shared_vector&) = default;
  shared_vector& operator=(const shared_vector&) = default;
  shared_vector(shared_vector&& other) noexcept { swap(other); }
  shared_vector& operator=(shared_vector&& other) noexcept {
    if (this != &other) {
      shared_vector gone(std::move(*this));
      swap(other);
    }
    return *this;
  }
  ~shared_vector() = default;

  // The sample index 0, 1, ..., n - 1, not stored until its elements are read.
  static shared_vector index(std::uint64_t n) noexcept {
    shared_vector v;
    v.size_ = n;
    return v;
  }
  // The sample index written into a buffer of its own.
  static shared_vector own_index(std::uint64_t n) {
    shared_vector v;
    if (n == 0) return v;
    v.adopt(n, allocate(n), n);
    fill_index(v.data_, 0, n);
    return v;
  }

  // Whether the vector stands for an index not built yet.
  bool deferred() const noexcept { return data_ == nullptr && size_ != 0; }
  // The elements as stored: null while deferred. Builds nothing.
  T* stored() const noexcept { return data_; }

  // The elements; a deferred index is built first (which may throw). The load
  // pairs with the build's publication, so a thread that sees the pointer
  // sees the index written.
  T* data() const {
    T* p = std::atomic_ref<T*>(data_).load(std::memory_order_acquire);
    if (p == nullptr && size_ != 0) [[unlikely]]
      p = build();
    return p;
  }
  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  // Holders of the buffer (0 without one, deferred too).
  long use_count() const noexcept { return buffer_.use_count(); }

  // Each access checks for a deferred index (a call the compiler must plan
  // for): loops over many elements take data() once.
  T& operator[](std::uint64_t i) const { return data()[i]; }
  T* begin() const { return data(); }
  T* end() const { return data() + size_; }
  T& back() const { return data()[size_ - 1]; }

  // Room for n elements. A new buffer starts empty (size 0): the old elements
  // are not carried over.
  void reserve(std::uint64_t n) {
    if (capacity_ >= n) return;
    adopt(n, allocate(n), 0);
  }

  // Growing zeroes the whole capacity (the kept elements too); shrinking keeps
  // the elements.
  void resize(std::uint64_t n) {
    if (n > size_) {
      reserve(n);
      if (capacity_) std::memset(static_cast<void*>(data_), 0, capacity_ * sizeof(T));
    }
    size_ = n;
  }

  // Makes the first n elements of the capacity the vector's elements, as the
  // caller wrote them through data() (n is cut to the capacity). For filling a
  // reserved buffer from several threads without zeroing it first.
  void take_written(std::uint64_t n) noexcept { size_ = n < capacity_ ? n : capacity_; }

  // Copies n elements in: in place when they fit (every holder sees them),
  // otherwise into a new buffer of this vector only.
  void assign(std::uint64_t n, const T* src) {
    if (capacity_ >= n) {
      if (n) std::memmove(static_cast<void*>(data_), src, n * sizeof(T));
      size_ = n;
      return;
    }
    T* block = allocate(n);
    std::memcpy(static_cast<void*>(block), src, n * sizeof(T));
    adopt(n, block, n);
  }

  // Takes over a malloc block of n elements (freed with free). Ownership passes
  // even when this throws.
  void assign_move(std::uint64_t n, T* block) {
    if (block == nullptr && n != 0) throw std::bad_alloc();
    try {
      mem::reserve(bytes(n));
    } catch (...) {
      std::free(block);
      throw;
    }
    adopt(n, block, n);
  }

  // Takes over a new[] array of n elements (freed with delete[]), accounted
  // like every buffer. Ownership passes even when this throws.
  void assign_array(std::uint64_t n, std::unique_ptr<T[]> block) {
    if (block == nullptr && n != 0) throw std::bad_alloc();
    mem::reserve(bytes(n));
    const std::uint64_t count = n;
    T* raw = block.get();
    // On failure shared_ptr's constructor runs the deleter itself.
    std::shared_ptr<T> owner(block.release(), [count](T* p) {
      delete[] p;
      mem::release(count * sizeof(T));
    });
    buffer_ = std::move(owner);
    data_ = raw;
    capacity_ = n;
    size_ = n;
  }

  // Appends one element, growing into a new buffer when full (a deferred
  // index is written into it first).
  void push_back(T value) {
    if (size_ == capacity_ || data_ == nullptr) {
      std::uint64_t grown = size_ < min_growth ? min_growth : size_ * 2;
      T* block = allocate(grown);
      if (data_ != nullptr && size_) {
        std::memcpy(static_cast<void*>(block), data_, size_ * sizeof(T));
      } else {
        fill_index(block, 0, size_);
      }
      adopt(grown, block, size_);
    }
    data_[size_++] = value;
  }

  void reset() noexcept {
    buffer_.reset();
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
  }

  // Whether both hold the same buffer; two deferred indexes of one length
  // count as one buffer.
  bool same_buffer(const shared_vector& other) const noexcept {
    if (buffer_ == nullptr) return deferred() && other.deferred() && size_ == other.size_;
    return !buffer_.owner_before(other.buffer_) && !other.buffer_.owner_before(buffer_);
  }

  void swap(shared_vector& other) noexcept {
    buffer_.swap(other.buffer_);
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
  }

 private:
  static constexpr std::uint64_t min_growth = 16;

  static void fill_index(T* p, std::uint64_t first, std::uint64_t n) noexcept {
    for (std::uint64_t i = first; i < n; ++i) p[i] = static_cast<T>(i);
  }

  static shared_vector make_index(std::uint64_t n) {
    if constexpr (std::is_same_v<T, double>) {
      return build_index(n);
    } else {
      return own_index(n);
    }
  }

  // Builds the deferred index this vector stands for, once: the elements are
  // written before data_ is published.
  T* build() const {
    const std::lock_guard lock(index_build_mutex());
    if (data_ != nullptr || size_ == 0) return data_;
    shared_vector built = make_index(size_);
    if (built.size_ < size_ || built.data_ == nullptr) throw std::bad_alloc();
    buffer_ = std::move(built.buffer_);
    capacity_ = built.capacity_;
    std::atomic_ref<T*>(data_).store(built.data_, std::memory_order_release);
    return data_;
  }

  static std::uint64_t bytes(std::uint64_t n) {
    // No object may exceed PTRDIFF_MAX bytes.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (n > most / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }

  // Accounts first, then allocates; the count is given back when allocating fails.
  static T* allocate(std::uint64_t n) {
    const std::uint64_t size = bytes(n);
    mem::reserve(size);
    // Large buffers come huge-page aligned, so first touching them is cheap.
    void* block = ombrix::os::allocate_large_block(size);
    if (block == nullptr) {
      mem::release(size);
      throw std::bad_alloc();
    }
    return static_cast<T*>(block);
  }

  // Makes an accounted block of n elements the buffer; frees it when that fails.
  void adopt(std::uint64_t n, T* block, std::uint64_t size) {
    const std::uint64_t count = n;
    // On failure shared_ptr's constructor runs the deleter itself.
    std::shared_ptr<T> owner(block, [count](T* p) {
      std::free(p);
      mem::release(count * sizeof(T));
    });
    buffer_ = std::move(owner);
    data_ = block;
    capacity_ = n;
    size_ = size;
  }

  template <typename>
  friend class weak_shared_vector;

  // Mutable: reading a deferred index builds it in place.
  mutable std::shared_ptr<T> buffer_;
  mutable T* data_ = nullptr;
  mutable std::uint64_t capacity_ = 0;
  std::uint64_t size_ = 0;
};

// Names a shared_vector's buffer without holding it: lock() gives the vector
// back while some holder still keeps the buffer, else an empty one. A deferred
// index holds no buffer and never expires.
template <typename T>
class weak_shared_vector {
 public:
  weak_shared_vector() = default;
  explicit weak_shared_vector(const shared_vector<T>& v)
      : buffer_(v.buffer_), data_(v.data_), capacity_(v.capacity_), size_(v.size_) {}

  shared_vector<T> lock() const {
    shared_vector<T> v;
    if (data_ == nullptr) return shared_vector<T>::index(size_);
    v.buffer_ = buffer_.lock();
    if (v.buffer_ == nullptr) return v;
    v.data_ = data_;
    v.capacity_ = capacity_;
    v.size_ = size_;
    return v;
  }
  bool expired() const noexcept { return data_ == nullptr ? size_ == 0 : buffer_.expired(); }
  // Whether v holds the named buffer (while it lives).
  bool names(const shared_vector<T>& v) const noexcept {
    if (data_ == nullptr) return size_ != 0 && v.deferred() && v.size_ == size_;
    return !buffer_.expired() && !buffer_.owner_before(v.buffer_) && !v.buffer_.owner_before(buffer_);
  }

 private:
  std::weak_ptr<T> buffer_;
  T* data_ = nullptr;
  std::uint64_t capacity_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace trenka
