// Resources: the program's table (resources/) looked up by type and by name or integer id.
#include <cstring>

#include "platform/resource.h"

namespace platform {

const Resource* FindResource(ResourceType type, const char* name) {
  if (!name) return nullptr;
  for (const Resource& r : ProgramResources()) {
    if (r.type != type) continue;
    if (IS_INTRESOURCE(name)) {
      if (!r.name && r.id == reinterpret_cast<uintptr_t>(name)) return &r;
    } else if (r.name && std::strcmp(r.name, name) == 0) {
      return &r;
    }
  }
  return nullptr;
}

}  // namespace platform
