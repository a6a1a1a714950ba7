#pragma once

namespace tarnovel {

// The windows of the program, one of each.
enum class WindowId { VBit, VWord, IBit, QBit, Help, About };

} // namespace tarnovel
