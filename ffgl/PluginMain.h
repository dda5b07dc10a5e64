// The kit's dispatcher behind the exported plugMain.
#pragma once
#include "ffgl/FFGLTypes.h"

namespace ffgl {
// Answers one host call. Never throws.
FFMixed PlugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) noexcept;
}  // namespace ffgl
