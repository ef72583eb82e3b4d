#pragma once

#include "engine/engine.h"

namespace quorvane {

// Registers every controller class the game's scenes use.
void registerControllers(engine::ControllerRegistry& registry);

}  // namespace quorvane
