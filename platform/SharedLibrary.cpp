#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/Exceptions.h"

namespace kw {

TSharedLibrary::TSharedLibrary(const char* SoName, const char* Format) : FSoName(SoName), FFormat(Format) {
  FHandle = dlopen(SoName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!FHandle) throw EInvalidGraphic(FFormat + ": the library " + FSoName + " is not installed.");
}

// The library stays loaded for the rest of the run: its codecs keep state in static data that
// would otherwise be lost at exit (and show as leaks), and unloading gains nothing.
TSharedLibrary::~TSharedLibrary() = default;

void* TSharedLibrary::Address(const char* Name) const {
  void* Address = dlsym(FHandle, Name);
  if (!Address) throw EInvalidGraphic(FFormat + ": the library " + FSoName + " has no function " + Name + ".");
  return Address;
}

}  // namespace kw
