/*
 * Maps controller class names to factories, so that an engine registry can build a controller from
 * its name and a context.
 */
#include "backends/controllers.h"

#include "game/quorvane_game_manager.h"
#include "share/share_controller.h"
#include "title/quorvane_title_manager.h"

namespace quorvane {

namespace {
template <class ControllerClass>
engine::ControllerRegistry::Factory factory() {
    // Captures nothing; each call builds a new controller.
    return [](const ControllerContext& context) { return std::make_unique<ControllerClass>(context); };
}
}  // namespace

void registerControllers(engine::ControllerRegistry& registry) {
    registry.add("QuorvaneGameManager", factory<QuorvaneGameManager>());
    registry.add("QuorvaneTitleManager", factory<QuorvaneTitleManager>());
    registry.add("ShareController", factory<ShareController>());
}

}  // namespace quorvane
