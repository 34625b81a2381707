// HVArray: the engine's growable array of fixed-size records in one block of global memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "engine/fatal_assertion.h"
#include "engine/global_memory.h"

// What Flush does with the array's block: keeps it, capacity and all, or gives it back for a new
// one of the initial capacity.
enum FlushRelease : int { kKeepBlock, kReleaseBlock };

// A growable array of records of type T held in one contiguous global-memory block of
// (capacity + 1) slots: one spare slot beyond the capacity. Capacity starts at 2000 and grows in
// steps of `delta` (1000) elements, so it runs 2000, 3000, 4000, ...; every new block has each slot,
// the spare one included, set to T's default value.
//
// The array owns its block and frees it on destruction and on Flush(kReleaseBlock). Growth may move
// the block: references and pointers to elements are invalidated by Add (when it grows), by
// Flush(kReleaseBlock) and by assignment. Copies are deep.
//
// T needs a default value, copying by value, == (Find, IsEqual) and < (Locate).
// The array's consistency checks.
inline constexpr CheckSite kReadIndexInRange{"(index >= 0) && (index < count)", "HVARRAY", 187};
inline constexpr CheckSite kWriteIndexInRange{"(index >= 0) && (index < count)", "HVARRAY", 200};
inline constexpr CheckSite kBlockObtained{"NULL != data", "HVARRAY", 124};
inline constexpr CheckSite kCursorOnAnElement{"!IsEmpty()", "HVARRAY", 355};

template <typename T>
class HVArray {
 public:
  static constexpr std::int32_t kInitialCapacity = 2000;
  static constexpr std::int32_t kDelta = 1000;

  HVArray() { AllocateBlock(); }
  HVArray(const HVArray& other) { CopyFrom(other); }
  HVArray& operator=(const HVArray& other) {
    if (this != &other) {
      GlobalFree(handle);
      handle = nullptr;
      data = nullptr;
      CopyFrom(other);
    }
    return *this;
  }
  virtual ~HVArray() { GlobalFree(handle); }

  // Appends `value`; answers 1 when stored, 0 when the array is full and cannot grow (then nothing
  // changes).
  virtual int Add(T value) {
    if (count == capacity && !Grow()) return 0;
    ++count;
    (*this)[count - 1] = value;
    if (count == 1) cursor = 0;
    return 1;
  }

  // Appends the `n` values at `values` in order, as that many calls of this class's Add would, and
  // answers how many were stored: the block grows once, to the capacity those calls would have left.
  // When it cannot grow that far, the values go through Add one at a time, so the same ones are
  // stored and the capacity ends where it would have.
  std::int32_t AddAll(const T* values, std::int32_t n) {
    if (n <= 0) return 0;
    if (n > std::numeric_limits<std::int32_t>::max() - count || !GrowTo(count + n)) {
      std::int32_t stored = 0;
      for (std::int32_t i = 0; i < n; ++i) stored += HVArray::Add(values[i]);
      return stored;
    }
    for (std::int32_t i = 0; i < n; ++i) data[count + i] = values[i];
    if (count == 0) cursor = 0;
    count += n;
    return n;
  }

  // Removes element `index`, moving the later ones down; answers 0 for an index outside 0..count-1.
  // The cursor does not move.
  virtual int Remove(std::int32_t index) {
    if (index < 0 || index >= count) return 0;
    for (std::int32_t i = index; i + 1 < count; ++i) (*this)[i] = static_cast<const HVArray&>(*this)[i + 1];
    --count;
    return 1;
  }

  // Empties the array. With kReleaseBlock the block is replaced by a new one of the initial
  // capacity; with kKeepBlock block and capacity stay.
  virtual void Flush(FlushRelease release) {
    count = 0;
    cursor = -1;
    if (release == kReleaseBlock) {
      GlobalFree(handle);
      handle = nullptr;
      data = nullptr;
      capacity = initialCapacity;
      AllocateBlock();
    }
  }

  virtual std::int32_t GetCount() const { return count; }

  // Index of the first element equal to `value`, or -1.
  virtual std::int32_t Find(const T& value) const {
    for (std::int32_t i = 0; i < count; ++i) {
      if ((*this)[i] == value) return i;
    }
    return -1;
  }

  virtual const T& operator[](std::int32_t index) const {
    Check(index >= 0 && index < count, kReadIndexInRange);
    return data[index];
  }

  virtual T& operator[](std::int32_t index) {
    Check(index >= 0 && index < count, kWriteIndexInRange);
    return data[index];
  }

  // Stepping through the elements with the cursor, which stays within 0..count-1. Each of these is a
  // fatal error on an empty array.
  virtual T PreIncrement() {
    if (cursor < count - 1) ++cursor;
    CheckNotEmpty();
    return data[cursor];
  }
  virtual T PostIncrement() {
    CheckNotEmpty();
    T taken = data[cursor];
    if (cursor < count - 1) ++cursor;
    return taken;
  }
  virtual T PreDecrement() {
    if (cursor > 0) --cursor;
    CheckNotEmpty();
    return data[cursor];
  }
  virtual T PostDecrement() {
    CheckNotEmpty();
    T taken = data[cursor];
    if (cursor > 0) --cursor;
    return taken;
  }

  // 1 when both arrays hold as many elements and each of this array's elements is found in `other`;
  // order and repetition are not compared.
  virtual int IsEqual(const HVArray& other) const {
    if (count != other.count) return 0;
    for (std::int32_t i = 0; i < count; ++i) {
      if (other.Find((*this)[i]) < 0) return 0;
    }
    return 1;
  }

  bool IsEmpty() const { return count == 0; }

  // REQUIRES: the elements are in ascending order.
  // Index of the last element not greater than `key` (an equal element met while bisecting is
  // answered at once); -1 when the array is empty or `key` is less than element 0.
  std::int32_t Locate(const T& key) const {
    if (count == 0) return -1;
    std::int32_t lo = 0;
    std::int32_t hi = count - 1;
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      const T& element = (*this)[mid];
      if (element == key) return mid;
      if (element < key) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return (key < (*this)[lo]) ? lo - 1 : lo;
  }

  // One growth step of `delta` elements; 0 when `delta` is 0 or the block cannot grow.
  int Grow() {
    if (delta == 0 || capacity > std::numeric_limits<std::int32_t>::max() - 1 - delta) return 0;
    if (!Resize(capacity + delta)) return 0;
    capacity += delta;
    return 1;
  }

  // Grows in `delta` steps until at least `minimumCapacity` slots exist, resizing the block once;
  // the capacity ends where repeated Add calls would have left it. Answers 0 (nothing changed) when
  // the block cannot grow that far.
  int GrowTo(std::int32_t minimumCapacity) {
    if (minimumCapacity <= capacity) return 1;
    if (delta == 0) return 0;
    const std::int64_t steps = (static_cast<std::int64_t>(minimumCapacity) - capacity + delta - 1) / delta;
    const std::int64_t target = capacity + steps * delta;
    if (target > std::numeric_limits<std::int32_t>::max() - 1) return 0;
    if (!Resize(static_cast<std::int32_t>(target))) return 0;
    capacity = static_cast<std::int32_t>(target);
    return 1;
  }

  // Reallocates the block to `newCapacity` + 1 slots, keeping every element; 0 when refused, in
  // which case the old block stays valid. Slots beyond `count` are not initialised.
  int Resize(std::int32_t newCapacity) {
    if (newCapacity < count) return 0;
    void* moved = GlobalReAlloc(handle, BlockBytes(newCapacity));
    if (moved == nullptr) return 0;
    handle = moved;
    data = static_cast<T*>(moved);
    return 1;
  }

  std::int32_t GetCapacity() const { return capacity; }
  std::int32_t GetCursor() const { return cursor; }
  std::int32_t GetDelta() const { return delta; }
  // 0 forbids growth.
  void SetDelta(std::int32_t step) { delta = step < 0 ? 0 : step; }
  // Size in bytes of the storage block: (capacity + 1) slots.
  std::size_t GetBlockBytes() const { return BlockBytes(capacity); }
  // The spare slot just past the capacity; it holds T's default value in a new block.
  const T& GetSpareSlot() const { return data[capacity]; }

 protected:
  std::int32_t count = 0;
  std::int32_t cursor = -1;
  std::int32_t initialCapacity = kInitialCapacity;
  std::int32_t capacity = kInitialCapacity;
  std::int32_t delta = kDelta;
  void* handle = nullptr;  // the global-memory block
  T* data = nullptr;       // its address, typed

 private:
  static std::size_t BlockBytes(std::int32_t slots) {
    return (static_cast<std::size_t>(slots) + 1) * sizeof(T);
  }

  // A new block of `capacity` + 1 slots, each holding T's default value.
  void AllocateBlock() {
    handle = GlobalAlloc(BlockBytes(capacity));
    data = static_cast<T*>(handle);
    Check(data != nullptr, kBlockObtained);
    for (std::int32_t i = 0; i <= capacity; ++i) new (&data[i]) T();
  }

  void CopyFrom(const HVArray& other) {
    count = 0;
    cursor = other.cursor;
    initialCapacity = other.initialCapacity;
    capacity = other.capacity;
    delta = other.delta;
    AllocateBlock();
    count = other.count;
    for (std::int32_t i = 0; i < count; ++i) (*this)[i] = other[i];
  }

  void CheckNotEmpty() const { Check(!IsEmpty(), kCursorOnAnElement); }
};
