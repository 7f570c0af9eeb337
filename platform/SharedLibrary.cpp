#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/Exceptions.h"

namespace kw {

TSharedLibrary::TSharedLibrary(const char* SoName, const char* Format) : FSoName(SoName), FFormat(Format) {
  FHandle = dlopen(SoName, RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) throw EInvalidGraphic(FFormat + ": the library " + FSoName + " is not installed.");
}

TSharedLibrary::~TSharedLibrary() {
  if (FHandle) dlclose(FHandle);
}

void* TSharedLibrary::Address(const char* Name) const {
  void* Address = dlsym(FHandle, Name);
  if (!Address) throw EInvalidGraphic(FFormat + ": the library " + FSoName + " has no function " + Name + ".");
  return Address;
}

}  // namespace kw
