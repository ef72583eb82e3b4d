#include "engine/notices.h"

namespace quorvane::engine {

// The font subset tool reads the texts of this file too.
std::string_view saveFailedNotice(Language language) {
    switch (language) {
    case Language::Japanese: return "進行状況を保存できませんでした";
    case Language::Korean: return "진행 상황을 저장하지 못했습니다";
    case Language::Other: break;
    }
    return "Progress could not be saved";
}

}  // namespace quorvane::engine
