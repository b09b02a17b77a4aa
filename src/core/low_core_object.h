// Root of every class of the model: answers its class id and class name.
#pragma once

#include <string_view>

namespace kv {

class CLowCoreObject {
 public:
  CLowCoreObject() = default;
  CLowCoreObject(const CLowCoreObject&) = default;
  CLowCoreObject& operator=(const CLowCoreObject&) = default;
  virtual ~CLowCoreObject() = default;
  virtual int GetClassId() const = 0;
  virtual std::string_view GetClassName() const;
};

}  // namespace kv
