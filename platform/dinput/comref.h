// A counted reference to a DirectInput object: storing a new object releases
// what the reference held, emptying it releases its object.
#pragma once

#include <utility>

template <class T>
class TComRef {
 public:
  TComRef() = default;
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  ~TComRef() { Clear(); }

  void Clear() {
    if (FObject) {
      T* object = std::exchange(FObject, nullptr);
      object->Release();
    }
  }
  // The out-parameter form: empties the reference first.
  T** Put() {
    Clear();
    return &FObject;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

 private:
  T* FObject = nullptr;
};
