/*
 * Shares one atomic handler pointer between installing and beeping.
 */
#include "platform/Beep.h"

#include <atomic>

namespace kw {

namespace {
std::atomic<TBeepHandler> GBeepHandler{nullptr};
}  // namespace

void SetBeepHandler(TBeepHandler Handler) { GBeepHandler.store(Handler); }

void MessageBeep() {
  // Loaded once, so the pointer tested is the one called.
  if (TBeepHandler Handler = GBeepHandler.load()) Handler();
}

}  // namespace kw
