// Fills the picture registry with every reader of Kolwerra, in registration order, once.
#pragma once

namespace kw {

void RegisterAllFormats();

}  // namespace kw
