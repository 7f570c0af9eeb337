// A shared library opened on first use instead of at start-up. The HEIF and JPEG XL decoders
// pull in a dozen codec libraries whose loading and set-up cost every run about a quarter of
// its start-up time, though few batches hold such files.
#pragma once

#include <string>

namespace kw {

class TSharedLibrary {
public:
  // Opens SoName (e.g. "libheif.so.1"); Format names the picture format in the message of the
  // EInvalidGraphic thrown when the library or one of its functions is missing.
  TSharedLibrary(const char* SoName, const char* Format);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The function Name, typed as F (the library header's declaration: decltype(&name)).
  template <class F>
  F Function(const char* Name) const {
    return reinterpret_cast<F>(Address(Name));
  }

private:
  void* Address(const char* Name) const;
  void* FHandle = nullptr;
  std::string FSoName, FFormat;
};

}  // namespace kw

// For a table of functions named and typed like the library's own: declares one member, and
// (in the table's constructor, given Library) looks it up.
#define KW_LIBRARY_FUNCTION(Name) decltype(&::Name) Name = nullptr;
#define KW_BIND_FUNCTION(Name) Name = Library.Function<decltype(&::Name)>(#Name);
// A function table Type built from the list macro Functions (Functions(F) calls F(name) for each
// function), and Accessor(), which opens SoName and looks them all up on its first call.
#define KW_LIBRARY_TABLE(Type, Accessor, Functions, SoName, Format)              \
  struct Type {                                                                 \
    explicit Type(const TSharedLibrary& Library) { Functions(KW_BIND_FUNCTION) } \
    Functions(KW_LIBRARY_FUNCTION)                                              \
  };                                                                            \
  const Type& Accessor() {                                                      \
    static const TSharedLibrary Library(SoName, Format);                        \
    static const Type Api(Library);                                             \
    return Api;                                                                 \
  }
