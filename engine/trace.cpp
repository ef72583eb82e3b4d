#include "engine/trace.h"

#include <cmath>

namespace quorvane::engine {

void Tracer::emit(const nlohmann::ordered_json& event) const {
    if (!sink_) return;
    nlohmann::ordered_json line;
    // Rounded to the microsecond so that traces of the same run compare equal.
    line["t"] = std::round(time_ * 1e6) / 1e6;
    for (const auto& item : event.items()) line[item.key()] = item.value();
    sink_(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quorvane::engine
